#pragma once
// Helpers shared by the test programs: captured server messages and
// component-wise comparisons of positions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "geometry/Geom.h"
#include "geometry/matrix.h"
#include "support/paths.h"

namespace testsupport {

// A captured server message from tests/fixtures: the file holds the payload
// and a final newline that is not part of it.
inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(testpaths::fixtureDir()) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "fixture " << name;
  std::stringstream text;
  text << in.rdbuf();
  std::string payload = text.str();
  if (!payload.empty() && payload.back() == '\n') payload.pop_back();
  return payload;
}

inline void expectVec(const salt::Vector3f& v, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

inline void expectPos(const VecPosition& p, double x, double y, double tol = 1e-6) {
  EXPECT_NEAR(p.getX(), x, tol) << "x of " << p;
  EXPECT_NEAR(p.getY(), y, tol) << "y of " << p;
}

}  // namespace testsupport
