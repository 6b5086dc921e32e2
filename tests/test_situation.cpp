// Situation tests of the decision object: play modes, kick-off kicker, fall
// test, cone tests, kick readiness, the heard closest player and the home
// points, each over a world model set up by hand.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <vector>

#include "decision/bools.h"
#include "world/WorldModel.h"

namespace {

class Situation : public ::testing::Test {
 protected:
  Situation() : d(&wm) {
    wm.initDimentions();
    wm.fieldLength = 30;
    wm.fieldWidth = 20;
    setNum(8);
    wm.setTeamSide("left");
    wm.setPlayMode(PM_PLAY_ON);
  }

  void setNum(int n) {
    wm.setMyNum(n);
    // Keep every fixture's own entry standing, so that it never looks fallen.
    salt::Vector3f p = wm.getMyPos();
    if (p.z == 0) wm.setMyPos(salt::Vector3f(p.x, p.y, 0.5));
  }
  void place(double x, double y, double heading = 0) {
    wm.setMyPos(salt::Vector3f(x, y, 0.5));
    wm.setMyAngle(heading);
  }
  void ballAt(double x, double y) { wm.setBallPos(salt::Vector3f(x, y, 0.04)); }
  // The opponents seen: exactly these, numbered from 1.
  void opponentsAt(const std::vector<VecPosition>& opps) {
    wm.oppGlo.clear();
    int n = 1;
    for (const VecPosition& p : opps) wm.oppGlo[n++].head = salt::Vector3f(p.x, p.y, 0.5);
  }

