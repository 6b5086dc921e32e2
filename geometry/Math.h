#pragma once
// Conversions between camera-relative spherical readings and cartesian
// vectors.

#include "geometry/matrix.h"

// A reading relative to the camera: vertical angle, horizontal angle
// (degrees) and distance (metres), in that order.
struct Polar {
  double phi = 0;
  double theta = 0;
  double dist = 0;
};

// (dist*cos(phi)*cos(theta), dist*cos(phi)*sin(theta), dist*sin(phi)).
salt::Vector3f PolarToCartecian(Polar& p);
// The same from a triple in the simulator's order: x distance, y horizontal
// angle, z vertical angle.
salt::Vector3f PolarToCartecian(salt::Vector3f& v);
// Laid out like a Polar: x the vertical angle, y the horizontal angle, z the
// distance.
salt::Vector3f CartecianToPolar(salt::Vector3f v);
