// The open-loop stepping gait: both feet follow small ellipses under the hip,
// planar leg kinematics turn them into hip, knee and ankle pitch targets, and
// fixed hip/ankle offsets turn the robot or step it sideways. Joints are
// driven by speeds proportional to their remaining angle.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "geometry/Geom.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// Leg links, metres: foot to knee, knee to hip, from the robot type's row.
// The gait was tuned with the thigh's length on the foot side and the
// shank's on the hip side (the body has them the other way round); the
// longer types add the same amount to both, so that order is kept for them.
double footLink(const RobotType& body) { return body.thigh; }
double hipLink(const RobotType& body) { return body.shank; }

// Solves one leg for the hip at p relative to its foot. Outputs are left
// alone unless the solution exists and the knee is neither straight nor
// folded to its 130-degree stop.
bool solveLeg(const RobotType& body, const VecPosition& p, double& hip, double& knee,
              double& ankle) {
  const double a = footLink(body);
  const double b = hipLink(body);
  const double r = p.getMagnitude();
  // At r = a + b the knee is exactly straight and at r = |a - b| folded flat;
  // both are invalid, and testing them here keeps rounding in acos from
  // passing a straight leg off as slightly bent. Also rejects NaN.
  if (!(r > std::fabs(a - b) && r < a + b)) return false;
  const double phi = atan2Deg(p.y, p.x);
  const double alpha = acosDeg((r * r + a * a - b * b) / (2 * r * a));
  const double beta = acosDeg((r * r + b * b - a * a) / (2 * r * b));
  const double k = -(alpha + beta);
  if (!(k > -130 && k < 0)) return false;
  hip = phi + beta - 85;
  knee = k;
  ankle = 90 - phi + alpha;
  return true;
}

bool isOneOf(const std::string& mode, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (mode == n) return true;
  return false;
}

// +1 for the modes whose hip yaw turns the robot left, -1 right, 0 none.
int yawSide(const std::string& mode) {
  if (isOneOf(mode, {"walkAngleL", "bwalkAngleL", "turnL"})) return 1;
  if (isOneOf(mode, {"walkAngleR", "bwalkAngleR", "turnR"})) return -1;
  return 0;
}

// The ball's distance from the body's centre at which the standing kick is
// asked for (Decide::shouldClear: 0.16 to 0.2 m), where approach_slow ends.
constexpr double kApproachEnd = 0.2;

}  // namespace

VecPosition Skill::neutralHip() const {
  const RobotType& body = wm->body();
  return VecPosition(hipLink(body) * cosDeg(45) + footLink(body) * cosDeg(110),
                     footLink(body) * sinDeg(110) + hipLink(body) * sinDeg(45));
}

bool Skill::IK_ALL(VecPosition hip, VecPosition rightFoot, double& rHip, double& rKnee,
                   double& rAnkle, double& lHip, double& lKnee, double& lAnkle) {
  const RobotType& body = wm->body();
  if (!solveLeg(body, hip, lHip, lKnee, lAnkle)) return false;
  double h = 0, k = 0, a = 0;
  if (!solveLeg(body, hip - rightFoot, h, k, a)) return false;
  rHip = h;
  rKnee = k;
  rAnkle = a;
  return true;
}

