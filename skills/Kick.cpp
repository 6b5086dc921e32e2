// Kicks: an optional turn toward the target through the gait, the neutral
// pose, then a timed open-loop sequence of joint speeds for the kicking leg,
// and last a settle that brings both legs back to the stance. The right and
// left kicks are mirror twins that differ in a few tuned numbers, collected
// in KickLeg.
//
// The speeds of the wind-up, strike and follow-through were tuned on the
// simulation server (docs/physics.md): the robot stays on its feet and the
// ball goes about 2 m for a ball 0.11 to 0.21 m ahead of the robot.

#include <cmath>
#include <string>

#include "geometry/Geom.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

// Joint names are given for the kicking leg (k*) and the supporting leg
// (s*); the number is the joint's place in the leg, hip yaw 1 to ankle roll 6.
// A roll value (joints 2 and 6) changes sign between the legs, a pitch value
// does not, so roll speeds are multiplied by rollSign.
struct Skill::KickLeg {
  const char* k2;
  const char* k3;
  const char* k4;
  const char* k5;
  const char* k6;
  const char* s2;
  const char* s3;
  const char* s5;
  const char* s6;
  double rollSign;
  bool aimAtGoal;       // else at the field point (9, 0)
  int abortWindow;      // a distant ball ends the kick while id is below this
  double liftAnkle;     // kicking ankle speed while lifting the leg
};

namespace {

const Skill::KickLeg kRightLeg = {"rle2", "rle3", "rle4", "rle5", "rle6", "lle2", "lle3",
                                  "lle5", "lle6", 1,      true,   35,     3.5};
const Skill::KickLeg kLeftLeg = {"lle2", "lle3", "lle4", "lle5", "lle6", "rle2", "rle3",
                                 "rle5", "rle6", -1,     false,  30,     2};

// Phase times on the kick clock, seconds.
constexpr double kStrikeFrom = 1.4;  // from here on the kick runs to its end
constexpr double kSettleFrom = 1.62;
constexpr double kEndTime = 2.02;  // the kick ends once its clock passes this

// The right foot 2 mm ahead of the left: the stance the kicking leg is
// brought back to after the lift.
const VecPosition kStanceFoot(0.002, 0);

}  // namespace

std::string Skill::shootR(bool& ikOk, bool& done, double& time) {
  return kick(kRightLeg, kickR, ikOk, done, time);
}

std::string Skill::shootL(bool& ikOk, bool& done, double& time) {
  return kick(kLeftLeg, kickL, ikOk, done, time);
}

