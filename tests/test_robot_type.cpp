// The robot types: the table of body numbers, the type's scene request, the
// toe joints of type 4 in the parser, world model and commands, the gait's
// leg kinematics per type, and the motion files chosen and checked per type.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "decision/MainDecide.h"
#include "perception/Parser.h"
#include "skills/Skill.h"
#include "support/expect.h"
#include "world/RobotType.h"
#include "world/WorldModel.h"

namespace fs = std::filesystem;

namespace {

const double kPi = 3.14159265358979323846;

// The server's robot type table as it stands (naorobottypes.rb): thigh and
// ankle offsets, hip offset, elbow, ankle pitch and roll speeds, toes.
struct ServerRow {
  double thighRelHip2, ankleRelShank, hip1RelTorsoX, elbowRelUpperArm, lj5, lj6;
  bool toe;
};
const ServerRow kServer[kRobotTypes] = {
    {0.04, 0.055, 0.055, 0.07, 6.1395, 6.1395, false},
    {0.05832, 0.07332, 0.055, 0.10664, 6.1395, 6.1395, false},
    {0.04, 0.055, 0.055, 0.07, 8.80667, 3.47234, false},
    {0.067868424, 0.082868424, 0.072954143, 0.125736848, 6.1395, 6.1395, false},
    {0.04, 0.055, 0.055, 0.07, 6.1395, 6.1395, true},
};

TEST(RobotTypeTable, RowsFollowTheServersTable) {
  for (int t = 0; t < kRobotTypes; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    const RobotType& b = robotType(t);
    const ServerRow& s = kServer[t];
    // The leg scene: the hip pitch axis sits 0.08 m above the thigh's end
    // plus the thigh offset; the knee 0.045 m above the shank's end plus the
    // ankle offset.
    EXPECT_NEAR(b.thigh, 0.08 + s.thighRelHip2, 1e-9);
    EXPECT_NEAR(b.shank, 0.045 + s.ankleRelShank, 1e-9);
    EXPECT_NEAR(b.hipHalfWidth, s.hip1RelTorsoX, 1e-9);
    EXPECT_NEAR(b.upperArm, s.elbowRelUpperArm, 1e-9);
    EXPECT_NEAR(b.anklePitchSpeed, s.lj5, 1e-9);
    EXPECT_NEAR(b.ankleRollSpeed, s.lj6, 1e-9);
    EXPECT_NEAR(b.jointSpeed, 351.77 * kPi / 180, 1e-6);
    EXPECT_EQ(b.toes, s.toe);
    EXPECT_EQ(b.toeLength > 0, s.toe);
    // Longer legs add to both links alike: thigh and shank differ by 2 cm.
    EXPECT_NEAR(b.thigh - b.shank, 0.02, 1e-9);
  }
}

TEST(RobotTypeTable, ExtraHeightOfTheLongerLegs) {
  for (int t : {0, 2, 4}) EXPECT_EQ(robotType(t).extraHeight(), 0) << t;
  const double perMetre = std::sin(110 * kPi / 180) + std::sin(45 * kPi / 180);
  EXPECT_NEAR(robotType(1).extraHeight(), 0.01832 * perMetre, 1e-9);
  EXPECT_NEAR(robotType(3).extraHeight(), 0.027868424 * perMetre, 1e-9);
}

TEST(RobotTypeTable, OnlyZeroToFourAreTypesAndOthersReadThePlainRow) {
  const std::vector<std::pair<int, bool>> cases = {{-1, false}, {0, true}, {1, true}, {3, true},
                                                   {4, true},   {5, false}, {48, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(isRobotType(c.first), c.second) << c.first;
    if (!c.second) {
      EXPECT_EQ(&robotType(c.first), &robotType(0)) << c.first;
    }
  }
  WorldModel wm;
  wm.setRobotType(7);
  EXPECT_EQ(wm.getRobotType(), 0);
  wm.setRobotType(3);
  EXPECT_EQ(wm.getRobotType(), 3);
  EXPECT_EQ(&wm.body(), &robotType(3));
}

TEST(RobotTypeTable, SceneRequests) {
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "(scene rsg/agent/nao/nao.rsg)"},
      {1, "(scene rsg/agent/nao/nao_hetero.rsg 1)"},
      {2, "(scene rsg/agent/nao/nao_hetero.rsg 2)"},
      {3, "(scene rsg/agent/nao/nao_hetero.rsg 3)"},
      {4, "(scene rsg/agent/nao/nao_hetero.rsg 4)"},
      {9, "(scene rsg/agent/nao/nao.rsg)"}};
  for (const auto& c : cases) EXPECT_EQ(sceneMessage(c.first), c.second) << c.first;
}

// ---- the toes of type 4 ----

