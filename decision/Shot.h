#pragma once
// Shots at the other goal. Near its mouth the walk-in loses the ball to the
// goalkeeper, which stands on it; a kick from a few metres out, aimed at the
// side of the mouth the keeper leaves open, is the better chance. These are
// the pure pieces of that decision, in field coordinates (the other goal on
// +x).
#include <vector>

#include "geometry/Geom.h"

struct ShotRules {
  double goalX = 15;        // the other goal line
  double halfMouth = 1.05;  // half the goal's width
  double range = 4.0;       // the ball no farther than this from the aim point
  double inset = 0.5;       // aim this far inside the post
  double keeperReach = 2.0; // an opponent this near the goal centre is its keeper
  double sideHold = 0.15;   // the aimed side changes only once the keeper is this far past the centre
  double near = 1.2;        // no shot with an opponent this near the ball
  double lane = 0.35;       // nor with one this near the ball's path to the aim
};

// The opponent nearest the goal centre within keeperReach of it; false when
// none is there.
bool findKeeper(const std::vector<VecPosition>& opps, const ShotRules& r, VecPosition& keeper);

// The side of the mouth to aim at (+1 left, -1 right, seen from the field):
// the one the keeper leaves wider. `current` (0: none yet) is kept until the
// keeper stands more than sideHold past the centre toward it.
int shotSide(double keeperY, int current, const ShotRules& r);

// The aim point on the goal line for that side; the centre for side 0.
VecPosition shotAim(int side, const ShotRules& r);

// The ball is near enough for a shot at `aim` and still in front of the line.
bool inShotRange(const VecPosition& ball, const VecPosition& aim, const ShotRules& r);

// No opponent within `near` of the ball, and none within `lane` of its path
// from the ball to the aim.
bool shotOpen(const VecPosition& ball, const VecPosition& aim,
              const std::vector<VecPosition>& opps, const ShotRules& r);

// The ball, walked or struck along `headingDeg` (degrees, field frame), would
// cross the goal line inside the mouth, at least `margin` inside each post.
bool pathIntoMouth(const VecPosition& ball, double headingDeg, const ShotRules& r, double margin);
