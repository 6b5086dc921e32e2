#include "decision/KickLeg.h"

SideT kickLegFor(double lateral, SideT current, double hipHalfWidth) {
  const double margin = hipHalfWidth / 2;
  if (current == SIDE_LEFT) return lateral < -margin ? SIDE_RIGHT : SIDE_LEFT;
  if (current == SIDE_RIGHT) return lateral > margin ? SIDE_LEFT : SIDE_RIGHT;
  // No foot yet: the side the ball is on.
  return lateral >= 0 ? SIDE_LEFT : SIDE_RIGHT;
}

double kickLineOffset(SideT leg, double hipHalfWidth) {
  return leg == SIDE_LEFT ? -hipHalfWidth : hipHalfWidth;
}

VecPosition kickStandPoint(const VecPosition& ball, double aimDeg, SideT leg,
                           double hipHalfWidth, double behind) {
  const VecPosition onLine = VecPosition::givePosition(ball, aimDeg, -behind);
  return VecPosition::givePosition(onLine, aimDeg + 90, kickLineOffset(leg, hipHalfWidth));
}
