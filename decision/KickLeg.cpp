/*
 * Geometry for lining a foot up on the ball, and the kick-off beam check, which runs from reset
 * through beamed to update on each cycle until judged.
 */
#include "decision/KickLeg.h"

SideT kickLegFor(double lateral, SideT current, double hipHalfWidth) {
  const double margin = hipHalfWidth / 2;
  // With a half width of 0.06 the margin is 0.03: the left foot stays at lateral -0.02 and gives
  // way at -0.04.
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

void KickOffBeamCheck::reset() { *this = KickOffBeamCheck(); }

void KickOffBeamCheck::beamed(double now) {
  // extra_ is kept here, so maxExtra caps the whole stoppage, not one beam.
  beamAt_ = now;
  n_ = 0;
  sumFwd_ = sumLat_ = 0;
  judged_ = false;
}

bool KickOffBeamCheck::update(double now, bool seen, double fwd, double lat, const Window& w,
                              int maxExtra, double settle, int readings) {
  if (judged_ || now - beamAt_ < settle) return false;
  if (seen) {
    sumFwd_ += fwd;
    sumLat_ += lat;
    ++n_;
  }
  if (n_ < readings) return false;
  // Set whatever the verdict, so update returns false until beamed runs again.
  judged_ = true;
  const double f = meanFwd(), l = meanLat();
  const bool inside = f >= w.fwdMin && f <= w.fwdMax && l >= w.latMin && l <= w.latMax;
  if (inside || extra_ >= maxExtra) return false;
  ++extra_;
  return true;
}
