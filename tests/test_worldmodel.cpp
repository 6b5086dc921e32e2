// World state: setters with their side effects, find-or-insert reads, the
// accelerometer filter, fall and lying detection, and the queries the
// decision code asks every cycle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "perception/Parser.h"
#include "support/expect.h"
#include "world/WorldModel.h"

namespace {

using testsupport::expectVec;

Polar polar(double dist, double theta, double phi) {
  Polar p{};
  p.dist = dist;
  p.theta = theta;
  p.phi = phi;
  return p;
}

}  // namespace

TEST(WorldState, StartValues) {
  WorldModel wm;
  EXPECT_EQ(wm.Z, 0.51);
  EXPECT_EQ(wm.getBallLastSeen(), -1.0);
  EXPECT_EQ(wm.lastMsgTime, -1.0);
  EXPECT_FALSE(wm.isLocaled());
  EXPECT_FALSE(wm.getSense());
  EXPECT_EQ(wm.getPlayMode(), PM_BEFORE_KICK_OFF);
  for (double v : wm.camMatrix.m) EXPECT_EQ(v, 0);
  // No side announced yet: not left.
  EXPECT_FALSE(wm.getTeamSide());
  wm.setTeamSide("right");
  EXPECT_FALSE(wm.getTeamSide());
  wm.setTeamSide("left");
  EXPECT_TRUE(wm.getTeamSide());
}

TEST(WorldState, JointNameTable) {
  WorldModel wm;
  const char* const names[22] = {
      "he1",  "he2",  "lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
      "lle4", "rle4", "lle5", "rle5", "lle6", "rle6", "lae1", "rae1",
      "lae2", "rae2", "lae3", "rae3", "lae4", "rae4"};
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(wm.num2Str(i), names[i]);
    EXPECT_EQ(wm.str2num(names[i]), i);
  }
  EXPECT_EQ(wm.str2num("nose"), 0);
  EXPECT_EQ(wm.num2Str(22), "");
  EXPECT_EQ(wm.num2Str(-1), "");
}

TEST(WorldState, JointAnglesByEffectorName) {
  WorldModel wm;
  const std::vector<std::pair<std::string, std::string>> mapping = {
      {"hj1", "he1"},   {"hj2", "he2"},   {"llj3", "lle3"},
      {"rlj6", "rle6"}, {"raj2", "rae2"}, {"laj4", "lae4"}};
  for (const auto& m : mapping) {
    wm.setJointAngle(m.first, 7);
    EXPECT_EQ(wm.getJointAngle(m.second), 7) << m.first;
  }
  EXPECT_EQ(wm.jointAngle.count("hj1"), 0u);

  wm.setJointAngle("hj1", 10);
  wm.setJointAngle("hj1", 12);
  EXPECT_EQ(wm.getJointAngle("he1"), 12);
  EXPECT_EQ(wm.getLastJointAngle("he1"), 10);
  wm.setJointAngle("llj1", 5);
  EXPECT_EQ(wm.getLastJointAngle("lle1"), 0);

  // A read of an unknown name inserts it with 0.
  std::size_t before = wm.jointAngle.size();
  EXPECT_EQ(wm.getJointAngle("rle4"), 0);
  EXPECT_EQ(wm.jointAngle.size(), before + 1);
}

TEST(WorldState, FindOrInsertReads) {
  WorldModel wm;
  wm.setMyNum(4);
  expectVec(wm.getMyPos(), 0, 0, 0);
  EXPECT_EQ(wm.ourGlo.count(4), 1u);
  expectVec(wm.getOurPos(7), 0, 0, 0);
  EXPECT_EQ(wm.ourGlo.count(7), 1u);
  expectVec(wm.getOppPos(2, "nose"), 0, 0, 0);
  EXPECT_EQ(wm.oppGlo.count(2), 1u);
  EXPECT_EQ(wm.getFootPress("lf").fz, 0);
  EXPECT_EQ(wm.footPress.count("lf"), 1u);
  wm.setOurPos(3, salt::Vector3f(1, 2, 3));
  expectVec(wm.getOurPos(3, "head"), 1, 2, 3);
}

TEST(WorldState, PlayerReadings) {
  WorldModel wm;
  wm.setServerTime(6.5);
  wm.setOurPlayerPartPos(3, "head", polar(1, 2, 3));
  EXPECT_TRUE(wm.ourRel.empty()) << "a head goes through setOurPlayerPos";
  wm.setOurPlayerPartPos(3, "torso", polar(1, 2, 3));
  EXPECT_TRUE(wm.ourRel.empty());
  wm.setOurPlayerPos(3, polar(1, 2, 3));
  ASSERT_EQ(wm.getNrOfUs(), 1);
  EXPECT_EQ(wm.ourRel[3].head.dist, 1);
  EXPECT_EQ(wm.ourRel[3].lastSeen, 6.5);
  wm.setServerTime(7);
  for (const std::string part : {"lfoot", "rfoot", "llowerarm", "rlowerarm"})
    wm.setOppPlayerPartPos(5, part, polar(part.size(), 0, 0));
  ASSERT_EQ(wm.getNrOfThem(), 1);
  EXPECT_EQ(wm.oppRel[5].lfoot.dist, 5);
  EXPECT_EQ(wm.oppRel[5].rfoot.dist, 5);
  EXPECT_EQ(wm.oppRel[5].llowerarm.dist, 9);
  EXPECT_EQ(wm.oppRel[5].rlowerarm.dist, 9);
  EXPECT_EQ(wm.oppRel[5].lastSeen, 0) << "parts do not stamp the time";
}