  WorldModel wm;
  Decide d;
};

#define EXPECT_POS(actual, ex, ey)                       \
  do {                                                   \
    VecPosition p_ = (actual);                           \
    EXPECT_NEAR(p_.x, (ex), 1e-4) << #actual;            \
    EXPECT_NEAR(p_.y, (ey), 1e-4) << #actual;            \
  } while (0)

// ---------------------------------------------------------------------------
// Play modes

struct ModeRow {
  PlayMode pm;
  bool playLeft, playRight, play2, beam;
};

const ModeRow kModes[] = {
    {PM_BEFORE_KICK_OFF, false, false, false, true},
    {PM_KICK_OFF_LEFT, true, false, false, false},
    {PM_KICK_OFF_RIGHT, false, true, false, false},
    {PM_PLAY_ON, true, true, true, false},
    {PM_KICK_IN_LEFT, true, false, true, false},
    {PM_KICK_IN_RIGHT, false, true, true, false},
    {PM_CORNER_KICK_LEFT, true, false, true, false},
    {PM_CORNER_KICK_RIGHT, false, true, true, false},
    {PM_GOAL_KICK_LEFT, true, false, true, false},
    {PM_GOAL_KICK_RIGHT, false, true, true, false},
    {PM_OFFSIDE_LEFT, true, false, true, false},
    {PM_OFFSIDE_RIGHT, false, true, true, false},
    {PM_GAME_OVER, false, false, true, false},
    {PM_GOAL_LEFT, false, false, false, true},
    {PM_GOAL_RIGHT, false, false, false, true},
    {PM_FREE_KICK_LEFT, true, false, true, false},
    {PM_FREE_KICK_RIGHT, false, true, true, false},
    {PM_UNKNOWN, false, false, true, false},
};

TEST_F(Situation, PlayModeTestsOverAllModesAndSides) {
  ASSERT_EQ(sizeof kModes / sizeof kModes[0], 18u);
  for (const ModeRow& r : kModes) {
    wm.setPlayMode(r.pm);
    for (bool left : {true, false}) {
      wm.setTeamSide(left ? "left" : "right");
      EXPECT_EQ(d.shouldPlay(), left ? r.playLeft : r.playRight)
          << "mode " << r.pm << (left ? " left" : " right");
      EXPECT_EQ(d.shouldPlay2(), r.play2) << "mode " << r.pm;
      EXPECT_EQ(d.canBeam(), r.beam) << "mode " << r.pm;
    }
  }
}

TEST_F(Situation, ShouldPlayAgreesWithTheBitSet) {
  // Outside play-on and the goal stoppages, the own side's six restarts:
  // bit m-1 of 0x52a9 on the left, bit m-2 on the right.
  for (int m = 0; m <= 17; ++m) {
    wm.setPlayMode(static_cast<PlayMode>(m));
    for (bool left : {true, false}) {
      wm.setTeamSide(left ? "left" : "right");
      bool expected;
      if (m == PM_PLAY_ON)
        expected = true;
      else if (m == PM_GOAL_LEFT || m == PM_GOAL_RIGHT)
        expected = false;
      else {
        int bit = left ? m - 1 : m - 2;
        expected = bit >= 0 && ((0x52a9 >> bit) & 1);
      }
      EXPECT_EQ(d.shouldPlay(), expected) << "mode " << m << (left ? " left" : " right");
    }
  }
}

TEST_F(Situation, NoSideAnnouncedPlaysAsTheRightSide) {
  wm.setTeamSide("");
  wm.setPlayMode(PM_KICK_IN_RIGHT);
  EXPECT_TRUE(d.shouldPlay());
  wm.setPlayMode(PM_KICK_IN_LEFT);
  EXPECT_FALSE(d.shouldPlay());
}

TEST_F(Situation, KickOffKicker) {
  struct Case {
    int num;
    const char* side;
    PlayMode pm;
    double x;
    bool expected;
  } cases[] = {
      {9, "left", PM_KICK_OFF_RIGHT, -0.2, false},
      {9, "left", PM_KICK_OFF_LEFT, -0.2, true},
      {9, "left", PM_KICK_OFF_LEFT, -0.1, true},  // stepped in toward the ball
      {9, "left", PM_KICK_OFF_LEFT, -0.05, false},
      {9, "left", PM_KICK_OFF_LEFT, -0.08, false},  // strict
      {9, "left", PM_BEFORE_KICK_OFF, -0.2, true},
      // Goal_Left is a goal by the left team (the server then gives
      // KickOff_Right): the side that conceded kicks off.
      {9, "left", PM_GOAL_LEFT, -0.2, false},
      {9, "left", PM_GOAL_RIGHT, -0.2, true},
      {9, "left", PM_PLAY_ON, -0.2, false},
      {9, "right", PM_KICK_OFF_RIGHT, -0.2, true},
      {9, "right", PM_BEFORE_KICK_OFF, -0.2, true},
      {9, "right", PM_GOAL_RIGHT, -0.2, false},
      {9, "right", PM_GOAL_LEFT, -0.2, true},
      {9, "right", PM_KICK_OFF_LEFT, -0.2, false},
      {8, "left", PM_KICK_OFF_LEFT, -0.2, false},
  };
  for (const Case& c : cases) {
    setNum(c.num);
    wm.setTeamSide(c.side);
    wm.setPlayMode(c.pm);
    place(c.x, 0);
    EXPECT_EQ(d.startShoot(), c.expected)
        << "player " << c.num << " " << c.side << " mode " << c.pm << " x " << c.x;
  }
}

// ---------------------------------------------------------------------------
// Fall test

// Feeds the same accelerometer reading until the filter has settled on it.
void settle(WorldModel& wm, salt::Vector3f a) {
  for (int i = 0; i < 200; ++i) wm.setACC(a);
}

TEST_F(Situation, LyingStillOnTheFloorIsSeenAsFallen) {
  // Filtered readings of a robot lying still, measured on the real server.
  struct Case {
    const char* what;
    salt::Vector3f acc;
    Command cmd;
    SideT side;
  } cases[] = {
      {"back", {0, 9.81, 0.18}, CMD_STAND_UP_BACK, SIDE_BACK},
      {"front", {0, -9.6, 1.9}, CMD_STAND_UP_FRONT, SIDE_FRONT},
      {"left side", {9.75, 0, 1.1}, CMD_GET_UP_SIDE, SIDE_LEFT},
      {"right side", {-9.75, 0, 1.1}, CMD_GET_UP_SIDE, SIDE_RIGHT},
  };
  for (const Case& c : cases) {
    WorldModel w;
    Decide dd(&w);
    settle(w, c.acc);
    ASSERT_FALSE(w.isFeltDown()) << c.what << ": the impact test alone misses it";
    Command cmd = CMD_NONE;
    SideT side = SIDE_FRONT;
    EXPECT_TRUE(dd.shouldStandUp(cmd, side)) << c.what;
    EXPECT_EQ(cmd, c.cmd) << c.what;
    EXPECT_EQ(side, c.side) << c.what;
  }
}

TEST_F(Situation, DroppedRobotWaitsForTheLandingToChooseTheSide) {
  // Moved and dropped by the referee, a robot reads near nothing in the air;
  // the filter falls below the lying test while x and y are noise. The side
  // comes from the readings after the landing, a few cycles later, not from
  // that noise (here always on the wrong side).
  struct Case {
    const char* what;
    salt::Vector3f noise, rest;
    Command cmd;
    SideT side;
  } cases[] = {
      {"back", {-0.6, -0.4, 0.3}, {0, 9.81, 0.18}, CMD_STAND_UP_BACK, SIDE_BACK},
      {"front", {0.6, 0.4, 0.3}, {0, -9.6, 1.9}, CMD_STAND_UP_FRONT, SIDE_FRONT},
      {"left side", {-0.4, 0.6, 0.3}, {9.75, 0, 1.1}, CMD_GET_UP_SIDE, SIDE_LEFT},
      {"right side", {0.4, -0.6, 0.3}, {-9.75, 0, 1.1}, CMD_GET_UP_SIDE, SIDE_RIGHT},
  };
  for (const Case& c : cases) {
    WorldModel w;
    Decide dd(&w);
    settle(w, salt::Vector3f(0, 0, 9.81));
    while (!w.isLying()) w.setACC(c.noise);
    Command cmd = CMD_NONE;
    SideT side = SIDE_FRONT;
    EXPECT_FALSE(dd.shouldStandUp(cmd, side)) << c.what << ": still in the air";
    int cycles = 0;
    do {
      w.setACC(c.rest);
      ++cycles;
      ASSERT_TRUE(w.isLying()) << c.what;
    } while (!dd.shouldStandUp(cmd, side) && cycles < 50);
    EXPECT_LE(cycles, 4) << c.what << ": the side reads clearly within a few cycles";
    EXPECT_EQ(cmd, c.cmd) << c.what;
    EXPECT_EQ(side, c.side) << c.what;
  }
}

TEST_F(Situation, StandingRobotHasNotFallen) {
  settle(wm, salt::Vector3f(0, 0, 9.81));
  Command cmd = CMD_KICK;
  SideT side = SIDE_BACK;
  EXPECT_FALSE(d.shouldStandUp(cmd, side));
  EXPECT_EQ(cmd, CMD_KICK);
  EXPECT_EQ(side, SIDE_BACK);
}

TEST_F(Situation, ImpactOfAFastFallUsesTheImpactDirection) {
  struct Case {
    salt::Vector3f acc;
    Command cmd;
    SideT side;
  } cases[] = {
      // x is tested first: a right-side fall even though y is larger.
      {{-11, 12, 0}, CMD_GET_UP_SIDE, SIDE_RIGHT},
      {{11, 0, 6}, CMD_GET_UP_SIDE, SIDE_LEFT},
      {{0, 11, 6}, CMD_STAND_UP_BACK, SIDE_BACK},
      {{0, -11, 6}, CMD_STAND_UP_FRONT, SIDE_FRONT},
  };
  for (const Case& c : cases) {
    wm.acc = c.acc;
    ASSERT_TRUE(wm.isFeltDown());
    Command cmd = CMD_NONE;
    SideT side = SIDE_BACK;
    EXPECT_TRUE(d.shouldStandUp(cmd, side));
    EXPECT_EQ(cmd, c.cmd) << c.acc.x << "," << c.acc.y;
    EXPECT_EQ(side, c.side) << c.acc.x << "," << c.acc.y;
  }
}

TEST_F(Situation, FallTestRefreshesThePositionCaches) {
  place(1, 2);
  ballAt(3, 4);
  settle(wm, salt::Vector3f(0, 0, 9.81));
  Command cmd;
  SideT side;
  d.shouldStandUp(cmd, side);
  EXPECT_EQ(d.myPosCache.x, 1);
  EXPECT_EQ(d.myPosCache.y, 2);
  EXPECT_EQ(d.ballPosCache.x, 3);
  EXPECT_EQ(d.ballPosCache.y, 4);
}

// ---------------------------------------------------------------------------
// Cones around the feet

TEST_F(Situation, ConeTest) {
  const VecPosition A(0, 0), B(1, 0);
  struct Case {
    double k;
    VecPosition C;
    bool expected;
  } cases[] = {
      {60, {0.5, 0.1}, true},
      {60, {1.2, 0}, false},       // projects beyond B
      {60, {-0.1, 0.01}, false},   // projects behind A
      {60, {0.9, 0.5}, false},     // farther from A than B is
      {60, {0, 0}, false},         // A itself: no width at the apex
      {1, {0.2, 0.3}, false},      // outside a narrow wedge
      {2, {0.2, 0.3}, true},       // inside a wider one
      {60, {1, 0}, false},         // |AB| > |AC| is strict
  };
  for (const Case& c : cases)
    EXPECT_EQ(d.isInCone(c.k, A, B, c.C), c.expected)
        << "k " << c.k << " C (" << c.C.x << ", " << c.C.y << ")";
  // Direction of the segment matters, not just the line.
  EXPECT_TRUE(d.isInCone(60, VecPosition(2, 2), VecPosition(2, 3), VecPosition(2.05, 2.5)));
  EXPECT_FALSE(d.isInCone(60, VecPosition(2, 3), VecPosition(2, 2), VecPosition(2.05, 3.5)));
}

TEST_F(Situation, BallBesideTheFeet) {
  struct Case {
    double heading;
    VecPosition ball;
    bool expected;
  } cases[] = {
      {0, {0.05, 0.18}, true},    // left of the feet
      {0, {0.03, -0.2}, true},    // right of the feet
      {0, {0.2, 0}, false},       // in front
      {0, {-0.1, 0}, false},      // behind
      {0, {0.03, 0.4}, false},    // too far out
      // Within 16 cm of the inner end of the left segment, 3 cm ahead.
      {0, {0.15, 0.2}, true},
      {0, {0.17, 0.2}, false},
      {90, {-0.18, 0.05}, true},  // turned to face +y: left is -x
      {90, {0.05, 0.18}, false},
  };
  for (const Case& c : cases) {
    place(0, 0, c.heading);
    ballAt(c.ball.x, c.ball.y);
    EXPECT_EQ(d.shback(), c.expected)
        << "heading " << c.heading << " ball (" << c.ball.x << ", " << c.ball.y << ")";
  }
}

TEST_F(Situation, BallJustBehind) {
  place(0, 0, 0);
  ballAt(-0.1, 0.02);
  std::string mode = "untouched";
  EXPECT_TRUE(d.shSide2(mode));
  EXPECT_EQ(mode, "sideWalkR");

  // The segment runs from 5 to 18 cm behind the robot.
  struct Case {
    double x;
    bool expected;
  } cases[] = {{-0.04, false}, {-0.06, true}, {-0.17, true}, {-0.19, false}};
  for (const Case& c : cases) {
    ballAt(c.x, 0.02);
    EXPECT_EQ(d.shSide2(mode), c.expected) << "ball x " << c.x;
  }

  ballAt(0.1, 0);
  mode = "untouched";
  EXPECT_FALSE(d.shSide2(mode));
  EXPECT_EQ(mode, "sideWalkR");  // set whatever the answer

  place(0, 0, 180);  // facing -x: "behind" is now +x
  ballAt(0.1, 0.02);
  EXPECT_TRUE(d.shSide2(mode));
}

// The body's centre lines up beside the ball-goal line, so that the kicking
// foot (a hip half width, 5.5 cm, to the side) is on it; the foot is the one
// on the ball's side unless the ball has crossed clearly to the other.
TEST_F(Situation, SideStepOntoTheKickingFootsLine) {
  struct Case {
    VecPosition me, ball;
    SideT legBefore;  // SIDE_BACK: none chosen yet
    bool expected;
    const char* mode;
    SideT leg;
  } cases[] = {
      {{0, -0.055}, {0, 0}, SIDE_BACK, false, "untouched", SIDE_LEFT},  // left foot on the line
      {{0, 0.055}, {0, 0}, SIDE_BACK, false, "untouched", SIDE_RIGHT},  // right foot on it
      {{0, -0.04}, {0, 0}, SIDE_BACK, false, "untouched", SIDE_LEFT},   // 1.5 cm off: close enough
      {{0, -0.03}, {0, 0}, SIDE_BACK, true, "sideWalkL", SIDE_LEFT},    // 2.5 cm off
      // The ball between the feet: the body steps aside to put a foot on it.
      {{0, 0}, {0, 0}, SIDE_BACK, true, "sideWalkL", SIDE_LEFT},
      {{0, 0.1}, {0, 0}, SIDE_BACK, true, "sideWalkL", SIDE_RIGHT},
      {{0, -0.1}, {0, 0}, SIDE_BACK, true, "sideWalkR", SIDE_LEFT},
      // The ball 2 cm right of the centre keeps the left foot chosen before.
      {{0, 0.02}, {0, 0}, SIDE_LEFT, true, "sideWalkL", SIDE_LEFT},
      // 4 cm right of it: the right foot, already on its line.
      {{0, 0.04}, {0, 0}, SIDE_LEFT, false, "untouched", SIDE_RIGHT},
      // A slanted line from (10, 3) toward (16, 0).
      {{10, 3.2}, {10, 3}, SIDE_BACK, true, "sideWalkL", SIDE_RIGHT},
      {{10, 2.8}, {10, 3}, SIDE_BACK, true, "sideWalkR", SIDE_LEFT},
      // On the right foot's line behind the ball: 5.5 cm left of the ball's
      // line, (0.0246, 0.0492) across it.
      {{8.0246, 4.0492}, {10, 3}, SIDE_BACK, false, "untouched", SIDE_RIGHT},
      {{8, 4}, {10, 3}, SIDE_BACK, true, "sideWalkR", SIDE_RIGHT},
  };
  for (const Case& c : cases) {
    place(c.me.x, c.me.y);
    ballAt(c.ball.x, c.ball.y);
    d.kickLeg = c.legBefore;
    std::string mode = "untouched";
    EXPECT_EQ(d.shSide(mode), c.expected) << "me (" << c.me.x << ", " << c.me.y << ")";
    EXPECT_EQ(mode, c.mode) << "me (" << c.me.x << ", " << c.me.y << ")";
    EXPECT_EQ(d.kickLeg, c.leg) << "me (" << c.me.x << ", " << c.me.y << ")";
  }
}

// ---------------------------------------------------------------------------
// Kick decision

VecPosition ahead(VecPosition p, double heading, double dist) {
  return VecPosition::givePosition(p, heading, dist);
}
// 17 cm ahead of the left foot, 5.5 cm left of the body's centre line.
VecPosition atLeftFoot(VecPosition p, double heading) {
  return VecPosition::givePosition(ahead(p, heading, 0.17), heading + 90, 0.055);
}

TEST_F(Situation, ShouldClearReadiness) {
  struct Case {
    const char* what;
    VecPosition me;
    double heading;
    VecPosition ball;
    bool expected;
  } cases[] = {
      {"ball 17 cm ahead of the left foot, facing the goal", {0, 0}, 0, {0.17, 0.055}, true},
      {"ball 17 cm ahead of the right foot", {0, 0}, 0, {0.17, -0.055}, true},
      {"ball 2.5 cm inside the left foot", {0, 0}, 0, {0.17, 0.03}, true},
      // Between the feet the ball would be met with the foot's side.
      {"ball between the feet", {0, 0}, 0, {0.18, 0}, false},
      {"ball 5 cm inside the left foot", {0, 0}, 0, {0.17, 0.005}, false},
      {"ball 19 cm from the foot", {0, 0}, 0, {0.19, 0.055}, false},
      {"too close", {0, 0}, 0, {0.155, 0.02}, false},
      {"too far", {0, 0}, 0, {0.21, 0.055}, false},
      {"ball bearing 20 or more", {0, 0}, 0, {0.12, 0.12}, false},
      {"goal bearing 30 or more", {0, 10}, 0, {0.17, 10.055}, false},
      // Near the right touchline, facing the goal (bearing about 73 deg).
      {"heading below 70", {12, -10}, 68, atLeftFoot({12, -10}, 68), true},
      {"heading beyond 70", {12, -10}, 72, atLeftFoot({12, -10}, 72), false},
      // The heading is the camera yaw less the neck angle and can lie outside
      // -180..180: 350 is 10 degrees right of +x, -300 is 60 left of it.
      {"heading 350", {0, 0}, 350, atLeftFoot({0, 0}, -10), true},
      {"heading -300", {12, -10}, -300, atLeftFoot({12, -10}, 60), true},
      {"heading 430 is 70", {12, -10}, 430, atLeftFoot({12, -10}, 70), false},
      // Out of shot range (over 4 m from the goal centre) no kick beyond
      // x = 13; within it the kick is a shot.
      {"in front of x = 13", {12.75, 5}, -66, atLeftFoot({12.75, 5}, -66), true},
      {"ball beyond x = 13", {13, 5}, -68, atLeftFoot({13, 5}, -68), false},
      {"beyond x = 13 within shot range", {13, 0}, 0, {13.17, 0.055}, true},
  };
  for (const Case& c : cases) {
    place(c.me.x, c.me.y, c.heading);
    ballAt(c.ball.x, c.ball.y);
    d.kickLeg = SIDE_BACK;
    double p1 = 1.25, p2 = -3.5;
    SideT side = SIDE_FRONT;
    EXPECT_EQ(d.shouldClear(p1, p2, side), c.expected) << c.what;
    // The arguments are neither read nor written.
    EXPECT_EQ(p1, 1.25);
    EXPECT_EQ(p2, -3.5);
    EXPECT_EQ(side, SIDE_FRONT);
  }
}

// kick_far bounds the ball's distance from the body's centre: the ball
// 17.5 cm ahead of the left foot lies 18.3 cm from the centre.
TEST_F(Situation, ShouldClearFarBoundIsKickFar) {
  struct Case {
    double far, ahead;
    bool expected;
  } cases[] = {
      {0.2, 0.175, true},   // the default
      {0.19, 0.175, true},
      {0.18, 0.175, false},
      {0.18, 0.165, true},  // 17.4 cm from the centre
  };
  place(0, 0, 0);
  for (const Case& c : cases) {
    ballAt(c.ahead, 0.055);
    d.kickLeg = SIDE_BACK;
    d.skill->gaitParams.kickFar = c.far;
    double p1 = 0, p2 = 0;
    SideT side = SIDE_LEFT;
    EXPECT_EQ(d.shouldClear(p1, p2, side), c.expected) << c.far << " " << c.ahead;
  }
}

TEST_F(Situation, ShouldClearHoldsBackWithAnOpponentNearTheBall) {
  place(0, 0, 0);
  ballAt(0.17, 0.055);
  double p1 = 0, p2 = 0;
  SideT side = SIDE_LEFT;

  wm.oppGlo[4].head = salt::Vector3f(3, 0.055, 0.5);  // 2.83 m from the ball
  EXPECT_TRUE(d.shouldClear(p1, p2, side));
  wm.oppGlo[6].head = salt::Vector3f(0.17, 2.555, 0.5);  // exactly 2.5 m: not inside
  EXPECT_TRUE(d.shouldClear(p1, p2, side));
  wm.oppGlo[7].head = salt::Vector3f(1.5, 1, 0.5);  // inside the 2.5 m circle
  EXPECT_FALSE(d.shouldClear(p1, p2, side));

  // The circle's radius is a parameter: 1.6 m away is clear of 1.2 m.
  std::string error;
  ASSERT_TRUE(d.skill->gaitParams.set("clear_crowd=1.2", error)) << error;
  EXPECT_TRUE(d.shouldClear(p1, p2, side));
  wm.oppGlo[8].head = salt::Vector3f(0.5, -0.6, 0.5);  // 0.75 m from the ball
  EXPECT_FALSE(d.shouldClear(p1, p2, side));
}

// With dribble on, a ball player at the ball that faces the other goal and
// would have its kick held back by opponents walks through the ball; with
// the kick free, or dribble off, it lines a foot up as before.
TEST_F(Situation, DribblesOnlyWhereOpponentsHoldTheKickBack) {
  struct Case {
    const char* what;
    double dribble;
    double mx, my, heading;
    double bx, by;
    std::vector<VecPosition> opps;
    bool expected;
  };
  const std::vector<VecPosition> keeper = {VecPosition(14.6, 0.1)};
  const Case cases[] = {
      {"off", 0, 0, 0, 0, 0.3, 0, {VecPosition(1, 0.5)}, false},
      {"midfield crowd", 1, 0, 0, 0, 0.3, 0, {VecPosition(1, 0.5)}, true},
      {"midfield, nobody near", 1, 0, 0, 0, 0.3, 0, {VecPosition(5, 3)}, false},
      {"ball 0.5 m away", 1, 0, 0, 0, 0.5, 0, {VecPosition(1, 0.5)}, false},
      {"ball 70 degrees aside", 1, 0, 0, 0, 0.1, 0.28, {VecPosition(1, 0.5)}, false},
      {"facing our goal", 1, 0, 0, 180, -0.3, 0, {VecPosition(1, 0.5)}, false},
      {"shot range, only the keeper", 1, 11, 0.5, 0, 11.3, 0.5, keeper, false},
      {"shot range, an opponent at the ball",
       1, 11, 0.5, 0, 11.3, 0.5, {VecPosition(14.6, 0.1), VecPosition(11.8, 0.9)}, true},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.dribble = c.dribble;
    opponentsAt(c.opps);
    place(c.mx, c.my, c.heading);
    ballAt(c.bx, c.by);
    EXPECT_EQ(d.dribbleNow(), c.expected) << c.what;
  }

  // The chase then walks straight through a ball ahead, at full stride.
  d.skill->gaitParams.dribble = 1;
  wm.oppGlo.clear();
  wm.oppGlo[3].head = salt::Vector3f(1, 0.5, 0.5);
  place(0, 0, 0);
  ballAt(0.3, 0.02);
  double t = 0;
  d.moveToPosP(true, VecPosition(0.1, 0.02), t);
  EXPECT_EQ(d.plannedMode, "walk");
  EXPECT_EQ(d.plannedSpeed, 1.5);
  ballAt(0.25, 0.15);  // 31 degrees to the left: steer toward it
  d.moveToPosP(true, VecPosition(0.05, 0.15), t);
  EXPECT_EQ(d.plannedMode, "walkAngleL");
}

// The chase tells the gait whether an opponent holds the kick back, with
// approach_slow_free on and the ball within the slow-down's reach; else the
// flag stays down (the slow-down then acts as before).
TEST_F(Situation, ChaseMarksAHeldKickForTheApproach) {
  struct Case {
    const char* what;
    double free, from, ballAhead;
    std::vector<VecPosition> opps;
    bool held;
  };
  const Case cases[] = {
      {"an opponent 1 m from the ball", 1, 0.6, 0.4, {VecPosition(1.4, 0.3)}, true},
      {"nobody within 2.5 m", 1, 0.6, 0.4, {VecPosition(4, 0)}, false},
      {"free off", 0, 0.6, 0.4, {VecPosition(1.4, 0.3)}, false},
      {"slow-down off", 1, 0, 0.4, {VecPosition(1.4, 0.3)}, false},
      {"ball beyond the slow-down", 1, 0.6, 0.8, {VecPosition(1.4, 0.3)}, false},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.approachSlowFree = c.free;
    d.skill->gaitParams.approachSlowFrom = c.from;
    d.skill->kickHeld = !c.held;
    opponentsAt(c.opps);
    place(0, 0, 0);
    ballAt(c.ballAhead, 0.05);
    double t = 0;
    d.moveToPosP(true, VecPosition(c.ballAhead - 0.2, 0.05), t);
    EXPECT_EQ(d.skill->kickHeld, c.held) << c.what;
  }
}

// Near the ball within shot range, with the standing kick held back by an
// opponent, the chase tells the gait that the kick from the walk is the one
// to come (shot_walk_kick on and walk_kick_stride set); elsewhere, with no
// opponent holding the kick, or with either off, it does not.
TEST_F(Situation, ChaseMarksTheWalkKickZoneWhereTheStandingKickIsHeld) {
  struct Case {
    const char* what;
    double on, stride;
    double mx, bx;
    std::vector<VecPosition> opps;
    bool zone;
  };
  const Case cases[] = {
      {"in shot range, an opponent at the ball", 1, 0.6, 12.6, 13.0, {VecPosition(13.4, 0.2)}, true},
      {"in shot range, nobody near", 1, 0.6, 12.6, 13.0, {VecPosition(8, 3)}, false},
      {"out of shot range, an opponent at the ball", 1, 0.6, 8.6, 9.0, {VecPosition(9.4, 0.2)}, false},
      {"shot_walk_kick off", 0, 0.6, 12.6, 13.0, {VecPosition(13.4, 0.2)}, false},
      {"no stride cap", 1, 0, 12.6, 13.0, {VecPosition(13.4, 0.2)}, false},
      {"ball beyond approach_slow_from", 1, 0.6, 12.2, 13.0, {VecPosition(13.4, 0.2)}, false},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.shotWalkKick = c.on;
    d.skill->gaitParams.walkKickStride = c.stride;
    d.skill->walkKickZone = !c.zone;
    opponentsAt(c.opps);
    place(c.mx, 0.05, 0);
    ballAt(c.bx, 0.05);
    double t = 0;
    d.moveToPosP(true, VecPosition(c.bx - 0.2, 0.05), t);
    EXPECT_EQ(d.skill->walkKickZone, c.zone) << c.what;
  }
}

// With shot_walk_kick on, a ball player within shot range whose left foot
// (0.055 m beside the body's centre) is lined up on a near ball arms the
// kick from the walk when the heading carries the ball into the mouth,
// whoever stands near; off, never.
TEST_F(Situation, ShotWalkKickWantsTheFootOnTheBallAndThePathIntoTheMouth) {
  struct Case {
    const char* what;
    double on;
    double mx, my, heading;
    double bx, by;
    std::vector<VecPosition> opps;
    bool expected;
  };
  const Case cases[] = {
      {"off", 0, 13, 0, 0, 13.25, 0.055, {}, false},
      {"in front of the mouth", 1, 13, 0, 0, 13.25, 0.055, {}, true},
      {"an opponent at the ball", 1, 13, 0, 0, 13.25, 0.055, {VecPosition(13.45, 0.1)}, true},
      {"out of shot range", 1, 9, 0, 0, 9.25, 0.055, {}, false},
      {"ball beyond reach", 1, 13, 0, 0, 13.5, 0.055, {}, false},
      {"ball 36 degrees off the foot", 1, 13, 0, 0, 13.2, 0.2, {}, false},
      {"heading past the post", 1, 13, -1.5, 0, 13.25, -1.445, {}, false},
      {"angled in from beside the goal area", 1, 13, -2, 45, 13.1379, -1.7843, {}, true},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.shotWalkKick = c.on;
    opponentsAt(c.opps);
    place(c.mx, c.my, c.heading);
    ballAt(c.bx, c.by);
    EXPECT_EQ(d.shotWalkKickReady(), c.expected) << c.what;
  }
}

// At the ball near their goal, mouth_heading judges the heading by the
// ball's path along it: a path past the post turns the robot round the ball
// (a side-turn), one into the mouth walks on; off, the angle to the goal's
// centre decides, with a wide tolerance short of x 12.
TEST_F(Situation, MouthHeadingTurnsRoundTheBallWhileItsPathMissesTheMouth) {
  struct Case {
    const char* what;
    double on;
    double mx, my, heading;
    bool sideTurn;
  };
  const Case cases[] = {
      {"off, 30 degrees off the centre from x 11.5", 0, 11.5, 0, 30, false},
      {"on, the same: the path passes 2 m wide", 1, 11.5, 0, 30, true},
      {"on, the path along the goal line's side", 1, 13, -2, 0, true},
      {"on, angled into the mouth", 1, 13, -2, 40, false},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.mouthHeading = c.on;
    place(c.mx, c.my, c.heading);
    const double a = c.heading * M_PI / 180;
    ballAt(c.mx + 0.2 * std::cos(a), c.my + 0.2 * std::sin(a));
    double t = 0;
    const salt::Vector3f b = wm.getBallPos();
    d.moveToPosP(true, VecPosition(b.x - 0.2, b.y), t);
    EXPECT_EQ(d.plannedMode.rfind("sideTurn", 0) == 0, c.sideTurn) << c.what << ": " << d.plannedMode;
  }
}

// With kick_ask_rate set, the kick is asked for only while the torso's
// pitch rate lies above it; by default any rate will do.
TEST_F(Situation, ShouldClearWaitsForTheTorsoToSwingForward) {
  place(0, 0, 0);
  ballAt(0.17, 0.055);
  double p1 = 0, p2 = 0;
  SideT side = SIDE_LEFT;
  struct Case {
    double askRate, pitchRate;
    bool expected;
  };
  const Case cases[] = {
      {-1000, -150, true},  // off
      {0, -60, false},
      {0, 0, false},        // at the bound
      {0, 30, true},
      {40, 30, false},
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.kickAskRate = c.askRate;
    wm.tilt.pitchRate = c.pitchRate;
    EXPECT_EQ(d.shouldClear(p1, p2, side), c.expected) << c.askRate << " " << c.pitchRate;
  }
}

// Within shot range the keeper in its goal (always within 2.5 m there)
// does not stop the kick; an opponent at the ball or in the ball's path to
// the open side of the mouth does. The kick aims at that side.
TEST_F(Situation, ShouldClearShootsPastTheKeeper) {
  struct Case {
    const char* what;
    std::vector<VecPosition> opps;
    bool expected;
    double aimY;  // of a kick asked for
  } cases[] = {
      {"keeper right of centre", {{14.5, -0.3}}, true, 0.55},
      {"keeper left of centre", {{14.5, 0.3}}, true, -0.55},
      {"keeper 1 m from the ball", {{13.2, 0.3}}, false, 0},
      {"keeper right, a defender in the path", {{14.5, -0.3}, {13.5, 0.3}}, false, 0},
      {"keeper right, a defender behind", {{14.5, -0.3}, {10.7, -0.5}}, true, 0.55},
  };
  for (const Case& c : cases) {
    opponentsAt(c.opps);
    // The ball 2.8 m out, in front of the left foot; facing the aim.
    const double heading = c.aimY > 0 ? 10.3 : c.aimY < 0 ? -11.5 : 0;
    place(12, 0, heading);
    const VecPosition ball = atLeftFoot({12, 0}, heading);
    ballAt(ball.x, ball.y);
    d.kickLeg = SIDE_BACK;
    d.shotSideNow = 0;
    double p1 = 0, p2 = 0;
    SideT side = SIDE_LEFT;
    EXPECT_EQ(d.shouldClear(p1, p2, side), c.expected) << c.what;
    if (c.expected) {
      EXPECT_TRUE(d.skill->kickAimSet) << c.what;
      EXPECT_DOUBLE_EQ(d.skill->kickAimX, 15) << c.what;
      EXPECT_NEAR(d.skill->kickAimY, c.aimY, 1e-12) << c.what;
    }
  }

  // The two distances are parameters: with 0.5 m the keeper 1 m from the
  // ball no longer holds the shot back; with a 0.8 m lane a defender 0.5 m
  // off the path does.
  auto shootsWith = [&](const std::vector<VecPosition>& opps) {
    opponentsAt(opps);
    place(12, 0, 0);
    const VecPosition ball = atLeftFoot({12, 0}, 0);
    ballAt(ball.x, ball.y);
    d.kickLeg = SIDE_BACK;
    d.shotSideNow = 0;
    double p1 = 0, p2 = 0;
    SideT side = SIDE_LEFT;
    return d.shouldClear(p1, p2, side);
  };
  const std::vector<VecPosition> nearKeeper = {{13.2, 0.3}};
  const std::vector<VecPosition> offPath = {{14.5, -0.3}, {13.5, -0.35}};
  EXPECT_FALSE(shootsWith(nearKeeper));
  EXPECT_TRUE(shootsWith(offPath));
  std::string error;
  ASSERT_TRUE(d.skill->gaitParams.set("shot_near=0.5", error)) << error;
  EXPECT_TRUE(shootsWith(nearKeeper));
  ASSERT_TRUE(d.skill->gaitParams.set("shot_lane=0.8", error)) << error;
  EXPECT_FALSE(shootsWith(offPath));
}

TEST_F(Situation, ShouldClearFallsBackOnTheKickOffKicker) {
  setNum(9);
  wm.setPlayMode(PM_KICK_OFF_LEFT);
  place(-0.2, 0, 0);
  ballAt(0, 0);  // not ready: 0.2 m is not below 0.2
  double p1 = 0, p2 = 0;
  SideT side = SIDE_LEFT;
  EXPECT_TRUE(d.shouldClear(p1, p2, side));
  setNum(8);
  place(-0.2, 0, 0);
  EXPECT_FALSE(d.shouldClear(p1, p2, side));
}

// After a goal, the kick-off kicker and the formation beam name the same
// side: the one that conceded. On the real server a ball driven into the
// right goal (a goal by the left team) gives Goal_Left, then KickOff_Right.
TEST_F(Situation, KickOffKickerAndBeamAgreeAfterAGoal) {
  for (const char* side : {"left", "right"}) {
    for (PlayMode pm : {PM_KICK_OFF_LEFT, PM_KICK_OFF_RIGHT, PM_GOAL_LEFT, PM_GOAL_RIGHT}) {
      setNum(9);
      wm.setTeamSide(side);
      wm.setPlayMode(pm);
      place(-0.2, 0);
      const bool left = std::string(side) == "left";
      const bool concededOrOwnKickOff =
          left ? pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT
               : pm == PM_KICK_OFF_RIGHT || pm == PM_GOAL_LEFT;
      EXPECT_EQ(d.startShoot(), concededOrOwnKickOff) << side << " mode " << pm;
      bool done = false;
      double time = 0;
      // The kicker's beam stands at the centre spot, facing the ball.
      const std::string beam = d.skill->whereBeam(done, time);
      EXPECT_EQ(beam.rfind("(beam -0.24 -0.035 0)", 0) == 0, concededOrOwnKickOff)
          << side << " mode " << pm << ": " << beam;
    }
  }
}

// A kick asked for with the ball out of its reach ends at once; the kicker
// must walk to the ball instead of asking again every cycle.
TEST_F(Situation, KickOffKickerKicksOnlyWithTheBallInReach) {
  struct Case {
    const char* side;
    PlayMode pm;
    double x;
    bool expected;
  } cases[] = {
      {"left", PM_KICK_OFF_LEFT, -0.22, true},
      {"left", PM_KICK_OFF_LEFT, -Skill::kickReach, true},
      {"left", PM_KICK_OFF_LEFT, -0.26, false},
      {"left", PM_GOAL_RIGHT, -1.6, false},
      // Far behind the ball (moved back by the referee, say).
      {"right", PM_KICK_OFF_RIGHT, -1.6, false},
      {"right", PM_KICK_OFF_RIGHT, -0.19, true},
  };
  setNum(9);
  ballAt(0, 0);
  for (const Case& c : cases) {
    wm.setTeamSide(c.side);
    wm.setPlayMode(c.pm);
    place(c.x, 0, 0);
    ASSERT_TRUE(d.startShoot()) << c.side << " x " << c.x;
    double p1 = 0, p2 = 0;
    SideT side = SIDE_LEFT;
    EXPECT_EQ(d.shouldClear(p1, p2, side), c.expected) << c.side << " x " << c.x;
  }
}

TEST_F(Situation, ShouldClearRefreshesTheCaches) {
  place(-2, 1);
  ballAt(5, -3);
  double p1 = 0, p2 = 0;
  SideT side = SIDE_LEFT;
  d.shouldClear(p1, p2, side);
  EXPECT_EQ(d.myPosCache.x, -2);
  EXPECT_EQ(d.ballPosCache.y, -3);
}

// ---------------------------------------------------------------------------
// The heard closest player

TEST_F(Situation, HeardClosestPlayer) {
  // The world model's own estimate: player 4 stands on the ball.
  place(-5, 0);
  ballAt(1, 1);
  wm.ourGlo[4].head = salt::Vector3f(1, 1, 0.5);
  ASSERT_EQ(wm.getClosestOurToBall(), 4);

  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"7", 7},
      {"12", 9},
      {"9", 9},
      {"1", 1},
      {"-3", 1},
      {"+6", 6},
      {"  5x", 5},
      {"0", 4},
      {"", 4},
      {"a7", 4},
      {"4294967303", 7},  // 2^32 + 7: only the low 32 bits count
      {"4294967296", 4},  // 2^32: low bits zero, so no number
      {"99999999999999999999", 1},  // saturates; low 32 bits are -1
  };
  for (const Case& c : cases) {
    wm.setLastMsg(c.text, 1.0);
    EXPECT_EQ(d.parseBallPos(), c.expected) << "heard \"" << c.text << "\"";
  }
}

