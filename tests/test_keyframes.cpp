// Keyframe tables: the two players, the motions built on them and the
// motion-file loaders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace fs = std::filesystem;

namespace {

void setAngle(WorldModel& wm, const std::string& joint, double now, double last) {
  wm.jointAngle[joint] = now;
  wm.lastJointAngle[joint] = last;
}

// Fills a table from rows of numbers as a motion file lists them.
template <size_t N>
void fillTable(double (&table)[N][24], const std::vector<std::vector<double>>& rows) {
  std::memset(table, 0, sizeof table);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j) table[i][j] = rows[i][j];
}

// A directory with an ACT/ folder, removed afterwards.
class TempActDir {
 public:
  TempActDir() {
    char tmpl[] = "/tmp/orvane-act-XXXXXX";
    const char* made = mkdtemp(tmpl);
    EXPECT_NE(made, nullptr);
    root = made ? made : "";
    fs::create_directories(root + "/ACT");
  }
  ~TempActDir() { fs::remove_all(root); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root + "/ACT/" + name) << text;
  }
  std::string root;
};

// One joint (lle3), two keyframes with a gap: (0.1, 0.3] to 20 degrees and
// (0.5, 0.7] to -10 degrees. Player A numbers the joint from 1.
const std::vector<std::vector<double>> kOneJointB = {
    {3, 0.1, 0.5}, {3, 0.3, 0.7}, {6, 20, -10}};
const std::vector<std::vector<double>> kOneJointA = {
    {3, 0.1, 0.5}, {3, 0.3, 0.7}, {7, 20, -10}};

// The filtered accelerometer of a back stand-up on its way: folded forward
// over the legs, neither lying on the back nor face down. None of the
// table's checks (fall back, fold, tip onto the front) acts on it.
const salt::Vector3f kFoldedForward(0, -8, 4);

class Keyframes : public ::testing::Test {
 protected:
  void SetUp() override {
    fillTable(table, kOneJointB);
    setAngle(wm, "lle3", 0, 0);
  }
  // The back stand-up with a short neutral phase and a 3 s table of one
  // joint, the robot reading folded forward.
  void shortBackStandUp() {
    fillTable(skill.zero, {{3, -0.02}, {2, 0.04}, {14, 10}});
    fillTable(skill.standupB, {{3, 0}, {2, 3.0}, {8, 30}});
    wm.acc = kFoldedForward;
  }
  std::string playB(double t, bool& done) {
    time = t;
    return skill.act(table, (int)table[0][0], (int)table[1][0], time, done);
  }
  WorldModel wm;
  Skill skill{&wm};
  double table[24][24];
  double time = 0;
};

TEST_F(Keyframes, PlayerBPlaysOnlyInsideHalfOpenWindows) {
  struct Case {
    double t;
    const char* text;
  } cases[] = {
      {0.0, ""},               // before the first keyframe
      {0.1, ""},               // on the first start: not yet
      {0.2, "(lle3 3.48)"},    // 20 degrees over 0.1 s = 5 cycles: 4 per cycle
      {0.26, "(lle3 8.7)"},    // 2 cycles left
      {0.4, ""},               // the gap between the keyframes
      {0.5, ""},               // second start
      {0.6, "(lle3 -1.74)"},   // -10 over 5 cycles
  };
  for (const Case& c : cases) {
    bool done = false;
    EXPECT_EQ(playB(c.t, done), c.text) << "t " << c.t;
    EXPECT_DOUBLE_EQ(time, c.t + 0.02);
    EXPECT_FALSE(done);
  }
}

TEST_F(Keyframes, PlayerBOnAKeyframeEndStillHasOneCycleToArrive) {
  // t on the end plays the keyframe; with no time left the remaining angle
  // goes out in one cycle instead of an infinite speed.
  bool done = false;
  EXPECT_EQ(playB(0.3, done), "(lle3 17.4)");
  EXPECT_EQ(playB(0.3 - 1e-12, done), "(lle3 17.4)");
  EXPECT_EQ(playB(0.29, done), "(lle3 17.4)");
}

