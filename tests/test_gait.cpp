// Walking gait: leg kinematics, the speed controller and the per-cycle
// sequence of finalAction.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Geom.h"
#include "skills/GaitParams.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

using Commands = std::vector<std::pair<std::string, double>>;

// Splits "(name v)(name v)..." into (name, speed before the 0.87 scale).
Commands parse(const std::string& text) {
  Commands out;
  size_t pos = 0;
  while (pos < text.size()) {
    EXPECT_EQ(text[pos], '(') << text;
    size_t close = text.find(')', pos);
    if (text[pos] != '(' || close == std::string::npos) break;
    std::string body = text.substr(pos + 1, close - pos - 1);
    size_t space = body.find(' ');
    out.emplace_back(body.substr(0, space), std::stod(body.substr(space + 1)) / 0.87);
    pos = close + 1;
  }
  return out;
}

std::map<std::string, double> byJoint(const std::string& text) {
  std::map<std::string, double> m;
  for (auto& c : parse(text)) {
    EXPECT_EQ(m.count(c.first), 0u) << "joint commanded twice: " << c.first << " in " << text;
    m[c.first] = c.second;
  }
  return m;
}

const char* const kLegJoints[12] = {"lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
                                    "lle4", "rle4", "lle5", "rle5", "lle6", "rle6"};
const char* const kArmJoints[4] = {"rae4", "lae4", "rae1", "lae1"};

// A Skill without motion files (every table zero) whose tables the tests
// fill themselves.
class GaitTest : public ::testing::Test {
 protected:
  GaitTest() : skill(&wm, "/nonexistent-motion-dir/") {
    wm.setMyPos(salt::Vector3f(0, 0, 0.5));
    wm.ballPos = salt::Vector3f(5, 0, 0.04);  // far from the robot
  }

  void setJoint(const std::string& name, double deg) { wm.jointAngle[name] = deg; }

  // Skip the standing phase: the gait is walking with stride dd and lift bb.
  void walking(double dd, double bb) {
    skill.gait.d2 = true;
    skill.gait.dd = dd;
    skill.gait.bb = bb;
  }

  // One walking cycle at stride 1.2 and lift 1.1, 0.07 s into the step,
  // every leg joint at 3 degrees: each pitch command is the joint gain times
  // the way from 3 to the IK target for hip H (moved hipX forward), the hip
  // and ankle targets raised by hip and ankle degrees.
  void expectWalkTargets(const VecPosition& H, double hipX, double hip, double ankle) {
    const GaitParams& P = skill.gaitParams;
    walking(1.2, 1.1);
    for (const char* j : kLegJoints) setJoint(j, 3);
    double t = 0.07;
    auto cmds = byJoint(skill.finalAction("walk", t, 1.2));
    const double ph = 0.07 * P.legCycle;
    const double A = P.stride * 1.2, B = P.lift * 1.1;
    const VecPosition p1(H.x + hipX + P.hipShift * A * std::cos(ph), H.y - B / 2 * std::sin(ph));
    const VecPosition p2(A * std::cos(ph), -B * std::sin(ph));
    double rh, rk, ra, lh, lk, la;
    ASSERT_TRUE(skill.IK_ALL(p1, p2, rh, rk, ra, lh, lk, la));
    EXPECT_NEAR(cmds["lle3"], P.jointGain * (lh + hip - 3), 1e-4);
    EXPECT_NEAR(cmds["rle3"], P.jointGain * (rh + hip - 3), 1e-4);
    EXPECT_NEAR(cmds["lle4"], P.jointGain * (lk - 3), 1e-4);
    EXPECT_NEAR(cmds["rle4"], P.jointGain * (rk - 3), 1e-4);
    EXPECT_NEAR(cmds["lle5"], P.jointGain * (la + ankle - 3), 1e-4);
    EXPECT_NEAR(cmds["rle5"], P.jointGain * (ra + ankle - 3), 1e-4);
  }

  WorldModel wm;
  Skill skill;
};

// ---------- IK_ALL ----------

TEST_F(GaitTest, NeutralPoseSolvesToTheKnownCrouch) {
  double rh, rk, ra, lh, lk, la;
  ASSERT_TRUE(skill.IK_ALL(skill.neutralHip(), VecPosition(0, 0), rh, rk, ra, lh, lk, la));
  for (double knee : {rk, lk}) EXPECT_NEAR(knee, -65, 0.01);
  for (double hip : {rh, lh}) EXPECT_NEAR(hip, 31.63, 0.01);
  for (double ankle : {ra, la}) EXPECT_NEAR(ankle, 38.37, 0.01);
  VecPosition h = skill.neutralHip();
  EXPECT_NEAR(h.x, 0.029668, 1e-6);
  EXPECT_NEAR(h.y, 0.183474, 1e-6);
}

TEST_F(GaitTest, IkRejectsUnreachableStraightAndOverbentLegs) {
  const double a = 0.12, b = 0.1;
  // Hip distance for a given angle between the two links (180 = straight).
  auto reach = [&](double inner) { return std::sqrt(a * a + b * b - 2 * a * b * cosDeg(inner)); };
  struct Case {
    const char* what;
    VecPosition hip;
    bool ok;
  };
  const Case cases[] = {
      {"too far", VecPosition(0, 0.25), false},
      {"straight knee", VecPosition(0, a + b), false},
      {"straight knee, tilted", VecPosition((a + b) * cosDeg(70), (a + b) * sinDeg(70)), false},
      {"hip on the foot", VecPosition(0, 0), false},
      {"folded flat", VecPosition(0, a - b), false},
      {"too close", VecPosition(0, 0.01), false},
      {"knee at -130.1", VecPosition(0, reach(49.9)), false},
      {"knee at -135", VecPosition(reach(45) * cosDeg(80), reach(45) * sinDeg(80)), false},
      {"knee at -129.9", VecPosition(0, reach(50.1)), true},
      {"nearly straight", VecPosition(0, 0.2199), true},
  };
  for (const Case& c : cases) {
    double out[6] = {111, 111, 111, 111, 111, 111};
    bool ok = skill.IK_ALL(c.hip, VecPosition(0, 0), out[0], out[1], out[2], out[3], out[4],
                           out[5]);
    EXPECT_EQ(ok, c.ok) << c.what;
    for (double v : out) {
      if (!c.ok) {
        EXPECT_EQ(v, 111) << c.what << ": a failed leg writes no output";
      }
      EXPECT_FALSE(std::isnan(v)) << c.what;
    }
    if (c.ok) {
      EXPECT_GT(out[1], -130) << c.what;
      EXPECT_LT(out[1], 0) << c.what;
    }
  }
}

TEST_F(GaitTest, IkRightLegFailureKeepsRightOutputs) {
  // The left leg is fine, the right foot is 0.2 m ahead: out of reach.
  double rh = 111, rk = 111, ra = 111, lh = 111, lk = 111, la = 111;
  EXPECT_FALSE(skill.IK_ALL(skill.neutralHip(), VecPosition(0.2, 0), rh, rk, ra, lh, lk, la));
  EXPECT_EQ(rh, 111);
  EXPECT_EQ(rk, 111);
  EXPECT_EQ(ra, 111);
  EXPECT_NEAR(lk, -65, 0.01);  // the left leg was solved first
}

TEST_F(GaitTest, IkSolutionsRebuildTheTargetAndKeepTheFootLevel) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> px(-0.08, 0.08), py(0.12, 0.21);
  const double a = 0.12, b = 0.1;
  int solved = 0;
  for (int i = 0; i < 300; ++i) {
    VecPosition left(px(rng), py(rng));
    VecPosition foot(px(rng) * 0.5, px(rng) * 0.3);
    double r[3], l[3];
    if (!skill.IK_ALL(left, foot, r[0], r[1], r[2], l[0], l[1], l[2])) continue;
    ++solved;
    const VecPosition targets[2] = {left - foot, left};
    const double* sol[2] = {r, l};
    for (int leg = 0; leg < 2; ++leg) {
      const double hip = sol[leg][0], knee = sol[leg][1], ankle = sol[leg][2];
      EXPECT_NEAR(hip + knee + ankle, 5, 1e-9);
      // Rebuild the hip from the angles alone: the knee gives the hip
      // distance, the hip angle its direction.
      const double dist = std::sqrt(a * a + b * b - 2 * a * b * cosDeg(180 + knee));
      const double beta = acosDeg((dist * dist + b * b - a * a) / (2 * dist * b));
      const double dir = hip - beta + 85;
      EXPECT_NEAR(dist * cosDeg(dir), targets[leg].x, 1e-9);
      EXPECT_NEAR(dist * sinDeg(dir), targets[leg].y, 1e-9);
    }
  }
  EXPECT_GT(solved, 200);
}