// One forged "111" used to hold for the rest of the half: the report is the
// goalkeeper's word for a second only, then the player judges for itself.
TEST_F(Situation, HeardClosestPlayerAgesOut) {
  place(-1, 0);  // player 8
  ballAt(0, 0);
  wm.ourGlo[1].head = salt::Vector3f(-14.5, 0, 0.5);
  ASSERT_EQ(wm.getClosestOurToBall(), 8);
  wm.setServerTime(2.0);
  wm.setLastMsg("1", 2.0);
  struct Step {
    double now;
    int closest;
  };
  for (const Step& s : {Step{2.0, 1}, Step{2.98, 1}, Step{3.0, 1}, Step{3.02, 8}, Step{32.0, 8}}) {
    wm.setServerTime(s.now);
    EXPECT_EQ(d.parseBallPos(), s.closest) << "at " << s.now;
  }
}

// ---------------------------------------------------------------------------
// Home points

TEST_F(Situation, AttackerHomePoints) {
  const double qx = 7.5 / 1.02 - 7.5;
  ballAt(0, 8);
  struct Case {
    int num;
    const char* heard;
    double x, y;
  } cases[] = {
      // Q is (qx, 6), y clamped; the middle's side is -y.
      {9, "5", qx - 0.5, 4.5},      // beside the ball, not on it
      {9, "8", qx - 1.5, 4.5},      // player 8 plays the ball: A, off its line
      {8, "9", qx - 1.5, 4.5},      // player 9 plays the ball: A
      {8, "5", qx - 1, 7.5},        // Bp, the other side from 9
      {5, "5", 0, 0},
  };
  for (const Case& c : cases) {
    setNum(c.num);
    wm.setLastMsg(c.heard, 1);
    EXPECT_POS(d.attackpositioning(), c.x, c.y);
  }

  setNum(9);
  wm.setLastMsg("5", 1);
  d.skill->gaitParams.attackBack = -4;  // the back bound these cases were written for
  // Player 9 beside Q: 0.5 m back, 1.5 m toward the middle (-y for y >= 0).
  ballAt(20, -8);  // far forward: x clamped to 9.5, y to -6
  EXPECT_POS(d.attackpositioning(), 9.0, -4.5);
  ballAt(-3, 0);  // between -4 and -L/4
  EXPECT_POS(d.attackpositioning(), -7.5 + 4.5 / 1.02 - 0.5, -1.5);
  ballAt(-5, 2);  // behind x = -4: x = -4
  EXPECT_POS(d.attackpositioning(), -4.5, 0.5);
  ballAt(-14, 0);  // behind x = -L/4: Q lies in front of it, then x = -4
  EXPECT_POS(d.attackpositioning(), -4.5, -1.5);
}