void Skill::speedControler(std::string mode, double /*t*/, double& dd, double& bb, double& sd,
                           double value) {
  const double ddBefore = dd;
  if (mode == "walk") {
    salt::Vector3f ball = wm->getBallPos();
    salt::Vector3f me = wm->getMyPos();
    const double dist = VecPosition(ball.x, ball.y).getDistanceTo(VecPosition(me.x, me.y));
    if (dist > 0.8) {
      // The stride grows to value + stride_top at most: from a longer one
      // the first cycles of a turn or a side step threw the robot over.
      if (dd > 0.98 && dd < value + gaitParams.strideTop) dd += gaitParams.strideRamp;
      if (dd < 1) dd += 0.01;
      if (dd > 1 && bb < gaitParams.liftTop) bb += gaitParams.liftRamp;
    } else {
      if (dd < value - 0.3) dd += 0.03;
      if (dd > value - 0.3) dd -= 0.015;
      if (bb < value - 0.25) bb += 0.008;
      if (bb > value - 0.25) bb -= 0.005;
    }
  } else if (isOneOf(mode, {"walkAngleL", "walkAngleR"})) {
    const double top = gaitParams.angleStride;
    if (dd < top) dd += 0.01;
    if (dd > top) dd -= 0.02;
    if (bb > 1) bb -= 0.012;
  } else if (isOneOf(mode, {"bwalkAngleL", "bwalkAngleR"})) {
    if (dd > -1) dd -= 0.01;
    if (bb > 1) bb -= 0.005;
  } else if (isOneOf(mode, {"bwalk", "sideWithbWalkR", "sideWithbWalkL"})) {
    if (dd > -1)
      dd -= 0.02;
    else if (dd > -1.5)
      dd -= 0.005;
    if (bb > 1) bb -= 0.005;
  } else if (isOneOf(mode, {"sideWithWalkR", "sideWithWalkL"})) {
    // A side step with a longer stride than this threw the robot over.
    const double top = gaitParams.sideWalkStride;
    if (dd < top) dd += 0.02;
    if (dd > top) dd = top;
    if (bb > 1) bb -= 0.005;
  } else {
    // Turning, side-stepping and stepping in place: let the stride die out.
    if (std::fabs(dd) < 0.1)
      dd = 0;
    else if (dd > 0)
      dd -= gaitParams.stopDecay;
    else
      dd += 0.025;
    if (bb > 0.75) bb -= 0.008;
  }

  const bool forward = isOneOf(mode, {"walk", "walkAngleL", "walkAngleR", "sideWithWalkL", "sideWithWalkR"});
  auto ballDistance = [&] {
    const salt::Vector3f ball = wm->getBallPos(), me = wm->getMyPos();
    return VecPosition(ball.x, ball.y).getDistanceTo(VecPosition(me.x, me.y));
  };
  if (gaitParams.walkLiftMin > 0 && bb < gaitParams.walkLiftMin && forward &&
      ballDistance() > gaitParams.walkLiftFrom)
    bb = std::min(gaitParams.walkLiftMin, bb + gaitParams.walkLiftRise);

  const bool slowHeld = gaitParams.approachSlowFree > 0 && kickHeld;
  // The slow-down sets up the standing kick; the kick from the walk wants
  // the stride (below half of it an armed strike is dropped).
  const bool walkKicking = gaitParams.walkKick > 0 || gait.strikeArmed != 0 || walkKickZone;
  if (gaitParams.approachSlowFrom > kApproachEnd && !dribbling && !slowHeld && !walkKicking &&
      forward) {
    const double dist = ballDistance();
    if (dist < gaitParams.approachSlowFrom) {
      const double share =
          std::max(0.0, (dist - kApproachEnd) / (gaitParams.approachSlowFrom - kApproachEnd));
      const double cap = gaitParams.approachSlowMin + (1 - gaitParams.approachSlowMin) * share;
      // From the stride before this cycle's rules: the near walk's own rise
      // would otherwise cancel the shedding.
      if (dd > cap) dd = std::min(dd, std::max(cap, ddBefore - gaitParams.approachSlowRate));
    }
  }
  // walk_kick_stride: the kick from the walk gets its own, higher cap near
  // the ball: at the full near stride the body passed the strike's window
  // between two swings of the kicking leg and walked into the ball.
  if (walkKicking && gaitParams.walkKickStride > 0 && forward && !dribbling &&
      dd > gaitParams.walkKickStride && ballDistance() < gaitParams.approachSlowFrom)
    dd = std::min(dd, std::max(gaitParams.walkKickStride, ddBefore - gaitParams.approachSlowRate));

  const bool sideR = isOneOf(mode, {"sideWalkR", "sideWithWalkR", "sideWithbWalkR"});
  const bool sideL = isOneOf(mode, {"sideWalkL", "sideWithWalkL", "sideWithbWalkL"});
  if (sideR || sideL) {
    const int side = sideR ? -1 : 1;
    if (gaitParams.sideReverse > 0 && gait.lastSide == -side) sd = 2;
    gait.lastSide = side;
    const double top = gaitParams.sideTop;
    if (sd < top)
      sd += 0.08;
    else
      sd = top;
  } else {
    sd = 2;
    gait.lastSide = 0;
  }
}