// ---------- speedControler ----------

TEST_F(GaitTest, SpeedControlerUpdatesEveryRowOnce) {
  // The base rules; the lift floor and the side-step limits have tests of
  // their own.
  skill.gaitParams.walkLiftMin = 0;
  skill.gaitParams.approachSlowFrom = 0;
  skill.gaitParams.sideTop = 6;
  skill.gaitParams.sideReverse = 0;
  struct Case {
    std::string mode;
    double ballDist, value;
    double dd, bb, sd;           // before
    double dd1, bb1, sd1;        // after one update
  };
  const Case cases[] = {
      // walk, far ball: stride to 1 fast, then slowly up to value + 0.1
      {"walk", 3, 1.2, 0.5, 1, 3, 0.51, 1, 2},
      {"walk", 3, 1.2, 0.98, 1, 2, 0.99, 1, 2},              // 0.98 is not above 0.98
      {"walk", 3, 1.2, 0.99, 1, 2, 1.005, 1.005, 2},          // both steps, then the lift
      {"walk", 3, 1.2, 1.2, 1.399, 2, 1.205, 1.404, 2},
      {"walk", 3, 1.2, 1.295, 1.4, 2, 1.3, 1.4, 2},
      {"walk", 3, 1.2, 1.3, 1.4, 2, 1.3, 1.4, 2},             // held at the top
      {"walk", 3, 1.5, 1.55, 1, 2, 1.555, 1.005, 2},          // value sets the top
      {"walk", 3, 1.5, 1.6, 1, 2, 1.6, 1.005, 2},
      // walk, near ball (0.8 m counts as near): hover around value - 0.3 / - 0.25
      {"walk", 0.8, 1.2, 0.5, 0.5, 2, 0.53, 0.508, 2},
      {"walk", 0.5, 1.2, 0.89, 0.948, 2, 0.905, 0.951, 2},
      {"walk", 0.5, 1.2, 1.5, 1.4, 4, 1.485, 1.395, 2},
      {"walkAngleL", 3, 1.2, 1.095, 1.2, 5, 1.085, 1.188, 2},
      {"walkAngleR", 3, 1.2, 1.5, 1, 2, 1.48, 1, 2},
      {"walkAngleR", 3, 1.2, 0, 1.01, 2, 0.01, 0.998, 2},
      {"bwalkAngleL", 3, 1.2, 0, 1.1, 2, -0.01, 1.095, 2},
      {"bwalkAngleR", 3, 1.2, -1, 1, 2, -1, 1, 2},
      {"bwalk", 3, 1.2, 0, 0.9, 2, -0.02, 0.9, 2},
      {"bwalk", 3, 1.2, -1, 1.2, 2, -1.005, 1.195, 2},
      {"bwalk", 3, 1.2, -1.5, 1, 2, -1.5, 1, 2},
      {"sideWithbWalkR", 3, 1.2, -0.5, 1, 2, -0.52, 1, 2.08},
      {"sideWithbWalkL", 3, 1.2, -1.2, 1.1, 5.95, -1.205, 1.095, 6.03},
      {"sideWithWalkR", 3, 1.2, 0.5, 1.2, 5.95, 0.52, 1.195, 6.03},
      {"sideWithWalkL", 3, 1.2, 0.9, 1, 6, 0.9, 1, 6},
      {"sideWithWalkR", 3, 1.2, 1.3, 1.4, 2, 0.9, 1.395, 2.08},  // a long stride is cut
      {"sideWithWalkL", 3, 1.2, 0.95, 1, 2, 0.9, 1, 2.08},       // even a little longer
      {"turnL", 3, 1.2, 0.05, 1, 4, 0, 0.992, 2},
      {"turnR", 3, 1.2, -0.05, 0.75, 2, 0, 0.75, 2},
      {"sideWalkR", 3, 1.2, 1, 1, 6.5, 0.95, 0.992, 6},
      {"sideWalkL", 3, 1.2, -0.5, 0.76, 2, -0.475, 0.752, 2.08},
      {"sideTurnL", 3, 1.2, 0.3, 1, 3, 0.25, 0.992, 2},
      {"sideTurnR", 3, 1.2, -0.3, 1, 3, -0.275, 0.992, 2},
      {"darja", 3, 1.2, -0.1, 0.76, 3, -0.075, 0.752, 2},
      {"", 0.2, 1.2, 0.1, 1, 3, 0.05, 0.992, 2},
      {"wlk", 0.2, 1.2, 1.2, 1, 3, 1.15, 0.992, 2},
  };
  for (const Case& c : cases) {
    wm.setMyPos(salt::Vector3f(2, 1, 0.5));
    wm.ballPos = salt::Vector3f(2 + c.ballDist, 1, 0.04);
    double dd = c.dd, bb = c.bb, sd = c.sd;
    skill.speedControler(c.mode, 1.0, dd, bb, sd, c.value);
    SCOPED_TRACE("mode '" + c.mode + "' dd " + std::to_string(c.dd));
    EXPECT_NEAR(dd, c.dd1, 1e-9);
    EXPECT_NEAR(bb, c.bb1, 1e-9);
    EXPECT_NEAR(sd, c.sd1, 1e-9);
  }
}

// walk_lift_min: the forward walks climb back to that lift factor after a
// turn or side step sank it; the other modes are left as they were.
TEST_F(GaitTest, ForwardWalksRaiseALowLift) {
  struct Case {
    std::string mode;
    double ballDist, liftMin, bb, bb1;
    double liftFrom = 0;
  };
  const Case cases[] = {
      {"walk", 3, 1, 0.75, 0.77},
      {"walk", 3, 1, 0.75, 0.77, 0.8},      // the ball beyond walk_lift_from
      {"walkAngleL", 0.5, 1, 0.75, 0.75, 0.8},  // within it: as before
      {"walk", 0.5, 1, 0.75, 0.758, 0.8},   // the near walk's own rise only
      {"walk", 0.5, 1, 0.75, 0.778},       // the near walk's own rise, then the climb
      {"walk", 0.5, 1, 0.995, 1},          // not past the floor
      {"walkAngleL", 3, 1, 0.75, 0.77},
      {"walkAngleR", 3, 1, 0.99, 1},
      {"sideWithWalkR", 3, 1, 0.8, 0.82},
      {"sideWithWalkL", 3, 1, 1.2, 1.195},  // above the floor: as before
      {"turnL", 3, 1, 0.75, 0.75},
      {"sideWalkR", 3, 1, 0.75, 0.75},
      {"bwalk", 3, 1, 0.75, 0.75},
      {"walkAngleL", 3, 0, 0.75, 0.75},    // off
      {"walk", 3, 0, 0.75, 0.75},
  };
  for (const Case& c : cases) {
    skill.gaitParams.walkLiftMin = c.liftMin;
    skill.gaitParams.walkLiftFrom = c.liftFrom;
    wm.setMyPos(salt::Vector3f(2, 1, 0.5));
    wm.ballPos = salt::Vector3f(2 + c.ballDist, 1, 0.04);
    double dd = 0.5, bb = c.bb, sd = 2;
    skill.speedControler(c.mode, 1.0, dd, bb, sd, 1.2);
    SCOPED_TRACE("mode '" + c.mode + "' lift min " + std::to_string(c.liftMin));
    EXPECT_NEAR(bb, c.bb1, 1e-9);
  }
}