// attack_depth moves the forward bound of the waiting points: with the ball
// in front of the other goal the two attackers not at it wait beside it,
// not 4 to 5 m behind.
TEST_F(Situation, AttackerHomePointsFollowTheBallToAttackDepth) {
  struct Case {
    double depth;
    int num;
    const char* heard;
    VecPosition ball;
    double x, y;
  } cases[] = {
      // Q.x = -7.5 + (ball.x + 7.5) / 1.02, bounded by the depth.
      {9.5, 9, "5", {13, 1}, 9.0, -0.5},      // the old bound: 3.5 m behind the ball
      {12.5, 9, "5", {13, 1}, 12.0, -0.5},    // Q.x 12.598 bounded to 12.5
      {12.5, 8, "5", {13, 1}, 11.5, 2.5},     // Bp, the other side
      {12.5, 8, "9", {13, 1}, 11.0, -0.5},    // partner of the ball player: A
      {12.5, 9, "5", {10, -2}, -7.5 + 17.5 / 1.02 - 0.5, -0.5},  // under the bound: as before
      {14, 9, "5", {20, 0}, 13.5, -1.5},      // far forward: x bounded, Q.y 0 counts as +y
  };
  for (const Case& c : cases) {
    d.skill->gaitParams.attackDepth = c.depth;
    setNum(c.num);
    wm.setLastMsg(c.heard, 1);
    ballAt(c.ball.x, c.ball.y);
    SCOPED_TRACE("depth " + std::to_string(c.depth) + ", player " + std::to_string(c.num));
    EXPECT_POS(d.attackpositioning(), c.x, c.y);
  }
}