TEST(WorldState, BallFeetAndMessages) {
  WorldModel wm;
  wm.setServerTime(3.2);
  wm.setBallPolarPos(polar(2, 90, 0));
  EXPECT_EQ(wm.getBallLastSeen(), 3.2);
  expectVec(wm.getBallPolarPos(), 0, 2, 0, 1e-12);
  FootRes r;
  r.fz = 22;
  wm.setFootPress("rf", r);
  EXPECT_EQ(wm.rightFootTime, 3.2);
  EXPECT_EQ(wm.leftFootTime, 0);
  wm.setServerTime(3.4);
  wm.setFootPress("lf", r);
  EXPECT_EQ(wm.leftFootTime, 3.4);
  EXPECT_EQ(wm.getFootPress("rf").fz, 22);
  wm.setLastMsg("5", 3.1);
  EXPECT_EQ(wm.getLastMsg(), "5");
  EXPECT_EQ(wm.lastMsgTime, 3.1);
}

TEST(Accelerometer, LowPassFilter) {
  WorldModel wm;
  for (int i = 0; i < 10; ++i) wm.setACC(salt::Vector3f(0, 0, 9.81));
  EXPECT_NEAR(wm.getACC().z, 9.81 * (1 - std::pow(0.9, 10)), 1e-12);
  EXPECT_NEAR(wm.getACC().z, 6.39, 0.01);

  // A reading with a component that is not a number is no reading at all.
  WorldModel nan;
  nan.setACC(salt::Vector3f(10, 10, 10));
  const double q = std::numeric_limits<double>::quiet_NaN();
  nan.setACC(salt::Vector3f(q, 20, q));
  expectVec(nan.getACC(), 1, 1, 1);
}

// Measured on the real server (docs/physics.md): falls stay below 110 m/s^2
// and 565 deg/s, beams below 123 and 614, a robot laid down by the monitor
// below 165 and 587; only a drop from 1.5 m, which no game has, reaches 320
// and 938.
TEST(Accelerometer, AbsurdReadingsAreIgnored) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    salt::Vector3f a;
    bool taken;
  };
  const std::vector<Case> cases = {
      {{1e308, 0, 9.81}, false}, {{0, -1e308, 9.81}, false}, {{0, 0, DBL_MAX}, false},
      {{inf, 0, 0}, false},      {{0, nan, 9.81}, false},    {{300.5, 0, 9.81}, false},
      {{0, 0, -301}, false},     {{300, 0, 9.81}, true},     {{-160, 110, 9.81}, true},
      {{0, 0, 29.42}, true},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.acc = salt::Vector3f(0, 0, 9.81);
    wm.setACC(c.a);
    if (c.taken)
      expectVec(wm.acc, 0.1 * c.a.x, 0.1 * c.a.y, 0.1 * c.a.z + 0.9 * 9.81, 1e-9);
    else
      expectVec(wm.acc, 0, 0, 9.81);
  }
}

TEST(Accelerometer, OneSpikeDoesNotKnockTheRobotDown) {
  // Standing readings with one absurd spike among them: the robot is never
  // taken for fallen or lying.
  WorldModel wm;
  for (int i = 0; i < 100; ++i) wm.setACC(salt::Vector3f(0, 0, 9.81));
  for (int i = 0; i < 6000; ++i) {
    wm.setACC(i == 0 ? salt::Vector3f(1e308, 0, 9.81) : salt::Vector3f(0, 0, 9.81));
    ASSERT_FALSE(wm.isFeltDown()) << "cycle " << i;
    ASSERT_FALSE(wm.isLying()) << "cycle " << i;
  }
}

TEST(Gyroscope, AbsurdReadingsAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  WorldModel wm;
  wm.setGyro(salt::Vector3f(1, 2, 3));
  for (const salt::Vector3f g : {salt::Vector3f(1e308, 0, 0), salt::Vector3f(0, nan, 0),
                                 salt::Vector3f(0, 0, -2000.5)})
    wm.setGyro(g);
  expectVec(wm.getGyro(), 1, 2, 3);
  wm.setGyro(salt::Vector3f(-938, 2000, -2000));
  expectVec(wm.getGyro(), -938, 2000, -2000);
}

TEST(FallDetection, FeltDownAndType) {
  struct Case {
    double x, y;
    bool down;
    int type;
  };
  const std::vector<Case> cases = {
      {-11, 12, true, 0},  // x is tested first
      {11, -12, true, 1},  {0, -10.5, true, 3}, {0, 10.5, true, 2},
      {0, 10, false, 4},   {-10, 0, false, 4},  {0, 0, false, 4},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.acc = salt::Vector3f(c.x, c.y, 0);
    EXPECT_EQ(wm.isFeltDown(), c.down) << c.x << "," << c.y;
    EXPECT_EQ(wm.feltType(), c.type) << c.x << "," << c.y;
  }
}

