#include "geometry/matrix.h"

namespace salt {

// Constant-initialised, so it is ready before any other static initialiser
// might read it.
const Matrix Matrix::mIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

Vector3f Matrix::Rotate(const Vector3f& v) const {
  return Vector3f(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                  m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

}  // namespace salt