// approach_slow: within approach_slow_from of the ball the forward walks'
// stride factor is capped by a line from 1 there to approach_slow_min at
// 0.2 m, shed at approach_slow_rate a cycle; other modes, farther balls and
// a dribble keep the base rules, and with approach_slow_free so does a walk
// at a ball whose kick an opponent holds back.
TEST_F(GaitTest, ApproachSlowsTheStrideNearTheBall) {
  skill.gaitParams.walkLiftMin = 0;
  struct Case {
    std::string mode;
    double from, ballDist, value, dd, dd1;
    bool dribbling = false;
    bool held = false;   // an opponent holds the kick back
    double free = 0;     // approach_slow_free
  };
  const Case cases[] = {
      {"walk", 0, 0.3, 1.5, 1.2, 1.2},             // off: the near walk's 1.2
      {"walk", 0.6, 0.7, 1.2, 0.8, 0.83},          // the ball beyond the ramp
      {"walk", 0.6, 0.4, 1.2, 0.9, 0.87},          // cap 0.7: shed 0.03
      {"walk", 0.6, 0.4, 1.2, 0.71, 0.7},          // not below the cap
      {"walk", 0.6, 0.4, 1.2, 0.6, 0.63},          // under the cap: the base rise
      {"walk", 0.6, 0.3, 1.5, 1.0, 0.97},          // the near walk's rise cancelled
      {"walk", 0.6, 0.1, 1.5, 0.45, 0.42},         // nearer than 0.2: toward the minimum
      {"walkAngleL", 0.6, 0.2, 1.2, 1.1, 1.07},
      {"sideWithWalkR", 0.6, 0.2, 1.2, 0.9, 0.87},
      {"turnL", 0.6, 0.2, 1.2, 0.9, 0.85},         // stop_decay only
      {"bwalk", 0.6, 0.2, 1.2, -1, -1.005},
      {"walk", 0.6, 0.3, 1.5, 1.0, 1.03, true},  // dribbling: no kick, no slow-down
      {"walk", 0.6, 0.3, 1.5, 1.0, 0.97, false, true, 0},   // held, but the ramp always on
      {"walk", 0.6, 0.3, 1.5, 1.0, 1.03, false, true, 1},   // held: no kick, no slow-down
      {"walk", 0.6, 0.3, 1.5, 1.0, 0.97, false, false, 1},  // free: slowed
  };
  for (const Case& c : cases) {
    skill.dribbling = c.dribbling;
    skill.kickHeld = c.held;
    skill.gaitParams.approachSlowFree = c.free;
    skill.gaitParams.approachSlowFrom = c.from;
    skill.gaitParams.approachSlowMin = 0.4;
    skill.gaitParams.approachSlowRate = 0.03;
    wm.setMyPos(salt::Vector3f(2, 1, 0.5));
    wm.ballPos = salt::Vector3f(2 + c.ballDist, 1, 0.04);
    double dd = c.dd, bb = 1, sd = 2;
    skill.speedControler(c.mode, 1.0, dd, bb, sd, c.value);
    SCOPED_TRACE("mode '" + c.mode + "' ball " + std::to_string(c.ballDist) + " dd " +
                 std::to_string(c.dd));
    EXPECT_NEAR(dd, c.dd1, 1e-9);
  }
}

// walk_kick_stride: with the kick from the walk on, armed, or in its zone,
// a forward walk within approach_slow_from of the ball sheds its stride
// (approach_slow_rate a cycle) down to the cap instead of the standing
// kick's slow-down; elsewhere, or with no cap, the stride is left alone.
TEST_F(GaitTest, WalkKickCapsTheStrideNearTheBall) {
  skill.gaitParams.walkLiftMin = 0;
  struct Case {
    const char* what;
    std::string mode;
    double walkKick;  // walk_kick
    char armed;       // a strike armed for this leg
    bool zone;        // the planner's walk-kick zone
    double cap, ballDist, dd, dd1;
  };
  const Case cases[] = {
      {"on, near: shed toward the cap", "walk", 1, 0, false, 0.6, 0.4, 1.2, 1.17},
      {"on, near: not below the cap", "walk", 1, 0, false, 0.6, 0.1, 0.62, 0.6},
      {"on, under the cap: the base rise", "walk", 1, 0, false, 0.6, 0.3, 0.5, 0.53},
      {"on, ball beyond the reach: the near walk's rise", "walk", 1, 0, false, 0.6, 0.7, 0.8, 0.83},
      {"on, no cap: no standing kick's slow-down either", "walk", 1, 0, false, 0, 0.3, 1.0, 1.03},
      {"armed only", "walkAngleL", 0, 'l', false, 0.6, 0.3, 1.1, 1.07},
      {"zone only", "walk", 0, 0, true, 0.6, 0.3, 1.0, 0.97},
      {"off: the standing kick's slow-down", "walk", 0, 0, false, 0.6, 0.1, 0.9, 0.87},
      {"turning: stop_decay only", "turnL", 1, 0, false, 0.6, 0.3, 0.9, 0.85},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.dribbling = false;
    skill.kickHeld = false;
    skill.walkKickZone = c.zone;
    skill.gait.strikeArmed = c.armed;
    skill.gaitParams.walkKick = c.walkKick;
    skill.gaitParams.walkKickStride = c.cap;
    skill.gaitParams.approachSlowFree = 0;
    skill.gaitParams.approachSlowFrom = 0.6;
    skill.gaitParams.approachSlowMin = 0.4;
    skill.gaitParams.approachSlowRate = 0.03;
    wm.setMyPos(salt::Vector3f(2, 1, 0.5));
    wm.ballPos = salt::Vector3f(2 + c.ballDist, 1, 0.04);
    double dd = c.dd, bb = 1, sd = 2;
    skill.speedControler(c.mode, 1.0, dd, bb, sd, 1.5);
    EXPECT_NEAR(dd, c.dd1, 1e-9);
  }
}

// side_top caps the plain side step's width; side_reverse starts a side
// step the other way from the narrowest width again.
TEST_F(GaitTest, SideStepWidthTopAndReversal) {
  struct Case {
    double top, reverse;
    const char* first;   // walked for 100 cycles
    const char* second;  // then one cycle of this
    double sd1;
  };
  const Case cases[] = {
      {6, 0, "sideWalkR", "sideWalkR", 6},
      {6, 0, "sideWalkR", "sideWalkL", 6},       // a reversal keeps the width (as before)
      {6, 1, "sideWalkR", "sideWalkL", 2.08},    // ... or starts again
      {6, 1, "sideWithWalkL", "sideWalkR", 2.08},
      {6, 1, "sideWalkL", "sideWithWalkL", 6},   // the same side: no restart
      {4, 0, "sideWalkL", "sideWalkL", 4},
      {4, 1, "sideWalkL", "turnL", 2},
  };
  for (const Case& c : cases) {
    skill.gaitParams.sideTop = c.top;
    skill.gaitParams.sideReverse = c.reverse;
    skill.gait.lastSide = 0;
    double dd = 0, bb = 1, sd = 2;
    for (int i = 0; i < 100; ++i) skill.speedControler(c.first, 1, dd, bb, sd, 1.2);
    skill.speedControler(c.second, 1, dd, bb, sd, 1.2);
    SCOPED_TRACE(std::string(c.first) + " then " + c.second + ", top " + std::to_string(c.top) +
                 ", reverse " + std::to_string(c.reverse));
    EXPECT_NEAR(sd, c.sd1, 1e-9);
  }
}

TEST_F(GaitTest, WalkTowardAFarBallRampsStrideThenLift) {
  double dd = 0, bb = 1, sd = 2;
  int cyclesToOne = 0;
  for (int i = 1; i <= 400; ++i) {
    skill.speedControler("walk", 1, dd, bb, sd, 1.2);
    if (dd <= 1) {
      EXPECT_DOUBLE_EQ(bb, 1) << "no extra lift before the stride passes 1";
      cyclesToOne = i;
    }
    EXPECT_LE(dd, 1.3 + 0.005 + 1e-9);
    EXPECT_LE(bb, 1.4 + 0.005 + 1e-9);
  }
  EXPECT_NEAR(cyclesToOne, 99, 1);  // 0.01 per cycle up to 1
  EXPECT_NEAR(dd, 1.3, 0.0051);
  EXPECT_NEAR(bb, 1.4, 0.0051);
}

TEST_F(GaitTest, WalkNearTheBallHoversBelowFullSpeed) {
  skill.gaitParams.approachSlowFrom = 0;  // the approach's ramp has a test of its own
  wm.ballPos = salt::Vector3f(0.3, 0, 0.04);
  double dd = 1.6, bb = 1.4, sd = 2;
  for (int i = 0; i < 200; ++i) skill.speedControler("walk", 1, dd, bb, sd, 1.2);
  for (int i = 0; i < 20; ++i) {
    skill.speedControler("walk", 1, dd, bb, sd, 1.2);
    EXPECT_NEAR(dd, 0.9, 0.016);
    EXPECT_NEAR(bb, 0.95, 0.009);  // walk_lift_min leaves the walk within 0.8 m alone
  }
}

