#include "geometry/Math.h"

#include <cmath>
#include <limits>

namespace {
// The vision readings are converted with these fixed factors rather than the
// pi/180 arithmetic of the planar code.
const double kDegToRad = 0.017453292519943295;
const double kRadToDeg = 57.29577951308232;

salt::Vector3f sphericalToCartesian(double dist, double theta, double phi) {
  double p = phi * kDegToRad;
  double t = theta * kDegToRad;
  return salt::Vector3f(dist * std::cos(p) * std::cos(t), dist * std::cos(p) * std::sin(t),
                        dist * std::sin(p));
}
}  // namespace

salt::Vector3f PolarToCartecian(Polar& p) { return sphericalToCartesian(p.dist, p.theta, p.phi); }

salt::Vector3f PolarToCartecian(salt::Vector3f& v) { return sphericalToCartesian(v.x, v.y, v.z); }

salt::Vector3f CartecianToPolar(salt::Vector3f v) {
  double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The zero vector has no vertical angle: NaN, as 0 / 0 would give, written
  // out rather than divided.
  const double up = r == 0 ? std::numeric_limits<double>::quiet_NaN() : std::asin(v.z / r);
  return salt::Vector3f(up * kRadToDeg, std::atan2(v.y, v.x) * kRadToDeg, r);
}