// The planners' choice can flip every vision cycle when the ball or the own
// place reads a little differently each time; each flip throws the legs'
// offsets the other way mid-step. With mode_hold set, a new mode is taken
// only once it has been asked for that many cycles in a row.
std::string Skill::heldMode(const std::string& asked, bool fresh) {
  GaitState& g = gait;
  if (fresh || gaitParams.modeHold <= 1 || asked == g.mode) {
    g.mode = asked;
    g.pendingFor = 0;
    return asked;
  }
  if (asked == g.pending) {
    ++g.pendingFor;
  } else {
    g.pending = asked;
    g.pendingFor = 1;
  }
  if (g.pendingFor >= gaitParams.modeHold) {
    g.mode = asked;
    g.pendingFor = 0;
  }
  return g.mode;
}

void Skill::traceGaitCycle(const std::string& mode, double t) const {
  const salt::Vector3f me = wm->getMyPos(), ball = wm->getBallPos();
  const double dx = ball.x - me.x, dy = ball.y - me.y;
  const double bearing = wm->getMyAngleToBall();
  std::printf("gait %.2f %s dd=%.3f bb=%.3f sin=%+.2f ball=%.2f@%+.0f\n", wm->getTime(),
              mode.empty() ? "-" : mode.c_str(), gait.dd, gait.bb,
              std::sin(t * gaitParams.legCycle + gait.phaseLead), std::hypot(dx, dy), bearing);
}

void Skill::armWalkKick(bool rightLeg) {
  if (walkKickBusy()) return;
  gait.strikeArmed = rightLeg ? 'r' : 'l';
  gait.armedFor = 0;
  if (traceFalls) std::printf("wkarm %.2f: %s foot\n", wm->getServerTime(), rightLeg ? "right" : "left");
}