std::string Skill::kick(const KickLeg& leg, KickState& s, bool& ikOk, bool& done, double& time) {
  wm->setZ(0.54);
  const VecPosition H = neutralHip();
  double rh = 0, rk = 0, ra = 0, lh = 0, lk = 0, la = 0;
  ikOk = IK_ALL(H, kStanceFoot, rh, rk, ra, lh, lk, la);

  const salt::Vector3f me = wm->getMyPos();
  const salt::Vector3f ball = wm->getBallPos();
  const double d = VecPosition(me.x, me.y).getDistanceTo(VecPosition(ball.x, ball.y));

  if (s.t > 1.7 || d > 0.4) s.id = 0;

  // A ball that has left the feet early ends the kick: at once while the
  // neutral pose plays, else by going straight to the settle, so the gait
  // never takes over a robot that leans on one leg. From the strike on the
  // kick runs to its end whatever the ball does (the struck ball leaves at
  // once).
  const bool ballGone = d > kickReach && s.id < leg.abortWindow;
  if (wm->isFeltDown() || s.t > kEndTime || (ballGone && s.t <= 0)) {
    s.t = 0;
    s.sw = true;
    s.did = false;
    s.tt = 0;
    done = true;
    return "";
  }
  if (ballGone && s.t < kStrikeFrom) s.t = kSettleFrom;

  const PlayMode pm = wm->getPlayMode();
  // At our kick-off and after a goal of theirs the ball lies on the centre
  // spot: kick straight, without turning.
  const bool setPiece = pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT;

  const double a = leg.aimAtGoal ? wm->getMyAngleToGoal()
                                 : wm->getMyAngleTo(salt::Vector3f(9, 0, 0));
  if (std::fabs(a) > 5 && s.sw && !setPiece && me.x > -1)
    return finalAction(a > 0 ? "turnL" : "turnR", time, 1.2);

  s.id += 1;
  s.sw = false;

  if (!s.did && s.t < 0.1) return act(zero, (int)zero[0][0], (int)zero[1][0], s.tt, s.did);

  s.t += 0.02;
  const double t = s.t;
  const double rs = leg.rollSign;
  std::string out;
  if (t < 0.3) {  // lean onto the supporting leg
    out += moveJoint(leg.k6, 1 * rs);
    out += moveJoint(leg.s6, 1 * rs);
    out += moveJoint(leg.k2, -1 * rs);
    out += moveJoint(leg.s2, -1 * rs);
  } else if (t < 0.45) {  // lift the kicking foot
    out += moveJoint(leg.k5, leg.liftAnkle);
    out += moveJoint(leg.k4, -4);
    out += moveJoint(leg.k3, 2);
    out += moveJoint(leg.s2, 0);
    s.did = false;
    s.tt = 0;
  } else if (t < 0.9 && IK_ALL(H, kStanceFoot, rh, rk, ra, lh, lk, la)) {
    // Bring the kicking leg back over the stance; both legs aim for the
    // solution of the foot that stands 2 mm ahead.
    out += moveJoint(leg.k3, 0.2 * (rh - wm->getJointAngle(leg.k3)));
    out += moveJoint(leg.k4, 0.2 * (rk - wm->getJointAngle(leg.k4)));
    out += moveJoint(leg.k5, 0.2 * (ra - wm->getJointAngle(leg.k5)));
  } else if (t > 0.9 && t < 1.05) {
    // Wind up: the kicking foot goes back and up, the supporting hip and
    // ankle lean the body forward over the supporting foot, which keeps the
    // one-legged robot from tipping backward.
    out += moveJoint(leg.k2, 0.3 * rs);
    out += moveJoint(leg.k6, -0.3 * rs);
    out += moveJoint(leg.k4, -3.5);
    out += moveJoint(leg.s3, 0.75);
    out += moveJoint(leg.k3, -1);
    out += moveJoint(leg.s5, -0.3);
  } else if (t > 1.15 && t < 1.25) {  // set the ankle
    out += moveJoint(leg.k5, 0.6);
  } else if (t > kStrikeFrom && t < 1.52) {
    // Strike: the thigh swings forward at full speed with the knee held,
    // so the foot clears the ground before it reaches the ball.
    out += moveJoint(leg.k3, 8);
    out += moveJoint(leg.k5, -3);
    out += moveJoint(leg.s3, -2);
  } else if (t > 1.52 && t < 1.62) {  // follow through: the shank snaps forward
    out += moveJoint(leg.k4, 7);
    out += moveJoint(leg.k5, -3);
    out += moveJoint(leg.s5, 0.8);
  } else if (t > kSettleFrom && t < kEndTime && ikOk) {
    // Settle: both legs back to the neutral stance, the lean taken out, so
    // the gait starts from two feet. The stance solution's left leg (foot
    // right under the hip) is that stance for either leg.
    for (const char* side : {"r", "l"}) {
      const std::string p = std::string(side) + "le";
      out += moveJoint(p + "2", 0.25 * (0 - wm->getJointAngle(p + "2")));
      out += moveJoint(p + "3", 0.25 * (lh - wm->getJointAngle(p + "3")));
      out += moveJoint(p + "4", 0.25 * (lk - wm->getJointAngle(p + "4")));
      out += moveJoint(p + "5", 0.25 * (la - wm->getJointAngle(p + "5")));
      out += moveJoint(p + "6", 0.25 * (0 - wm->getJointAngle(p + "6")));
    }
  }
  return out;
}