TEST(FallDetection, LyingStillOnTheRealServer) {
  // Filtered readings of a robot lying still, measured on the server. None
  // passes the +-10 test of isFeltDown.
  struct Case {
    const char* name;
    std::string acc;
    bool lying;
    int type;
  };
  const std::vector<Case> cases = {
      {"back", "0.000 9.810 0.180", true, SIDE_BACK},
      {"front", "0.000 -9.600 1.900", true, SIDE_FRONT},
      {"left side", "9.750 0.000 1.100", true, SIDE_LEFT},
      {"right side", "-9.750 0.000 1.100", true, SIDE_RIGHT},
      {"standing", "0.000 0.000 9.810", false, -1},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    Parser parser(&wm);
    // A robot that stood and then lay down: the filter settles.
    for (int i = 0; i < 60; ++i) {
      std::string msg = "(time (now 1))(ACC (n torso) (a 0 0 9.81))";
      parser.Parse(msg);
    }
    EXPECT_FALSE(wm.isLying()) << c.name;
    for (int i = 0; i < 60; ++i) {
      std::string msg = "(time (now 2))(ACC (n torso) (a " + c.acc + "))";
      parser.Parse(msg);
    }
    EXPECT_EQ(wm.isLying(), c.lying) << c.name;
    if (c.lying) {
      EXPECT_EQ(wm.lyingType(), c.type) << c.name;
    }
    EXPECT_FALSE(wm.isFeltDown()) << c.name;
    EXPECT_EQ(wm.feltType(), 4) << c.name;
  }
}

TEST(FallDetection, LyingTypeTakesTheLargerAxis) {
  struct Case {
    double x, y;
    int type;
  };
  const std::vector<Case> cases = {
      {-6, 3, 0}, {6, -3, 1}, {3, 6, 2}, {-3, -6, 3}, {-5, 5.1, 2},
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.acc = salt::Vector3f(c.x, c.y, 2);
    EXPECT_TRUE(wm.isLying());
    EXPECT_EQ(wm.lyingType(), c.type) << c.x << "," << c.y;
  }
  WorldModel tilted;
  tilted.acc = salt::Vector3f(0, 8, 5);  // about 58 degrees: not yet
  EXPECT_FALSE(tilted.isLying());
  tilted.acc = salt::Vector3f(0, 8.5, 4.9);
  EXPECT_TRUE(tilted.isLying());
}

// ---- queries ----

TEST(Queries, ClosestOwnPlayerToTheBall) {
  auto at = [](WorldModel& wm, int n, double x, double y, double z) {
    wm.setOurPos(n, salt::Vector3f(x, y, z));
  };
  {
    // 10 and 11 never chase, even standing on the ball.
    WorldModel wm;
    wm.setBallPos(salt::Vector3f(3, 3, 0));
    at(wm, 10, 3, 3, 0.5);
    at(wm, 11, 3, 3, 0.5);
    EXPECT_EQ(wm.getClosestOurToBall(), 0);
    at(wm, 2, -5, -5, 0.5);
    EXPECT_EQ(wm.getClosestOurToBall(), 2);
  }
  {
    // A fallen player 1 m away (-2.5) loses to a standing one 2.4 m away.
    WorldModel wm;
    wm.setBallPos(salt::Vector3f(0, 0, 0));
    at(wm, 3, -1, 0, 0.1);
    at(wm, 4, -2.4, 0, 0.5);
    EXPECT_EQ(wm.getClosestOurToBall(), 4);
    // Fallen off the ball's line also pays the sideways distance.
    at(wm, 4, -2.6, 0, 0.5);
    EXPECT_EQ(wm.getClosestOurToBall(), 3);
    at(wm, 3, -0.6, 0.8, 0.1);  // 1 m, -1.5, -0.8: -3.3
    EXPECT_EQ(wm.getClosestOurToBall(), 4);
  }
  {
    // Beyond the ball by more than half a metre costs 1.5; on equal
    // scores the lower number wins.
    WorldModel wm;
    wm.setBallPos(salt::Vector3f(0, 0, 0));
    at(wm, 6, 1, 0, 0.5);     // -1 - 1.5
    at(wm, 7, -2.2, 0, 0.5);  // -2.2
    EXPECT_EQ(wm.getClosestOurToBall(), 7);
    at(wm, 6, 0.5, 0, 0.5);  // exactly half a metre beyond: no penalty
    EXPECT_EQ(wm.getClosestOurToBall(), 6);
    at(wm, 7, -1.9, 0, 0.5);  // -1.9 still loses to -0.5, though not to -2
    EXPECT_EQ(wm.getClosestOurToBall(), 6);
    at(wm, 5, 0, 0.5, 0.5);
    at(wm, 6, 0, -0.5, 0.5);
    EXPECT_EQ(wm.getClosestOurToBall(), 5);
  }
  {
    // A player looked up but never seen stands at the origin and counts.
    WorldModel wm;
    wm.setBallPos(salt::Vector3f(1, 0, 0));
    at(wm, 2, -5, 0, 0.5);
    wm.getOurPos(8);
    EXPECT_EQ(wm.getClosestOurToBall(), 8);
  }
}