// The two attackers not at the ball wait well away from the midfielders'
// home points wherever the ball is (with the old back bound of -4, player
// 7's point lay among theirs with the ball deep in the own half, and they
// walked into each other); with -4 the fault shows.
TEST_F(Situation, AttackersWaitAwayFromTheMidfielders) {
  for (double back : {-2.0, -4.0}) {
    d.skill->gaitParams.attackBack = back;
    double nearest = 100;
    VecPosition where;
    for (double bx = -14; bx <= 14; bx += 0.5)
      for (double by = -9; by <= 9; by += 0.5) {
        ballAt(bx, by);
        setNum(6);
        const VecPosition m6 = d.middlepositioning();
        setNum(7);
        const VecPosition m7 = d.middlepositioning();
        for (const char* ballPlayer : {"8", "9", "5"})
          for (int num : {8, 9}) {
            if (std::to_string(num) == ballPlayer) continue;
            setNum(num);
            wm.setLastMsg(ballPlayer, 1);
            const VecPosition w = d.attackpositioning();
            const double dist = std::min(w.getDistanceTo(m6), w.getDistanceTo(m7));
            if (dist < nearest) {
              nearest = dist;
              where = VecPosition(bx, by);
            }
          }
      }
    SCOPED_TRACE("attack_back " + std::to_string(back) + ", nearest with the ball at " +
                 std::to_string(where.x) + " " + std::to_string(where.y));
    if (back == -2.0)
      EXPECT_GE(nearest, 1.5);
    else
      EXPECT_LT(nearest, 1.0);
  }
}

