// Formation beams for every player, side and kick-off case, the standing
// motion that follows them, and the goalkeeper's spoken ball report.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// Runs the skills in a scratch directory whose ACT/standing.txt holds a
// one-joint standing motion that commands the head from the first cycle on,
// so that the standing part of a beam is visible.
class Beam : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/beamtestXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::filesystem::create_directories(dir + "/ACT");
    std::ofstream f(dir + "/ACT/standing.txt");
    // R = 3 rows, C = 2 columns: one keyframe from -1 s to 1 s driving
    // joint 0 (he1) to 30 degrees.
    f << "3 2\n3 -1\n2 1\n0 30\n";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir = buf;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    skill = new Skill(&wm);
  }
  void TearDown() override {
    delete skill;
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
  }

  std::string beamFor(int num, const char* side, PlayMode pm, double time = 0) {
    wm.setMyNum(num);
    wm.setTeamSide(side);
    wm.setPlayMode(pm);
    wm.setServerTime(time);
    bool done = false;
    double t = 0;
    std::string out = skill->whereBeam(done, t);
    // Whatever follows the beam is this cycle of the standing motion.
    bool done2 = false;
    double t2 = 0;
    std::string standing = skill->Standing(done2, t2);
    EXPECT_FALSE(standing.empty());
    if (out.size() < standing.size() ||
        out.compare(out.size() - standing.size(), std::string::npos, standing) != 0) {
      ADD_FAILURE() << "player " << num << ": no standing motion after the beam in " << out;
      return out;
    }
    EXPECT_EQ(t, t2);
    return out.substr(0, out.size() - standing.size());
  }

  static std::string dir;
  std::string oldDir;
  WorldModel wm;
  Skill* skill = nullptr;
};

std::string Beam::dir;

