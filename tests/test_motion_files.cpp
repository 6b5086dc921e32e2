// The shipped motion files under ACT/: loaded through the real loaders, they
// must keep the format, fit their tables, stay inside the robot's joint
// ranges and speed, and do what each motion is for. Run from the repository
// root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace fs = std::filesystem;

namespace {

// The robot's joint ranges, degrees, by joint number.
const double kMin[22] = {-120, -45, -90, -90, -25, -45, -25, -25, -130, -130, -45,
                         -45,  -45, -25, -120, -120, -1, -95, -120, -120, -90, -1};
const double kMax[22] = {120, 45, 1, 1, 45, 25, 100, 100, 1, 1, 75,
                         75,  25, 45, 120, 120, 95, 1, 120, 120, 1, 90};
// The server turns a joint by at most about 352 degrees per second.
const double kMaxStep = 352 * 0.02;
const int kMirror[22] = {0, 1, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 17, 16, 19, 18, 21, 20};
const double kMirrorSign[22] = {-1, 1, 1, 1, -1, -1, 1, 1, 1, 1, 1,
                                1, -1, -1, 1, 1, -1, -1, -1, -1, -1, -1};

struct Motion {
  const char* file;
  int capacity;
  int base;  // number of joint 0 in column 0
  std::function<double (*(Skill&))[24]> table;
};

const std::vector<Motion>& motions() {
  static const std::vector<Motion> list = {
      {"standupB.txt", 24, 1, [](Skill& s) { return s.standupB; }},
      {"standupF.txt", 96, 0, [](Skill& s) { return s.standupF; }},
      {"standingK.txt", 48, 0, [](Skill& s) { return s.standingK; }},
      {"hfr.txt", 24, 0, [](Skill& s) { return s.hfr; }},
      {"hfl.txt", 24, 0, [](Skill& s) { return s.hfl; }},
      {"hfr-straight.txt", 24, 0, [](Skill& s) { return s.hfrStraight; }},
      {"hfl-straight.txt", 24, 0, [](Skill& s) { return s.hflStraight; }},
      {"zero.txt", 24, 0, [](Skill& s) { return s.zero; }},
      {"zero-back.txt", 24, 0, [](Skill& s) { return s.zeroBack; }},
      {"zero-eh.txt", 28, 0, [](Skill& s) { return s.zeroEh; }},
      {"standing.txt", 24, 0, [](Skill& s) { return s.standing; }},
      {"standing2.txt", 24, 0, [](Skill& s) { return s.standing; }},
      {"standingBack.txt", 24, 0, [](Skill& s) { return s.standingBack; }},
      {"dive.txt", 24, 0, [](Skill& s) { return s.diveL; }},
  };
  return list;
}

// Every whitespace-separated token of a file, which must all be numbers.
std::vector<double> numbers(const std::string& path, bool& allNumbers) {
  std::ifstream in(path);
  std::vector<double> out;
  std::string token;
  allNumbers = true;
  while (in >> token) {
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0') allNumbers = false;
    out.push_back(v);
  }
  return out;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/orvane-motion-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root + "/ACT");
  }
  ~TempDir() { fs::remove_all(root); }
  std::string root;
};

// Keyframe i's target for joint j (number from 0) in a table; NAN if absent.
double target(double (*t)[24], int base, int joint, int key) {
  for (int k = 2; k < (int)t[0][0]; ++k)
    if ((int)t[k][0] - base == joint) return t[k][key];
  return NAN;
}

int jointNo(WorldModel& wm, const std::string& name) {
  for (int i = 0; i < 22; ++i)
    if (wm.num2Str(i) == name) return i;
  return -1;
}

