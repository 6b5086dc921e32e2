// Planar geometry, polar conversions and the matrix type.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/Geom.h"
#include "geometry/Math.h"
#include "geometry/matrix.h"
#include "support/expect.h"

namespace {

using testsupport::expectPos;
using testsupport::expectVec;

// Absolute tolerance for results that pass through trigonometry. Converting degrees to radians
// rounds, so cosDeg(60) may miss 0.5 by the last few bits. Tests that check stored or copied
// values compare exactly instead.
constexpr double kTol = 1e-9;

// Goes through operator<<, so it tests the stream form and not str(). A fresh stream prints up to
// six significant digits without trailing zeros: 1.5 gives "1.5", where str() gives "1.500000".
template <typename T>
std::string textOf(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// ---------------------------------------------------------------------------
// Degree functions
// ---------------------------------------------------------------------------

struct UnaryCase {
  const char* name;
  // A plain function pointer, so a function fits in the table only if it takes one double and
  // returns a double.
  double (*fn)(double);
  double arg;
  double expected;
};

TEST(DegreeFunctions, ValuesAndClampedEnds) {
  // Arguments beyond the domain must clamp to the nearest end: acosDeg(1.5) is 0 and acosDeg(-7)
  // is 180, where std::acos would give NaN. The atanDeg(-1e12) row needs no clamp, since the true
  // angle is about 6e-11 degrees from -90, which is within kTol.
  const UnaryCase cases[] = {
      {"Deg2Rad", Deg2Rad, 180, PI},
      {"Deg2Rad", Deg2Rad, -90, -PI / 2},
      {"Rad2Deg", Rad2Deg, PI / 4, 45},
      {"cosDeg", cosDeg, 60, 0.5},
      {"cosDeg", cosDeg, 180, -1},
      {"sinDeg", sinDeg, 30, 0.5},
      {"sinDeg", sinDeg, -90, -1},
      {"tanDeg", tanDeg, 45, 1},
      {"atanDeg", atanDeg, 1, 45},
      {"atanDeg", atanDeg, -1e12, -90},
      {"acosDeg", acosDeg, 0.5, 60},
      {"acosDeg", acosDeg, 1, 0},
      {"acosDeg", acosDeg, 1.5, 0},
      {"acosDeg", acosDeg, -1, 180},
      {"acosDeg", acosDeg, -7, 180},
      {"asinDeg", asinDeg, 0.5, 30},
      {"asinDeg", asinDeg, 2, 90},
      {"asinDeg", asinDeg, -1, -90},
      {"asinDeg", asinDeg, -1.0001, -90},
  };
  for (const auto& c : cases) {
    double got = c.fn(c.arg);
    // A NaN would fail the comparison below as well, but this check names the cause in the output.
    EXPECT_FALSE(std::isnan(got)) << c.name << "(" << c.arg << ")";
    EXPECT_NEAR(got, c.expected, kTol) << c.name << "(" << c.arg << ")";
  }
}

// Both components have to be tiny for the result to be forced to 0. The pair (5e-5, -5e-5) would
// otherwise give 135, while a single component of 2e-4 is enough to get a real angle, so the
// cutoff lies between 9.9e-5 and 2e-4.
TEST(DegreeFunctions, Atan2DegIsZeroForTheZeroVectorOnly) {
  struct Case {
    // The order is y before x, as in std::atan2, so {0, -1, 180} is the point x = -1, y = 0.
    double y, x, expected;
  } cases[] = {
      {0, 0, 0},           {5e-5, -5e-5, 0},  {-9.9e-5, 9.9e-5, 0},  {1, 1, 45},
      {1, -1, 135},        {0, -1, 180},      {-1, 0, -90},          {-2e-4, 0, -90},
      {0, -2e-4, 180},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(atan2Deg(c.y, c.x), c.expected, kTol) << "atan2Deg(" << c.y << ", " << c.x << ")";
}

TEST(DegreeFunctions, SignMinMax) {
  // Zero of either sign counts as negative, so a caller cannot use sign to detect zero.
  EXPECT_EQ(sign(0.0), -1);
  EXPECT_EQ(sign(-0.0), -1);
  EXPECT_EQ(sign(1e-12), 1);
  EXPECT_EQ(sign(-3), -1);
  EXPECT_EQ(max(2.0, -1.0), 2.0);
  EXPECT_EQ(max(-1.0, 2.0), 2.0);
  EXPECT_EQ(min(2.0, -1.0), -1.0);
  EXPECT_EQ(min(-1.0, 2.0), -1.0);
}

// 180 and -180 are the same direction, but both are kept as they are, and full turns keep the side
// they came from: 540 becomes 180 and -540 becomes -180. Code that compares normalized angles must
// allow for both forms. The last row would take about 2^50 steps if 360 were subtracted one turn
// at a time, so the result has to come from a remainder.
TEST(NormalizeAngle, ClosedRangeKeepsBothEnds) {
  struct Case {
    double in, out;
  } cases[] = {
      {180, 180},         {-180, -180},      {540, 180},         {-540, -180},
      {181, -179},        {-181, 179},       {360, 0},           {-360, 0},
      {720.5, 0.5},       {179.999, 179.999}, {0, 0},            {36000090, 90},
      {3600180, 180},     {-3600180, -180},  {45 * std::ldexp(1.0, 53) + 128, 128},  // 360 * 2^50 + 128, exact
  };
  for (const auto& c : cases) {
    double got = VecPosition::normalizeAngle(c.in);
    EXPECT_NEAR(got, c.out, kTol) << "normalizeAngle(" << c.in << ")";
    // The near check alone would accept a value slightly above 180, such as 180 + 1e-10. These two
    // bounds have no tolerance, so callers can rely on the closed range.
    EXPECT_GE(got, -180.0);
    EXPECT_LE(got, 180.0);
  }
}

// Subtracting 360 from infinity leaves infinity, so a reducing loop would never end. The input
// comes back unchanged, which means a result can lie outside -180 to 180 when the input is not
// finite.
TEST(NormalizeAngle, NonFiniteInputReturnsInsteadOfLooping) {
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(VecPosition::normalizeAngle(inf), inf);
  EXPECT_EQ(VecPosition::normalizeAngle(-inf), -inf);
  EXPECT_TRUE(std::isnan(VecPosition::normalizeAngle(std::nan(""))));
}

// Negative angles are first raised by 360, and the raised ends decide which rule applies. With the
// lower end above the upper one, as in 350 to 20, the interval wraps and its ends belong to it.
// Otherwise, as in 20 to 30, the ends are left out. The row -25 in -30 to -20 is tested as 335 in
// 330 to 340.
TEST(AngleInterval, StrictPlainInclusiveWrapping) {
  struct Case {
    double ang, lo, hi;
    bool inside;
  } cases[] = {
      {10, 350, 20, true},   // wraps through 0
      {-10, 350, 20, true},  // -10 becomes 350, which is >= the lower end
      {20, 350, 20, true},   // wrapping ends are inclusive
      {350, 350, 20, true},
      {180, 350, 20, false},
      {25, 20, 30, true},
      {30, 20, 30, false},  // plain ends are strict
      {20, 20, 30, false},
      {-25, -30, -20, true},  // all three raised by 360
      {-35, -30, -20, false},
      {0, -10, 10, true},  // -10 becomes 350: a wrapping interval
  };
  for (const auto& c : cases)
    EXPECT_EQ(isAngInInterval(c.ang, c.lo, c.hi), c.inside)
        << "isAngInInterval(" << c.ang << ", " << c.lo << ", " << c.hi << ")";
}

// A plain mean fails across the seam: 350 and 30 would give 190, the opposite of the expected 10.
// For 0 and 180 the two unit vectors cancel and leave no average direction, and the expected
// result is then 0.
TEST(Bisector, AveragesDirectionsAcrossTheSeam) {
  struct Case {
    double a1, a2, out;
  } cases[] = {
      {10, 50, 30},  {350, 30, 10}, {170, -170, 180}, {-170, 170, 180},
      {0, 180, 0},   {90, -90, 0},  {-100, -80, -90},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(getBisectorTwoAngles(c.a1, c.a2), c.out, 1e-9)
        << "getBisectorTwoAngles(" << c.a1 << ", " << c.a2 << ")";
}

// ---------------------------------------------------------------------------
// VecPosition
// ---------------------------------------------------------------------------

TEST(VecPositionTest, CartesianAndPolarConstruction) {
  expectPos(VecPosition(), 0, 0);
  expectPos(VecPosition(1.5, -2), 1.5, -2);
  // In polar form the first argument is the length and the second the angle in degrees,
  // counterclockwise from the x axis. Length 2 at 90 degrees is therefore (0, 2).
  expectPos(VecPosition(2, 90, POLAR), 0, 2);
  expectPos(VecPosition(2, -135, POLAR), -std::sqrt(2.0), -std::sqrt(2.0));
  // Any non-zero coordinate system value means polar.
  expectPos(VecPosition(1, 180, static_cast<CoordSystemT>(5)), -1, 0);
  expectPos(VecPosition::getVecPositionFromPolar(3, 60), 1.5, 3 * std::sqrt(3.0) / 2);

  // Starts away from the expected values, so a coordinate that the setter failed to write would
  // show up as 7.
  VecPosition p(7, 7);
  p.setVecPosition(4, 0, POLAR);
  expectPos(p, 4, 0);
  EXPECT_TRUE(p.setX(-1));
  EXPECT_TRUE(p.setY(9));
  expectPos(p, -1, 9);
}

// Directions run from -180 to 180, so (-3, -3) gives -135 and not 225. A vector with both parts
// near zero has direction 0: (5e-5, -5e-5) would otherwise give -45.
TEST(VecPositionTest, DirectionAndMagnitude) {
  struct Case {
    double x, y, dir;
  } cases[] = {
      {0, 0, 0},    {5e-5, -5e-5, 0}, {0, 1, 90},    {-1, 0, 180},
      {0, -1, -90}, {1, 1, 45},       {3e-4, 0, 0},  {-3, -3, -135},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(VecPosition(c.x, c.y).getDirection(), c.dir, kTol) << c.x << ", " << c.y;

  EXPECT_DOUBLE_EQ(VecPosition(3, -4).getMagnitude(), 5);
  // The offset between the points is (3, 4), hence a distance of 5.
  EXPECT_DOUBLE_EQ(VecPosition(1, 1).getDistanceTo(VecPosition(4, 5)), 5);
}

TEST(VecPositionTest, Arithmetic) {
  VecPosition a(6, -4), b(2, 8);
  expectPos(-a, -6, 4);
  expectPos(a + b, 8, 4);
  expectPos(a - b, 4, -12);
  // Multiplication and division work on each coordinate separately. This is (6 * 2, -4 * 8), not
  // the dot product, which would be the single number -20.
  expectPos(a * b, 12, -32);
  expectPos(a / b, 3, -0.5);
  // A plain number is applied to both coordinates.
  expectPos(a + 1, 7, -3);
  expectPos(a - 1, 5, -5);
  expectPos(a * 0.5, 3, -2);
  expectPos(a / 2, 3, -2);

  // The compound operators change c in place, so each expected value depends on the steps before
  // it. Inserting or moving a step changes the values that follow.
  VecPosition c = a;
  c += b;
  expectPos(c, 8, 4);
  c -= b;
  expectPos(c, 6, -4);
  c *= b;
  expectPos(c, 12, -32);
  c /= b;
  expectPos(c, 6, -4);
  c += 1;
  expectPos(c, 7, -3);
  c -= 2;
  expectPos(c, 5, -5);
  c *= 2;
  expectPos(c, 10, -10);
  c /= 5;
  expectPos(c, 2, -2);
  // Assigning a number sets both coordinates to it, and the comparisons below follow the same
  // idea.
  c = 3.5;
  expectPos(c, 3.5, 3.5);

  EXPECT_TRUE(c == 3.5);
  EXPECT_FALSE(c != 3.5);
  // Equality with a number needs both coordinates to match. Here x is 6 but y is -4, so the result
  // is false.
  EXPECT_FALSE(a == 6.0);
  EXPECT_TRUE(a != 6.0);
  EXPECT_TRUE(a == VecPosition(6, -4));
  // A difference of 0.000001 is enough to make positions unequal, although getDirection treats
  // much larger components as zero. Computed positions should be compared with a tolerance.
  EXPECT_FALSE(a == VecPosition(6, -4.000001));
  EXPECT_TRUE(a != VecPosition(6.000001, -4));
  EXPECT_FALSE(a != VecPosition(6, -4));
}

TEST(VecPositionTest, ScalingLeavesShortVectorsAlone) {
  VecPosition p(3, 4);
  // The length of (3, 4) is 5, so both parts are doubled. The call changes p itself and also
  // returns the result, and the next two lines check both.
  VecPosition r = p.setMagnitude(10);
  expectPos(p, 6, 8);
  expectPos(r, 6, 8);

  VecPosition n(0, -0.5);
  expectPos(n.normalize(), 0, -1);
  expectPos(n, 0, -1);

  VecPosition tiny(5e-5, 0);  // magnitude below the tolerance
  tiny.setMagnitude(10);
  expectPos(tiny, 5e-5, 0, 0);
  // A zero vector has no direction to scale along, and dividing by its length would give 0 / 0,
  // which is NaN. It must stay at the origin.
  VecPosition zero;
  zero.normalize();
  expectPos(zero, 0, 0, 0);
  EXPECT_FALSE(std::isnan(zero.getX()));
}

TEST(VecPositionTest, RotationAndFrameChanges) {
  VecPosition p(1, 0);
  // Rotation is counterclockwise and changes p in place, as the second check confirms.
  expectPos(p.rotate(90), 0, 1);
  expectPos(p, 0, 1);

  VecPosition q(2, 1);
  // The origin is subtracted first, giving (1, 0), and the result is then turned by -90 degrees to
  // (0, -1). The reverse order would give a different point.
  expectPos(q.globalToRelative(VecPosition(1, 1), 90), 0, -1);
  // Works on the relative position that the previous line left in q. It turns by +90 and then adds
  // the origin, undoing both steps in the opposite order.
  expectPos(q.relativeToGlobal(VecPosition(1, 1), 90), 2, 1);

  VecPosition r(-3, 2);
  // The conversions modify the object they are called on, so the round trip runs on a copy. An
  // angle of 37 degrees mixes both coordinates, which a quarter turn would not.
  VecPosition back = r;
  back.globalToRelative(VecPosition(4, -1), 37);
  back.relativeToGlobal(VecPosition(4, -1), 37);
  expectPos(back, -3, 2);
}

TEST(VecPositionTest, GivePositionAndFraction) {
  // The result is the start position plus a polar step: two units at 90 degrees from (1, 1) reach
  // (1, 3). The arguments are position, angle, then distance.
  expectPos(VecPosition::givePosition(VecPosition(1, 1), 90, 2), 1, 3);
  expectPos(VecPosition::givePosition(VecPosition(-2, 0), 180, 1.5), -3.5, 0);
  VecPosition from(0, 0), to(4, 2);
  expectPos(from.getVecPositionOnLineFraction(to, 0.25), 1, 0.5);
  expectPos(from.getVecPositionOnLineFraction(to, 1), 4, 2);
}

// Front and behind compare x, with front being the larger x. Left and right compare y, with left
// being the smaller y. The other coordinate has no influence, and equal values make every one of
// these relations false.
TEST(VecPositionTest, RelationsAreStrict) {
  VecPosition p(1, 2);
  EXPECT_TRUE(p.isInFrontOf(VecPosition(0.5, 9)));
  EXPECT_FALSE(p.isInFrontOf(VecPosition(1, 9)));
  EXPECT_FALSE(p.isInFrontOf(1.0));
  EXPECT_TRUE(p.isBehindOf(1.5));
  EXPECT_FALSE(p.isBehindOf(VecPosition(1, 0)));
  EXPECT_TRUE(p.isLeftOf(VecPosition(0, 3)));
  EXPECT_FALSE(p.isLeftOf(2.0));
  EXPECT_TRUE(p.isRightOf(1.0));
  EXPECT_FALSE(p.isRightOf(VecPosition(0, 2)));
  EXPECT_TRUE(p.isBetweenX(0.0, 2.0));
  EXPECT_FALSE(p.isBetweenX(1.0, 2.0));
  EXPECT_FALSE(p.isBetweenX(2.0, 0.0));  // order matters
  // Only the y values of the two points count, so 1 < 2 < 3 holds although the x values run the
  // other way.
  EXPECT_TRUE(p.isBetweenY(VecPosition(9, 1), VecPosition(-9, 3)));
  EXPECT_FALSE(p.isBetweenY(VecPosition(9, 1), VecPosition(-9, 2)));
}

TEST(VecPositionTest, TextForms) {
  VecPosition p(1.5, -2);
  EXPECT_EQ(textOf(p), "( 1.5, -2 )");
  EXPECT_EQ(p.str(), "( 1.500000, -2.000000 )");
  EXPECT_EQ(VecPosition(0, 2).str(POLAR), "( r: 2.000000, phi: 90.000000 )");

  // Huge values print in full rather than being cut at some buffer size.
  std::string big = VecPosition(1e300, 1).str();
  // The parts are the opening "( ", the 301 digits of 1e300, a point with six decimals, the
  // separator ", ", "1.000000" and the closing " )". Together they make 322 characters.
  EXPECT_EQ(big.size(), 2 + 301 + 7 + 2 + 8 + 2u);
  EXPECT_EQ(big.substr(big.size() - 12), ", 1.000000 )");

  // GoogleTest allows one active capture per stream, so each capture must be collected before the
  // next one starts.
  testing::internal::CaptureStdout();
  p.show();
  VecPosition(0, 2).show(POLAR);
  // The two forms end differently: the Cartesian one adds a newline, while the polar one has two
  // spaces before the bracket and no newline.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "( 1.5, -2 )\n( r: 2, phi: 90  )");
}

// ---------------------------------------------------------------------------
// Line
// ---------------------------------------------------------------------------

TEST(LineTest, FromTwoPointsUsesYFirstCoefficientOrder) {
  // A line is stored as a*y + b*x + c = 0. The slope here is 2 and the intercept -1, so y - 2x + 1
  // = 0 gives the coefficients 1, -2 and 1.
  Line l = Line::makeLineFromTwoPoints(VecPosition(1, 1), VecPosition(3, 5));  // y = 2x - 1
  EXPECT_DOUBLE_EQ(l.getACoefficient(), 1);
  EXPECT_DOUBLE_EQ(l.getBCoefficient(), -2);
  EXPECT_DOUBLE_EQ(l.getCCoefficient(), 1);
  EXPECT_DOUBLE_EQ(l.getYGivenX(2), 3);
  EXPECT_DOUBLE_EQ(l.getXGivenY(3), 2);

  Line stored(2, 3, 4);  // stored unchanged
  EXPECT_EQ(stored.getACoefficient(), 2);
  EXPECT_EQ(stored.getBCoefficient(), 3);
  EXPECT_EQ(stored.getCCoefficient(), 4);
  EXPECT_DOUBLE_EQ(stored.getYGivenX(2), -5);  // 2y + 3*2 + 4 = 0
}

TEST(LineTest, NearlyEqualXGivesVerticalLineAndYGivenXErrorLine) {
  // The x values differ by 5e-5, which is treated as vertical instead of giving a slope of 60000.
  // The constant -2.00005 shows that the line is placed at the x of the second point.
  Line v = Line::makeLineFromTwoPoints(VecPosition(2, 0), VecPosition(2.00005, 3));
  EXPECT_EQ(v.getACoefficient(), 0);
  EXPECT_EQ(v.getBCoefficient(), 1);
  EXPECT_EQ(v.getCCoefficient(), -2.00005);

  Line exact = Line::makeLineFromTwoPoints(VecPosition(2, 0), VecPosition(2, 3));
  // A vertical line has no single y for a given x. The call reports this on stderr and returns 0,
  // which looks the same as a real answer of 0, so callers need to check the a coefficient first.
  testing::internal::CaptureStderr();
  double y = exact.getYGivenX(2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(Line::getYGivenX) Cannot calculate Y coordinate: x = 2\n");
  EXPECT_EQ(y, 0);

  // Just above the tolerance the line is an ordinary steep one.
  Line steep = Line::makeLineFromTwoPoints(VecPosition(2, 0), VecPosition(2.0002, 3));
  EXPECT_EQ(steep.getACoefficient(), 1);
}

// Even y = 3, which lies on the line, gives the error, because every x would fit. The returned 0
// is a placeholder, not a solution.
TEST(LineTest, XGivenYOnHorizontalLineWritesErrorLine) {
  Line h(1, 0, -3);  // y = 3
  testing::internal::CaptureStderr();
  double x = h.getXGivenY(3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(Line::getXGivenY) Cannot calculate X coordinate\n");
  EXPECT_EQ(x, 0);
}

// The text is built from the slope -b/a and the intercept -c/a, so Line(2, -4, 2) prints like
// Line(1, -2, 1). A zero slope or intercept drops its term but leaves the surrounding text, which
// explains "y = + 3" and the space at the end of "y = -0.5x ". With a = 0 the value printed is
// -c/b.
TEST(LineTest, TextForms) {
  struct Case {
    Line line;
    const char* text;
  } cases[] = {
      {Line(1, -2, 1), "y = 2x - 1"},   {Line(1, -2, -1), "y = 2x + 1"},
      {Line(2, -4, 2), "y = 2x - 1"},   {Line(1, 0, -3), "y = + 3"},
      {Line(1, 0.5, 0), "y = -0.5x "},  {Line(0, 1, -2), "x = 2"},
      {Line(0, 2, 3), "x = -1.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(c.line), c.text);
    std::ostringstream os;
    c.line.show(os);
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(LineTest, FromPositionAndAngle) {
  // The coefficients are checked exactly, so 90 degrees must be handled as a special case. The
  // tangent of a rounded right angle is a huge finite number, which would give a very steep line
  // instead.
  Line v = Line::makeLineFromPositionAndAngle(VecPosition(0, 0), 90);
  EXPECT_EQ(v.getACoefficient(), 0);
  EXPECT_EQ(v.getBCoefficient(), 1);

  Line d = Line::makeLineFromPositionAndAngle(VecPosition(1, 2), 45);
  EXPECT_NEAR(d.getYGivenX(3), 4, 1e-9);
  Line h = Line::makeLineFromPositionAndAngle(VecPosition(1, 2), 180);
  EXPECT_NEAR(h.getYGivenX(-50), 2, 1e-9);
}

// Lines without a single common point return (0, 0), and the result alone does not tell this from
// a real crossing at the origin. For the first row, 2x - 1 = -x + 2 gives x = 1 and y = 1.
TEST(LineTest, Intersections) {
  Line rising = Line::makeLineFromTwoPoints(VecPosition(0, -1), VecPosition(1, 1));  // y = 2x - 1
  Line falling(1, 1, -2);                                                            // y = -x + 2
  Line rising2(1, -2, -3);                                                           // y = 2x + 3
  Line vertical(0, 1, -2);                                                           // x = 2
  Line vertical2(0, 1, 5);                                                           // x = -5
  Line horizontal(1, 0, -3);                                                         // y = 3
  Line horizontal2(1, 0, 1);                                                         // y = -1
  struct Case {
    const char* name;
    Line l1, l2;
    double x, y;
  } cases[] = {
      {"crossing", rising, falling, 1, 1},
      {"parallel", rising, rising2, 0, 0},
      {"both vertical", vertical, vertical2, 0, 0},
      {"both horizontal", horizontal, horizontal2, 0, 0},
      {"first vertical", vertical, rising, 2, 3},
      {"second vertical", rising, vertical, 2, 3},
      {"vertical and horizontal", vertical, horizontal, 2, 3},
      {"horizontal and vertical", horizontal, vertical, 2, 3},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    VecPosition p = c.l1.getIntersection(c.l2);
    // getYGivenX writes to stderr for a vertical line and getXGivenY for a horizontal one. Silence
    // here shows that an intersection does not ask either of them a question it cannot answer,
    // whichever line comes first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    SCOPED_TRACE(c.name);
    expectPos(p, c.x, c.y);
  }
}

TEST(LineTest, ClosestPointDistanceAndTangent) {
  Line diag(1, -1, 0);  // y = x
  Line vertical(0, 1, -2);
  Line horizontal(1, 0, -3);
  // The perpendicular through (2, 0) is y = -x + 2, which meets y = x at (1, 1). For the two lines
  // parallel to an axis, the point just keeps one of its own coordinates.
  expectPos(diag.getPointOnLineClosestTo(VecPosition(2, 0)), 1, 1);
  expectPos(vertical.getPointOnLineClosestTo(VecPosition(5, 7)), 2, 7);
  expectPos(horizontal.getPointOnLineClosestTo(VecPosition(5, 7)), 5, 3);
  expectPos(Line(1, 0.5, -1).getPointOnLineClosestTo(VecPosition(0, 1)), 0, 1);  // on the line
  EXPECT_NEAR(diag.getDistanceWithPoint(VecPosition(2, 0)), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(vertical.getDistanceWithPoint(VecPosition(-1, 4)), 3, 1e-12);

  // The result is the perpendicular through the given point. Its constant makes the point fit: -0
  // - 2 + 2 = 0. The signs are checked exactly, so the same line multiplied by -1 would fail here.
  Line t = diag.getTangentLine(VecPosition(2, 0));  // y = -x + 2
  EXPECT_EQ(t.getACoefficient(), -1);
  EXPECT_EQ(t.getBCoefficient(), -1);
  EXPECT_EQ(t.getCCoefficient(), 2);
  EXPECT_NEAR(t.getYGivenX(0), 2, 1e-12);
}

// The point is projected onto the line and the projection is compared with the two ends. Distance
// from the line does not matter, so (2, 5) is between while (4.01, 1) is not.
TEST(LineTest, IsInBetweenIncludesTheEnds) {
  Line axis = Line::makeLineFromTwoPoints(VecPosition(0, 0), VecPosition(4, 0));
  VecPosition p1(0, 0), p2(4, 0);
  struct Case {
    double x, y;
    bool between;
  } cases[] = {
      {0, 3, true},    {4, -1, true},    {2, 5, true},
      {4.01, 1, false}, {-0.01, 0, false}, {10, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(axis.isInBetween(VecPosition(c.x, c.y), p1, p2), c.between) << c.x << ", " << c.y;
}

TEST(LineTest, CircleIntersectionPoints) {
  Circle circle(VecPosition(0, 0), 2);
  VecPosition s1(99, 99), s2(99, 99);

  // The order of the points is part of what is checked: here the larger x comes first, and for the
  // vertical line below the larger y.
  EXPECT_EQ(Line(1, 0, 0).getCircleIntersectionPoints(circle, &s1, &s2), 2);  // y = 0
  expectPos(s1, 2, 0);
  expectPos(s2, -2, 0);

  EXPECT_EQ(Line(0, 1, -1).getCircleIntersectionPoints(circle, &s1, &s2), 2);  // x = 1
  expectPos(s1, 1, std::sqrt(3.0));
  expectPos(s2, 1, -std::sqrt(3.0));

  // Earlier calls have written to s2, so it is reset to a marker value. The check after the
  // tangent case then proves that a single solution leaves the second output untouched.
  s2 = VecPosition(99, 99);
  EXPECT_EQ(Line(1, 0, -2).getCircleIntersectionPoints(circle, &s1, &s2), 1);  // tangent y = 2
  expectPos(s1, 0, 2);
  expectPos(s2, 99, 99, 0);

  EXPECT_EQ(Line(1, 0, -3).getCircleIntersectionPoints(circle, &s1, &s2), 0);  // y = 3

  Circle shifted(VecPosition(1, 1), 1);
  Line diag(1, -1, 0);  // y = x through the centre
  EXPECT_EQ(diag.getCircleIntersectionPoints(shifted, &s1, &s2), 2);
  // The line passes through the centre, so the points lie one radius away in each direction, which
  // is sqrt(0.5) along each axis.
  expectPos(s1, 1 + std::sqrt(0.5), 1 + std::sqrt(0.5));
  expectPos(s2, 1 - std::sqrt(0.5), 1 - std::sqrt(0.5));
}

// ---------------------------------------------------------------------------
// Circle
// ---------------------------------------------------------------------------

TEST(CircleTest, RadiusNeverNegative) {
  Circle def;
  expectPos(def.getCenter(), -1000, -1000, 0);
  EXPECT_EQ(def.getRadius(), 0);

  VecPosition c(1, 2);
  Circle neg(c, -3);
  EXPECT_EQ(neg.getRadius(), 0);
  // Inside means a distance strictly below the radius, so a circle of radius 0 does not even
  // contain its own centre.
  EXPECT_FALSE(neg.isInside(c));

  Circle circle;
  EXPECT_TRUE(circle.setCircle(c, 3));
  EXPECT_EQ(circle.getRadius(), 3);
  // A rejected radius does not keep the old value of 3: the circle is left with radius 0. The
  // return value says whether the radius is positive, so a request for 0 also returns false.
  EXPECT_FALSE(circle.setRadius(-1));
  EXPECT_EQ(circle.getRadius(), 0);
  EXPECT_FALSE(circle.setRadius(0));
  EXPECT_FALSE(circle.setCircle(c, -2));
  EXPECT_EQ(circle.getRadius(), 0);
  EXPECT_TRUE(circle.setCenter(VecPosition(-4, 5)));
  expectPos(circle.getCenter(), -4, 5, 0);
}

TEST(CircleTest, InsideIsStrictAndMeasures) {
  Circle circle(VecPosition(1, 2), 3);
  EXPECT_TRUE(circle.isInside(VecPosition(1, 2)));
  EXPECT_TRUE(circle.isInside(VecPosition(3.9, 2)));
  EXPECT_FALSE(circle.isInside(VecPosition(4, 2)));  // exactly at the radius
  EXPECT_FALSE(circle.isInside(VecPosition(1, -1)));
  // This point is within 3 of the centre along each axis, but its distance is sqrt(18), about
  // 4.24. A test on the bounding square would wrongly accept it.
  EXPECT_FALSE(circle.isInside(VecPosition(4, 5)));
  EXPECT_NEAR(circle.getCircumference(), 6 * PI, 1e-12);
  EXPECT_NEAR(circle.getArea(), 9 * PI, 1e-12);

  std::ostringstream os;
  circle.show(os);
  EXPECT_EQ(os.str(), "c:( 1, 2 ), r:3");
}

TEST(CircleTest, IntersectionPointsOfKnownConfigurations) {
  // Half the distance between the two crossing points of unit circles whose centres are 1 apart.
  const double h = std::sqrt(3.0) / 2;
  struct Case {
    const char* name;
    Circle a, b;
    int count;
    // The points are in the order they are returned: first the one to the left when looking from
    // the centre of a to the centre of b. Swapping the circles therefore swaps the points, as the
    // two overlapping rows show. Identical circles share all their points but report a count of 0.
    std::vector<VecPosition> points;
  } cases[] = {
      {"disjoint", Circle(VecPosition(0, 0), 1), Circle(VecPosition(3, 0), 1), 0, {}},
      {"touching outside", Circle(VecPosition(0, 0), 1), Circle(VecPosition(2, 0), 1), 1,
       {VecPosition(1, 0)}},
      {"overlapping", Circle(VecPosition(0, 0), 1), Circle(VecPosition(1, 0), 1), 2,
       {VecPosition(0.5, h), VecPosition(0.5, -h)}},
      {"overlapping, other way", Circle(VecPosition(1, 0), 1), Circle(VecPosition(0, 0), 1), 2,
       {VecPosition(0.5, -h), VecPosition(0.5, h)}},
      {"different radii", Circle(VecPosition(0, 0), 5), Circle(VecPosition(0, 8), 5), 2,
       {VecPosition(-3, 4), VecPosition(3, 4)}},
      {"one inside", Circle(VecPosition(0, 0), 3), Circle(VecPosition(0.5, 0), 1), 0, {}},
      {"touching inside", Circle(VecPosition(0, 0), 2), Circle(VecPosition(1, 0), 1), 1,
       {VecPosition(2, 0)}},
      {"concentric", Circle(VecPosition(1, 1), 2), Circle(VecPosition(1, 1), 2), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VecPosition p1(99, 99), p2(99, 99);
    ASSERT_EQ(c.a.getIntersectionPoints(c.b, &p1, &p2), c.count);
    if (c.count >= 1) expectPos(p1, c.points[0].x, c.points[0].y);
    if (c.count == 2) expectPos(p2, c.points[1].x, c.points[1].y);
    // Outputs beyond the returned count must keep their marker values, so callers may read only as
    // many points as the count says.
    if (c.count < 2) expectPos(p2, 99, 99, 0);
    if (c.count < 1) expectPos(p1, 99, 99, 0);
    // Checks the table itself: each expected point must lie on both circles, so a mistyped row
    // shows up here.
    for (const auto& p : c.points) {
      EXPECT_NEAR(p.getDistanceTo(c.a.getCenter()), c.a.getRadius(), 1e-9);
      EXPECT_NEAR(p.getDistanceTo(c.b.getCenter()), c.b.getRadius(), 1e-9);
    }
  }
}

// Counts grid cells inside both circles: an independent estimate of the area.
double gridOverlapArea(const Circle& a, const Circle& b) {
  const int n = 1000;
  // The window must contain the whole overlap, or the estimate comes out too small. A step of 8 /
  // 1000 = 0.008 makes each cell 0.000064 in area.
  double lo = -4, hi = 4, step = (hi - lo) / n;
  int count = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The added 0.5 samples the middle of each cell, so the errors along the border largely
      // cancel instead of all leaning to one side.
      VecPosition p(lo + (i + 0.5) * step, lo + (j + 0.5) * step);
      if (a.isInside(p) && b.isInside(p)) ++count;
    }
  return count * step * step;
}

// The number of crossing points does not determine the area: circles touching outside and inside
// both have one, yet the areas are 0 and that of the smaller circle. Containment has to be
// recognised separately. The unit lens has area 2 * acos(1/2) - sqrt(3)/2, which is the value in
// the table.
TEST(CircleTest, IntersectionAreaOfKnownConfigurations) {
  struct Case {
    const char* name;
    Circle a, b;
    double area;
  } cases[] = {
      {"disjoint", Circle(VecPosition(0, 0), 1), Circle(VecPosition(3, 0), 1), 0},
      {"touching", Circle(VecPosition(0, 0), 1), Circle(VecPosition(2, 0), 1), 0},
      {"lens of unit circles", Circle(VecPosition(0, 0), 1), Circle(VecPosition(1, 0), 1),
       2 * PI / 3 - std::sqrt(3.0) / 2},
      {"quarter offset", Circle(VecPosition(0, 0), 1), Circle(VecPosition(1, 1), 1), PI / 2 - 1},
      {"one inside", Circle(VecPosition(0, 0), 3), Circle(VecPosition(0.5, 0), 1), PI},
      {"inside, other way", Circle(VecPosition(0.5, 0), 1), Circle(VecPosition(0, 0), 3), PI},
      {"touching inside", Circle(VecPosition(0, 0), 2), Circle(VecPosition(1, 0), 1), PI},
      {"identical", Circle(VecPosition(1, 1), 2), Circle(VecPosition(1, 1), 2), 4 * PI},
      {"zero radius", Circle(VecPosition(0, 0), 0), Circle(VecPosition(0, 0), 1), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.a.getIntersectionArea(c.b), c.area, 1e-9);
    // The overlap does not depend on which circle is asked, so each row is also run the other way
    // round.
    EXPECT_NEAR(c.b.getIntersectionArea(c.a), c.area, 1e-9);
  }

  // Unequal radii, partly overlapping: compare with a grid count.
  Circle big(VecPosition(-0.5, 0.2), 2), small(VecPosition(1.2, -0.3), 1.1);
  double area = big.getIntersectionArea(small);
  // Makes sure the circles really overlap, since two results of zero would agree without testing
  // anything. The centres are about 1.77 apart, between the difference of the radii, 0.9, and
  // their sum, 3.1.
  EXPECT_GT(area, 0.5);
  EXPECT_NEAR(area, gridOverlapArea(big, small), 0.01);
}

// ---------------------------------------------------------------------------
// Rect
// ---------------------------------------------------------------------------

TEST(RectTest, CornersFromAnyOppositePair) {
  // All four pairs describe the same rectangle. The left top corner has the larger x and the
  // smaller y, matching VecPosition, where front is a larger x and left a smaller y.
  const VecPosition corners[][2] = {
      {VecPosition(1, 5), VecPosition(4, 2)},
      {VecPosition(4, 2), VecPosition(1, 5)},
      {VecPosition(1, 2), VecPosition(4, 5)},
      {VecPosition(4, 5), VecPosition(1, 2)},
  };
  for (const auto& pair : corners) {
    Rect r(pair[0], pair[1]);
    expectPos(r.getPosLeftTop(), 4, 2, 0);
    expectPos(r.getPosRightBottom(), 1, 5, 0);
  }
  Rect r(VecPosition(0, 0), VecPosition(1, 1));
  // Setting both points together sorts them into corners again, so (-1, 3) and (2, -2) come back
  // in swapped roles.
  EXPECT_TRUE(r.setRectanglePoints(VecPosition(-1, 3), VecPosition(2, -2)));
  expectPos(r.getPosLeftTop(), 2, -2, 0);
  expectPos(r.getPosRightBottom(), -1, 3, 0);
  // The single corner setters store the position as given. The y values 8 and -8 are the wrong way
  // round for a left top and a right bottom corner, and they are not reordered.
  EXPECT_TRUE(r.setPosLeftTop(VecPosition(7, 8)));
  EXPECT_TRUE(r.setPosRightBottom(VecPosition(-7, -8)));
  expectPos(r.getPosLeftTop(), 7, 8, 0);
  expectPos(r.getPosRightBottom(), -7, -8, 0);
}

TEST(RectTest, BorderIsOutside) {
  Rect r(VecPosition(1, 2), VecPosition(4, 5));
  struct Case {
    double x, y;
    bool inside;
  } cases[] = {
      {2.5, 3.5, true}, {1.0001, 4.9999, true}, {1, 3, false}, {4, 3, false},
      {2, 2, false},    {2, 5, false},          {0, 3, false}, {2, 6, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(r.isInside(VecPosition(c.x, c.y)), c.inside) << c.x << ", " << c.y;

  std::ostringstream os;
  r.show(os);
  EXPECT_EQ(os.str(), "rect(( 4, 2 ) ( 1, 5 ))");
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TEST(GeometryTest, AbcFormula) {
  // The root with the plus sign comes first, which is not always the larger one: a negative a
  // reverses the order, as the second row shows. In the last row the exact roots are about 0.0035
  // and -0.0035, but one root of 0 is reported.
  struct Case {
    double a, b, c;
    int count;
    double s1, s2;
  } cases[] = {
      {1, -3, 2, 2, 2, 1},
      {-1, 3, -2, 2, 1, 2},
      {1, -2, 1, 1, 1, 0},
      {1, 0, 1, 0, 0, 0},
      {1, 0, -0.0000125, 1, 0, 0},  // discriminant 5e-5 counts as zero
  };
  for (const auto& c : cases) {
    // Marker values show which outputs were written: with one root s2 keeps -99, and with none
    // both do.
    double s1 = -99, s2 = -99;
    ASSERT_EQ(Geometry::abcFormula(c.a, c.b, c.c, &s1, &s2), c.count) << c.a << c.b << c.c;
    EXPECT_NEAR(s1, c.count >= 1 ? c.s1 : -99, 1e-12);
    EXPECT_NEAR(s2, c.count == 2 ? c.s2 : -99, 1e-12);
  }
}

TEST(GeometryTest, GeometricSeries) {
  EXPECT_NEAR(Geometry::getSumGeomSeries(1, 0.5, 3), 1.75, 1e-12);
  EXPECT_NEAR(Geometry::getFirstGeomSeries(1.75, 0.5, 3), 1, 1e-12);
  EXPECT_NEAR(Geometry::getLengthGeomSeries(1, 0.5, 1.75), 3, 1e-12);
  EXPECT_NEAR(Geometry::getLengthGeomSeries(2, 3, 26), 3, 1e-12);  // 2 + 6 + 18
  // The sum would need 2^n = -4, which has no solution, so -1 is returned as an error code.
  EXPECT_EQ(Geometry::getLengthGeomSeries(1, 2, -5), -1);          // no such length
  EXPECT_NEAR(Geometry::getSumInfGeomSeries(1, 0.5), 2, 1e-12);
  EXPECT_NEAR(Geometry::getFirstInfGeomSeries(2, 0.5), 1, 1e-12);

  // The same valid calls are repeated only to show that they write no warnings, so their results
  // are ignored.
  testing::internal::CaptureStderr();
  Geometry::getLengthGeomSeries(1, 0.5, 1.75);
  Geometry::getSumInfGeomSeries(1, 0.5);
  Geometry::getFirstInfGeomSeries(2, 0.5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // These inputs have no meaningful answer, yet the formulas are still evaluated: 1 / (1 - 2) = -1
  // and 3 * (1 - 2) = -3. The length needs the logarithm of a negative ratio, which is NaN. The
  // warnings are expected in the order of the calls.
  testing::internal::CaptureStderr();
  double len = Geometry::getLengthGeomSeries(1, -0.5, 0.5);
  double sum = Geometry::getSumInfGeomSeries(1, 2);
  double first = Geometry::getFirstInfGeomSeries(3, 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "(Geometry:getLengthGeomSeries): negative ratio\n"
            "(Geometry:CalcLengthGeomSeries): series does not converge\n"
            "(Geometry:getFirstInfGeomSeries):series does not converge\n");
  // The warnings do not change the results.
  EXPECT_TRUE(std::isnan(len));
  EXPECT_EQ(sum, -1);
  EXPECT_EQ(first, -3);
}

// ---------------------------------------------------------------------------
// Polar conversions and the matrix
// ---------------------------------------------------------------------------

TEST(PolarTest, PolarToCartesian) {
  // Phi is the vertical angle and theta the horizontal one. The length dist * cos(phi) in the
  // ground plane is split by theta into x and y, and z is dist * sin(phi). For phi -30, theta 180
  // and distance 2 this gives (-sqrt(3), 0, -1). Straight up, theta has no effect.
  struct Case {
    double phi, theta, dist, x, y, z;
  } cases[] = {
      {0, 90, 2, 0, 2, 0},
      {90, 45, 1, 0, 0, 1},
      {0, 0, 3, 3, 0, 0},
      {-30, 180, 2, -std::sqrt(3.0), 0, -1},
      {45, -90, std::sqrt(2.0), 0, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phi << " " << c.theta << " " << c.dist);
    Polar p{c.phi, c.theta, c.dist};
    expectVec(PolarToCartecian(p), c.x, c.y, c.z, kTol);
    EXPECT_EQ(p.phi, c.phi);  // the argument is left alone
    EXPECT_EQ(p.theta, c.theta);
    EXPECT_EQ(p.dist, c.dist);
    // The simulator-order overload: distance, horizontal, vertical.
    salt::Vector3f wire(c.dist, c.theta, c.phi);
    expectVec(PolarToCartecian(wire), c.x, c.y, c.z, kTol);
  }
}

TEST(PolarTest, CartesianToPolar) {
  struct Case {
    double x, y, z, phi, theta, dist;
  } cases[] = {
      {1, 1, 0, 0, 45, std::sqrt(2.0)},
      {0, 0, -3, -90, 0, 3},
      {-1, 0, 0, 0, 180, 1},  // atan2 of +0 over a negative x is +pi
      {0, -2, 0, 0, -90, 2},
      {1, 0, 1, 45, 0, std::sqrt(2.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    // The result holds phi, theta and distance in x, y and z. The tolerance of 1e-9 requires
    // double precision components, since floats near 1.4 are about 1.2e-7 apart.
    expectVec(CartecianToPolar(salt::Vector3f(c.x, c.y, c.z)), c.phi, c.theta, c.dist, kTol);
  }

  // No guard for the zero vector: the vertical angle is NaN.
  salt::Vector3f zero = CartecianToPolar(salt::Vector3f(0, 0, 0));
  EXPECT_TRUE(std::isnan(zero.x));
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.z, 0);
}

TEST(PolarTest, RoundTrips) {
  // Phi stays short of 90 and -90, where x and y almost vanish and theta would rest on rounding
  // alone. Close to those ends a small error in z becomes a larger one in phi, hence the wider
  // tolerance below.
  const Polar readings[] = {
      {0, 180, 1}, {10, -170, 4.5}, {-89, 0.5, 0.3}, {89.5, 179.9, 12}, {-45, -90, 7}, {0, 0, 1e-3},
  };
  for (Polar p : readings) {
    SCOPED_TRACE(testing::Message() << p.phi << " " << p.theta << " " << p.dist);
    expectVec(CartecianToPolar(PolarToCartecian(p)), p.phi, p.theta, p.dist, 1e-7);
  }
  const salt::Vector3f vectors[] = {{1, 2, 3}, {-4, 0, 0.5}, {0.01, -0.02, -5}, {-3, -3, 3}};
  for (salt::Vector3f v : vectors) {
    salt::Vector3f q = CartecianToPolar(v);
    // The vector from CartecianToPolar is ordered phi, theta, distance, while the vector overload
    // of PolarToCartecian expects distance, theta, phi. Passing q on directly would mix them up,
    // so a Polar is filled in first.
    Polar p{q.x, q.y, q.z};
    expectVec(PolarToCartecian(p), v.x, v.y, v.z, kTol);
  }
}

TEST(MatrixTest, IdentityAndColumnMajorLayout) {
  const salt::Vector3f vectors[] = {{1, 2, 3}, {-4.5, 0, 1e-3}, {0, 0, 0}};
  for (const auto& v : vectors) {
    salt::Vector3f r = salt::Matrix::mIdentity.Rotate(v);
    EXPECT_EQ(r.x, v.x);
    EXPECT_EQ(r.y, v.y);
    EXPECT_EQ(r.z, v.z);
  }
  // Indices 0, 5, 10 and 15 are the diagonal of a four by four matrix.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(salt::Matrix::mIdentity.m[i], i % 5 == 0 ? 1 : 0) << i;

  // A default matrix is all zeros, not the identity, so rotating with it would collapse every
  // vector to zero.
  salt::Matrix zero;
  for (double e : zero.m) EXPECT_EQ(e, 0);

  salt::Matrix seq(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  // The element at a row and column is stored at column * 4 + row, here 2 * 4 + 1 = 9.
  EXPECT_EQ(seq(1, 2), 9);  // row 1, column 2
  EXPECT_EQ(seq(3, 0), 3);
  // The call operator gives access to the stored element itself, so the assignment must appear in
  // m at 1 * 4 + 2 = 6.
  seq(2, 1) = -1;
  EXPECT_EQ(seq.m[6], -1);

  // A quarter turn about z, written column by column.
  salt::Matrix turn(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  // The first column is the image of the x axis, so x turns into y. If the values were read row by
  // row, the turn would go the other way and give (0, -1, 0).
  expectVec(turn.Rotate(salt::Vector3f(1, 0, 0)), 0, 1, 0, kTol);
  expectVec(turn.Rotate(salt::Vector3f(0, 1, 2)), -1, 0, 2, kTol);
}

}  // namespace
