// The action holder: which skill each command plays, and its done/idle
// bookkeeping. Uses the shipped motion files (run from the repository root).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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

// The stillness before a retried stand-up (getup_yield): only a retry, only
// with another robot seen near, and of two neighbouring numbers at the same
// retry exactly one.
TEST(YieldWait, OnlyARetryBesideARobotAndOneOfTwoNeighbours) {
  GaitParams on;
  on.getupYield = 1.5;
  on.getupYieldNear = 1.0;
  const GaitParams off;
  struct Case {
    const char* what;
    const GaitParams& p;
    bool retry;
    int streak;
    double nearest;
    int num;
    double wait;
  };
  const Case cases[] = {
      {"off by default", off, true, 1, 0.3, 9, 0},
      {"a first stand-up", on, false, 0, 0.3, 8, 0},
      {"a retry, nobody seen", on, true, 1, -1, 9, 0},
      {"a retry, the robot seen beyond the distance", on, true, 1, 1.2, 9, 0},
      {"a retry beside a robot, 9 on its first retry", on, true, 1, 0.3, 9, 1.5},
      {"8 on its first retry rises", on, true, 1, 0.3, 8, 0},
      {"8 on its second retry", on, true, 2, 0.3, 8, 1.5},
      {"9 on its second retry rises", on, true, 2, 0.3, 9, 0},
      {"at the distance", on, true, 1, 1.0, 9, 1.5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(Act::yieldWait(c.retry, c.streak, c.nearest, c.num, c.p), c.wait) << c.what;
  for (int num = 1; num < 11; ++num)
    for (int streak = 1; streak < 4; ++streak)
      EXPECT_NE(Act::yieldWait(true, streak, 0.3, num, on) > 0,
                Act::yieldWait(true, streak, 0.3, num + 1, on) > 0)
          << num << " and " << num + 1 << " on retry " << streak;
}

// Through the action holder: a front stand-up begun at the end of a front
// stand-up that failed, with team mate 8 seen 0.4 m away, holds every joint
// still for getup_yield seconds and then plays the front stand-up from its
// start; the first stand-up, a retry with nobody seen and a front stand-up
// after a back one play at once.
TEST(ActYield, RetriedFrontStandUpBesideARobotLiesStillFirst) {
  struct Case {
    const char* what;
    Command first;
    bool robotSeen;
    int stillCycles;  // of the second stand-up
  };
  const Case cases[] = {{"beside a robot", CMD_STAND_UP_FRONT, true, 50},
                        {"nobody seen", CMD_STAND_UP_FRONT, false, 0},
                        {"after a back stand-up", CMD_STAND_UP_BACK, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorldModel w;
    w.setMyNum(9);
    w.setPlayMode(PM_PLAY_ON);
    w.setServerTime(10);
    Skill s{&w};
    s.gaitParams.getupYield = 1.0;
    Skill t{&w};
    Act a{&w, &s};
    auto run = [&](Command cmd, int still) {
      a.setCurrentAct(cmd, SIDE_FRONT, 0, 0);
      bool twinDone = false;
      double twinTime = 0;
      int cycles = 0;
      while (!a.finished && cycles < 1000) {
        const std::string out = a.doCurrentAct();
        if (cmd == CMD_STAND_UP_FRONT) {
          const std::string expected =
              cycles < still ? s.fix() : t.standUp(SIDE_FRONT, twinDone, twinTime);
          EXPECT_EQ(out, expected) << "cycle " << cycles;
        }
        w.setServerTime(w.getServerTime() + 0.02);
        ++cycles;
      }
      EXPECT_TRUE(a.isDone());
      return cycles;
    };
    if (c.robotSeen) w.setOurPlayerPos(8, Polar{-30, 20, 0.4});
    const int first = run(c.first, 0);
    EXPECT_GT(first, 100);
    // Lying on the front again: the fall test starts the next one at once.
    if (c.robotSeen) w.setOurPlayerPos(8, Polar{-30, 20, 0.4});
    const int second = run(CMD_STAND_UP_FRONT, c.stillCycles);
    EXPECT_EQ(a.retryStreak, 1);
    if (c.first == CMD_STAND_UP_FRONT) {
      EXPECT_EQ(second, first + c.stillCycles);
    }
  }
}

// The back stand-up that starts over by itself after a fall back is a
// retry too: beside a robot, player 9 on its first retry lies still for
// getup_yield seconds before the neutral pose plays again; nobody seen, it
// goes on at once.
TEST(ActYield, BackStandUpStartingOverBesideARobotLiesStillFirst) {
  for (bool robotSeen : {true, false}) {
    SCOPED_TRACE(robotSeen);
    WorldModel w;
    w.setMyNum(9);
    w.setPlayMode(PM_PLAY_ON);
    w.setServerTime(10);
    w.acc = salt::Vector3f(0, 9.8, 0.2);  // lying on its back throughout
    Skill s{&w};
    s.gaitParams.getupYield = 1.0;
    Act a{&w, &s};
    if (robotSeen) w.setOurPlayerPos(8, Polar{-30, 20, 0.4});
    a.setCurrentAct(CMD_STAND_UP_BACK, SIDE_BACK, 0, 0);
    int cycles = 0;
    for (; s.backRestarts == 0 && cycles < 200; ++cycles) {
      a.doCurrentAct();
      w.setServerTime(w.getServerTime() + 0.02);
    }
    ASSERT_EQ(s.backRestarts, 1);
    EXPECT_EQ(a.retryStreak, 1);
    const int still = robotSeen ? 50 : 0;
    for (int i = 0; i < still; ++i) EXPECT_EQ(a.doCurrentAct(), s.fix()) << "cycle " << i;
    // Then the neutral pose again, from its start.
    Skill twin{&w};
    bool d = false;
    double t = 0;
    const std::string neutral = twin.sefr(d, t, false);
    EXPECT_NE(neutral, s.fix());
    EXPECT_EQ(a.doCurrentAct(), neutral);
  }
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

// The way a side roll goes (side_flip): the lying side's own roll until
// side_flip rolls in a row have left the robot on that same side, then the
// other side's; off by default, always the other way at -1.
TEST(SideRollWay, TheOtherWayAfterSideFlipFailedRolls) {
  GaitParams off;
  off.sideFlip = 0;
  const GaitParams two;  // the default
  GaitParams always;
  always.sideFlip = -1;
  struct Case {
    const char* what;
    const GaitParams& p;
    SideT lying;
    int rolls;
    SideT way;
  };
  const Case cases[] = {
      {"off: the side's own roll however often", off, SIDE_LEFT, 9, SIDE_LEFT},
      {"a first roll", two, SIDE_RIGHT, 0, SIDE_RIGHT},
      {"one failed roll", two, SIDE_LEFT, 1, SIDE_LEFT},
      {"two failed rolls, lying left", two, SIDE_LEFT, 2, SIDE_RIGHT},
      {"two failed rolls, lying right", two, SIDE_RIGHT, 2, SIDE_LEFT},
      {"and on", two, SIDE_RIGHT, 5, SIDE_LEFT},
      {"always, first roll", always, SIDE_LEFT, 0, SIDE_RIGHT},
  };
  for (const Case& c : cases) EXPECT_EQ(Act::sideRollWay(c.lying, c.rolls, c.p), c.way) << c.what;
}

// Through the action holder: side rolls from the left side, each begun at
// the end of the last, play the left roll twice and then the right side's;
// a roll begun after a pause, or from the other side, counts from zero.
TEST(ActSideFlip, RollsInARowFromOneSideTurnTheOtherWay) {
  WorldModel w;
  w.setMyNum(4);
  w.setPlayMode(PM_PLAY_ON);
  w.setServerTime(10);
  Skill s{&w};
  s.gaitParams.sideFlip = 2;
  Skill t{&w};
  {
    // The two rolls differ (the motion files were read).
    Skill l{&w};
    Skill r{&w};
    bool dl = false, dr = false;
    double tl = 0, tr = 0;
    std::string left, right;
    for (int i = 0; i < 20; ++i) {
      left += l.DP(SIDE_LEFT, dl, tl);
      right += r.DP(SIDE_RIGHT, dr, tr);
    }
    ASSERT_NE(left, right);
  }
  Act a{&w, &s};
  // Plays one roll lying on `lying` to its end and checks it is the roll of
  // side `way`.
  auto roll = [&](SideT lying, SideT way) {
    a.setCurrentAct(CMD_GET_UP_SIDE, lying, 0, 0);
    bool twinDone = false;
    double twinTime = 0;
    int cycles = 0;
    while (!a.finished && cycles < 200) {
      EXPECT_EQ(a.doCurrentAct(), t.DP(way, twinDone, twinTime)) << "cycle " << cycles;
      w.setServerTime(w.getServerTime() + 0.02);
      ++cycles;
    }
    EXPECT_GT(cycles, 10);
    EXPECT_TRUE(a.isDone());
  };
  roll(SIDE_LEFT, SIDE_LEFT);
  roll(SIDE_LEFT, SIDE_LEFT);
  roll(SIDE_LEFT, SIDE_RIGHT);
  roll(SIDE_LEFT, SIDE_RIGHT);
  roll(SIDE_RIGHT, SIDE_RIGHT);  // now on the other side: its own roll
  w.setServerTime(w.getServerTime() + 5);
  roll(SIDE_RIGHT, SIDE_RIGHT);  // up in between: a fresh count
  roll(SIDE_RIGHT, SIDE_RIGHT);
  roll(SIDE_RIGHT, SIDE_LEFT);
}

// side_roll_end: a side roll ends once the robot lies face down after the
// roll's first keyframe; only a robot face down by side_roll_end counts as
// turned over early. Before the first keyframe's end, with the parameter
// off, still on the side or with a robot seen near, the roll plays on.
TEST(SideRollEnd, EndsFaceDownAfterTheTipKeyframe) {
  const salt::Vector3f onLeftSide(9.75, 0, 1.1);
  const salt::Vector3f faceDown(0, -9.7, 1.0);
  struct Case {
    const char* what;
    double rollEnd;     // side_roll_end
    double at;          // roll time of the reading
    salt::Vector3f acc;  // the reading then
    double seen;        // camera distance of a robot seen just before (-1: none)
    double crowd;       // side_roll_crowd
    bool done;
    bool early;
  };
  const Case cases[] = {
      {"face down in the window", 0.72, 0.5, faceDown, -1, 1.0, true, true},
      {"face down on the window's end", 0.72, 0.72, faceDown, -1, 1.0, true, true},
      {"face down later: ends, not early", 0.72, 0.9, faceDown, -1, 1.0, true, false},
      {"face down during the tip keyframe", 0.72, 0.2, faceDown, -1, 1.0, false, false},
      {"still on the side", 0.72, 0.5, onLeftSide, -1, 1.0, false, false},
      {"off", 0, 0.5, faceDown, -1, 1.0, false, false},
      {"a robot seen near: the table plays on", 0.72, 0.5, faceDown, 0.6, 1.0, false, false},
      {"a robot seen farther", 0.72, 0.5, faceDown, 1.5, 1.0, true, true},
      {"a robot near, no crowd check", 0.72, 0.5, faceDown, 0.6, 0, true, true},
  };
  for (const Case& c : cases) {
    WorldModel w;
    w.setPlayMode(PM_PLAY_ON);
    w.setMyNum(9);
    w.setServerTime(20);
    if (c.seen > 0) w.setOppPlayerPos(4, Polar{-20, 10, c.seen});
    Skill s{&w};
    s.gaitParams.sideRollEnd = c.rollEnd;
    s.gaitParams.sideRollCrowd = c.crowd;
    ASSERT_GT(s.hfl[1][0], 2) << "ACT/hfl.txt was not read";
    w.acc = onLeftSide;
    bool done = false;
    double t = 0;
    while (t < c.at - 0.01) {
      s.DP(SIDE_LEFT, done, t);
      ASSERT_FALSE(done) << c.what << ", at " << t;
    }
    w.acc = c.acc;
    const std::string out = s.DP(SIDE_LEFT, done, t);
    EXPECT_EQ(done, c.done) << c.what;
    EXPECT_EQ(out.empty(), c.done) << c.what;
    EXPECT_EQ(s.rollEndedFaceDown, c.early) << c.what;
  }
}

// Through the action holder: the front stand-up begun at the end of a roll
// that turned the robot over early starts side_front_from into its table;
// after a late one, after a pause, or after a roll that played its whole
// table, from the start.
TEST(SideRollEnd, FrontStandUpSkipsItsStartAfterAnEarlyRoll) {
  struct Case {
    const char* what;
    double faceDownAt;  // roll time the robot reads face down (-1: never)
    double pause;       // s between the roll's end and the front stand-up
    double phase;       // the front stand-up's first table time
  };
  const Case cases[] = {
      {"early", 0.5, 0, 0.42},
      {"late", 0.9, 0, 0},
      {"early, then a pause", 0.5, 1.0, 0},
      {"the whole table", -1, 0, 0},
  };
  for (const Case& c : cases) {
    WorldModel w;
    w.setMyNum(9);
    w.setPlayMode(PM_PLAY_ON);
    w.setServerTime(10);
    Skill s{&w};
    Act a{&w, &s};
    w.acc = salt::Vector3f(9.75, 0, 1.1);
    a.setCurrentAct(CMD_GET_UP_SIDE, SIDE_LEFT, 0, 0);
    int cycles = 0;
    while (!a.finished && cycles < 200) {
      if (c.faceDownAt >= 0 && a.phase > c.faceDownAt - 0.01) w.acc = salt::Vector3f(0, -9.7, 1.0);
      a.doCurrentAct();
      w.setServerTime(w.getServerTime() + 0.02);
      ++cycles;
    }
    EXPECT_EQ(cycles > 50, c.faceDownAt < 0) << c.what << ": " << cycles << " cycles";
    ASSERT_TRUE(a.isDone()) << c.what;
    w.setServerTime(w.getServerTime() + c.pause);
    a.setCurrentAct(CMD_STAND_UP_FRONT, SIDE_FRONT, 0, 0);
    EXPECT_DOUBLE_EQ(a.phase, c.phase) << c.what;
    // The flag is used once: a later front stand-up starts from 0.
    a.finished = true;
    ASSERT_TRUE(a.isDone());
    a.setCurrentAct(CMD_STAND_UP_FRONT, SIDE_FRONT, 0, 0);
    EXPECT_EQ(a.phase, 0) << c.what;
  }
}

// side_roll_straight picks the roll that straightens the legs after the tip:
// while the plain roll holds the hips folded, the straight one turns them
// back toward 0, on either side; both tip the same way first.
TEST(SideRollStraight, PicksTheTableThatStraightensTheLegs) {
  struct Case {
    const char* what;
    double straight;  // side_roll_straight
    SideT side;
    double at;        // roll time of the cycle looked at
    bool hipsUnfold;  // that cycle turns both hips back toward 0
  };
  const Case cases[] = {
      {"plain, left, hold", 0, SIDE_LEFT, 0.4, false},
      {"plain, right, hold", 0, SIDE_RIGHT, 0.4, false},
      {"straight, left", 1, SIDE_LEFT, 0.4, true},
      {"straight, right", 1, SIDE_RIGHT, 0.4, true},
      {"straight, left, during the tip", 1, SIDE_LEFT, 0.1, false},
  };
  // The speed sent for a joint in a cycle's commands (0 when not sent).
  auto speedOf = [](const std::string& out, const std::string& joint) {
    const size_t p = out.find("(" + joint + " ");
    return p == std::string::npos ? 0.0 : std::atof(out.c_str() + p + joint.size() + 2);
  };
  for (const Case& c : cases) {
    WorldModel w;
    w.setPlayMode(PM_PLAY_ON);
    w.setMyNum(9);
    Skill s{&w};
    s.gaitParams.sideRollStraight = c.straight;
    ASSERT_GT(s.hflStraight[1][0], 2) << "ACT/hfl-straight.txt was not read";
    // Lying on the side throughout, hips folded as the tip leaves them.
    w.acc = c.side == SIDE_LEFT ? salt::Vector3f(9.75, 0, 1.1) : salt::Vector3f(-9.75, 0, 1.1);
    w.jointAngle["lle3"] = 50;
    w.jointAngle["rle3"] = 50;
    bool done = false;
    double t = 0;
    std::string out;
    while (t < c.at - 0.01) out = s.DP(c.side, done, t);
    out = s.DP(c.side, done, t);
    ASSERT_FALSE(done) << c.what;
    for (const char* hip : {"lle3", "rle3"}) {
      if (c.hipsUnfold)
        EXPECT_LT(speedOf(out, hip), -0.5) << c.what << " " << hip << ": " << out;
      else
        EXPECT_GE(speedOf(out, hip), 0) << c.what << " " << hip << ": " << out;
    }
  }
}