TEST_F(Keyframes, PlayerBDeadBandStopsOnlyAMovingJoint) {
  struct Case {
    double now, last;
    const char* text;
  } cases[] = {
      {19.7, 19.7, ""},               // 0.3 off and still: nothing
      {19.7, 18.0, "(lle3 0)"},       // 0.3 off and moving: stop it
      {20.3, 21.0, "(lle3 0)"},
      {19.5, 19.5, "(lle3 0.087)"},   // 0.5 off: driven, 0.5 / 5 cycles
  };
  for (const Case& c : cases) {
    setAngle(wm, "lle3", c.now, c.last);
    bool done = false;
    EXPECT_EQ(playB(0.2, done), c.text) << "angle " << c.now << " last " << c.last;
  }
}

TEST_F(Keyframes, PlayerBCompletesOnTheCallThatPassesTheLastEnd) {
  bool done = false;
  EXPECT_EQ(playB(0.66, done), "(lle3 -4.35)");
  EXPECT_FALSE(done);
  // 0.7 still lies in the window, but the advanced time passes the end:
  // done, and this call's commands are dropped.
  EXPECT_EQ(playB(0.7, done), "");
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(time, 0.72);
  // Once done, nothing happens and the time stays.
  EXPECT_EQ(skill.act(table, 3, 3, time, done), "");
  EXPECT_DOUBLE_EQ(time, 0.72);
}

TEST_F(Keyframes, PlayerBRunsAMotionToItsEnd) {
  bool done = false;
  time = 0;
  int calls = 0, commanded = 0;
  while (!done && calls < 100) {
    if (!skill.act(table, 3, 3, time, done).empty()) ++commanded;
    ++calls;
  }
  EXPECT_TRUE(done);
  // 0.02 .. 0.7: 36 calls (the last one passes 0.7); commands in the two
  // windows of 10 cycles each, give or take the rounding at the edges.
  EXPECT_GE(calls, 35);
  EXPECT_LE(calls, 37);
  EXPECT_GE(commanded, 18);
  EXPECT_LE(commanded, 21);
}

TEST_F(Keyframes, PlayerBSkipsRowsWithoutAJointAndTablesWithoutJoints) {
  // Numbers beyond any joint, including some far outside int, name none.
  fillTable(table, {{8, 0.1}, {2, 0.3}, {6, 20}, {22, 20}, {-1, 20}, {1e10, 20}, {-3e9, 20},
                    {1e300, 20}});
  bool done = false;
  time = 0.2;
  EXPECT_EQ(skill.act(table, 8, 2, time, done), "(lle3 3.48)");
  // Fewer than three rows: no joint rows at all.
  time = 0.2;
  EXPECT_EQ(skill.act(table, 2, 2, time, done), "");
  EXPECT_FALSE(done);
  // An all-zero table emits nothing and completes at once.
  std::memset(table, 0, sizeof table);
  time = 0;
  EXPECT_EQ(skill.act(table, 0, 0, time, done), "");
  EXPECT_TRUE(done);
}

TEST_F(Keyframes, PlayerAUsesWindowsShiftedByTenMilliseconds) {
  fillTable(table, kOneJointA);
  struct Case {
    double t;
    const char* text;
  } cases[] = {
      {0.085, ""},                       // before start - 0.01
      {0.095, "(lle3 1.69756)"},         // 20 / 0.205 / 50 * 0.87
      {0.2, "(lle3 3.48)"},
      {0.285, "(lle3 23.2)"},            // before end - 0.01: 1/3 cycle left
      {0.295, ""},                       // past end - 0.01
      {0.4, ""},                         // the gap
      {0.6, "(lle3 -1.74)"},
  };
  for (const Case& c : cases) {
    time = c.t;
    EXPECT_EQ(skill.act(table, time), c.text) << "t " << c.t;
    EXPECT_DOUBLE_EQ(time, c.t + 0.02);
  }
}

TEST_F(Keyframes, PlayerASkipsRowsWithoutAJoint) {
  // Column 0 minus 1 is the joint: 0 and 23 name none, nor do numbers far
  // outside int.
  fillTable(table, {{7, 0.1}, {2, 0.3}, {7, 20}, {0, 20}, {23, 20}, {5e9, 20}, {-1e12, 20}});
  time = 0.2;
  EXPECT_EQ(skill.act(table, time), "(lle3 3.48)");
}