TEST_F(Beam, TableForEveryPlayerSideAndKickOff) {
  struct Row {
    int num;
    const char* leftOther;
    const char* leftKickOff;
    const char* rightKickOff;
    const char* rightOther;
  } rows[] = {
      {2, "(beam -10.0 1.2 0)", "(beam -10.0 1.2 0)", "(beam -10 1.2 0)", "(beam -10.0 1.2 0)"},
      {3, "(beam -10.0 -1.2 0)", "(beam -10.0 -1.2 0)", "(beam -10.0 -1.6 0)", "(beam -10.0 -1.6 0)"},
      {4, "(beam -9 4 0)", "(beam -9 4 0)", "(beam -9 4 0)", "(beam -9 4 0)"},
      {5, "(beam -9 -4 0)", "(beam -9 -4 0)", "(beam -9 -4 0)", "(beam -9 -4 0)"},
      {6, "(beam -7 0 0)", "(beam -7 0 0)", "(beam -7 0 0)", "(beam -7 0 0)"},
      {7, "(beam -6 2 0)", "(beam -6 2 0)", "(beam -6 2 0)", "(beam -6 2 0)"},
      {8, "(beam -2.6 0.7 0)", "(beam -0.18 -2.5 0)", "(beam -0.18 -2.5 0)", "(beam -2.6 0.7 0)"},
      // The kick-off kicker takes its place before any kick-off (below).
      {9, "(beam -1.6 0.0 0)", "(beam -0.24 -0.035 0)", "(beam -0.24 -0.035 0)",
       "(beam -0.24 -0.035 0)"},
      {10, "(beam -13 -3 0)", "(beam -13 -3 0)", "(beam -13 -3 0)", "(beam -13 -3 0)"},
      {11, "(beam -13 3 0)", "(beam -13 3 0)", "(beam -13 3 0)", "(beam -13 3 0)"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(beamFor(r.num, "left", PM_PLAY_ON), r.leftOther) << "player " << r.num;
    EXPECT_EQ(beamFor(r.num, "left", PM_BEFORE_KICK_OFF), r.leftKickOff) << "player " << r.num;
    EXPECT_EQ(beamFor(r.num, "right", PM_KICK_OFF_RIGHT), r.rightKickOff) << "player " << r.num;
    EXPECT_EQ(beamFor(r.num, "right", PM_BEFORE_KICK_OFF), r.rightOther) << "player " << r.num;
  }
}

TEST_F(Beam, KickOffCasesOverAllModes) {
  // Player 8 shows the kick-off case directly: it stands by the centre only
  // when its side kicks off.
  for (int m = 0; m <= 17; ++m) {
    const PlayMode pm = static_cast<PlayMode>(m);
    const bool leftKicks = m == PM_BEFORE_KICK_OFF || m == PM_KICK_OFF_LEFT || m == PM_GOAL_RIGHT;
    const bool rightKicks = m == PM_KICK_OFF_RIGHT || m == PM_GOAL_LEFT;
    EXPECT_EQ(beamFor(8, "left", pm), leftKicks ? "(beam -0.18 -2.5 0)" : "(beam -2.6 0.7 0)")
        << "left, mode " << m;
    EXPECT_EQ(beamFor(8, "right", pm), rightKicks ? "(beam -0.18 -2.5 0)" : "(beam -2.6 0.7 0)")
        << "right, mode " << m;
  }
  // No side announced yet counts as the right side.
  EXPECT_EQ(beamFor(8, "", PM_KICK_OFF_RIGHT), "(beam -0.18 -2.5 0)");
}

TEST_F(Beam, KickOffKickerTakesItsPlaceBeforeEitherSidesKickOff) {
  // Before the kick-off on either side, at the own kick-off and after a goal
  // of the other side; its formation place otherwise, whatever the time.
  for (int m = 0; m <= 17; ++m) {
    const PlayMode pm = static_cast<PlayMode>(m);
    const bool leftKicks = m == PM_BEFORE_KICK_OFF || m == PM_KICK_OFF_LEFT || m == PM_GOAL_RIGHT;
    const bool rightKicks = m == PM_BEFORE_KICK_OFF || m == PM_KICK_OFF_RIGHT || m == PM_GOAL_LEFT;
    for (double t : {0.0, 25.0}) {
      EXPECT_EQ(beamFor(9, "left", pm, t), leftKicks ? "(beam -0.24 -0.035 0)" : "(beam -1.6 0.0 0)")
          << "left, mode " << m << ", time " << t;
      EXPECT_EQ(beamFor(9, "right", pm, t), rightKicks ? "(beam -0.24 -0.035 0)" : "(beam -1.6  0.0 0)")
          << "right, mode " << m << ", time " << t;
    }
  }
}

TEST_F(Beam, NumbersWithoutAPlaceGetNothing) {
  for (int num : {1, 0, 12, -3}) {
    wm.setMyNum(num);
    wm.setTeamSide("left");
    wm.setPlayMode(PM_BEFORE_KICK_OFF);
    bool done = false;
    double t = 0.4;
    EXPECT_EQ(skill->whereBeam(done, t), "") << "player " << num;
    EXPECT_FALSE(done);
    EXPECT_EQ(t, 0.4);  // the standing motion was not advanced
  }
}

TEST_F(Beam, StandingMotionRunsAcrossCalls) {
  wm.setMyNum(4);
  wm.setTeamSide("left");
  wm.setPlayMode(PM_BEFORE_KICK_OFF);
  bool done = false;
  double t = 0;
  skill->whereBeam(done, t);
  skill->whereBeam(done, t);
  EXPECT_NEAR(t, 0.04, 1e-12);
  EXPECT_FALSE(done);
  // Once the motion has ended, only the beam is sent.
  done = true;
  EXPECT_EQ(skill->whereBeam(done, t), "(beam -9 4 0)");
  EXPECT_EQ(t, 0);
}

TEST_F(Beam, BallReport) {
  wm.setMyNum(1);
  EXPECT_EQ(skill->sayBallPos(), "(say 000)");  // nobody to name
  wm.setBallPos(salt::Vector3f(2, 1, 0.04));
  wm.ourGlo[3].head = salt::Vector3f(2, 1.2, 0.5);
  wm.ourGlo[7].head = salt::Vector3f(-4, 0, 0.5);
  EXPECT_EQ(skill->sayBallPos(), "(say 333)");
  // 7 a little nearer: 3 stays named while within half a metre of the best.
  wm.ourGlo[7].head = salt::Vector3f(2.1, 1, 0.5);
  EXPECT_EQ(skill->sayBallPos(), "(say 333)");
  // Clearly nearer: 7 is named, and then kept the same way.
  wm.ourGlo[3].head = salt::Vector3f(2, 1.8, 0.5);
  EXPECT_EQ(skill->sayBallPos(), "(say 777)");
  wm.ourGlo[3].head = salt::Vector3f(2, 1.3, 0.5);
  EXPECT_EQ(skill->sayBallPos(), "(say 777)");
  // A fall costs 1.5: the fallen 7 gives way at once.
  wm.ourGlo[7].head = salt::Vector3f(2.1, 1, 0.1);
  EXPECT_EQ(skill->sayBallPos(), "(say 333)");
}

}  // namespace
