#include "decision/GoalieSteer.h"

#include <cmath>

void GoalieSteer::finish(double now) {
  if (kind != NONE) restUntil = now + kRest;
  kind = NONE;
  dir = 0;
  sideDepth = 0;
}

std::string GoalieSteer::choose(double now, const VecPosition& me, double heading,
                                double targetY, double lineX, bool ballNear) {
  if (fresh || me.getDistanceTo(meF) > kJump || !std::isfinite(meF.x) || !std::isfinite(meF.y) ||
      !std::isfinite(targetF)) {
    fresh = false;
    meF = me;
    targetF = targetY;
    kind = NONE;
    dir = 0;
    sideDepth = 0;
    restUntil = -1;
  } else {
    meF = meF + (me - meF) * kSmooth;
    targetF += (targetY - targetF) * kSmooth;
  }
  const double side = targetF - meF.y;  // + : the target lies to the left (+y)
  const double depth = lineX - meF.x;   // + : the line lies ahead

  // Facing comes first: a turn preempts any other correction and, begun,
  // goes on until the heading is nearly square.
  if (kind == TURN && (std::fabs(heading) < kTurnDone || heading * dir < 0)) finish(now);
  if (kind != TURN && std::fabs(heading) > kTurnStart) {
    kind = TURN;
    dir = heading > 0 ? 1 : -1;
  }
  if (kind == TURN) return dir > 0 ? "turnL" : "turnR";

  const double band = ballNear ? kSideNear : kSideFar;
  if (kind == SIDE && side * dir < kDone) finish(now);
  if (kind == DEPTH && depth * dir < kDone) finish(now);
  if (now < restUntil) return "";
  // A sideways error beyond the band takes over from a depth correction.
  if (kind != SIDE && std::fabs(side) > band) {
    kind = SIDE;
    dir = side > 0 ? 1 : -1;
  }
  if (kind == NONE && std::fabs(depth) > kDepthStart) {
    kind = DEPTH;
    dir = depth > 0 ? 1 : -1;
  }
  // The gait's side steps are named so that "sideWalkR" moves toward +y.
  // Side steps drift backward, and with the ball moving the sideways
  // corrections never left room for the depth one: the keeper ended up in
  // its goal. So a side step also steps forward or back while the line is
  // off by more than the depth band (and until it is nearly reached).
  if (kind == SIDE) {
    if (std::fabs(depth) > kDepthStart)
      sideDepth = depth > 0 ? 1 : -1;
    else if (depth * sideDepth < kDone)
      sideDepth = 0;
    if (sideDepth > 0) return dir > 0 ? "sideWithWalkR" : "sideWithWalkL";
    if (sideDepth < 0) return dir > 0 ? "sideWithbWalkR" : "sideWithbWalkL";
    return dir > 0 ? "sideWalkR" : "sideWalkL";
  }
  sideDepth = 0;
  if (kind == DEPTH) return dir > 0 ? "walk" : "bwalk";
  return "";
}