// With the ball at the goal the defenders' first line keeps defend_gap in
// front of the keeper's line, wherever that line is; with no gap it stands
// on it (where keeper and defenders fell against each other).
TEST_F(Situation, DefendersKeepInFrontOfTheKeepersLine) {
  struct Case {
    double line, gap, firstX;
  } cases[] = {{1.0, 0.5, -13.5}, {0.5, 0.5, -14.0}, {1.0, 0, -14.0}};
  for (const Case& c : cases) {
    d.skill->gaitParams.keeperLine = c.line;
    d.skill->gaitParams.defendGap = c.gap;
    double deepest = 0;
    for (double bx = -15; bx <= -10; bx += 0.25)
      for (double by = -3; by <= 3; by += 0.25) {
        ballAt(bx, by);
        for (int num : {2, 3}) {
          setNum(num);
          wm.setLastMsg("5", 1);
          deepest = std::min(deepest, d.defendpositioning().x);
        }
      }
    EXPECT_NEAR(deepest, c.firstX, 1e-9) << "keeper line " << c.line << ", gap " << c.gap;
  }
}

TEST_F(Situation, MidfielderHomePoints) {
  struct Case {
    VecPosition ball;
    double x6, y6;
  } cases[] = {
      {{0, 0}, -6, 0},
      {{0, 10}, -6, 5.5},   // (-6, 6) clamped
      {{0, -10}, -6, -5.5},
      {{20, 0}, 2, 0},      // (4, 0) clamped
      {{-14, 0}, -7, 0},    // (-11, 0) clamped
  };
  for (const Case& c : cases) {
    ballAt(c.ball.x, c.ball.y);
    setNum(6);
    EXPECT_POS(d.middlepositioning(), c.x6, c.y6);
    setNum(7);  // two metres in front, added after the clamp
    EXPECT_POS(d.middlepositioning(), c.x6 + 2, c.y6);
  }
  setNum(8);
  EXPECT_POS(d.middlepositioning(), 0, 0);
}