TEST(RobotTypeToes, OnlyARobotWithToesStoresTheToeJoints) {
  for (int t = 0; t < kRobotTypes; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    WorldModel wm;
    wm.setRobotType(t);
    for (const char* name : {"llj7", "rlj7", "llj8", "lle7", "lj7", "llj7 ", "xlj7", "laj7"})
      wm.setJointAngle(name, 12);
    if (t == 4) {
      EXPECT_EQ(wm.jointAngle.size(), 2u);
      EXPECT_EQ(wm.getJointAngle("lle7"), 12);
      EXPECT_EQ(wm.getJointAngle("rle7"), 12);
      EXPECT_EQ(wm.jointCount(), 24);
    } else {
      EXPECT_TRUE(wm.jointAngle.empty());
      EXPECT_EQ(wm.jointCount(), 22);
    }
  }
}

TEST(RobotTypeToes, ARealMessageOfTypeFourGivesAllTwentyFourJoints) {
  // The server lists the left leg last, its toe after its ankle: a reader
  // that stopped at 22 entries would lose the left ankle as well.
  std::string msg = testsupport::fixture("left-type4-vision-beforekickoff.txt");
  WorldModel wm;
  wm.setRobotType(4);
  wm.jointAngle.clear();
  for (int i = 0; i < 22; ++i) wm.jointAngle[wm.num2Str(i)] = 99;
  wm.jointAngle["lle7"] = 99;
  wm.jointAngle["rle7"] = 99;
  Parser parser(&wm);
  parser.Parse(msg);
  ASSERT_EQ(wm.jointAngle.size(), 24u);
  for (const auto& j : wm.jointAngle) EXPECT_EQ(j.second, 0) << j.first << " was not read";
  // The toes' own foot force reports (rf1, lf1) are not the feet's.
  EXPECT_NEAR(wm.getFootPress("lf").fz, 16.515, 1e-9);
  EXPECT_NEAR(wm.getFootPress("rf").fz, 16.515, 1e-9);
}

TEST(RobotTypeToes, TheToesAreHeldStraightEveryCycle) {
  WorldModel wm;
  Skill skill(&wm, "/nonexistent-motion-dir/");
  EXPECT_EQ(skill.holdToes(), "") << "a robot without toes";
  wm.setRobotType(4);
  wm.setJointAngle("llj7", 10);
  wm.setJointAngle("rlj7", -4);
  // Half the angle back toward 0, in degrees a cycle times 0.87.
  EXPECT_EQ(skill.holdToes(), "(lle7 -4.35)(rle7 1.74)");
}

TEST(RobotTypeToes, EveryCycleOfARobotWithToesCommandsThem) {
  for (int t : {0, 4}) {
    WorldModel wm;
    wm.setRobotType(t);
    wm.setMyNum(9);
    Decide decide(&wm);
    const std::string out = decide.decide();
    const bool toes = out.find("(lle7 ") != std::string::npos &&
                      out.find("(rle7 ") != std::string::npos;
    EXPECT_EQ(toes, t == 4) << out;
  }
}

TEST(RobotTypeJoints, AnAnklePitchIsSentNoFasterThanThePlainAnkleTurns) {
  // Type 2's ankle pitch could turn at 8.8 rad/s; the motions were tuned at
  // the plain 6.1395. Other joints, other types and slower speeds are sent
  // as asked.
  struct Case {
    int type;
    const char* joint;
    double speed;  // degrees a cycle
    std::string sent;
  };
  const std::vector<Case> cases = {
      {2, "lle5", 10, "(lle5 6.1395)"},  {2, "rle5", -10, "(rle5 -6.1395)"},
      {2, "lle5", 7, "(lle5 6.09)"},     {2, "lle6", 10, "(lle6 8.7)"},
      {2, "lle4", 10, "(lle4 8.7)"},     {2, "lae5", 10, "(lae5 8.7)"},
      {0, "lle5", 10, "(lle5 8.7)"},     {1, "rle5", -10, "(rle5 -8.7)"},
      {4, "lle5", 10, "(lle5 8.7)"},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.setRobotType(c.type);
    Skill skill(&wm, "/nonexistent-motion-dir/");
    EXPECT_EQ(skill.moveJoint(c.joint, c.speed), c.sent) << "type " << c.type;
  }
}

// ---- the gait's kinematics per type ----

TEST(RobotTypeGait, TheNeutralCrouchIsTheSamePostureForEveryType) {
  WorldModel wm;
  Skill skill(&wm, "/nonexistent-motion-dir/");
  double plain[6];
  const VecPosition plainHip = skill.neutralHip();
  ASSERT_TRUE(skill.IK_ALL(plainHip, VecPosition(0, 0), plain[0], plain[1], plain[2], plain[3],
                           plain[4], plain[5]));
  for (int t = 1; t < kRobotTypes; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    wm.setRobotType(t);
    const VecPosition hip = skill.neutralHip();
    double a[6];
    ASSERT_TRUE(skill.IK_ALL(hip, VecPosition(0, 0), a[0], a[1], a[2], a[3], a[4], a[5]));
    // The same knee and the same trunk lean (hip + knee + ankle); the hip
    // over the foot shifts by less than 1.5 degrees with the links' ratio.
    for (int leg : {0, 3}) {
      EXPECT_NEAR(a[leg + 1], plain[leg + 1], 1e-9);
      EXPECT_NEAR(a[leg] + a[leg + 1] + a[leg + 2], plain[leg] + plain[leg + 1] + plain[leg + 2],
                  1e-9);
      EXPECT_NEAR(a[leg], plain[leg], 1.5);
    }
    EXPECT_NEAR(hip.y - plainHip.y, robotType(t).extraHeight(), 1e-12);
  }
}