TEST_F(Keyframes, PlayerAHoldsAllJointsPastTheLastEnd) {
  fillTable(table, kOneJointA);
  time = 0.66;
  EXPECT_EQ(skill.act(table, time), "(lle3 -4.35)");  // 0.68 is not past 0.7
  time = 0.69;
  EXPECT_EQ(skill.act(table, time), skill.fix());
  EXPECT_EQ(skill.act(table, time), skill.fix());  // and on every later call
  // An all-zero table holds from the first call.
  std::memset(table, 0, sizeof table);
  time = 0;
  EXPECT_EQ(skill.act(table, time), skill.fix());
}

TEST_F(Keyframes, MotionsResetTheirTimeOnceDone) {
  fillTable(skill.standing, kOneJointB);
  fillTable(skill.hfr, {{3, 0}, {2, 0.3}, {7, 10}});   // rle3
  fillTable(skill.hfl, {{3, 0}, {2, 0.3}, {6, 10}});   // lle3
  // The rolls DP plays by default (side_roll_straight), the same tables.
  fillTable(skill.hfrStraight, {{3, 0}, {2, 0.3}, {7, 10}});
  fillTable(skill.hflStraight, {{3, 0}, {2, 0.3}, {6, 10}});
  fillTable(skill.zero, {{3, 0}, {2, 0.3}, {14, 10}}); // lae1
  fillTable(skill.zeroEh, {{3, 0}, {2, 0.3}, {15, 10}});
  fillTable(skill.standupF, {{3, 0}, {2, 0.3}, {20, 10}});
  using Play = std::function<std::string(bool&, double&)>;
  struct Case {
    const char* what;
    Play play;
    const char* firstCommand;  // at t = 0.1
  } cases[] = {
      {"Standing", [&](bool& d, double& t) { return skill.Standing(d, t); }, ""},
      {"DP right", [&](bool& d, double& t) { return skill.DP(SIDE_RIGHT, d, t); }, "(rle3 0.87)"},
      {"DP left", [&](bool& d, double& t) { return skill.DP(SIDE_LEFT, d, t); }, "(lle3 0.87)"},
      {"DP back", [&](bool& d, double& t) { return skill.DP(SIDE_BACK, d, t); }, "(lle3 0.87)"},
      {"sefr", [&](bool& d, double& t) { return skill.sefr(d, t, false); }, "(lae1 0.87)"},
      {"sefr eh", [&](bool& d, double& t) { return skill.sefr(d, t, true); }, "(rae1 0.87)"},
      {"standUp front",
       [&](bool& d, double& t) { return skill.standUp(SIDE_FRONT, d, t); }, "(lae4 0.87)"},
  };
  for (const Case& c : cases) {
    bool done = false;
    double t = 0.1;
    EXPECT_EQ(c.play(done, t), c.firstCommand) << c.what;
    EXPECT_DOUBLE_EQ(t, 0.12) << c.what;
    done = true;
    EXPECT_EQ(c.play(done, t), "") << c.what;
    EXPECT_EQ(t, 0) << c.what;
    EXPECT_TRUE(done) << c.what;
  }
}

TEST_F(Keyframes, StandUpBackIsNotCutShortOfALongTable) {
  // A 3 s stand-up: still commanding its joint after 2.8 s of it. The torso
  // reads folded forward, so the fold is not played again.
  shortBackStandUp();
  std::vector<std::string> outs;
  bool done = false;
  for (int i = 0; i < 400 && !done; ++i) outs.push_back(skill.StandUpBack(done));
  ASSERT_TRUE(done);
  ASSERT_EQ(outs.size(), 2u + 150u + 1u);
  EXPECT_EQ(outs[2 + 140].rfind("(rle3 ", 0), 0u);
  EXPECT_EQ(outs.back(), skill.fix());
}

