#pragma once
// Three-component vector and 4x4 matrix, both in double precision.

namespace salt {

struct Vector3f {
  double x;
  double y;
  double z;

  constexpr Vector3f() : x(0), y(0), z(0) {}
  constexpr Vector3f(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
};

// 4x4 matrix stored column-major: row r, column c is m[c * 4 + r].
class Matrix {
 public:
  double m[16];

  // All zeros.
  constexpr Matrix() : m{} {}
  // The sixteen values in storage (column-major) order.
  constexpr Matrix(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                   double m7, double m8, double m9, double m10, double m11, double m12,
                   double m13, double m14, double m15)
      : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

  double& operator()(int row, int col) { return m[col * 4 + row]; }
  double operator()(int row, int col) const { return m[col * 4 + row]; }

  // The upper-left 3x3 (rotation) part applied to v.
  Vector3f Rotate(const Vector3f& v) const;

  static const Matrix mIdentity;
};

}  // namespace salt