TEST(Queries, KickOffKickerKeepsOffTheBallUntilAnotherRobotTouchesIt) {
  auto at = [](WorldModel& wm, int n, double x, double y) {
    wm.setOurPos(n, salt::Vector3f(x, y, 0.5));
  };
  // Our kick-off on either side; the kick ends it at t 10 and the ball
  // rolls 3 m with the kicker (9) walking after it.
  for (const char* side : {"left", "right"}) {
    SCOPED_TRACE(side);
    auto start = [&](WorldModel& wm) {
      wm.setTeamSide(side);
      wm.setBallPos(salt::Vector3f(0, 0, 0));
      at(wm, 9, -0.2, 0);
      at(wm, 8, -3, 2);
      at(wm, 6, -6, -2);
      wm.setServerTime(9.98);
      wm.setPlayMode(std::string(side) == "left" ? PM_KICK_OFF_LEFT : PM_KICK_OFF_RIGHT);
      wm.trackKickOff();
      EXPECT_EQ(wm.heldOffBall(), 0);
      wm.setServerTime(10);
      wm.setPlayMode(PM_PLAY_ON);
      wm.trackKickOff();
      wm.setBallPos(salt::Vector3f(3, 0.5, 0));
      at(wm, 9, 2.5, 0.4);
    };
    {
      WorldModel wm;
      start(wm);
      EXPECT_EQ(wm.heldOffBall(), 9);
      EXPECT_EQ(wm.getClosestOurToBall(), 8);
      EXPECT_EQ(wm.getSteadyClosestOurToBall(), 8);
      // Held until 15 s after the kick, then it may play again.
      wm.setServerTime(24.9);
      wm.trackKickOff();
      EXPECT_EQ(wm.getSteadyClosestOurToBall(), 8);
      wm.setServerTime(25.1);
      wm.trackKickOff();
      EXPECT_EQ(wm.heldOffBall(), 0);
      EXPECT_EQ(wm.getSteadyClosestOurToBall(), 9);
    }
    {
      // A team mate at the ball releases the kicker at once.
      WorldModel wm;
      start(wm);
      at(wm, 8, 2.8, 0.5);
      wm.setServerTime(12);
      wm.trackKickOff();
      EXPECT_EQ(wm.heldOffBall(), 0);
    }
    {
      // So does an opponent, and any stoppage.
      WorldModel wm;
      start(wm);
      wm.oppGlo[7].head = salt::Vector3f(3.2, 0.6, 0.5);
      wm.trackKickOff();
      EXPECT_EQ(wm.heldOffBall(), 0);
      WorldModel wm2;
      start(wm2);
      wm2.setPlayMode(PM_KICK_IN_RIGHT);
      wm2.trackKickOff();
      EXPECT_EQ(wm2.heldOffBall(), 0);
    }
  }
  {
    // Their kick-off, or play going on from another mode, holds nobody.
    WorldModel wm;
    wm.setTeamSide("left");
    wm.setBallPos(salt::Vector3f(0, 0, 0));
    at(wm, 9, -0.2, 0);
    wm.setPlayMode(PM_KICK_OFF_RIGHT);
    wm.trackKickOff();
    wm.setPlayMode(PM_PLAY_ON);
    wm.trackKickOff();
    EXPECT_EQ(wm.heldOffBall(), 0);
    wm.setPlayMode(PM_KICK_IN_LEFT);
    wm.trackKickOff();
    wm.setPlayMode(PM_PLAY_ON);
    wm.trackKickOff();
    EXPECT_EQ(wm.heldOffBall(), 0);
  }
}

TEST(Queries, GoalkeeperDive) {
  struct Case {
    double bx, by, vx, vy, vz;
    bool dive;
    SideT side;
  };
  const std::vector<Case> cases = {
      {-10, 0.5, 0, 0, 0, true, SIDE_LEFT},
      {-10, -1.1, 0, 0, 0, false, SIDE_RIGHT},
      {-10, 0, 0, 0, 0, true, SIDE_RIGHT},  // y = 0 is the right side
      {-4, 0, -0.1, 0, 0, false, SIDE_RIGHT},  // predicted at -9: not below
      {-4, 0, -0.12, 0.01, 0, true, SIDE_LEFT},
      // A slow ball is not predicted: |v| = 0.02 is not above.
      {-8.5, 0, -0.02, 0, 0, false, SIDE_RIGHT},
      {-8.5, 0, -0.015, 0, 0.03, true, SIDE_RIGHT},  // z counts in the speed
  };
  for (const auto& c : cases) {
    WorldModel wm;
    wm.setBallPos(salt::Vector3f(c.bx, c.by, 0));
    wm.setBallVel(salt::Vector3f(c.vx, c.vy, c.vz));
    SideT side = SIDE_BACK;
    EXPECT_EQ(wm.shouldDive(side), c.dive) << c.bx << "," << c.by;
    EXPECT_EQ(side, c.side) << c.bx << "," << c.by;
  }
}

TEST(Queries, OpponentsInACircle) {
  WorldModel wm;
  wm.oppGlo[2].head = salt::Vector3f(1, 0, 0.5);
  wm.oppGlo[5].head = salt::Vector3f(9, 9, 0.5);
  wm.oppGlo[7].head = salt::Vector3f(-1, 0.5, 0.5);
  wm.oppGlo[9].head = salt::Vector3f(0, 1.5, 0.5);
  VecPosition first(-99, -99), second(-99, -99);
  EXPECT_EQ(wm.isOppInCircle(Circle(VecPosition(0, 0), 1.5), first, second),
            2);
  EXPECT_EQ(first, VecPosition(1, 0));
  EXPECT_EQ(second, VecPosition(-1, 0.5));
  VecPosition f2(-99, -99), s2(-99, -99);
  EXPECT_EQ(wm.isOppInCircle(Circle(VecPosition(9, 9), 1), f2, s2), 1);
  EXPECT_EQ(f2, VecPosition(9, 9));
  EXPECT_EQ(s2, VecPosition(-99, -99));
  EXPECT_EQ(wm.isOppInCircle(Circle(VecPosition(0, 0), 3), f2, s2), 3);
}