TEST(RobotTypeGait, LongerLegsTakeTheSameStrideWithLessHipSwing) {
  // The foot 5 cm ahead of the other: the longer the legs, the smaller the
  // angles that take it there.
  double swing[kRobotTypes];
  for (int t = 0; t < kRobotTypes; ++t) {
    WorldModel wm;
    wm.setRobotType(t);
    Skill skill(&wm, "/nonexistent-motion-dir/");
    const VecPosition hip = skill.neutralHip();
    double rh, rk, ra, lh, lk, la;
    ASSERT_TRUE(skill.IK_ALL(hip, VecPosition(0.05, 0), rh, rk, ra, lh, lk, la)) << t;
    swing[t] = std::fabs(rh - lh);
  }
  EXPECT_DOUBLE_EQ(swing[2], swing[0]);
  EXPECT_DOUBLE_EQ(swing[4], swing[0]);
  EXPECT_LT(swing[1], swing[0]);
  EXPECT_LT(swing[3], swing[1]);
}

TEST(RobotTypeGait, TheCameraHeightFollowsTheLegs) {
  for (int t = 0; t < kRobotTypes; ++t) {
    WorldModel wm;
    wm.setRobotType(t);
    wm.setZ(0.51);
    EXPECT_NEAR(wm.ZFromLeft(), 0.51 + robotType(t).extraHeight(), 1e-12) << t;
  }
}

// ---- motion files per type ----

struct TempDir {
  TempDir() {
    char tmpl[] = "/tmp/orvane-types-XXXXXX";
    root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/ACT");
  }
  ~TempDir() { fs::remove_all(root); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root + "/ACT/" + name) << text;
  }
  std::string root;
};

TEST(RobotTypeMotions, ATypeWithItsOwnFileGetsItTheOthersThePlainOne) {
  TempDir dir;
  // zero.txt: one keyframe, left hip pitch to 30; the type-3 file: to 40.
  dir.write("zero.txt", "3 2\n3 0\n2 0.3\n6 30\n");
  dir.write("zero-type3.txt", "3 2\n3 0\n2 0.3\n6 40\n");
  const std::map<int, double> want = {{0, 30}, {1, 30}, {2, 30}, {3, 40}, {4, 30}};
  for (const auto& w : want) {
    WorldModel wm;
    wm.setRobotType(w.first);
    testing::internal::CaptureStderr();
    Skill skill(&wm, dir.root);
    testing::internal::GetCapturedStderr();  // the other files are missing
    EXPECT_EQ(skill.zero[2][1], w.second) << "type " << w.first;
  }
}

TEST(RobotTypeMotions, NoMotionAsksAnAnkleForMoreThanItsTypeCanDo) {
  // After the first keyframe (which starts wherever the robot is), in
  // degrees a cycle: the slow ankle roll of type 2 is the tight one.
  for (int t = 0; t < kRobotTypes; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    WorldModel wm;
    wm.setRobotType(t);
    Skill skill(&wm);
    const RobotType& b = robotType(t);
    const double toDegPerCycle = 180 / kPi * 0.02;
    struct Table {
      const char* name;
      double (*t)[24];
      int base;
    } tables[] = {{"standupB", skill.standupB, 1}, {"standupF", skill.standupF, 0},
                  {"hfr", skill.hfr, 0},           {"hfl", skill.hfl, 0},
                  {"hfr-straight", skill.hfrStraight, 0}, {"hfl-straight", skill.hflStraight, 0},
                  {"zero", skill.zero, 0},         {"zero-eh", skill.zeroEh, 0},
                  {"zero-back", skill.zeroBack, 0},
                  {"standing", skill.standing, 0}, {"standingK", skill.standingK, 0},
                  {"standingBack", skill.standingBack, 0},
                  {"dive left", skill.diveL, 0},   {"dive right", skill.diveR, 0}};
    for (const Table& m : tables) {
      const int rows = (int)m.t[0][0], cols = (int)m.t[1][0];
      ASSERT_GE(rows, 3) << m.name;
      for (int k = 2; k < rows; ++k) {
        const int joint = (int)m.t[k][0] - m.base;
        double limit = b.jointSpeed;
        if (joint == 10 || joint == 11) limit = b.anklePitchSpeed;
        if (joint == 12 || joint == 13) limit = b.ankleRollSpeed;
        for (int i = 2; i < cols; ++i) {
          const double cycles = (m.t[1][i] - m.t[0][i]) * 50;
          EXPECT_LE(std::fabs(m.t[k][i] - m.t[k][i - 1]) / cycles, limit * toDegPerCycle + 1e-9)
              << m.name << " joint " << joint << " keyframe " << i;
        }
      }
    }
  }
}

}  // namespace