TEST_F(Situation, DefenderHomePoints) {
  struct Case {
    VecPosition ball;
    int num;
    const char* heard;
    double x, y;
  } cases[] = {
      // Ball at the centre: P = (-9.32143, 0), v = (1, 0); ball.y >= 0.
      {{0, 0}, 2, "2", -9.32143, 0},      // P
      {{0, 0}, 3, "2", -9.32143, -1.5},   // Pd
      {{0, 0}, 4, "2", -7.32143, 0},      // O
      {{0, 0}, 5, "2", -7.32143, -1.5},   // Rd
      {{0, 0}, 5, "3", -9.32143, -1.5},   // Pd while 3 plays the ball
      // Ball at (3, -4): P = (-8.25, -1.5); ball.y < 0.
      {{3, -4}, 2, "2", -8.25, 0},        // Pu
      {{3, -4}, 3, "2", -8.25, -1.5},     // P
      {{3, -4}, 4, "2", -6.32201, -0.53186},  // Ru
      {{3, -4}, 5, "2", -6.32201, -2.03186},  // O
      {{3, -4}, 5, "3", -8.25, -1.5},     // P while 3 plays the ball
      // Clamps.
      {{25, 20}, 2, "2", -3.5, 7},
      {{10, -25}, 3, "2", -5.75, -7},
      {{-14, -9}, 2, "2", -14, -4.60714},  // Pu of (-14, -6.10714)
      // Ball nearer the goal than (-11.5, 0): the second line is measured
      // from 1 m behind the ball, so it stays in front of the first line
      // instead of turning round into the goal.
      {{-12.5, 0}, 2, "2", -13.78571, 0},     // P
      {{-12.5, 0}, 4, "2", -11.78571, 0},     // O, not (-15.79, 0)
      {{-12.5, 0}, 5, "2", -11.78571, -1.5},  // Rd
      {{-14, -9}, 4, "2", -13.77913, -6.59491},  // Ru, from (-15, 0)
      {{0, 0}, 6, "2", 0, 0},
  };
  // The bound these cases were written for: 1 m from the goal line.
  d.skill->gaitParams.keeperLine = 1.0;
  d.skill->gaitParams.defendGap = 0;
  for (const Case& c : cases) {
    ballAt(c.ball.x, c.ball.y);
    setNum(c.num);
    wm.setLastMsg(c.heard, 1);
    VecPosition p = d.defendpositioning();
    EXPECT_NEAR(p.x, c.x, 1e-4) << "player " << c.num << " ball (" << c.ball.x << ", " << c.ball.y << ")";
    EXPECT_NEAR(p.y, c.y, 1e-4) << "player " << c.num << " ball (" << c.ball.x << ", " << c.ball.y << ")";
  }
}