std::string Skill::finalAction(std::string mode, double& t, double value) {
  const GaitParams& P = gaitParams;
  mode = heldMode(mode, t == 0);
  GaitState& g = gait;
  if (P.walkKickAfter > 0 && (g.striking || g.sinceStrike < P.walkKickAfter)) mode = "walk";
  // turn_on_step: the legs keep the mode they walked until the swing flag
  // changes; the one asked for is taken in that cycle (below).
  std::string deferred;
  if (P.turnOnStep > 0 && t != 0 && g.d2 && !g.walked.empty() && mode != g.walked &&
      (P.turnOnStep >= 2 ||
       (isOneOf(mode, {"turnL", "turnR"}) && yawSide(mode) != yawSide(g.walked)))) {
    deferred = mode;
    mode = g.walked;
  }
  wm->setZ(0.51);
  const VecPosition H = neutralHip() + VecPosition(P.hipForward, P.hipHeight);

  const double dd0 = g.dd;
  const double bb0 = g.bb;

  // Plain side steps lift the feet by a fixed amount. Turns keep the
  // walking lift: dropping it at once when a walk turned into a turn
  // tripped the robot; but in a long turn the lift factor decays, so the
  // lift keeps a floor there (the fixed lift turns had before).
  double B, Bhalf;
  if (isOneOf(mode, {"sideWalkR", "sideWalkL", "sideTurnL", "sideTurnR"})) {
    B = -0.015;
    Bhalf = -0.0075;
  } else {
    B = -P.lift * bb0;
    if (isOneOf(mode, {"turnL", "turnR"}) && B > -P.turnLiftMin) B = -P.turnLiftMin;
    Bhalf = B * 0.5;
  }
  static const char* const kLegs[12] = {"lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
                                        "lle4", "rle4", "lle5", "rle5", "lle6", "rle6"};
  double cur[12];
  for (int i = 0; i < 12; ++i) cur[i] = wm->getJointAngle(kLegs[i]);
  auto angle = [&](int joint) { return cur[joint - 2]; };  // by joint number 2..13

  if (t == 0) {
    g.time = 0;
    g.dd = 0;
    g.sd = 2;
    g.d2 = false;
    g.bb = 1;
    g.cycleExtra = 0;
    g.phaseLead = 0;
  }
  if (!g.d2) {
    t += 0.02;
    std::string out = act(standing, (int)standing[0][0], (int)standing[1][0], g.time, g.d2);
    g.dd = 0;
    g.walked = mode;
    if (traceFalls) noteActivity(mode);
    if (traceGait) traceGaitCycle("stand:" + mode, t);
    return out;
  }

  speedControler(mode, t, g.dd, g.bb, g.sd, value);

  // far_cycle: quicker legs in the far walk only, the extra phase summed so
  // that a change of pace does not jump the legs to another point of the step.
  if (P.farCycle > 0 || g.cycleExtra != 0) {
    double target = 0;
    if (P.farCycle > 0 && mode == "walk" && dd0 > 1) {
      const salt::Vector3f ball = wm->getBallPos(), me = wm->getMyPos();
      if (VecPosition(ball.x, ball.y).getDistanceTo(VecPosition(me.x, me.y)) > 0.8)
        target = P.farCycle - P.legCycle;
    }
    if (g.cycleExtra < target)
      g.cycleExtra = std::min(target, g.cycleExtra + std::max(0.0, P.farCycleRamp));
    else
      g.cycleExtra = std::max(target, g.cycleExtra - std::max(0.0, P.farCycleDrop));
  }
  const double phase = t * P.legCycle + g.phaseLead;

  // The kick from the walk. The left leg swings forward while sin(phase)
  // rises from 0 (see below), the right one from pi. The strike starts
  // walk_kick_lead cycles into the armed leg's swing; while it plays the
  // gait's clock stands still, so the supporting leg holds its pose and the
  // kicking leg is pulled back to its place in the swing afterwards.
  {
    // armedFor counts the cycles waited for the swing; from kLeadCount on,
    // the swing has begun with the ball in the window and the lead is
    // counted.
    constexpr int kLeadCount = 1000;
    const double s0 = std::sin(phase);
    if (g.strikeArmed && !g.striking) {
      const bool swingStart = g.strikeArmed == 'l' ? (g.lastSin <= 0 && s0 > 0)
                                                   : (g.lastSin >= 0 && s0 < 0);
      if (swingStart && g.armedFor < kLeadCount) {
        const salt::Vector3f me = wm->getMyPos(), ball = wm->getBallPos();
        const double h = wm->getMyAngle();
        const double ahead = (ball.x - me.x) * cosDeg(h) + (ball.y - me.y) * sinDeg(h);
        // A ball too near to swing at, or a robot hardly walking: no kick,
        // the walk goes on.
        if (ahead < P.walkKickNear || g.dd < P.walkKickMinStride) {
          if (traceFalls)
            std::printf("wkdrop %.2f: %s, ahead %.3f, stride %.2f\n", wm->getServerTime(),
                        ahead < P.walkKickNear ? "near" : "slow", ahead, g.dd);
          g.strikeArmed = 0;
        } else if (ahead <= P.walkKickFar) {
          g.armedFor = kLeadCount;
        }
      }
      if (g.strikeArmed && g.armedFor >= kLeadCount) {
        if (g.armedFor - kLeadCount >= (int)P.walkKickLead) {
          g.striking = g.strikeArmed;
          g.strikeCycle = 0;
          if (traceFalls) {
            noteActivity(g.striking == 'l' ? "strikeL" : "strikeR");
            std::printf("strike %.2f: %s foot\n", wm->getServerTime(),
                        g.striking == 'l' ? "left" : "right");
          }
          g.strikeArmed = 0;
        } else {
          ++g.armedFor;
        }
      } else if (g.strikeArmed && ++g.armedFor > 40) {
        g.strikeArmed = 0;  // no swing with the ball in the window: give up
        if (traceFalls) std::printf("wkdrop %.2f: no window\n", wm->getServerTime());
      }
    }
    g.lastSin = s0;
  }
  const bool strike = g.striking != 0;
  if (!strike) {
    t += 0.02;
    g.phaseLead += 0.02 * g.cycleExtra;
  }
  std::string out;
  out.reserve(16 * 20);  // up to 16 commands of about 20 characters
  const double A = P.stride * dd0;
  // Balance: a torso tipping forward gets the toes pressed down, the hips
  // straightened and the hip moved back over the feet; tipping back, the
  // reverse.
  const BalanceOffsets fb = balanceOffsets(wm->tilt, P.balanceGains());
  // With sin(phase) > 0 the left foot is the one lifted. lift_shape moves
  // the hip's bob from a sine (each leg lengthening half the time) to the
  // stance leg's fixed length, the hip lowered by the swing leg's fold;
  // land_soft flattens the sine where a foot lands (sin|sin|: no vertical
  // speed at touchdown).
  const double sn = std::sin(phase);
  const double sp = (1 - P.landSoft) * sn + P.landSoft * sn * std::fabs(sn);
  const double hipBob = (1 - P.liftShape) * Bhalf * sp + P.liftShape * B * std::max(0.0, sp);
  const VecPosition p1(H.x + fb.hipX + P.hipShift * A * std::cos(phase), H.y + hipBob);
  const VecPosition p2(A * std::cos(phase), B * sp);
  double rh, rk, ra, lh, lk, la;
  if (IK_ALL(p1, p2, rh, rk, ra, lh, lk, la)) {
    lh += P.lean + fb.hip;
    rh += P.lean + fb.hip;
    la += fb.ankle;
    ra += fb.ankle;
    const double gain = P.jointGain;
    const double lKneeSpeed = gain * (lk - angle(8));
    // lle3, rle3, lle4, rle4, lle5, rle5
    double v[6] = {gain * (lh - angle(6)), gain * (rh - angle(7)), lKneeSpeed,
                   gain * (rk - angle(9)), gain * (la - angle(10)), gain * (ra - angle(11))};
    if (strike) {
      const int k = g.striking == 'l' ? 0 : 1;
      const int fold = (int)P.walkKickFoldCycles;
      if (g.strikeCycle < fold) {
        v[k] = P.walkKickFoldHip;
        v[2 + k] = P.walkKickFoldKnee;
        v[4 + k] = 0;
        v[1 - k] = 0;
      } else if (g.strikeCycle < fold + (int)P.walkKickCycles) {
        v[k] = P.walkKickHip;
        v[2 + k] = P.walkKickKnee;
        v[4 + k] = P.walkKickAnkle;
        v[1 - k] = P.walkKickSupport;
      } else {
        v[k] = P.walkKickBrakeHip;
        v[2 + k] = P.walkKickBrakeKnee;
        v[4 + k] = 0;
        v[1 - k] = P.walkKickBrakeSupport;
      }
    }
    out += moveJoint("lle3", v[0]);
    out += moveJoint("rle3", v[1]);
    out += moveJoint("lle4", v[2]);
    out += moveJoint("rle4", v[3]);
    out += moveJoint("lle5", v[4]);
    out += moveJoint("rle5", v[5]);

    // The swing flag follows the left knee: flexing or extending decides
    // which way every offset points this half-step.
    const bool K = lKneeSpeed < 0;
    if (!deferred.empty() && K != g.swing) mode = deferred;
    deferred.clear();
    g.swing = K;
    // Targets of lle1, rle1, lle2, rle2, lle6, rle6.
    double o[6] = {0, 0, 0, 0, 0, 0};
    // A turn begun from a walk throws the robot over in its first steps
    // more than anything else in a game; with turn_ramp its hip yaw grows
    // over some cycles instead of starting at full.
    const bool turning = isOneOf(mode, {"turnL", "turnR"});
    if (!turning || P.turnRamp <= 0)
      g.turnYaw = turning ? 5 : 0;
    else
      g.turnYaw = std::min(5.0, g.turnYaw + P.turnRamp);
    const double yaw = turning ? g.turnYaw : 5;
    if (isOneOf(mode, {"walkAngleL", "bwalkAngleL", "turnL"})) {
      const double y = K ? yaw : -yaw;
      o[0] = y;
      o[1] = y;
    } else if (isOneOf(mode, {"walkAngleR", "bwalkAngleR", "turnR"})) {
      const double y = K ? -yaw : yaw;
      o[0] = y;
      o[1] = y;
    } else if (isOneOf(mode, {"sideWalkR", "sideWithWalkR", "sideWithbWalkR"})) {
      const double m = mode == "sideWalkR" ? g.sd : (mode == "sideWithWalkR" ? 2 : 3);
      const double s = K ? m : -m;
      o[0] = s / 2.5;
      o[2] = -s;
      o[3] = s;
      o[4] = s;
      o[5] = -s;
    } else if (isOneOf(mode, {"sideWalkL", "sideWithWalkL", "sideWithbWalkL"})) {
      const double m = mode == "sideWalkL" ? g.sd : (mode == "sideWithWalkL" ? 2 : 3);
      const double s = K ? m : -m;
      o[1] = -s / 2.5;
      o[2] = s;
      o[3] = -s;
      o[4] = -s;
      o[5] = s;
    } else if (mode == "sideTurnL") {
      const double k = K ? 4 : -4;
      o[0] = k;
      o[1] = k;
      o[2] = k / 2;
      o[3] = -k;
      o[4] = -k / 2;
      o[5] = k;
    } else if (mode == "sideTurnR") {
      const double k = K ? 4 : -4;
      o[0] = -k;
      o[1] = -k;
      o[2] = -k;
      o[3] = k / 2;
      o[4] = k;
      o[5] = -k / 2;
    }
    // The sway rolls the hip over the stance foot; side steps use the roll
    // joints for their own offsets and keep them.
    if (P.sway != 0 && !isOneOf(mode, {"sideWalkR", "sideWithWalkR", "sideWithbWalkR", "sideWalkL",
                                       "sideWithWalkL", "sideWithbWalkL", "sideTurnL", "sideTurnR"})) {
      const double s = P.sway * std::sin(phase + P.swayPhase * M_PI / 180);
      o[2] += s;
      o[3] += s;
      o[4] -= s;
      o[5] -= s;
    }
    out += moveJoint("lle1", gain * (o[0] - angle(2)));
    out += moveJoint("rle1", gain * (o[1] - angle(3)));
    out += moveJoint("lle2", gain * (o[2] - angle(4)));
    out += moveJoint("rle2", gain * (o[3] - angle(5)));
    out += moveJoint("lle6", gain * (o[4] - angle(12)));
    out += moveJoint("rle6", gain * (o[5] - angle(13)));
  }

  if (strike && ++g.strikeCycle >= (int)P.walkKickFoldCycles + (int)P.walkKickCycles +
                                       (int)P.walkKickBrakeCycles) {
    g.striking = 0;
    g.sinceStrike = 0;
  }
  if (g.sinceStrike < 1000) ++g.sinceStrike;
  // Legs out of reach give no swing flag: nothing to wait for.
  if (!deferred.empty()) mode = deferred;
  g.walked = mode;
  if (traceFalls) noteActivity(mode);
  if (traceGait) traceGaitCycle(strike ? "strike" : mode, t);

  g.ww = 5.711986642890532;
  const double u = std::sin(g.ww * g.ta);
  const double a = P.armSwing;
  out += moveJoint("rae4", (a - a * u) - wm->getJointAngle("rae4"));
  out += moveJoint("lae4", (-a * u - a) - wm->getJointAngle("lae4"));
  out += moveJoint("rae1", (-15 * u - 75) - wm->getJointAngle("rae1"));
  out += moveJoint("lae1", (15 * u - 75) - wm->getJointAngle("lae1"));
  g.ta += 0.02;
  return out;
}
