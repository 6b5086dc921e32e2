#pragma once
// Which foot kicks and where the body lines up for it. The feet stand a hip
// half width either side of the body's centre line; a body lined up on the
// ball meets it with the side of the foot and the kick flies off at an angle,
// so the approach lines the kicking foot up on the ball instead.
#include "geometry/Geom.h"
#include "world/GameTypes.h"

// The kicking foot for a ball `lateral` metres to the left (+) of the body's
// centre line, `current` the foot the approach lines up now. The foot only
// changes once the ball lies clearly (half a hip width) on the other side of
// the centre line, so the approach does not swap feet on every wobble.
SideT kickLegFor(double lateral, SideT current, double hipHalfWidth);

// How far to the left (+) of the ball's line the body's centre goes so that
// the foot meets the ball: right of it for the left foot, left for the right.
double kickLineOffset(SideT leg, double hipHalfWidth);

// The point `behind` metres back from the ball along the aim `aimDeg` on the
// line the body's centre follows for that foot.
VecPosition kickStandPoint(const VecPosition& ball, double aimDeg, SideT leg,
                           double hipHalfWidth, double behind);