// The nearest other robot by the camera's own reading of its head: team
// mates but not this robot, opponents too, only readings of the last maxAge
// seconds.
TEST(Queries, NearestRobotSeenByTheCamera) {
  struct Sighting {
    bool ours;
    int num;
    double dist;
    double at;  // server time of the reading
  };
  struct Case {
    const char* what;
    std::vector<Sighting> seen;
    double nearest;
    int who;
  };
  const Case cases[] = {
      {"nobody seen", {}, -1, 0},
      {"a team mate", {{true, 8, 0.4, 20}}, 0.4, 8},
      {"the robot itself does not count", {{true, 9, 0.1, 20}, {true, 8, 0.7, 20}}, 0.7, 8},
      {"an opponent nearer than a team mate", {{true, 8, 0.7, 20}, {false, 4, 0.3, 19.5}}, 0.3, -4},
      {"a reading older than maxAge", {{false, 4, 0.2, 18.9}, {true, 7, 0.9, 20}}, 0.9, 7},
      {"only old readings", {{true, 7, 0.2, 10}}, -1, 0},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.setMyNum(9);
    for (const Sighting& s : c.seen) {
      wm.setServerTime(s.at);
      if (s.ours)
        wm.setOurPlayerPos(s.num, Polar{-20, 10, s.dist});
      else
        wm.setOppPlayerPos(s.num, Polar{-20, 10, s.dist});
    }
    wm.setServerTime(20);
    int who = 0;
    EXPECT_DOUBLE_EQ(wm.nearestRobotSeen(1.0, &who), c.nearest) << c.what;
    EXPECT_EQ(who, c.who) << c.what;
  }
}

TEST(Queries, BearingsFromTheOwnHeading) {
  WorldModel wm;
  wm.setMyNum(6);
  wm.initDimentions();
  wm.setMyPos(salt::Vector3f(0, 0, 0.5));
  wm.setMyAngle(90);
  EXPECT_NEAR(wm.getMyAngleToGoal(), -90, 1e-12);
  wm.setMyAngle(0);
  EXPECT_NEAR(wm.getMyAngleTo(salt::Vector3f(1, 1, 0)), 45, 1e-12);
  EXPECT_NEAR(wm.getMyAngleTo(salt::Vector3f(0, -2, 5)), -90, 1e-12);
  // Normalized: from heading -170 a target in direction 170 is 20 degrees
  // to the right, not 340 to the left.
  wm.setMyAngle(-170);
  EXPECT_NEAR(wm.getMyAngleTo(salt::Vector3f(-1, 0.17632698070846498, 0)),
              -20, 1e-9);
  // The ball to the left gives a positive angle.
  wm.setMyPos(salt::Vector3f(-5, 2, 0.5));
  wm.setMyAngle(30);
  wm.setBallPos(salt::Vector3f(-5, 4, 0));
  EXPECT_NEAR(wm.getMyAngleToBall(), 60, 1e-12);
  EXPECT_NEAR(wm.getMyAngleToGoal(),
              std::atan2(-2, 20) * 180 / 3.141592653589793 - 30, 1e-9);
  // Standing on the target: direction 0.
  EXPECT_NEAR(wm.getMyAngleTo(salt::Vector3f(-5, 2, 0)), -30, 1e-12);
}

TEST(Queries, SeeBall) {
  WorldModel wm;
  EXPECT_FALSE(wm.seeBall()) << "never seen: -1 vs 0";
  wm.setServerTime(5.0);
  wm.setBallPolarPos(polar(2, 0, 0));
  EXPECT_TRUE(wm.seeBall());
  wm.setServerTime(5.04);
  EXPECT_TRUE(wm.seeBall());
  wm.setServerTime(5.08);
  EXPECT_FALSE(wm.seeBall());
  wm.setServerTime(4.96);  // absolute difference
  EXPECT_TRUE(wm.seeBall());
}

TEST(Queries, UniqueeKeepsTheLastCommandOfEachJoint) {
  WorldModel wm;
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"(he1 1.5)(lle1 2)(he1 0.3)", "(lle1 2)(he1 0.3)"},
      {"(he1 1)(he1 2)(he1 3)", "(he1 3)"},
      {"(he1 0)(he2 0)(lle1 0)(rae4 0)", "(he1 0)(he2 0)(lle1 0)(rae4 0)"},
      {"", ""},
      {"(he2 0)(beam -3 0 0)(rae4 1)(say 777)(he2 5)(rae4 2)",
       "(beam -3 0 0)(say 777)(he2 5)(rae4 2)"},
      {"(lle6 1)(rle6 2)(lle6 3)(lae1 4)(lle6 5)", "(rle6 2)(lae1 4)(lle6 5)"},
      // Without a ")" after it a repeated command cannot be cut out.
      {"(he1 1(he1 2", "(he1 1(he1 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(wm.uniquee(c.in), c.out) << c.in;

  // The whole cycle's text: zero speeds, role commands, head scan.
  std::string fix;
  for (int i = 0; i < 22; ++i) fix += "(" + wm.num2Str(i) + " 0)";
  std::string merged = wm.uniquee(fix + "(lle3 1.5)(he1 2)(he1 -3)");
  std::string want;
  for (int i = 0; i < 22; ++i)
    if (i != 0 && i != 6) want += "(" + wm.num2Str(i) + " 0)";
  EXPECT_EQ(merged, want + "(lle3 1.5)(he1 -3)");
}

