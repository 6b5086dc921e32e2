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

// Whether the kick-off kicker, standing after its beam, beams again. The
// server scatters every beam (about 5 cm and 10 degrees), and the kick-off
// kick from the beam spot only comes off with the ball in a narrow window
// before the kicking foot; before the kick-off beams are free, so a beam
// that landed badly is simply tried again. The ball's place is averaged over
// several sightings: one reading is off by centimetres.
class KickOffBeamCheck {
 public:
  struct Window {
    double fwdMin, fwdMax;  // ball ahead of the torso, m
    double latMin, latMax;  // ball left (+) of the left foot, m
  };

  // A new stoppage: no beam counted, nothing read.
  void reset();
  // A beam went out at `now`; the readings start again once it has settled.
  void beamed(double now);
  // One cycle while the kicker stands: `seen` whether the ball was seen this
  // cycle, `fwd`/`lat` its place as above. True when the average of
  // `readings` sightings taken `settle` s or more after the last beam lies
  // outside the window and fewer than `maxExtra` extra beams went out.
  bool update(double now, bool seen, double fwd, double lat, const Window& w, int maxExtra,
              double settle, int readings);

  int extraBeams() const { return extra_; }
  bool judged() const { return judged_; }
  double meanFwd() const { return n_ ? sumFwd_ / n_ : 0; }
  double meanLat() const { return n_ ? sumLat_ / n_ : 0; }

 private:
  int extra_ = 0;          // beams after the first in this stoppage
  double beamAt_ = -1e9;   // when the last beam went out
  int n_ = 0;              // sightings averaged since
  double sumFwd_ = 0, sumLat_ = 0;
  bool judged_ = false;    // the current beam was judged
};
