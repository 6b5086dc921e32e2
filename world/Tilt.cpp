#include "world/Tilt.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kG = 9.81;
constexpr double kRadToDeg = 57.29577951308232;

double clip(double v, double limit) { return std::max(-limit, std::min(limit, v)); }
}  // namespace

void TiltEstimate::update(double gx, double gy, double /*gz*/, double ax, double ay, double az,
                          double dt) {
  // Tipping forward turns the torso about its right (x) axis the negative
  // way; tipping right turns it about its forward (y) axis the positive way.
  pitchRate = -gx;
  rollRate = gy;
  const double norm = std::sqrt(ax * ax + ay * ay + az * az);
  const bool gravity = std::fabs(norm - kG) < kGravityBand && az > 0;
  // Gravity's reaction points up: leaning forward it reads backward on y,
  // leaning right it reads to the left on x.
  const double accPitch = gravity ? std::atan2(-ay, az) * kRadToDeg : 0;
  const double accRoll = gravity ? std::atan2(-ax, az) * kRadToDeg : 0;
  if (!started) {
    if (!gravity) return;
    pitch = accPitch;
    roll = accRoll;
    started = true;
    return;
  }
  pitch += pitchRate * dt;
  roll += rollRate * dt;
  if (gravity) {
    const double k = dt / (kTau + dt);
    pitch += k * (accPitch - pitch);
    roll += k * (accRoll - roll);
  }
}

BalanceOffsets balanceOffsets(const TiltEstimate& tilt, const BalanceGains& g) {
  const double error = tilt.pitch - g.ref;
  BalanceOffsets out;
  out.ankle = clip(-(g.anklePitch * error + g.ankleRate * tilt.pitchRate), g.limit);
  out.hip = clip(-(g.hipPitch * error + g.hipRate * tilt.pitchRate), g.limit);
  out.hipX = clip(-(g.shift * error + g.shiftRate * tilt.pitchRate), g.shiftLimit);
  return out;
}