// The merge works on the text: for each joint, in joint-number order, every
// occurrence of "(" and the joint's name except the last is cut out through
// the first ")" after it. Plain command text and any other text follow that
// same rule.
TEST(Queries, UniqueeOnOddText) {
  WorldModel wm;
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      // Names that contain a joint name: only "(" + name is a match, so
      // "(he12" counts as a he1 command and "(xhe1" does not.
      {"(he1 1)(he12 5)", "(he12 5)"},
      {"(he12 5)(he1 1)", "(he1 1)"},
      {"(he1x 1)(he1 2)", "(he1 2)"},
      {"(lae10 1)(lae1 2)", "(lae1 2)"},
      {"(xhe1 1)(he1 2)", "(xhe1 1)(he1 2)"},
      {"(lle1 1)(rle1 2)(lle1 3)", "(rle1 2)(lle1 3)"},
      // Near misses of joint names are other commands.
      {"(he 1)(he 2)(he3 1)(he3 2)(HE1 1)(HE1 2)",
       "(he 1)(he 2)(he3 1)(he3 2)(HE1 1)(HE1 2)"},
      {"(lle7 1)(lle7 2)(lae5 1)(lae5 2)(lle0 1)(lle0 2)(lee1 1)(lee1 2)",
       "(lle7 1)(lle7 2)(lae5 1)(lae5 2)(lle0 1)(lle0 2)(lee1 1)(lee1 2)"},
      {"(he1)(he1)", "(he1)"},
      {"()()", "()()"},
      // Three times, interleaved with another joint, beam and say.
      {"(he1 1)(lle1 1)(he1 2)(lle1 2)(he1 3)", "(lle1 2)(he1 3)"},
      {"(he1 1)(beam -5 0 90)(he1 2)(say 999)(he1 3)",
       "(beam -5 0 90)(say 999)(he1 3)"},
      {"(beam 1 2 3)(say 555)", "(beam 1 2 3)(say 555)"},
      // Text between commands stays where it is.
      {"(he1 1) (he1 2)", " (he1 2)"},
      {"x(he1 1)y(he1 2)z", "xy(he1 2)z"},
      {"(he1 1)he1 2)(he1 3)", "he1 2)(he1 3)"},
      // Stray parentheses.
      {"(he1 1))(he1 2)", ")(he1 2)"},
      {"((he1 1)(he1 2)", "((he1 2)"},
      {"(he1 1)(he1 2))", "(he1 2))"},
      {"(he1 (1)(he1 2)", "(he1 2)"},
      // Nested commands: the cut ends at the first ")", wherever it is.
      {"(say (he1 1))(he1 2)", "(say )(he1 2)"},
      {"(he1 (he1 1)(he1 2)", ""},  // three matches counted up front
      // he1 is merged before lle1; in the other order (he1 2) would stay.
      {"(lle1 (he1 1)(he1 2)(lle1 3)", "(lle1 3)"},
      // A command without its ")" at the end.
      {"(he1 1)(he1 2", "(he1 2"},
      {"(he1 1)(he1 2)(he1 3", "(he1 3"},
      {"(lle1 1)(he1 2)(lle1 3", "(he1 2)(lle1 3"},
      // An earlier one without its ")" takes the next command with it.
      {"(he1 1(lle1 2)(he1 3)", "(he1 3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(wm.uniquee(c.in), c.out) << c.in;

  // Every joint twice: each name has a place of its own, whatever the
  // order of the later commands.
  std::string first, second, reversed;
  for (int i = 0; i < 22; ++i) {
    first += "(" + wm.num2Str(i) + " 1)";
    second += "(" + wm.num2Str(i) + " 2)";
    reversed = "(" + wm.num2Str(i) + " 2)" + reversed;
  }
  EXPECT_EQ(wm.uniquee(first + "(beam 1 2 3)" + second), "(beam 1 2 3)" + second);
  EXPECT_EQ(wm.uniquee(first + reversed), reversed);
  EXPECT_EQ(wm.uniquee(second + first + second), second);
}

// ---- values from the message that the robot and the field cannot have ----

TEST(WorldStateBounds, PlayerNumbersOutsideOneToElevenAreIgnored) {
  WorldModel wm;
  wm.setServerTime(2);
  for (int n : {0, -1, 12, 99, 100000, std::numeric_limits<int>::min(),
                std::numeric_limits<int>::max()}) {
    wm.setOurPlayerPos(n, polar(1, 2, 3));
    wm.setOppPlayerPos(n, polar(1, 2, 3));
    wm.setOurPlayerPartPos(n, "lfoot", polar(1, 2, 3));
    wm.setOppPlayerPartPos(n, "rlowerarm", polar(1, 2, 3));
  }
  EXPECT_TRUE(wm.ourRel.empty());
  EXPECT_TRUE(wm.oppRel.empty());
  for (int n : {1, 11}) {
    wm.setOurPlayerPos(n, polar(1, 2, 3));
    wm.setOppPlayerPartPos(n, "lfoot", polar(4, 5, 6));
  }
  EXPECT_EQ(wm.getNrOfUs(), 2);
  EXPECT_EQ(wm.getNrOfThem(), 2);
  EXPECT_EQ(wm.oppRel[11].lfoot.dist, 4);
}

TEST(WorldStateBounds, OnlyTheRobotsJointsAndFeetAreStored) {
  WorldModel wm;
  const std::vector<std::string> perceptors = {
      "hj1",  "hj2",  "llj1", "rlj1", "llj2", "rlj2", "llj3", "rlj3", "llj4", "rlj4", "llj5",
      "rlj5", "llj6", "rlj6", "laj1", "raj1", "laj2", "raj2", "laj3", "raj3", "laj4", "raj4"};
  for (const std::string name :
       {"", "h", "hj", "hj3", "hx1", "he1", "llj7", "laj5", "lle1", "xlj1", "llj1 ", "hj10",
        "raj0", "LLJ1", "torso"})
    wm.setJointAngle(name, 5);
  EXPECT_TRUE(wm.jointAngle.empty());
  EXPECT_TRUE(wm.lastJointAngle.empty());
  for (std::size_t i = 0; i < perceptors.size(); ++i)
    wm.setJointAngle(perceptors[i], static_cast<double>(i));
  ASSERT_EQ(wm.jointAngle.size(), 22u);
  for (int i = 0; i < 22; ++i) EXPECT_EQ(wm.getJointAngle(wm.num2Str(i)), i) << i;

  FootRes r;
  r.fz = 3;
  wm.setServerTime(4);
  for (const std::string foot : {"", "lfoot", "l", "RF", "rf1", "torso"})
    wm.setFootPress(foot, r);
  EXPECT_TRUE(wm.footPress.empty());
  EXPECT_EQ(wm.leftFootTime, 0) << "another foot name used to count as the left foot";
  wm.setFootPress("lf", r);
  wm.setFootPress("rf", r);
  EXPECT_EQ(wm.footPress.size(), 2u);
  EXPECT_EQ(wm.leftFootTime, 4);
  EXPECT_EQ(wm.rightFootTime, 4);
}

// The server clamps every joint to its range, but falls push a joint beyond
// it: up to 16 degrees on the real server in falls and beams, 39 when laid
// down by the monitor, 53 in a drop from 1.5 m. A reading more than 60
// degrees out, or not finite, is no reading.
TEST(WorldStateBounds, JointReadingsFarOutsideTheRangeAreIgnored) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* perceptor;
    const char* effector;
    double angle;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"rlj3", "rle3", 1e308, false},  {"rlj3", "rle3", -1e308, false},
      {"rlj3", "rle3", inf, false},    {"rlj3", "rle3", nan, false},
      {"rlj3", "rle3", 160.01, false}, {"rlj3", "rle3", 160, true},
      {"rlj3", "rle3", -85, true},     {"rlj3", "rle3", -85.01, false},
      {"llj4", "lle4", -190, true},    {"llj4", "lle4", -190.5, false},
      {"llj4", "lle4", 61, true},      {"llj4", "lle4", 61.5, false},
      {"hj1", "he1", 180, true},       {"hj1", "he1", -181, false},
      {"raj2", "rae2", -155, true},    {"raj2", "rae2", 61.1, false},
      {"rlj6", "rle6", -85, true},     {"rlj6", "rle6", 105.5, false},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.setJointAngle(c.perceptor, 7);
    wm.setJointAngle(c.perceptor, c.angle);
    if (c.taken) {
      EXPECT_EQ(wm.getJointAngle(c.effector), c.angle) << c.perceptor << " " << c.angle;
      EXPECT_EQ(wm.getLastJointAngle(c.effector), 7) << c.perceptor << " " << c.angle;
    } else {
      EXPECT_EQ(wm.getJointAngle(c.effector), 7) << c.perceptor << " " << c.angle;
      EXPECT_EQ(wm.getLastJointAngle(c.effector), 0) << c.perceptor << " " << c.angle;
    }
  }
}

