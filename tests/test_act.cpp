// The action holder: which skill each command plays, and its done/idle
// bookkeeping. Uses the shipped motion files (run from the repository root).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "skills/Act.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// The number written for joint in a command string; "" when absent.
std::string speedOf(const std::string& commands, const std::string& joint) {
  const size_t at = commands.find("(" + joint + " ");
  if (at == std::string::npos) return "";
  const size_t from = at + joint.size() + 2;
  return commands.substr(from, commands.find(')', from) - from);
}

class ActTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wm.setMyNum(9);
    wm.setPlayMode(PM_PLAY_ON);
    wm.setServerTime(10);
  }
  // Runs the current action until it reports completion (at most limit
  // cycles); returns the number of cycles, each checked against twin.
  int runAgainst(const std::function<std::string(bool&, double&)>& twin, int limit) {
    bool twinDone = false;
    double twinTime = 0;
    int cycles = 0;
    while (!act.finished && cycles < limit) {
      EXPECT_FALSE(act.isDone()) << "cycle " << cycles;
      const std::string expected = twin(twinDone, twinTime);
      EXPECT_EQ(act.doCurrentAct(), expected) << "cycle " << cycles;
      ++cycles;
    }
    EXPECT_TRUE(twinDone);
    return cycles;
  }
  WorldModel wm;
  Skill skill{&wm};
  Skill twin{&wm};  // plays the same motions for comparison
  Act act{&wm, &skill};
};

TEST_F(ActTest, NewActIsIdle) {
  EXPECT_EQ(act.getCurrentAct(), CMD_NONE);
  EXPECT_TRUE(act.isDone());
  EXPECT_EQ(act.doCurrentAct(), "");
  EXPECT_EQ(act.side, SIDE_LEFT);
}

TEST_F(ActTest, SetCurrentActStoresTheActionAndRestartsItsTime) {
  act.setCurrentAct(CMD_GET_UP_SIDE, SIDE_RIGHT, 0, 0);
  act.doCurrentAct();
  act.doCurrentAct();
  EXPECT_GT(act.phase, 0);
  act.finished = true;
  act.setCurrentAct(CMD_KICK, SIDE_FRONT, 0.4, 2.5);
  EXPECT_EQ(act.getCurrentAct(), CMD_KICK);
  EXPECT_EQ(act.side, SIDE_FRONT);
  EXPECT_EQ(act.phase, 0);
  EXPECT_EQ(act.param1, 0.4);
  EXPECT_EQ(act.param2, 2.5);
  EXPECT_TRUE(act.active);
  EXPECT_FALSE(act.finished);
  EXPECT_FALSE(act.isDone());
}

TEST_F(ActTest, KickPicksTheLegBySide) {
  // Ball at the feet and the robot deep in its own half: the kick does not
  // turn, counts the call and starts the neutral pose.
  wm.setMyPos(salt::Vector3f(-5, 0, 0));
  wm.setBallPos(salt::Vector3f(-4.9, 0, 0));
  const struct {
    SideT side;
    bool right;
  } cases[] = {{SIDE_RIGHT, true}, {SIDE_LEFT, false}, {SIDE_BACK, false}, {SIDE_FRONT, false}};
  for (const auto& c : cases) {
    Skill s(&wm);
    Act a(&wm, &s);
    a.setCurrentAct(CMD_KICK, c.side, 0, 0);
    a.doCurrentAct();
    EXPECT_EQ(s.kickR.id, c.right ? 1 : 0) << "side " << c.side;
    EXPECT_EQ(s.kickL.id, c.right ? 0 : 1) << "side " << c.side;
    EXPECT_FALSE(a.finished);
    EXPECT_FALSE(a.isDone());
  }
}

TEST_F(ActTest, KickHandsItsFirstNumberToTheTurn) {
  // Off target in the own half's front: the kick turns through the gait,
  // which advances the walking time it was given.
  wm.setMyPos(salt::Vector3f(0, 0, 0));
  wm.setMyAngle(90);
  wm.setBallPos(salt::Vector3f(0.1, 0, 0));
  act.setCurrentAct(CMD_KICK, SIDE_RIGHT, 0.5, 0);
  act.doCurrentAct();
  EXPECT_DOUBLE_EQ(act.param1, 0.52);
  EXPECT_TRUE(skill.kickR.sw);
  EXPECT_EQ(skill.kickR.id, 0);
}

TEST_F(ActTest, KickEndingEndsTheAction) {
  wm.setMyPos(salt::Vector3f(-5, 0, 0));
  wm.setBallPos(salt::Vector3f(-4.7, 0, 0));  // 0.3 m: not at the feet
  act.setCurrentAct(CMD_KICK, SIDE_LEFT, 0, 0);
  EXPECT_EQ(act.doCurrentAct(), "");
  EXPECT_TRUE(act.finished);
  EXPECT_TRUE(act.isDone());
  EXPECT_EQ(act.getCurrentAct(), CMD_NONE);
  EXPECT_FALSE(act.finished);
  EXPECT_EQ(act.doCurrentAct(), "");
}

TEST_F(ActTest, StandUpFrontIgnoresTheSideAndEndsIdle) {
  act.setCurrentAct(CMD_STAND_UP_FRONT, SIDE_BACK, 0, 0);
  const int cycles = runAgainst(
      [&](bool& d, double& t) { return twin.standUp(SIDE_FRONT, d, t); }, 500);
  EXPECT_GT(cycles, 10);
  EXPECT_TRUE(act.finished);
  // The first question after completion answers true and makes it idle.
  EXPECT_TRUE(act.isDone());
  EXPECT_EQ(act.getCurrentAct(), CMD_NONE);
  EXPECT_EQ(act.phase, 0);
  EXPECT_TRUE(act.isDone());
}