TEST(MotionFiles, AllShippedFilesLoadQuietly) {
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MotionFiles, EachFileKeepsTheFormatAndFitsItsTable) {
  const std::string act = "ACT/";
  for (const Motion& m : motions()) {
    SCOPED_TRACE(m.file);
    bool allNumbers = false;
    const std::vector<double> n = numbers(act + m.file, allNumbers);
    EXPECT_TRUE(allNumbers) << "only numbers, no comments";
    ASSERT_GE(n.size(), 2u);
    const int R = (int)n[0], C = (int)n[1];
    EXPECT_EQ(n[0], R);
    EXPECT_EQ(n[1], C);
    EXPECT_GE(R, 3);
    EXPECT_LE(R, m.capacity);
    EXPECT_GE(C, 2);
    EXPECT_LE(C, 24);
    ASSERT_EQ(n.size(), 2u + (size_t)R * C) << "R x C numbers after the counts";
    EXPECT_EQ(n[2], R) << "row 0 repeats R";
    EXPECT_EQ(n[2 + C], C) << "row 1 repeats C";

    // Loaded alone through the real loaders, the table holds the file.
    TempDir dir;
    fs::copy_file(act + m.file, dir.root + "/ACT/" + m.file);
    WorldModel wm;
    testing::internal::CaptureStderr();
    Skill skill(&wm, dir.root);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    double (*t)[24] = m.table(skill);
    for (int i = 0; i < R; ++i)
      for (int j = 0; j < C; ++j) EXPECT_EQ(t[i][j], n[2 + i * C + j]) << i << "," << j;

    // Joints: each once, known, every target inside its range.
    std::set<int> seen;
    for (int k = 2; k < R; ++k) {
      const int joint = (int)t[k][0] - m.base;
      EXPECT_EQ(t[k][0], (int)t[k][0]);
      ASSERT_TRUE(joint >= 0 && joint < 22) << "row " << k << " joint " << t[k][0];
      EXPECT_TRUE(seen.insert(joint).second) << "joint " << joint << " twice";
      for (int i = 1; i < C; ++i) {
        EXPECT_GE(t[k][i], kMin[joint]) << wm.num2Str(joint) << " keyframe " << i;
        EXPECT_LE(t[k][i], kMax[joint]) << wm.num2Str(joint) << " keyframe " << i;
      }
    }
    // Times: from 0 on, increasing, no keyframe shorter than a cycle.
    EXPECT_GE(t[0][1], 0);
    for (int i = 1; i < C; ++i) {
      EXPECT_GE(t[1][i] - t[0][i], 0.02 - 1e-9) << "keyframe " << i;
      if (i > 1) {
        EXPECT_GE(t[0][i], t[1][i - 1] - 1e-9) << "keyframe " << i;
      }
    }
    // After the first keyframe (which starts from wherever the robot is) no
    // keyframe asks a joint to turn faster than the server can.
    for (int k = 2; k < R; ++k)
      for (int i = 2; i < C; ++i) {
        const double cycles = (t[1][i] - t[0][i]) * 50;
        EXPECT_LE(std::fabs(t[k][i] - t[k][i - 1]) / cycles, kMaxStep + 1e-9)
            << "row " << k << " keyframe " << i;
      }
  }
}

TEST(MotionFiles, TimesFitTheirPlayers) {
  WorldModel wm;
  Skill skill(&wm);
  // The front stand-up's first start is not read from its file: it must be 0.
  bool ok = false;
  EXPECT_EQ(numbers("ACT/standupF.txt", ok)[3], 0);
  // The back stand-up is played to its last keyframe; a robot lying for
  // 15 s is taken off the field, so one attempt must end well before.
  EXPECT_LE(skill.standupB[1][(int)skill.standupB[1][0] - 1], 5.0);
  // The dive gives control back within 2 s (completion one cycle after the end).
  EXPECT_LT(skill.diveL[1][(int)skill.diveL[1][0] - 1] + 0.02, 2.0);
}

// The last keyframe's legs and arms, by joint number.
std::map<int, double> finalPose(double (*t)[24], int base) {
  std::map<int, double> pose;
  const int C = (int)t[1][0];
  for (int k = 2; k < (int)t[0][0]; ++k) pose[(int)t[k][0] - base] = t[k][C - 1];
  return pose;
}

TEST(MotionFiles, StancesAreSymmetricSlightCrouchesWithArmsDown) {
  WorldModel wm;
  Skill skill(&wm);
  struct {
    const char* what;
    double (*table)[24];
  } stances[] = {{"standing", skill.standing},
                 {"zero", skill.zero},
                 {"zero-back", skill.zeroBack},
                 {"zero-eh", skill.zeroEh}};
  for (const auto& s : stances) {
    SCOPED_TRACE(s.what);
    std::map<int, double> p = finalPose(s.table, 0);
    ASSERT_EQ(p.count(6) + p.count(8) + p.count(10) + p.count(14) + p.count(15), 5u);
    for (int j = 2; j < 22; ++j) {
      ASSERT_TRUE(p.count(j)) << "joint " << j << " held by the stance";
      EXPECT_NEAR(p[kMirror[j]], kMirrorSign[j] * p[j], 1e-9) << "joint " << j;
    }
    EXPECT_LT(p[8], -20);  // knees bent ...
    EXPECT_GT(p[8], -90);  // ... but not deeply
    EXPECT_NEAR(p[6] + p[8] + p[10], 0, 10);  // soles about parallel to the trunk
    EXPECT_LE(p[14], -60);  // arms down
  }
}