TEST_F(Keyframes, StandUpBackPlaysZeroThenStandupBToItsEnd) {
  // Neutral phase: lae1 over (-0.02, 0.04]; stand-up phase (player A):
  // rle3 (7 + 1) over [0, 1.0).
  fillTable(skill.zero, {{3, -0.02}, {2, 0.04}, {14, 10}});
  fillTable(skill.standupB, {{3, 0}, {2, 1.0}, {8, 30}});
  std::vector<std::string> outs;
  bool done = false;
  for (int i = 0; i < 200 && !done; ++i) outs.push_back(skill.StandUpBack(done));
  ASSERT_TRUE(done);
  // Neutral phase at its times 0 and 0.02; the call at 0.04 passes its end
  // and already plays the stand-up from time 0, which runs while its time
  // is at most the table's last end, 1.0 (50 calls of 0.02 in floating
  // point), and one more call stops everything.
  ASSERT_EQ(outs.size(), 2u + 50u + 1u);
  EXPECT_EQ(outs[0].rfind("(lae1 ", 0), 0u);
  EXPECT_EQ(outs[1].rfind("(lae1 ", 0), 0u);
  EXPECT_EQ(outs[2].rfind("(rle3 ", 0), 0u);
  EXPECT_EQ(outs[40].rfind("(rle3 ", 0), 0u);
  EXPECT_EQ(outs[51], skill.fix());  // standupB over: player A holds
  EXPECT_EQ(outs.back(), skill.fix());
  // done only on the final call; the next use starts over.
  EXPECT_EQ(skill.StandUpBack(done).rfind("(lae1 ", 0), 0u);
  EXPECT_FALSE(done);
  for (int i = 0; i < 200 && !done; ++i) skill.StandUpBack(done);
  EXPECT_TRUE(done);
  // Through standUp: any side other than the front is the back stand-up,
  // and it leaves the caller's time alone.
  done = false;
  double t = 0.5;
  EXPECT_EQ(skill.standUp(SIDE_BACK, done, t).rfind("(lae1 ", 0), 0u);
  EXPECT_EQ(t, 0.5);
  for (int i = 0; i < 200 && !done; ++i) skill.standUp(SIDE_LEFT, done, t);
  EXPECT_TRUE(done);
}

// back_quick_neutral picks the neutral pose the back stand-up plays first.
TEST_F(Keyframes, StandUpBackNeutralPoseByParameter) {
  fillTable(skill.zero, {{3, -0.02}, {2, 0.04}, {14, 10}});      // lae1
  fillTable(skill.zeroBack, {{3, -0.02}, {2, 0.04}, {15, 10}});  // rae1
  fillTable(skill.standupB, {{3, 0}, {2, 1.0}, {8, 30}});
  struct Case {
    double quick;
    const char* first;
  } cases[] = {{0, "(lae1 "}, {1, "(rae1 "}};
  for (const Case& c : cases) {
    skill.gaitParams.backQuickNeutral = c.quick;
    bool done = false;
    EXPECT_EQ(skill.StandUpBack(done).rfind(c.first, 0), 0u) << c.quick;
    for (int i = 0; i < 200 && !done; ++i) skill.StandUpBack(done);
    ASSERT_TRUE(done) << c.quick;
  }
}

// Lying on the back again once the fold forward should be under way (from
// 1 s into the table): the attempt has failed and starts over at once,
// instead of lying still for the rest of the table.
TEST_F(Keyframes, StandUpBackStartsOverWhenItFallsBackOnItsBack) {
  struct Case {
    const char* what;
    double accY;   // filtered forward-axis reading from call fromCall on
    int fromCall;
    int restartCall;  // the call that gives up (-1: the table plays out)
  };
  const Case cases[] = {
      {"on its back throughout: gives up 1 s into the table", 9, 0, 2 + 50},
      {"falls back late in the table", 9, 2 + 120, 2 + 120},
      {"leaning back but not lying", 6, 0, -1},
      {"face down (folded forward)", -9, 0, -1},
  };
  // Without a restart: lying face down still at 2.7 s (call 2 + 135) is a
  // tip onto the front, which ends the table there; leaning back at 1.4 s
  // has not folded, and the fold (from 0.64 s) is played twice more, 38
  // calls each (tests below); otherwise the table plays out: neutral 2,
  // table 150 and its hold, the final stop.
  auto tableCalls = [](const Case& c) { return c.accY < 0 ? 2 + 135 + 1 : 153 + 2 * 38; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shortBackStandUp();
    bool done = false;
    int restart = -1;
    int calls = 0;
    std::string previous;
    for (; calls < 400 && !done; ++calls) {
      if (calls == c.fromCall) wm.acc = salt::Vector3f(0, c.accY, 2);
      const std::string out = skill.StandUpBack(done);
      // Starting over: a stop, then the neutral phase again.
      if (restart < 0 && calls >= 3 && out.rfind("(lae1 ", 0) == 0) {
        EXPECT_EQ(previous, skill.fix());
        restart = calls - 1;
        wm.acc = kFoldedForward;  // on its way from here on
      }
      previous = out;
    }
    EXPECT_EQ(restart, c.restartCall);
    EXPECT_TRUE(done);
    // A full table after the restart.
    const int expected = c.restartCall < 0 ? tableCalls(c) : c.restartCall + 1 + 153;
    EXPECT_EQ(calls, expected);
  }
}

