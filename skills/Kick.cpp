// Kicks: an optional turn toward the target through the gait, the neutral
// pose, then a timed open-loop sequence of joint speeds for the kicking leg.
// The right and left kicks are mirror twins that differ in a few tuned
// numbers, collected in KickLeg.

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
  const char* s6;
  double rollSign;
  bool aimAtGoal;       // else at the field point (9, 0)
  double endTime;       // the kick ends once its clock passes this
  int abortWindow;      // a distant ball ends the kick while id is below this
  double liftAnkle;     // kicking ankle speed while lifting the leg
  double farAnkle;      // far variant: ankle speed before the strike
  double followAnkle;   // ankle speed in the follow-through (both variants)
  double nearStrikeFrom, nearStrikeTo;
  double nearFollowFrom, nearFollowTo;
};

namespace {

const Skill::KickLeg kRightLeg = {"rle2", "rle3", "rle4", "rle5", "rle6", "lle2", "lle3", "lle6",
                                  1,      true,   1.76,   35,     3.5,    0.6,    -5.5,   1.6,
                                  1.72,   1.7,    1.9};
const Skill::KickLeg kLeftLeg = {"lle2", "lle3", "lle4", "lle5", "lle6", "rle2", "rle3", "rle6",
                                 -1,     false,  1.7,    30,     2,      0.8,    -5,     1.5,
                                 1.62,   1.6,    1.8};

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

  if (wm->isFeltDown() || s.t > leg.endTime || (d > kickReach && s.id < leg.abortWindow)) {
    s.t = 0;
    s.sw = true;
    s.did = false;
    s.tt = 0;
    done = true;
    return "";
  }

  const PlayMode pm = wm->getPlayMode();
  // At our kick-off and after a goal of theirs the ball lies on the centre
  // spot: kick straight, hard, without turning.
  const bool setPiece = pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT;
  if (d < 0.17 && s.id <= 17 && !setPiece)
    s.ne = true;
  else if ((d > 0.17 && s.id < 18) || setPiece)
    s.ne = false;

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
  } else if (!s.ne && t > 0.9 && t < 1.1) {  // far: wind up
    out += moveJoint(leg.k2, 0.3 * rs);
    out += moveJoint(leg.k6, -0.3 * rs);
    out += moveJoint(leg.k4, -1.7);
    out += moveJoint(leg.k5, 0);
    out += moveJoint(leg.s3, 1.2);
    out += moveJoint(leg.k3, -1.2);
  } else if (!s.ne && t > 1.2 && t < 1.3) {  // far: set the ankle
    out += moveJoint(leg.k5, leg.farAnkle);
  } else if (!s.ne && t > 1.4 && t < 1.5) {  // far: strike
    out += moveJoint(leg.k3, 8);
    out += moveJoint(leg.k5, -8);
    out += moveJoint(leg.s3, -8);
    out += moveJoint(leg.k4, 8);
  } else if (!s.ne && t > 1.5 && t < 1.7) {  // far: follow through
    out += moveJoint(leg.k5, leg.followAnkle);
    out += moveJoint(leg.k3, -5);
    out += moveJoint(leg.k4, 8);
  } else if (s.ne && t > 0.9 && t < 1.4) {  // near: wind up
    out += moveJoint(leg.k2, 0.2 * rs);
    out += moveJoint(leg.k6, -0.2 * rs);
    out += moveJoint(leg.k4, -3.04);
    out += moveJoint(leg.k5, -2.65);
    out += moveJoint(leg.s3, 0.8);
    out += moveJoint(leg.k3, -0.8);
  } else if (s.ne && t > leg.nearStrikeFrom && t < leg.nearStrikeTo) {  // near: strike
    out += moveJoint(leg.k3, 8);
    out += moveJoint(leg.k5, 8);
    out += moveJoint(leg.s3, -8);
    out += moveJoint(leg.k4, 8);
  } else if (s.ne && t > leg.nearFollowFrom && t < leg.nearFollowTo) {  // near: follow through
    out += moveJoint(leg.k5, leg.followAnkle);
    out += moveJoint(leg.k3, -5);
    out += moveJoint(leg.k4, 8);
  }
  return out;
}