// ---------- finalAction ----------

TEST_F(GaitTest, StandingMotionPlaysFirstThenWalkingStarts) {
  // Standing table: one joint (lle3) to 20 degrees over a keyframe that
  // already runs at time 0 and ends at 0.1 s.
  double table[24][24] = {};
  table[0][0] = 3;
  table[0][1] = -1;
  table[1][0] = 2;
  table[1][1] = 0.1;
  table[2][0] = 6;
  table[2][1] = 20;
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c) skill.standing[r][c] = table[r][c];
  Skill reference(&wm, "/nonexistent-motion-dir/");
  for (int r = 0; r < 24; ++r)
    for (int c = 0; c < 24; ++c) reference.standing[r][c] = table[r][c];

  skill.gait.dd = 1.3;  // left over from an earlier walk
  skill.gait.sd = 5;
  wm.Z = 0.3;
  double t = 0;
  bool refDone = false;
  double refTime = 0;
  std::string first = skill.finalAction("walk", t, 1.2);
  EXPECT_EQ(first, reference.Standing(refDone, refTime));
  EXPECT_FALSE(first.empty());
  EXPECT_DOUBLE_EQ(t, 0.02);
  EXPECT_DOUBLE_EQ(wm.Z, 0.51);
  EXPECT_EQ(skill.gait.dd, 0);
  EXPECT_EQ(skill.gait.sd, 2);
  EXPECT_EQ(skill.gait.bb, 1);
  EXPECT_FALSE(skill.gait.d2);

  int standingCalls = 1;
  while (!skill.gait.d2 && standingCalls < 50) {
    std::string out = skill.finalAction("walk", t, 1.2);
    ++standingCalls;
    EXPECT_EQ(out, reference.Standing(refDone, refTime));
    for (auto& c : parse(out)) EXPECT_EQ(c.first, "lle3") << "only the standing motion's joint";
  }
  ASSERT_TRUE(skill.gait.d2);
  EXPECT_EQ(standingCalls, 6);  // five keyframe cycles, then the call that ends it
  EXPECT_NEAR(t, 0.02 * standingCalls, 1e-9);
  EXPECT_EQ(skill.gait.dd, 0) << "stride held at 0 while standing";

  std::string walk = skill.finalAction("walk", t, 1.2);
  auto cmds = byJoint(walk);
  EXPECT_EQ(cmds.size(), 16u);
  for (const char* j : kLegJoints) EXPECT_EQ(cmds.count(j), 1u) << j;
  for (const char* j : kArmJoints) EXPECT_EQ(cmds.count(j), 1u) << j;
  EXPECT_NEAR(t, 0.02 * (standingCalls + 1), 1e-9);
  EXPECT_NEAR(skill.gait.dd, 0.01, 1e-12) << "the speed control runs on walking cycles";

  // A walk that starts with a running time other than 0 also stands up
  // first, with the stride held at 0.
  skill.gait.d2 = false;
  skill.gait.dd = 0.7;
  skill.gait.time = 0;
  t = 0.4;
  for (auto& c : parse(skill.finalAction("walk", t, 1.2))) EXPECT_EQ(c.first, "lle3");
  EXPECT_EQ(skill.gait.dd, 0);
  EXPECT_NEAR(t, 0.42, 1e-12);

  // t = 0 again goes back to the standing motion.
  t = 0;
  std::string again = skill.finalAction("walk", t, 1.2);
  EXPECT_FALSE(skill.gait.d2);
  for (auto& c : parse(again)) EXPECT_EQ(c.first, "lle3");
}