// Tipped over from hands and knees onto the front, the robot would lie
// there to the table's end: from 2.7 s into the table, when a robot on its
// way up has pushed back over its feet, lying face down ends the table at
// once (and the fall test starts the front stand-up).
TEST_F(Keyframes, StandUpBackEndsWhenItHasTippedOntoItsFront) {
  struct Case {
    const char* what;
    int downFrom, downTo;  // calls that read lying face down
    int calls;             // calls up to and including the one that ends it
  };
  const Case cases[] = {
      {"face down from hands and knees on", 2 + 80, 400, 2 + 135 + 1},
      {"tips over late", 2 + 140, 400, 2 + 140 + 1},
      {"pushed back over its feet in time", 2 + 80, 2 + 132, 153},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shortBackStandUp();
    bool done = false;
    int calls = 0;
    std::string out;
    for (; calls < 400 && !done; ++calls) {
      if (calls == c.downFrom) wm.acc = salt::Vector3f(0, -9.5, -1);
      if (calls == c.downTo) wm.acc = salt::Vector3f(0, -5, 8);  // torso rising
      out = skill.StandUpBack(done);
      if (calls >= 3) {
        ASSERT_NE(out.rfind("(lae1 ", 0), 0u) << "started over at call " << calls;
      }
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(out, skill.fix());
  }
}

// Still sitting 1.4 s into the table, when a robot folding forward already
// leans far over its legs, the fold is played again from its first keyframe
// (0.64 s) instead of waiting for the fall back and a restart; at most twice.
TEST_F(Keyframes, StandUpBackPlaysTheFoldAgainWhenItIsStillSitting) {
  struct Case {
    const char* what;
    int foldedFrom;  // call from which the torso reads folded forward
    int calls;       // calls until done: 153 for the table played once
  };
  const int replay = (140 - 64) / 2;  // calls a replay from 0.64 s adds
  const Case cases[] = {
      {"folded forward by 1.4 s", 2 + 60, 153},
      {"folds on the first replay", 2 + 70 + 20, 153 + replay},
      {"never folds: two replays, then the table plays out", 400, 153 + 2 * replay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fillTable(skill.zero, {{3, -0.02}, {2, 0.04}, {14, 10}});
    fillTable(skill.standupB, {{3, 0}, {2, 3.0}, {8, 30}});
    wm.acc = salt::Vector3f(0, -3, 9);  // sitting, leaning a little forward
    bool done = false;
    int calls = 0;
    for (; calls < 400 && !done; ++calls) {
      if (calls == c.foldedFrom) wm.acc = kFoldedForward;
      skill.StandUpBack(done);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, c.calls);
  }
}

// ---- loaders ----

std::string table(int rows, int cols, double first) {
  // rows x cols numbers after the counts: the counts again in column 0, then
  // first, first + 1, ...
  std::string s = std::to_string(rows) + " " + std::to_string(cols) + "\n";
  double v = first;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      if (j == 0 && i == 0) s += std::to_string(rows);
      else if (j == 0 && i == 1) s += std::to_string(cols);
      else s += std::to_string(v++);
      s += j + 1 < cols ? " " : "\n";
    }
  }
  return s;
}

const char* const kAllMissing =
    "Could'nt Open File standUpB\n"
    "Could'nt Open File divrR\n"
    "Could'nt Open File hfr\n"
    "Could'nt Open File hfl\n"
    "Could'nt Open File hfr-straight\n"
    "Could'nt Open File hfl-straight\n"
    "Could'nt Open File\n"
    "Could'nt Open File zero-back\n"
    "Could'nt Open File\n"
    "Could'nt Open File\n"
    "Could'nt Open File\n"
    "Could'nt Open File\n"
    "Could'nt Open File dive\n";