TEST_F(Situation, HomePointsRefreshTheCaches) {
  place(-1, -2);
  ballAt(3, 4);
  for (int which = 0; which < 3; ++which) {
    d.myPosCache = salt::Vector3f(99, 99, 99);
    d.ballPosCache = salt::Vector3f(99, 99, 99);
    if (which == 0) d.attackpositioning();
    if (which == 1) d.middlepositioning();
    if (which == 2) d.defendpositioning();
    EXPECT_EQ(d.myPosCache.x, -1) << which;
    EXPECT_EQ(d.ballPosCache.x, 3) << which;
  }
}

TEST_F(Situation, GoalkeeperLateralTarget) {
  struct Case {
    VecPosition ball;
    double y;
  } cases[] = {
      {{-15, 0}, 0},
      {{-15, 1.5}, 1.02},    // beyond the band on the left
      {{-15, -1.5}, -1.02},  // beyond the band on the right
      {{0, 5}, 0.525},
      {{0, -5}, -0.525},
      {{0, 0}, 0},
      {{0, 10}, 1.05},       // on the upper band edge
      {{0, 20}, 1.02},
      {{0, -20}, -1.02},
      {{-7.5, 0}, 0},
  };
  for (const Case& c : cases) {
    ballAt(c.ball.x, c.ball.y);
    EXPECT_NEAR(d.goaliepositioning(), c.y, 1e-9)
        << "ball (" << c.ball.x << ", " << c.ball.y << ")";
  }
  // Inside the band the mapping is linear in the ball's y.
  ballAt(-7.5, 1);
  double a = d.goaliepositioning();
  ballAt(-7.5, 2);
  double b = d.goaliepositioning();
  EXPECT_NEAR(b, 2 * a, 1e-9);

  // Before the first localization the field has no size and the band no
  // width: the middle of the mouth, not the NaN of 0 / 0.
  wm.fieldLength = 0;
  wm.fieldWidth = 0;
  ballAt(0, 0);
  testing::internal::CaptureStderr();  // the degenerate lines say so
  const double y = d.goaliepositioning();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(y, 0);
}

// ---------------------------------------------------------------------------
// Players in a cone

TEST_F(Situation, NearestPlayerInACone) {
  setNum(8);
  place(0, 0);
  ballAt(5, 5);
  wm.oppGlo[3].head = salt::Vector3f(3, 0.2, 0.5);
  wm.oppGlo[5].head = salt::Vector3f(1.5, -0.1, 0.5);
  wm.oppGlo[6].head = salt::Vector3f(-1, 0, 0.5);  // behind: outside
  wm.ourGlo[7].head = salt::Vector3f(1, 0, 0.5);
  const VecPosition A(0, 0), B(4, 0);

  salt::Vector3f out(-9, -9, -9);
  EXPECT_TRUE(d.objectIsInCone(45, A, B, out, Decide::OBJ_OPPONENT));
  EXPECT_EQ(out.x, 1.5);
  EXPECT_TRUE(d.objectIsInCone(45, A, B, out, Decide::OBJ_TEAMMATE));
  EXPECT_EQ(out.x, 1);  // the robot itself at (0, 0) is not counted
  EXPECT_TRUE(d.objectIsInCone(45, A, B, out, Decide::OBJ_PLAYER));
  EXPECT_EQ(out.x, 1);

  out = salt::Vector3f(-9, -9, -9);
  EXPECT_FALSE(d.objectIsInCone(45, VecPosition(0, 0), VecPosition(0, 1), out,
                                Decide::OBJ_OPPONENT));
  EXPECT_EQ(out.x, -9);
  EXPECT_EQ(d.ballPosCache.x, 5);
  // Walking the players adds none.
  EXPECT_EQ(wm.ourGlo.size(), 2u);
  EXPECT_EQ(wm.oppGlo.size(), 3u);
}

}  // namespace