TEST_F(ActTest, SideRecoveryPlaysTheSidesMotion) {
  for (SideT side : {SIDE_RIGHT, SIDE_LEFT}) {
    act.setCurrentAct(CMD_GET_UP_SIDE, side, 0, 0);
    runAgainst([&](bool& d, double& t) { return twin.DP(side, d, t); }, 500);
    EXPECT_TRUE(act.finished);
    // Without the question, the next cycle stops every joint and goes idle.
    EXPECT_EQ(act.doCurrentAct(), skill.fix());
    EXPECT_EQ(act.getCurrentAct(), CMD_NONE);
    EXPECT_FALSE(act.finished);
    EXPECT_FALSE(act.active);
    EXPECT_TRUE(act.isDone());
  }
}

TEST_F(ActTest, StandUpBackIgnoresTheSideAndStopsAllJointsAtTheEnd) {
  act.setCurrentAct(CMD_STAND_UP_BACK, SIDE_FRONT, 0, 0);
  // It starts with the neutral pose (zero), not the front stand-up.
  bool d = false;
  double t = 0;
  const std::string zero0 = twin.sefr(d, t, false);
  const std::string zero1 = twin.sefr(d, t, false);
  EXPECT_EQ(act.doCurrentAct(), zero0);
  EXPECT_EQ(act.doCurrentAct(), zero1);
  EXPECT_NE(zero1, "");
  std::string last;
  int cycles = 2;
  while (!act.finished && cycles < 500) {
    EXPECT_FALSE(act.isDone());
    last = act.doCurrentAct();
    ++cycles;
  }
  ASSERT_TRUE(act.finished);
  EXPECT_EQ(last, skill.fix());
  EXPECT_EQ(act.phase, 0);  // the back stand-up keeps its own times
  EXPECT_TRUE(act.isDone());
}

TEST_F(ActTest, DiveEndsWithinTwoSecondsAndMirrorsBySide) {
  std::string firstMoves[2];
  int n = 0;
  for (SideT side : {SIDE_LEFT, SIDE_RIGHT}) {
    act.setCurrentAct(CMD_DIVE, side, 0, 0);
    EXPECT_FALSE(act.isDone());
    const int cycles =
        runAgainst([&](bool& d, double& t) { return twin.dive(side, d, t); }, 200);
    EXPECT_TRUE(act.finished);
    EXPECT_GT(cycles, 5);
    EXPECT_LE(cycles, 100);  // 2 s
    EXPECT_TRUE(act.isDone());
    bool d = false;
    double t = 0.02;
    firstMoves[n++] = twin.dive(side, d, t);
  }
  // Mirror images (all joints start at 0): the left dive's left-leg speeds
  // are the right dive's right-leg speeds, roll joints with the sign changed.
  EXPECT_EQ(speedOf(firstMoves[0], "lle4"), speedOf(firstMoves[1], "rle4"));
  EXPECT_EQ(speedOf(firstMoves[0], "rle4"), speedOf(firstMoves[1], "lle4"));
  EXPECT_EQ("-" + speedOf(firstMoves[0], "lle2"), speedOf(firstMoves[1], "rle2"));
  EXPECT_NE(speedOf(firstMoves[0], "lle4"), speedOf(firstMoves[0], "rle4"));
  EXPECT_NE(firstMoves[0], firstMoves[1]);
}

// The dive toward a side takes the support from under that side: its knee
// folds first and fastest, so the goalkeeper falls toward the ball.
TEST_F(ActTest, DiveFoldsTheKneeOnItsOwnSide) {
  const struct {
    SideT side;
    const char* near;
    const char* far;
  } cases[] = {{SIDE_LEFT, "lle4", "rle4"}, {SIDE_RIGHT, "rle4", "lle4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.near);
    bool done = false;
    double t = 0.02;
    const std::string first = skill.dive(c.side, done, t);
    const std::string near = speedOf(first, c.near);
    ASSERT_FALSE(near.empty()) << first;
    const double nearSpeed = std::stod(near);
    const std::string far = speedOf(first, c.far);
    const double farSpeed = far.empty() ? 0 : std::stod(far);
    EXPECT_LT(nearSpeed, 0) << "the knee bends";
    EXPECT_GT(std::fabs(nearSpeed), std::fabs(farSpeed));
  }
}

}  // namespace

TEST_F(ActTest, FallTraceKeepsTheLastModesAndActionsOnlyWhenAsked) {
  double t = 0;
  skill.finalAction("walk", t, 1.2);
  EXPECT_EQ(skill.recentActivity(), "");  // not traced unless asked
  skill.traceFalls = true;
  const char* modes[] = {"walk", "walk", "turnL", "", "sideWalkR", "bwalk", "walk"};
  for (const char* m : modes) {
    skill.finalAction(m, t, 1.2);
    wm.setServerTime(wm.getServerTime() + 0.02);
  }
  act.setCurrentAct(CMD_KICK, SIDE_LEFT, 0, 0);
  // A repeated mode is one entry; only the last six are kept, oldest first.
  EXPECT_EQ(skill.recentActivity(),
            "turnL@10.04, step@10.06, sideWalkR@10.08, bwalk@10.10, walk@10.12, act " +
                std::to_string(static_cast<int>(CMD_KICK)) + "@10.14");
}
