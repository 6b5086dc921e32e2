#include "decision/Shot.h"

#include <cmath>

bool findKeeper(const std::vector<VecPosition>& opps, const ShotRules& r, VecPosition& keeper) {
  const VecPosition centre(r.goalX, 0);
  bool found = false;
  double best = r.keeperReach;
  for (const VecPosition& p : opps) {
    const double d = p.getDistanceTo(centre);
    if (d <= best) {
      best = d;
      keeper = p;
      found = true;
    }
  }
  return found;
}

int shotSide(double keeperY, int current, const ShotRules& r) {
  if (current > 0 && keeperY < r.sideHold) return 1;
  if (current < 0 && keeperY > -r.sideHold) return -1;
  // The wider gap is on the side away from the keeper.
  return keeperY > 0 ? -1 : 1;
}

VecPosition shotAim(int side, const ShotRules& r) {
  const double y = side == 0 ? 0 : side * (r.halfMouth - r.inset);
  return VecPosition(r.goalX, y);
}

bool inShotRange(const VecPosition& ball, const VecPosition& aim, const ShotRules& r) {
  return ball.x < r.goalX && ball.getDistanceTo(aim) <= r.range;
}

bool shotOpen(const VecPosition& ball, const VecPosition& aim,
              const std::vector<VecPosition>& opps, const ShotRules& r) {
  const VecPosition path = aim - ball;
  const double len2 = path.x * path.x + path.y * path.y;
  for (const VecPosition& p : opps) {
    if (p.getDistanceTo(ball) < r.near) return false;
    // The nearest point of the path from the ball to the aim.
    double s = len2 > 0 ? ((p.x - ball.x) * path.x + (p.y - ball.y) * path.y) / len2 : 0;
    if (s < 0) s = 0;
    if (s > 1) s = 1;
    const VecPosition q(ball.x + s * path.x, ball.y + s * path.y);
    if (p.getDistanceTo(q) < r.lane) return false;
  }
  return true;
}

bool pathIntoMouth(const VecPosition& ball, double headingDeg, const ShotRules& r, double margin) {
  if (ball.x >= r.goalX) return false;
  const double rad = headingDeg * M_PI / 180;
  // Nearly sideways (or away) the path meets the line far off, if at all.
  if (std::cos(rad) < 0.1) return false;
  const double y = ball.y + (r.goalX - ball.x) * std::tan(rad);
  return std::fabs(y) <= r.halfMouth - margin;
}