TEST_F(GaitTest, TrajectoryUsesStrideAndLiftFromBeforeTheUpdate) {
  struct Case {
    std::string mode;
    double dd, bb, t;
    double lift;  // expected vertical foot-to-foot amplitude
  };
  const Case cases[] = {
      {"walk", 1.3, 1.2, 0.07, 0.017 * 1.2},
      {"bwalk", -0.8, 1.1, 0.13, 0.017 * 1.1},
      {"walk", 0, 1, 0.2, 0.017},         // stride 0: the feet only move up and down
      {"turnL", 0.6, 1.3, 0.05, 0.017 * 1.3},  // turns keep the walking lift
      {"turnR", 0.6, 0.9, 0.05, 0.017 * 0.9},
      {"turnR", 0.6, 0.75, 0.05, 0.015},        // a long turn keeps a floor
      {"turnL", 0, 0.8, 0.05, 0.015},
      {"darja", 0, 0.75, 0.05, 0.017 * 0.75},   // stepping in place has none
      {"sideWalkR", 0, 2, 0.11, 0.015},
      {"sideWalkL", 0, 2, 0.11, 0.015},
      {"sideTurnR", 0, 2, 0.17, 0.015},
      {"sideTurnL", 0, 2, 0.17, 0.015},
      {"sideWithWalkL", 0.5, 1.2, 0.11, 0.017 * 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    walking(c.dd, c.bb);
    for (const char* j : kLegJoints) setJoint(j, 3);
    double t = c.t;
    auto cmds = byJoint(skill.finalAction(c.mode, t, 1.2));
    EXPECT_NEAR(t, c.t + 0.02, 1e-12);

    const double ph = c.t * skill.gaitParams.legCycle;
    const VecPosition H = skill.neutralHip();
    const VecPosition p1(H.x + 0.025 * c.dd * std::cos(ph), H.y - c.lift / 2 * std::sin(ph));
    const VecPosition p2(0.05 * c.dd * std::cos(ph), -c.lift * std::sin(ph));
    double rh, rk, ra, lh, lk, la;
    ASSERT_TRUE(skill.IK_ALL(p1, p2, rh, rk, ra, lh, lk, la));
    EXPECT_NEAR(cmds["lle3"], 0.5 * (lh - 3), 1e-4);
    EXPECT_NEAR(cmds["lle4"], 0.5 * (lk - 3), 1e-4);
    EXPECT_NEAR(cmds["lle5"], 0.5 * (la - 3), 1e-4);
    EXPECT_NEAR(cmds["rle3"], 0.5 * (rh - 3), 1e-4);
    EXPECT_NEAR(cmds["rle4"], 0.5 * (rk - 3), 1e-4);
    EXPECT_NEAR(cmds["rle5"], 0.5 * (ra - 3), 1e-4);
  }
}

// The speed setting reaches the controller: near the ball a walk hovers
// around it (stride toward value - 0.3, lift toward value - 0.25).
TEST_F(GaitTest, FinalActionHandsItsSpeedSettingToTheController) {
  // The base rules; the lift floor and the side-step limits have tests of
  // their own.
  skill.gaitParams.walkLiftMin = 0;
  skill.gaitParams.approachSlowFrom = 0;
  skill.gaitParams.sideTop = 6;
  skill.gaitParams.sideReverse = 0;
  wm.ballPos = salt::Vector3f(0.3, 0, 0.04);
  const struct {
    double value, dd, bb;
  } cases[] = {
      {1.2, 1 - 0.015, 1 - 0.005},  // above 0.9 and 0.95: both come down
      {1.5, 1 + 0.03, 1 + 0.008},   // below 1.2 and 1.25: both go up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    walking(1, 1);
    double t = 0.1;
    skill.finalAction("walk", t, c.value);
    EXPECT_NEAR(skill.gait.dd, c.dd, 1e-12);
    EXPECT_NEAR(skill.gait.bb, c.bb, 1e-12);
  }
}

TEST_F(GaitTest, ModeOffsetsFlipWithTheSwingFlag) {
  // The base rules; the lift floor and the side-step limits have tests of
  // their own.
  skill.gaitParams.walkLiftMin = 0;
  skill.gaitParams.approachSlowFrom = 0;
  skill.gaitParams.sideTop = 6;
  skill.gaitParams.sideReverse = 0;
  // Targets of lle1, rle1, lle2, rle2, lle6, rle6 while the left knee flexes
  // (K true); with K false every one changes sign.
  struct Case {
    std::string mode;
    double sd;  // side-step angle before the update
    double target[6];
  };
  const Case cases[] = {
      {"walk", 2, {0, 0, 0, 0, 0, 0}},
      {"bwalk", 2, {0, 0, 0, 0, 0, 0}},
      {"darja", 2, {0, 0, 0, 0, 0, 0}},
      {"turnL", 2, {5, 5, 0, 0, 0, 0}},
      {"walkAngleL", 2, {5, 5, 0, 0, 0, 0}},
      {"bwalkAngleL", 2, {5, 5, 0, 0, 0, 0}},
      {"turnR", 2, {-5, -5, 0, 0, 0, 0}},
      {"walkAngleR", 2, {-5, -5, 0, 0, 0, 0}},
      {"bwalkAngleR", 2, {-5, -5, 0, 0, 0, 0}},
      // sd is ramped before the offsets use it: 3 -> 3.08
      {"sideWalkR", 3, {3.08 / 2.5, 0, -3.08, 3.08, 3.08, -3.08}},
      {"sideWithWalkR", 3, {0.8, 0, -2, 2, 2, -2}},
      {"sideWithbWalkR", 3, {1.2, 0, -3, 3, 3, -3}},
      {"sideWalkL", 3, {0, -3.08 / 2.5, 3.08, -3.08, -3.08, 3.08}},
      {"sideWithWalkL", 3, {0, -0.8, 2, -2, -2, 2}},
      {"sideWithbWalkL", 3, {0, -1.2, 3, -3, -3, 3}},
      {"sideTurnL", 2, {4, 4, 2, -4, -2, 4}},
      {"sideTurnR", 2, {-4, -4, -4, 2, 4, -2}},
  };
  const char* const offsetJoints[6] = {"lle1", "rle1", "lle2", "rle2", "lle6", "rle6"};
  for (const Case& c : cases) {
    for (bool flexing : {true, false}) {
      SCOPED_TRACE(c.mode + (flexing ? " K" : " not K"));
      walking(0.5, 1);
      skill.gait.sd = c.sd;
      for (const char* j : offsetJoints) setJoint(j, 1);
      // The knee's target always lies between -130 and 0: a knee above it
      // is flexing toward it (K), one below it is extending.
      setJoint("lle4", flexing ? 20 : -129.5);
      double t = 0.37;
      auto cmds = byJoint(skill.finalAction(c.mode, t, 1.2));
      ASSERT_EQ(cmds.size(), 16u);
      EXPECT_EQ(cmds["lle4"] < 0, flexing);
      for (int i = 0; i < 6; ++i) {
        double target = flexing ? c.target[i] : -c.target[i];
        EXPECT_NEAR(cmds[offsetJoints[i]], 0.5 * (target - 1), 1e-4) << offsetJoints[i];
      }
    }
  }
}

TEST_F(GaitTest, TurnRampGrowsTheTurnsHipYawAndAnAngledWalkKeepsItsOwn) {
  skill.gaitParams.turnRamp = 2;
  walking(0.5, 1);
  setJoint("lle1", 1);
  setJoint("lle4", 20);  // flexing: the yaw target is +amplitude for turnL
  double t = 0.37;
  // 2, 4, then the cap of 5 degrees
  for (double amp : {2.0, 4.0, 5.0, 5.0}) {
    auto cmds = byJoint(skill.finalAction("turnL", t, 1.2));
    EXPECT_NEAR(cmds["lle1"], 0.5 * (amp - 1), 1e-4) << amp;
  }
  // anything but a turn starts the next turn from nothing again; an angled
  // walk turns its hip by the full 5 at once
  auto cmds = byJoint(skill.finalAction("walkAngleL", t, 1.2));
  EXPECT_NEAR(cmds["lle1"], 0.5 * (5 - 1), 1e-4);
  cmds = byJoint(skill.finalAction("turnL", t, 1.2));
  EXPECT_NEAR(cmds["lle1"], 0.5 * (2 - 1), 1e-4);
}

TEST_F(GaitTest, StopDecaySetsHowFastATurnShedsTheStride) {
  for (double decay : {0.05, 0.2}) {
    skill.gaitParams.stopDecay = decay;
    walking(1.0, 1);
    double t = 0.37;
    skill.finalAction("turnR", t, 1.2);
    EXPECT_NEAR(skill.gait.dd, 1.0 - decay, 1e-9) << decay;
  }
}

TEST_F(GaitTest, TurnOnStepWaitsForTheSwingFlagToChange) {
  struct Case {
    double onStep;
    const char* walked;  // the mode walked last cycle
    const char* asked;
    bool waits;          // the old mode is kept until the swing flag changes
  };
  const Case cases[] = {
      {0, "walk", "turnL", false},       {1, "walk", "turnL", true},
      {1, "walkAngleR", "turnL", true},  {1, "turnR", "turnL", true},
      {1, "walkAngleL", "turnL", false}, {1, "walk", "sideWalkR", false},
      {1, "turnL", "walk", false},       {2, "walk", "sideWalkR", true},
      {2, "turnL", "walk", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.walked) + " -> " + c.asked + " on step " + std::to_string(c.onStep));
    skill.gaitParams.turnOnStep = c.onStep;
    walking(0.5, 1);
    skill.gait.walked = c.walked;
    skill.gait.mode = c.walked;
    skill.gait.swing = true;
    setJoint("lle1", 0);
    setJoint("lle4", 20);  // flexing: the swing flag stays true
    double t = 0.37;
    auto cmds = byJoint(skill.finalAction(c.asked, t, 1.2));
    EXPECT_EQ(skill.gait.walked, c.waits ? c.walked : c.asked);
    if (c.waits && std::string(c.walked) == "walk") {
      EXPECT_NEAR(cmds["lle1"], 0, 1e-9);
    }
    // The knee now extends: the flag changes and the mode asked for is taken
    // in that very cycle, its offsets pointing the new way.
    setJoint("lle4", -129.5);
    cmds = byJoint(skill.finalAction(c.asked, t, 1.2));
    EXPECT_EQ(skill.gait.walked, c.asked);
    if (std::string(c.asked) == "turnL") {
      EXPECT_NEAR(cmds["lle1"], 0.5 * -5, 1e-4);
    }
  }
  // A fresh start takes the mode at once.
  skill.gaitParams.turnOnStep = 1;
  skill.gait.walked = "walk";
  skill.gait.swing = true;
  setJoint("lle4", 20);
  double t = 0;
  skill.finalAction("turnL", t, 1.2);
  EXPECT_EQ(skill.gait.walked, "turnL");
}

TEST_F(GaitTest, SideStepAngleRampsToItsTopAndResetsOnWalk) {
  walking(0, 1);
  double t = 0.02;
  for (int cycle = 1; cycle <= 60; ++cycle) {
    skill.finalAction("sideWalkR", t, 1.2);
    if (cycle < 25)
      EXPECT_NEAR(skill.gait.sd, 2 + 0.08 * cycle, 1e-9) << cycle;
    else
      EXPECT_NEAR(skill.gait.sd, 4, 1e-9) << cycle;  // side_top
  }
  skill.finalAction("walk", t, 1.2);
  EXPECT_EQ(skill.gait.sd, 2);
}

TEST_F(GaitTest, FailedIkLeavesOnlyTheArmSwing) {
  // A stride of 10 puts the foot 0.25 m in front of the hip at phase 0 (t =
  // 0.3 s is one full leg cycle): out of reach.
  walking(10, 1);
  for (const char* j : kArmJoints) setJoint(j, 10);
  skill.gait.ta = 0.275;  // arm phase pi/2: sin = 1
  double t = 0.3;
  std::string out = skill.finalAction("walk", t, 1.2);
  auto cmds = byJoint(out);
  ASSERT_EQ(cmds.size(), 4u) << out;
  EXPECT_NEAR(cmds["rae4"], 0 - 10, 1e-3);
  EXPECT_NEAR(cmds["lae4"], -60 - 10, 1e-3);
  EXPECT_NEAR(cmds["rae1"], -90 - 10, 1e-3);
  EXPECT_NEAR(cmds["lae1"], -60 - 10, 1e-3);
  EXPECT_NEAR(skill.gait.ta, 0.295, 1e-12);
  EXPECT_NEAR(t, 0.32, 1e-12);
}

TEST_F(GaitTest, ArmSwingStartsAtRestPoseAndKeepsItsClock) {
  walking(0.5, 1);
  double t = 0.1;
  auto cmds = byJoint(skill.finalAction("walk", t, 1.2));
  EXPECT_NEAR(cmds["rae4"], 30, 1e-3);
  EXPECT_NEAR(cmds["lae4"], -30, 1e-3);
  EXPECT_NEAR(cmds["rae1"], -75, 1e-3);
  EXPECT_NEAR(cmds["lae1"], -75, 1e-3);
  // Restarting the walk does not restart the arms.
  t = 0;
  skill.finalAction("walk", t, 1.2);
  EXPECT_NEAR(skill.gait.ta, 0.02, 1e-12);
}