TEST(MotionFiles, StandUpsEndInTheStandingStance) {
  WorldModel wm;
  Skill skill(&wm);
  std::map<int, double> stand = finalPose(skill.standing, 0);
  for (auto [what, pose] : {std::make_pair("standupB", finalPose(skill.standupB, 1)),
                            std::make_pair("standupF", finalPose(skill.standupF, 0))}) {
    for (int j = 2; j < 14; ++j) EXPECT_NEAR(pose[j], stand[j], 1.0) << what << " joint " << j;
  }
}

TEST(MotionFiles, SideRollsAndDivesAreMirrorImages) {
  WorldModel wm;
  Skill skill(&wm);
  auto mirrored = [](double (*a)[24], double (*b)[24]) {
    const int R = (int)a[0][0], C = (int)a[1][0];
    EXPECT_EQ(b[0][0], R);
    EXPECT_EQ(b[1][0], C);
    for (int i = 1; i < C; ++i) {
      EXPECT_EQ(a[0][i], b[0][i]);
      EXPECT_EQ(a[1][i], b[1][i]);
    }
    for (int j = 0; j < 22; ++j)
      for (int i = 1; i < C; ++i) {
        const double ta = target(a, 0, j, i), tb = target(b, 0, kMirror[j], i);
        EXPECT_EQ(std::isnan(ta), std::isnan(tb)) << "joint " << j;
        if (!std::isnan(ta)) {
          EXPECT_NEAR(tb, kMirrorSign[j] * ta, 1e-9) << "joint " << j;
        }
      }
  };
  mirrored(skill.hfr, skill.hfl);
  mirrored(skill.hfrStraight, skill.hflStraight);
  mirrored(skill.diveL, skill.diveR);
  // hfr is for a robot on its right side: it pikes forward at the hips and
  // lifts the upper (left) leg outward.
  EXPECT_GT(target(skill.hfr, 0, 4, 1), 10);  // lle2 out
  EXPECT_GT(target(skill.hfr, 0, 6, 1), 45);  // lle3 forward
  EXPECT_GT(target(skill.hfr, 0, 7, 1), 45);  // rle3 forward
  // The left dive takes the support from under the left side.
  const int C = (int)skill.diveL[1][0];
  EXPECT_LT(target(skill.diveL, 0, 8, 1), -100);  // left knee folded
  EXPECT_GT(target(skill.diveL, 0, 9, C - 1), -45);  // right leg stretched
}

// The back stand-up's quick neutral pose is zero's crouch, reached and left
// sooner.
TEST(MotionFiles, QuickNeutralIsZerosPoseSooner) {
  WorldModel wm;
  Skill skill(&wm);
  const std::map<int, double> quick = finalPose(skill.zeroBack, 0);
  const std::map<int, double> plain = finalPose(skill.zero, 0);
  ASSERT_EQ(quick.size(), plain.size());
  for (const auto& [j, v] : plain) {
    ASSERT_TRUE(quick.count(j)) << "joint " << j;
    EXPECT_EQ(quick.at(j), v) << "joint " << j;
  }
  const double quickEnd = skill.zeroBack[1][(int)skill.zeroBack[1][0] - 1];
  const double plainEnd = skill.zero[1][(int)skill.zero[1][0] - 1];
  EXPECT_LE(quickEnd, 0.2);
  EXPECT_LT(quickEnd, plainEnd - 0.1);
}