TEST(WorldStateBounds, ReadingsNoPlaceOnTheFieldCanGiveAreIgnored) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Polar> absurd = {
      polar(1e200, 0, 0), polar(inf, 0, 0),     polar(nan, 0, 0), polar(5, nan, 0),
      polar(5, 0, -inf),  polar(5, 1e300, 0),   polar(5, 0, 400), polar(-1, 0, 0),
      polar(64.2, 0, 0),  polar(DBL_MAX, 0, 0),
  };
  WorldModel wm;
  wm.setServerTime(1);
  wm.setFlagPos("G1L", polar(10, 20, -5));
  wm.setBallPolarPos(polar(2, 90, 0));
  wm.setOurPlayerPos(4, polar(3, 4, 5));
  wm.setOppPlayerPartPos(5, "lfoot", polar(6, 7, 8));
  wm.setServerTime(2);
  for (const Polar& p : absurd) {
    wm.setFlagPos("G1L", p);
    wm.setFlagPos("G2L", p);
    wm.setBallPolarPos(p);
    wm.setOurPlayerPos(4, p);
    wm.setOppPlayerPos(6, p);
    wm.setOppPlayerPartPos(5, "lfoot", p);
  }
  // The earlier readings stay, with their times.
  EXPECT_EQ(wm.flagPolar.size(), 1u);
  EXPECT_EQ(wm.flagPolar["G1L"].dist, 10);
  EXPECT_EQ(wm.flagLastSeen["G1L"], 1);
  EXPECT_EQ(wm.getBallLastSeen(), 1);
  expectVec(wm.getBallPolarPos(), 0, 2, 0);
  EXPECT_EQ(wm.ourRel[4].head.dist, 3);
  EXPECT_EQ(wm.ourRel[4].lastSeen, 1);
  EXPECT_EQ(wm.oppRel.count(6), 0u);
  EXPECT_EQ(wm.oppRel[5].lfoot.dist, 6);
  // The farthest reading of the field with its 10 m margin still counts; so
  // do a zero distance and the angles of a whole turn.
  double now = 2;
  for (const Polar& p : {polar(64, 180, -90), polar(0, -360, 360), polar(36.06, -179.9, 0)}) {
    wm.setServerTime(++now);
    wm.setBallPolarPos(p);
    EXPECT_EQ(wm.getBallLastSeen(), now) << p.dist;
  }
}