bool allZero(const double* cells, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (cells[i] != 0) return false;
  return true;
}

TEST(MotionLoaders, MissingFilesPrintTheirMessagesAndLeaveZeroTables) {
  TempActDir dir;
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kAllMissing);
  EXPECT_TRUE(allZero(&skill.standupB[0][0], 24 * 24));
  EXPECT_TRUE(allZero(&skill.standupF[0][0], 96 * 24));
  EXPECT_TRUE(allZero(&skill.standing[0][0], 24 * 24));
  EXPECT_TRUE(allZero(&skill.diveR[0][0], 24 * 24));
  // A missing motion does nothing and ends at once.
  bool done = false;
  double t = 0;
  EXPECT_EQ(skill.Standing(done, t), "");
  EXPECT_TRUE(done);
}

TEST(MotionLoaders, CountedLoaderReadsTheTableAsItStands) {
  TempActDir dir;
  dir.write("hfr.txt", table(3, 4, 0.5));
  dir.write("standingK.txt", table(48, 24, 1));  // exactly the capacity
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("File hfr\n"), std::string::npos);
  EXPECT_EQ(err.find("divrR"), std::string::npos);
  const double expected[3][4] = {{3, 0.5, 1.5, 2.5}, {4, 3.5, 4.5, 5.5}, {6.5, 7.5, 8.5, 9.5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(skill.hfr[i][j], expected[i][j]) << i << "," << j;
  EXPECT_EQ(skill.hfr[0][4], 0);
  EXPECT_EQ(skill.hfr[3][0], 0);
  EXPECT_EQ(skill.standingK[47][23], 48 * 24 - 2);  // first + count - 1
}

TEST(MotionLoaders, ShortFileFillsWhatItHolds) {
  TempActDir dir;
  dir.write("zero.txt", "3 3\n3 0.1 0.2\n3 0.3");
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(skill.zero[0][2], 0.2);
  EXPECT_EQ(skill.zero[1][1], 0.3);
  EXPECT_EQ(skill.zero[1][2], 0);
  EXPECT_EQ(skill.zero[2][0], 0);
}

TEST(MotionLoaders, FilesThatDoNotFitAreRefusedWithOneLine) {
  struct Case {
    const char* file;
    std::string text;
  } cases[] = {
      {"hfr.txt", table(25, 3, 1)},           // one row too many
      {"zero-eh.txt", table(29, 3, 1)},       // capacity 28
      {"hfl.txt", table(3, 25, 1)},           // more than 24 columns
      {"zero.txt", "-3 3\n"},                 // negative count
      {"standing.txt", "3 -1\n"},
      {"standingBack.txt", "2000000000 2000000000\n"},
      {"dive.txt", "3 3\n40 0 0.1\n3 0.1 0.2\n6 1 2\n"},  // rows claimed in the table
      {"standingK.txt", "3 3\n3 0 0.1\n99 0.1 0.2\n6 1 2\n"},
  };
  for (const Case& c : cases) {
    TempActDir dir;
    dir.write(c.file, c.text);
    WorldModel wm;
    testing::internal::CaptureStderr();
    Skill skill(&wm, dir.root);
    const std::string err = testing::internal::GetCapturedStderr();
    // The usual missing-file lines, plus one line naming the refused file.
    const std::string refusal = std::string("ACT/") + c.file;
    const size_t at = err.find(refusal);
    ASSERT_NE(at, std::string::npos) << c.file << ": " << err;
    const size_t lineStart = err.rfind('\n', at) == std::string::npos ? 0 : err.rfind('\n', at) + 1;
    const std::string line = err.substr(lineStart, err.find('\n', at) - lineStart);
    EXPECT_NE(line.find("refused"), std::string::npos) << line;
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, 13u) << c.file << ": " << err;  // 12 missing + 1 refusal
    EXPECT_TRUE(allZero(&skill.hfr[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.hfl[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.hfrStraight[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.hflStraight[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.zero[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.zeroBack[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.zeroEh[0][0], 28 * 24));
    EXPECT_TRUE(allZero(&skill.standing[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.standingK[0][0], 48 * 24));
    EXPECT_TRUE(allZero(&skill.standingBack[0][0], 24 * 24));
    EXPECT_TRUE(allZero(&skill.diveL[0][0], 24 * 24));
  }
}

TEST(MotionLoaders, RefusedReplacementKeepsTheTableAsItWas) {
  TempActDir dir;
  dir.write("standing.txt", table(3, 3, 1));
  dir.write("standing2.txt", table(30, 3, 100));
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ACT/standing2.txt"), std::string::npos);
  EXPECT_EQ(skill.standing[0][0], 3);
  EXPECT_EQ(skill.standing[2][2], 7);
}

TEST(MotionLoaders, Standing2ReplacesStandingWhenPresent) {
  {
    TempActDir dir;
    dir.write("standing.txt", table(4, 3, 1));
    dir.write("standing2.txt", table(3, 3, 50));
    WorldModel wm;
    testing::internal::CaptureStderr();
    Skill skill(&wm, dir.root);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(skill.standing[0][0], 3);
    EXPECT_EQ(skill.standing[0][1], 50);
    EXPECT_EQ(skill.standing[2][2], 56);
  }
  {
    TempActDir dir;
    dir.write("standing.txt", table(4, 3, 1));
    WorldModel wm;
    testing::internal::CaptureStderr();
    Skill skill(&wm, dir.root);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(skill.standing[0][0], 4);
    EXPECT_EQ(skill.standing[0][1], 1);
    // zero, zero-eh, standing2 and standingBack are missing
    size_t plain = 0;
    for (size_t p = err.find("Could'nt Open File\n"); p != std::string::npos;
         p = err.find("Could'nt Open File\n", p + 1))
      ++plain;
    EXPECT_EQ(plain, 4u);
  }
}

TEST(MotionLoaders, NamedLoaderDropsThreeNumbers) {
  TempActDir dir;
  // standupF: the counts are stored, row 0 column 1 keeps its 0.
  dir.write("standupF.txt", "3 3\n7 0.5 0.6\n8 0.7 0.8\n6 10 20\n");
  // standupB: read counted first, then named: row 0 column 1 keeps the
  // counted read's value, which is the file's own.
  dir.write("standupB.txt", "3 3\n3 0.25 0.6\n3 0.5 0.8\n7 10 20\n");
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("standUpB"), std::string::npos);
  const double f[3][3] = {{3, 0, 0.6}, {3, 0.7, 0.8}, {6, 10, 20}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(skill.standupF[i][j], f[i][j]) << i << "," << j;
  const double b[3][3] = {{3, 0.25, 0.6}, {3, 0.5, 0.8}, {7, 10, 20}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(skill.standupB[i][j], b[i][j]) << i << "," << j;
}

TEST(MotionLoaders, RightDiveMirrorsTheJointRowsOfTheLeftOne) {
  TempActDir dir;
  // lle2 (a roll: negated, onto rle2), lle3 (a pitch: onto rle3), and rows
  // that name no joint, which stay as they are.
  dir.write("dive.txt", "6 3\n6 0 0.1\n3 0.1 0.2\n4 10 20\n6 30 40\n1e10 5 6\n22 7 8\n");
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  testing::internal::GetCapturedStderr();
  const double expected[6][3] = {{6, 0, 0.1}, {3, 0.1, 0.2}, {5, -10, -20},
                                 {7, 30, 40}, {1e10, 5, 6},  {22, 7, 8}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(skill.diveR[i][j], expected[i][j]) << i << "," << j;
}

TEST(MotionLoaders, NamedLoaderRefusesOversizedAndIgnoresMissing) {
  TempActDir dir;
  dir.write("standupF.txt", table(97, 3, 1));
  WorldModel wm;
  testing::internal::CaptureStderr();
  Skill skill(&wm, dir.root);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("./ACT/standupF.txt: refused"), std::string::npos) << err;
  EXPECT_TRUE(allZero(&skill.standupF[0][0], 96 * 24));
  // standupB is missing: only the counted loader reports it.
  EXPECT_EQ(err.find("standupB"), std::string::npos);
  EXPECT_NE(err.find("Could'nt Open File standUpB\n"), std::string::npos);

  TempActDir full;
  full.write("standupF.txt", table(96, 24, 1));  // the capacity
  testing::internal::CaptureStderr();
  Skill big(&wm, full.root);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  EXPECT_EQ(big.standupF[95][23], 96 * 24 - 2);
}

}  // namespace