// ---------- the gait's numbers as parameters ----------

TEST(GaitParams, SetAcceptsKnownNamesAndFiniteNumbersOnly) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;  // start of the error line when refused
  };
  const Case cases[] = {
      {"stride=0.06", true, ""},
      {"lean=-2.5", true, ""},
      {"leg_cycle=2e1", true, ""},
      {"hip_height=0", true, ""},
      {"stride", false, "--param wants NAME=VALUE"},
      {"=0.5", false, "--param: unknown name \"\""},
      {"Stride=0.06", false, "--param: unknown name \"Stride\""},
      {"strides=0.06", false, "--param: unknown name \"strides\""},
      {"stride=", false, "--param stride: \"\" is not a finite number"},
      {"stride=0.06x", false, "--param stride: \"0.06x\" is not a finite number"},
      {"stride= 0.06", false, "--param stride: \" 0.06\" is not a finite number"},
      {"stride=inf", false, "--param stride: \"inf\" is not a finite number"},
      {"stride=-infinity", false, "--param stride: \"-infinity\" is not a finite number"},
      {"stride=nan", false, "--param stride: \"nan\" is not a finite number"},
      {"stride=1e999", false, "--param stride: \"1e999\" is not a finite number"},
      {"stride=0.06=1", false, "--param stride: \"0.06=1\" is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GaitParams p;
    const GaitParams before = p;
    std::string error;
    EXPECT_EQ(p.set(c.text, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      // A refused assignment changes nothing.
      EXPECT_EQ(p.stride, before.stride);
    }
  }
  GaitParams p;
  std::string error;
  ASSERT_TRUE(p.set("lean=-2.5", error));
  EXPECT_EQ(p.lean, -2.5);
  ASSERT_TRUE(p.set("leg_cycle=2e1", error));
  EXPECT_EQ(p.legCycle, 20);
}

// Every name reaches its own number: set each to a value no default has
// and find it in exactly that field.
TEST(GaitParams, EveryNameSetsItsOwnField) {
  std::string names = GaitParams::names();
  std::vector<std::string> list;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    list.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(list.size(), 96u);
  std::map<std::string, int> seen;
  for (const std::string& name : list) {
    GaitParams p;
    std::string error;
    ASSERT_TRUE(p.set(name + "=777", error)) << error;
    const double fields[] = {p.legCycle,  p.stride,         p.hipShift,    p.lift,
                             p.strideTop, p.strideRamp,     p.liftTop,     p.liftRamp,
                             p.sideWalkStride, p.turnLiftMin, p.hipHeight, p.hipForward,
                             p.lean,      p.armSwing,       p.jointGain,   p.angleStride,
                             p.balanceRef, p.balanceAnkle,  p.balanceAnkleRate, p.balanceHip,
                             p.balanceHipRate, p.balanceLimit, p.balanceShift, p.balanceShiftRate,
                             p.sway,      p.swayPhase,      p.liftShape,   p.landSoft,
                             p.farCycle,  p.farCycleRamp,  p.farCycleDrop,
                             p.modeHold,  p.turnRamp,       p.stopDecay,   p.turnOnStep,
                             p.walkLiftMin, p.walkLiftRise, p.walkLiftFrom, p.sideTop, p.sideReverse,
                             p.walkKick,  p.walkKickCycles, p.walkKickHip, p.walkKickKnee,
                             p.walkKickAnkle, p.walkKickSupport, p.walkKickLead, p.walkKickNear,
                             p.walkKickFar, p.walkKickFoldCycles, p.walkKickFoldHip,
                             p.walkKickFoldKnee, p.walkKickBrakeCycles, p.walkKickBrakeHip,
                             p.walkKickBrakeKnee, p.walkKickBrakeSupport, p.walkKickAfter, p.walkKickStride,
                             p.walkKickMinStride,
                             p.clearCrowd, p.shotNear, p.shotLane, p.kickSteadyWait,
                             p.kickAskRate, p.dribble, p.koBack, p.koY, p.koDeg, p.koReach,
                             p.koWalk, p.approachSlowFrom, p.approachSlowMin, p.approachSlowRate,
                             p.getupYield, p.getupYieldNear, p.keeperLine, p.attackDepth,
                             p.shotWalkKick, p.mouthHeading, p.sideFlip, p.attackBack, p.defendGap,
                             p.koRebeam, p.koFwdMin, p.koFwdMax, p.koLatMin, p.koLatMax,
                             p.approachSlowFree, p.kickFar, p.kickLiftHip, p.kickLong,
                             p.sideRollEnd, p.sideFrontFrom, p.sideRollCrowd, p.sideRollStraight,
                             p.backQuickNeutral};
    int hits = 0;
    for (int i = 0; i < 96; ++i)
      if (fields[i] == 777) {
        ++hits;
        ++seen[std::to_string(i)];
      }
    EXPECT_EQ(hits, 1) << name;
  }
  EXPECT_EQ(seen.size(), 96u) << "two names set the same field";
}

// The walking trajectory reads its numbers from the parameters.
TEST_F(GaitTest, TrajectoryFollowsTheParameters) {
  struct Case {
    const char* what;
    const char* assignment;
  };
  const Case cases[] = {
      {"defaults", "stride=0.05"},
      {"longer stride", "stride=0.07"},
      {"hip swings less", "hip_shift=0.3"},
      {"higher lift", "lift=0.025"},
      {"faster legs", "leg_cycle=25"},
      {"higher hip", "hip_height=0.01"},
      {"hip forward", "hip_forward=0.012"},
      {"lean", "lean=4"},
      {"stiffer joints", "joint_gain=0.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.gaitParams = GaitParams();
    std::string error;
    ASSERT_TRUE(skill.gaitParams.set(c.assignment, error)) << error;
    const GaitParams& P = skill.gaitParams;
    expectWalkTargets(skill.neutralHip() + VecPosition(P.hipForward, P.hipHeight), 0, P.lean, 0);
  }
}

// The lift profile: lift_shape keeps the stance leg's length (the hip
// drops with the swing leg's fold), land_soft brings the foot down with no
// vertical speed; at 0 both give the plain sine. Left foot lifted (t =
// 0.07) and right foot lifted (t = 0.2).
TEST_F(GaitTest, LiftProfileFollowsItsParameters) {
  struct Case {
    const char* what;
    double shape, soft, t;
  };
  const Case cases[] = {
      {"sine, left lifted", 0, 0, 0.07},     {"stance length kept, left lifted", 1, 0, 0.07},
      {"stance length kept, right lifted", 1, 0, 0.2}, {"half and half", 0.5, 0, 0.2},
      {"soft landing", 0, 1, 0.12},          {"both", 0.6, 0.4, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.gaitParams = GaitParams();
    skill.gaitParams.liftShape = c.shape;
    skill.gaitParams.landSoft = c.soft;
    const GaitParams& P = skill.gaitParams;
    walking(1.2, 1.1);
    for (const char* j : kLegJoints) setJoint(j, 3);
    double t = c.t;
    auto cmds = byJoint(skill.finalAction("walk", t, 1.2));
    const double ph = c.t * P.legCycle;
    const double A = P.stride * 1.2, lift = P.lift * 1.1;
    const double sn = std::sin(ph);
    const double f = (1 - c.soft) * sn + c.soft * sn * std::fabs(sn);
    // Drop of the hip over the left foot, and of the right foot's height
    // below the left's; the right leg's length change is their difference.
    const double hipDrop = (1 - c.shape) * lift / 2 * f + c.shape * lift * std::max(0.0, f);
    const VecPosition H = skill.neutralHip();
    double rh, rk, ra, lh, lk, la;
    ASSERT_TRUE(skill.IK_ALL(VecPosition(H.x + P.hipShift * A * std::cos(ph), H.y - hipDrop),
                             VecPosition(A * std::cos(ph), -lift * f), rh, rk, ra, lh, lk, la));
    EXPECT_NEAR(cmds["lle4"], P.jointGain * (lk - 3), 1e-4);
    EXPECT_NEAR(cmds["rle4"], P.jointGain * (rk - 3), 1e-4);
    EXPECT_NEAR(cmds["lle3"], P.jointGain * (lh - 3), 1e-4);
    EXPECT_NEAR(cmds["rle5"], P.jointGain * (ra - 3), 1e-4);
  }
}

// The sway turns both hip rolls one way and both ankle rolls the other
// (legs parallel) with the leg phase, in walks and turns; side steps keep
// their own roll offsets.
TEST_F(GaitTest, SwayRollsBothLegsTogether) {
  struct Case {
    const char* mode;
    double sway, phaseDeg, t;
    bool sways;
  };
  const Case cases[] = {
      {"walk", 4, 0, 0.07, true},   {"walk", -3, 45, 0.2, true}, {"turnL", 2, 90, 0.1, true},
      {"sideWalkR", 4, 0, 0.07, false}, {"walk", 0, 45, 0.07, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " sway " + std::to_string(c.sway));
    auto run = [&](double sway) {
      skill.gaitParams = GaitParams();
      skill.gaitParams.sway = sway;
      skill.gaitParams.swayPhase = c.phaseDeg;
      walking(1.2, 1.1);
      skill.gait.sd = 2;  // the side step's growing offset starts alike
      for (const char* j : kLegJoints) setJoint(j, 3);
      double t = c.t;
      return byJoint(skill.finalAction(c.mode, t, 1.2));
    };
    auto with = run(c.sway);
    auto without = run(0);
    const double s = c.sways ? c.sway * std::sin(c.t * GaitParams().legCycle + c.phaseDeg * M_PI / 180) : 0;
    const double gain = GaitParams().jointGain;
    EXPECT_NEAR(with["lle2"] - without["lle2"], gain * s, 1e-4);
    EXPECT_NEAR(with["rle2"] - without["rle2"], gain * s, 1e-4);
    EXPECT_NEAR(with["lle6"] - without["lle6"], -gain * s, 1e-4);
    EXPECT_NEAR(with["rle6"] - without["rle6"], -gain * s, 1e-4);
    EXPECT_NEAR(with["lle3"], without["lle3"], 1e-12);
  }
}

// far_cycle quickens the legs in the far walk only: the phase gains
// 0.02 s times the cycle's excess, which climbs by far_cycle_ramp a cycle
// to far_cycle - leg_cycle and sinks back by far_cycle_drop elsewhere. Checked
// through the knees of the last cycle, whose targets follow the phase.
TEST_F(GaitTest, FarCycleQuickensOnlyTheFarWalk) {
  struct Case {
    const char* what;
    double farCycle, ramp, drop, ballX;
    const char* first;   // mode walked for 10 cycles
    const char* second;  // then for 3 more
    double extra;        // phase gained before the last cycle, rad
  };
  // 10 far-walk cycles at ramp 0.5 toward +2: 0.5 1 1.5 2 2 2 2 2 2 2 = 17.
  const Case cases[] = {
      {"off", 0, 0.5, 0.5, 5, "walk", "walk", 0},
      {"far walk", 24, 0.5, 0.5, 5, "walk", "walk", 0.02 * (17 + 2 + 2)},
      {"ball near", 24, 0.5, 0.5, 0.6, "walk", "walk", 0},
      {"turning", 24, 0.5, 0.5, 5, "turnL", "turnL", 0},
      {"slow ramp", 24, 0.05, 0.5, 5, "walk", "walk", 0.02 * 0.05 * (12 * 13 / 2)},
      {"far walk, then a turn", 24, 0.5, 0.5, 5, "walk", "turnL", 0.02 * (17 + 1.5 + 1)},
      {"far walk, then a turn, quick drop", 24, 0.5, 1.5, 5, "walk", "turnL", 0.02 * (17 + 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.gait = Skill::GaitState();
    skill.gaitParams = GaitParams();
    skill.gaitParams.farCycle = c.farCycle;
    skill.gaitParams.farCycleRamp = c.ramp;
    skill.gaitParams.farCycleDrop = c.drop;
    wm.ballPos = salt::Vector3f(c.ballX, 0, 0.04);
    walking(1.2, 1.1);
    for (const char* j : kLegJoints) setJoint(j, 3);
    double t = 0.04;
    for (int i = 0; i < 10; ++i) skill.finalAction(c.first, t, 1.2);
    for (int i = 0; i < 2; ++i) skill.finalAction(c.second, t, 1.2);
    const double dd = skill.gait.dd, bb = skill.gait.bb, t0 = t;
    auto cmds = byJoint(skill.finalAction(c.second, t, 1.2));
    const GaitParams& P = skill.gaitParams;
    const double ph = t0 * P.legCycle + c.extra;
    const double A = P.stride * dd;
    double B = P.lift * bb;
    if (std::string(c.second) == "turnL") B = std::max(B, P.turnLiftMin);
    const VecPosition H = skill.neutralHip();
    double rh, rk, ra, lh, lk, la;
    ASSERT_TRUE(skill.IK_ALL(VecPosition(H.x + P.hipShift * A * std::cos(ph), H.y - B / 2 * std::sin(ph)),
                             VecPosition(A * std::cos(ph), -B * std::sin(ph)), rh, rk, ra, lh, lk, la));
    EXPECT_NEAR(cmds["lle4"], P.jointGain * (lk - 3), 1e-4);
    EXPECT_NEAR(cmds["rle4"], P.jointGain * (rk - 3), 1e-4);
  }
}

// The balance feedback moves the walking targets by what balanceOffsets
// gives for the world model's tilt: ankles and hips by their offsets, the
// hip over the feet by its shift; with the gains at zero nothing moves.
TEST_F(GaitTest, BalanceFeedbackMovesTheWalkingTargets) {
  struct Case {
    const char* what;
    double pitch, rate;
    const char* gains;
  };
  const Case cases[] = {
      {"gains off, leaning far", 30, 200, ""},
      {"ankle and hip, leaning forward", 14, 0,
       "balance_ref=9 balance_ankle=0.6 balance_hip=0.4"},
      {"rate terms, tipping back", 9, -120,
       "balance_ref=9 balance_ankle_rate=0.02 balance_hip_rate=0.01"},
      {"hip shift, leaning forward", 15, 50,
       "balance_ref=9 balance_shift=0.002 balance_shift_rate=0.0001"},
      {"clipped", 40, 300, "balance_ref=9 balance_ankle=1 balance_limit=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.gaitParams = GaitParams();
    std::string error;
    std::string rest = c.gains;
    while (!rest.empty()) {
      const size_t sp = rest.find(' ');
      ASSERT_TRUE(skill.gaitParams.set(rest.substr(0, sp), error)) << error;
      rest = sp == std::string::npos ? "" : rest.substr(sp + 1);
    }
    const GaitParams& P = skill.gaitParams;
    wm.tilt.started = true;
    wm.tilt.pitch = c.pitch;
    wm.tilt.pitchRate = c.rate;
    const BalanceOffsets fb = balanceOffsets(wm.tilt, P.balanceGains());
    if (std::string(c.gains).empty()) {
      EXPECT_EQ(fb.ankle, 0);
      EXPECT_EQ(fb.hip, 0);
      EXPECT_EQ(fb.hipX, 0);
    } else {
      EXPECT_NE(std::fabs(fb.ankle) + std::fabs(fb.hip) + std::fabs(fb.hipX), 0);
    }
    expectWalkTargets(skill.neutralHip(), fb.hipX, fb.hip, fb.ankle);
  }
}

TEST_F(GaitTest, SpeedControlFollowsTheParameters) {
  std::string error;
  ASSERT_TRUE(skill.gaitParams.set("stride_top=0.4", error));
  ASSERT_TRUE(skill.gaitParams.set("stride_ramp=0.01", error));
  ASSERT_TRUE(skill.gaitParams.set("lift_top=1.2", error));
  ASSERT_TRUE(skill.gaitParams.set("lift_ramp=0.02", error));
  ASSERT_TRUE(skill.gaitParams.set("side_walk_stride=1.1", error));
  ASSERT_TRUE(skill.gaitParams.set("angle_stride=1.4", error));
  double dd = 0, bb = 1, sd = 2;
  for (int i = 0; i < 400; ++i) skill.speedControler("walk", 1, dd, bb, sd, 1.2);
  EXPECT_NEAR(dd, 1.6, 0.0101);
  EXPECT_NEAR(bb, 1.2, 0.0201);
  skill.speedControler("walk", 1, dd, bb, sd, 1.2);
  skill.speedControler("sideWithWalkR", 1, dd, bb, sd, 1.2);
  EXPECT_EQ(dd, 1.1);
  dd = 1.05;
  skill.speedControler("sideWithWalkL", 1, dd, bb, sd, 1.2);
  EXPECT_NEAR(dd, 1.07, 1e-12);
  dd = 1.3;  // an angled walk now grows toward 1.4
  skill.speedControler("walkAngleL", 1, dd, bb, sd, 1.2);
  EXPECT_NEAR(dd, 1.31, 1e-12);
  dd = 1.45;
  skill.speedControler("walkAngleR", 1, dd, bb, sd, 1.2);
  EXPECT_NEAR(dd, 1.43, 1e-12);
}

TEST_F(GaitTest, TurnLiftFloorIsAParameter) {
  std::string error;
  ASSERT_TRUE(skill.gaitParams.set("turn_lift_min=0.02", error));
  walking(0, 1);
  for (const char* j : kLegJoints) setJoint(j, 3);
  double t = 0.05;
  auto cmds = byJoint(skill.finalAction("turnL", t, 1.2));
  const double ph = 0.05 * skill.gaitParams.legCycle;
  const VecPosition H = skill.neutralHip();
  double rh, rk, ra, lh, lk, la;
  ASSERT_TRUE(skill.IK_ALL(VecPosition(H.x, H.y - 0.01 * std::sin(ph)),
                           VecPosition(0, -0.02 * std::sin(ph)), rh, rk, ra, lh, lk, la));
  EXPECT_NEAR(cmds["rle4"], 0.5 * (rk - 3), 1e-4);
  EXPECT_NEAR(cmds["lle4"], 0.5 * (lk - 3), 1e-4);
}

TEST_F(GaitTest, ArmSwingAmplitudeIsAParameter) {
  std::string error;
  ASSERT_TRUE(skill.gaitParams.set("arm_swing=20", error));
  walking(0.5, 1);
  for (const char* j : kArmJoints) setJoint(j, 0);
  skill.gait.ta = 0.275;  // sin = 1
  double t = 0.1;
  auto cmds = byJoint(skill.finalAction("walk", t, 1.2));
  EXPECT_NEAR(cmds["rae4"], 0, 1e-3);
  EXPECT_NEAR(cmds["lae4"], -40, 1e-3);
}

}  // namespace

TEST_F(GaitTest, ModeHoldTakesANewModeOnlyAfterItIsAskedForInARow) {
  // Off (the default): every asked mode is walked at once.
  EXPECT_EQ(skill.heldMode("walk", true), "walk");
  EXPECT_EQ(skill.heldMode("turnL", false), "turnL");

  skill.gaitParams.modeHold = 3;
  EXPECT_EQ(skill.heldMode("walk", true), "walk");  // a fresh start takes it at once
  // A flip back and forth every cycle or two never gets through.
  const char* flips[] = {"turnL", "walk", "turnL", "turnL", "walk", "bwalk", "bwalk"};
  for (const char* m : flips) EXPECT_EQ(skill.heldMode(m, false), "walk") << m;
  // The third cycle in a row of the same new mode switches to it.
  EXPECT_EQ(skill.heldMode("bwalk", false), "bwalk");
  EXPECT_EQ(skill.heldMode("bwalk", false), "bwalk");
  // Asking for the walked mode again clears a half-counted new one.
  EXPECT_EQ(skill.heldMode("turnR", false), "bwalk");
  EXPECT_EQ(skill.heldMode("turnR", false), "bwalk");
  EXPECT_EQ(skill.heldMode("bwalk", false), "bwalk");
  EXPECT_EQ(skill.heldMode("turnR", false), "bwalk");
  EXPECT_EQ(skill.heldMode("turnR", false), "bwalk");
  EXPECT_EQ(skill.heldMode("turnR", false), "turnR");
}

// The kick from the walk: armed for a leg, the gait waits for that leg's
// swing to start (sin(phase) rising through 0 for the left, falling for
// the right), and if the ball then lies within walk_kick_near..far ahead it
// plays, walk_kick_lead cycles later, the wind-up, the strike and the brake
// on the kicking leg and the supporting hip, its clock held meanwhile; a ball nearer cancels the
// kick, a farther one keeps it armed for a later swing. A stride under
// walk_kick_min_stride as the swing starts cancels it too.
TEST_F(GaitTest, WalkKickStrikesOnTheArmedLegsSwingWithTheBallInItsWindow) {
  struct Case {
    const char* what;
    bool right;
    double ahead;      // ball ahead of the body's centre, m
    bool strikes;
    bool staysArmed;
    double dd = 1.2;         // the stride factor walked
    double minStride = 0.5;  // walk_kick_min_stride
  };
  const Case cases[] = {
      {"left, ball in the window", false, 0.20, true, false},
      {"right, ball in the window", true, 0.20, true, false},
      {"left, ball too near", false, 0.10, false, false},
      {"left, ball too far", false, 0.40, false, true},
      {"left, hardly walking", false, 0.20, false, false, 0.3, 0.5},
      {"left, hardly walking, no least stride", false, 0.20, true, false, 0.3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skill.gait = Skill::GaitState();
    skill.gaitParams = GaitParams();
    std::string error;
    for (const char* a : {"walk_kick=1", "walk_kick_fold_cycles=2", "walk_kick_cycles=3",
                          "walk_kick_brake_cycles=2", "walk_kick_support=-2",
                          "walk_kick_brake_support=1.5", "walk_kick_lead=1",
                          "walk_kick_near=0.15", "walk_kick_far=0.3"})
      ASSERT_TRUE(skill.gaitParams.set(a, error)) << error;
    skill.gaitParams.walkKickMinStride = c.minStride;
    const GaitParams& P = skill.gaitParams;
    wm.ballPos = salt::Vector3f(c.ahead, 0, 0.04);
    for (const char* j : kLegJoints) setJoint(j, 3);
    walking(c.dd, 1.1);
    // The left swing starts where the phase passes 2 pi, the right one at pi.
    const double start = (c.right ? M_PI : 2 * M_PI) / P.legCycle;
    double t = start - 0.01;
    skill.finalAction("walk", t, 1.2);  // the cycle before the swing
    skill.armWalkKick(c.right);
    t = start + 0.01;
    const std::string kick = c.right ? "rle" : "lle", sup = c.right ? "lle" : "rle";
    const int total = (int)(P.walkKickFoldCycles + P.walkKickCycles + P.walkKickBrakeCycles);
    // The swing's first walk_kick_lead cycles are plain walking.
    for (int i = -(int)P.walkKickLead; i < total; ++i) {
      SCOPED_TRACE(i);
      walking(c.dd, 1.1);
      const double before = t;
      auto cmds = byJoint(skill.finalAction("walk", t, 1.2));
      if (!c.strikes || i < 0) {
        EXPECT_NEAR(t, before + 0.02, 1e-12);
        if (!c.strikes) break;
        continue;
      }
      EXPECT_EQ(t, before) << "the clock holds during the kick";
      double hip, knee, support;
      if (i < P.walkKickFoldCycles) {
        hip = P.walkKickFoldHip, knee = P.walkKickFoldKnee, support = 0;
      } else if (i < P.walkKickFoldCycles + P.walkKickCycles) {
        hip = P.walkKickHip, knee = P.walkKickKnee, support = P.walkKickSupport;
      } else {
        hip = P.walkKickBrakeHip, knee = P.walkKickBrakeKnee, support = P.walkKickBrakeSupport;
      }
      EXPECT_NEAR(cmds[kick + "3"], hip, 1e-9);
      EXPECT_NEAR(cmds[kick + "4"], knee, 1e-9);
      EXPECT_NEAR(cmds[sup + "3"], support, 1e-9);
    }
    // Over: the clock runs again and a new kick waits its turn.
    if (c.strikes) {
      const double before = t;
      walking(1.2, 1.1);
      skill.finalAction("walk", t, 1.2);
      EXPECT_NEAR(t, before + 0.02, 1e-12);
      skill.armWalkKick(c.right);
      EXPECT_EQ(skill.gait.strikeArmed, 0) << "no new kick right after one";
    }
    EXPECT_EQ(skill.gait.strikeArmed != 0, c.staysArmed);
  }
}