// The straight roll tips the robot as the plain one does (the same first
// keyframe), then straightens both legs instead of holding them folded, and
// ends in the same standing stance.
TEST(MotionFiles, StraightRollIsThePlainTipThenStraightLegs) {
  WorldModel wm;
  Skill skill(&wm);
  struct {
    const char* what;
    double (*plain)[24];
    double (*straight)[24];
  } rolls[] = {{"right", skill.hfr, skill.hfrStraight}, {"left", skill.hfl, skill.hflStraight}};
  for (const auto& r : rolls) {
    SCOPED_TRACE(r.what);
    const int C = (int)r.straight[1][0];
    ASSERT_EQ(r.plain[1][0], C);
    ASSERT_GE(C, 4);
    EXPECT_EQ(r.straight[0][1], r.plain[0][1]);
    EXPECT_EQ(r.straight[1][1], r.plain[1][1]);
    // The tip ends where the plain roll's does; the legs are straight by
    // the end of the next keyframe, which is over sooner than the plain hold.
    EXPECT_LT(r.straight[1][2], r.plain[1][2]);
    for (int j = 2; j < 22; ++j) {
      EXPECT_EQ(target(r.straight, 0, j, 1), target(r.plain, 0, j, 1)) << "joint " << j;
      EXPECT_EQ(target(r.straight, 0, j, C - 1), target(r.plain, 0, j, C - 1)) << "joint " << j;
    }
    for (int j : {6, 7, 8, 9}) {  // hips and knees
      EXPECT_GT(std::fabs(target(r.straight, 0, j, 1)), 15) << "joint " << j << " folded first";
      EXPECT_EQ(target(r.straight, 0, j, 2), 0) << "joint " << j << " straight next";
    }
  }
}

// A crude robot: each cycle every commanded joint turns by its speed (as far
// as the server allows and within its range); the others stand still.
void step(WorldModel& wm, const std::string& commands) {
  for (int j = 0; j < 22; ++j) {
    const std::string n = wm.num2Str(j);
    wm.lastJointAngle[n] = wm.jointAngle[n];
  }
  size_t p = 0;
  while ((p = commands.find('(', p)) != std::string::npos) {
    const size_t space = commands.find(' ', p), close = commands.find(')', p);
    const std::string name = commands.substr(p + 1, space - p - 1);
    const double speed = std::atof(commands.substr(space + 1, close - space - 1).c_str());
    const int j = jointNo(wm, name);
    if (j >= 0) {
      const double d = std::max(-kMaxStep, std::min(kMaxStep, speed / 0.87));
      wm.jointAngle[name] = std::max(kMin[j], std::min(kMax[j], wm.jointAngle[name] + d));
    }
    p = close + 1;
  }
}

void setPose(WorldModel& wm, const std::map<int, double>& pose) {
  for (int j = 0; j < 22; ++j) wm.jointAngle[wm.num2Str(j)] = 0;
  for (const auto& [j, v] : pose) wm.jointAngle[wm.num2Str(j)] = v;
}

TEST(MotionFiles, PlayedMotionsReachTheirLastKeyframe) {
  WorldModel wm;
  Skill skill(&wm);
  const std::map<int, double> stand = finalPose(skill.standing, 0);
  const std::map<int, double> lying;  // stretched out: all joints at 0
  struct {
    const char* what;
    double (*table)[24];
    const std::map<int, double>* from;
  } cases[] = {
      {"standing", skill.standing, &lying}, {"zero", skill.zero, &stand},
      {"zero-eh", skill.zeroEh, &stand},    {"standupF", skill.standupF, &lying},
      {"zero-back", skill.zeroBack, &stand},
      {"hfr", skill.hfr, &lying},           {"hfl", skill.hfl, &lying},
      {"hfr-straight", skill.hfrStraight, &lying}, {"hfl-straight", skill.hflStraight, &lying},
      {"dive left", skill.diveL, &stand},   {"dive right", skill.diveR, &stand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setPose(wm, *c.from);
    bool done = false;
    double t = 0;
    int cycles = 0;
    while (!done && cycles < 500) {
      step(wm, skill.act(c.table, (int)c.table[0][0], (int)c.table[1][0], t, done));
      ++cycles;
    }
    ASSERT_TRUE(done);
    for (const auto& [j, v] : finalPose(c.table, 0))
      EXPECT_NEAR(wm.getJointAngle(wm.num2Str(j)), v, 1.0) << wm.num2Str(j);
  }
  // The back stand-up: neutral pose, then standupB through the player that
  // numbers joints from 1.
  setPose(wm, lying);
  bool done = false;
  int cycles = 0;
  while (!done && cycles < 500) {
    step(wm, skill.StandUpBack(done));
    ++cycles;
  }
  ASSERT_TRUE(done);
  EXPECT_LT(cycles, 300);
  for (const auto& [j, v] : finalPose(skill.standupB, 1))
    EXPECT_NEAR(wm.getJointAngle(wm.num2Str(j)), v, 1.0) << "standupB " << wm.num2Str(j);
}

}  // namespace