// ---- the clock and the team report ----

// A time that jumps backward or more than a few seconds forward is believed
// only when the messages after it go on from it; meanwhile the clock runs on
// by one cycle, so nothing armed with it freezes.
TEST(ServerClock, JumpsAreBelievedOnlyWhenTheyLast) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> times;  // after 10.00
    std::vector<double> want;   // the clock after each
  };
  const std::vector<Case> cases = {
      {"steady", {10.02, 10.04, 10.1}, {10.02, 10.04, 10.1}},
      {"a stall of three seconds", {13.0, 13.02}, {13.0, 13.02}},
      {"once far ahead", {1e30, 10.04, 10.06}, {10.02, 10.04, 10.06}},
      {"once just too far", {13.03, 10.04}, {10.02, 10.04}},
      {"once backward", {2.0, 10.04}, {10.02, 10.04}},
      {"once DBL_MAX", {DBL_MAX, 10.04}, {10.02, 10.04}},
      {"not finite", {inf, nan, -inf, 10.08}, {10.02, 10.04, 10.06, 10.08}},
      {"a reset that lasts", {0.5, 0.52, 0.54, 0.56}, {10.02, 10.04, 0.54, 0.56}},
      {"far ahead for good", {500, 500.02, 500.04}, {10.02, 10.04, 500.04}},
      {"two bogus times apart", {1e30, 10.04, 1e30, 10.08}, {10.02, 10.04, 10.06, 10.08}},
      {"bogus times that do not go on", {1e30, 2e30, 5e29}, {10.02, 10.04, 10.06}},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.takeServerTime(10.0);
    ASSERT_EQ(wm.serverTime, 10.0);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      wm.takeServerTime(c.times[i]);
      EXPECT_NEAR(wm.serverTime, c.want[i], 1e-9) << c.what << ", message " << i;
    }
  }
  // The first time of all is taken as it is; a bogus one is replaced once
  // the true times have gone on from theirs.
  WorldModel first;
  first.takeServerTime(1e30);
  EXPECT_EQ(first.serverTime, 1e30);
  for (double t : {1.64, 1.66, 1.68}) first.takeServerTime(t);
  EXPECT_EQ(first.serverTime, 1.68);
}

TEST(TeamReport, AgesOutAfterOneSecond) {
  WorldModel wm;
  wm.setServerTime(30);
  wm.setLastMsg("2", 12.0);
  struct Step {
    double now;
    const char* heard;
  };
  for (const Step& s : {Step{30, "2"}, Step{30.5, "2"}, Step{31.0, "2"}, Step{31.02, ""},
                        Step{60, ""}, Step{29.98, ""}}) {
    wm.setServerTime(s.now);
    EXPECT_EQ(wm.getLastMsg(), s.heard) << "at " << s.now;
  }
  // Nothing heard yet: nothing to tell.
  WorldModel fresh;
  EXPECT_EQ(fresh.getLastMsg(), "");
}

// The hear direction is in our own field frame (measured on the real server
// for both sides, whichever way the listener faces or turns its head), so
// the report must come from the line toward our goal area.
TEST(TeamReport, DirectionMustPointAtOurGoalArea) {
  struct Case {
    double x, y, direction;
    bool ours;
  };
  const std::vector<Case> cases = {
      // Heard on the real server: our goalkeeper at (-14.5, 0) ...
      {-3, 5, -156.501, true},
      {-10, -4, 138.367, true},
      {5, 0, 180, true},
      {5, 0, -180, true},
      // ... and an opponent at (5, -5), and, for a right-side listener at
      // (-5, 5) of its own frame, the other team's goalkeeper.
      {-3, 5, -51.340, false},
      {-10, -4, -3.814, false},
      {-5, 5, -14.381, false},
      // Next to our goal any direction into the area will do; outside it
      // the edges of the area with its margin decide.
      {-13, 0, 90, true},
      {-13, 0, -90, true},
      {-11, 0, 0, false},
      {-11, 0, 179, true},
      {0, 0, 168, true},  // the near corner (-11.5, 2.5) lies at 167.7
      {0, 0, 167, false},
      {0, 10, -160, false},  // passes behind the goal area's top
      {0, 10, -148, true},
  };
  for (const Case& c : cases) {
    WorldModel wm;
    wm.setMyNum(9);
    wm.setMyPos(salt::Vector3f(c.x, c.y, 0.5));
    EXPECT_TRUE(wm.isTeamSpeakerDirection(c.direction)) << "not yet localized";
    wm.everLocalized = true;
    EXPECT_EQ(wm.isTeamSpeakerDirection(c.direction), c.ours)
        << "(" << c.x << ", " << c.y << ") hearing from " << c.direction;
  }
  WorldModel wm;
  for (double d : {std::numeric_limits<double>::quiet_NaN(), 180.01, -1e9})
    EXPECT_FALSE(wm.isTeamSpeakerDirection(d)) << d;
}
