/*
 * Plane geometry in degrees: angle helpers, a vector class, lines, circles, rectangles and a few
 * series and quadratic formulas. Lines are stored as a*y + b*x + c = 0, so a = 0 is a vertical
 * line and b = 0 a horizontal one; the intersection code branches on that. Circle and line work is
 * built on the vector operators, and polar vector work on the degree trigonometry. Values near
 * zero are judged against EPSILON in many places, while the vector comparisons are exact. Failure
 * is reported through return values or a message on std::cerr, and no function here throws on its
 * own account.
 */
#include "geometry/Geom.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// num / den with the division by zero written out, as IEEE 754 defines it:
// a line's slope ratio a / b is infinite for a horizontal line (b = 0) and
// the line tests compare such ratios on purpose; no line at all (both zero)
// gives NaN, which equals nothing.
double ratio(double num, double den) {
  // A NaN denominator also takes this path, since NaN != 0 holds, and the quotient is then NaN.
  if (den != 0) return num / den;
  if (num == 0 || std::isnan(num)) return std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // signbit rather than a comparison with 0, because it tells -0.0 from 0.0: 1 over -0.0 gives
  // minus infinity, as the hardware division would.
  return std::signbit(num) != std::signbit(den) ? -inf : inf;
}

}  // namespace

// ---------------------------------------------------------------------------
// Degree trigonometry and small helpers
// ---------------------------------------------------------------------------

double Deg2Rad(double a) { return a * PI / 180; }

double Rad2Deg(double a) { return a * 180 / PI; }

double cosDeg(double a) { return std::cos(Deg2Rad(a)); }

double sinDeg(double a) { return std::sin(Deg2Rad(a)); }

double tanDeg(double a) { return std::tan(Deg2Rad(a)); }

double atanDeg(double a) { return Rad2Deg(std::atan(a)); }

double atan2Deg(double y, double x) {
  // A vector this short has no dependable direction, so it counts as pointing along angle 0
  // instead of returning rounding noise.
  if (std::fabs(y) < EPSILON && std::fabs(x) < EPSILON) return 0;
  return 180 * std::atan2(y, x) / PI;
}

double acosDeg(double a) {
  // Rounding can push a computed cosine slightly past 1, for which std::acos returns NaN. Such
  // values are pinned to the end of the range; a NaN argument still passes through as NaN.
  if (a >= 1) return 0;
  if (a <= -1) return 180;
  return 180 * std::acos(a) / PI;
}

double asinDeg(double a) {
  // Pinned to the ends of the range for the same reason as in acosDeg.
  if (a >= 1) return 90;
  if (a <= -1) return -90;
  return 180 * std::asin(a) / PI;
}

// Zero counts as negative here: the result is 1 or -1 and never 0.
int sign(double a) { return a > 0 ? 1 : -1; }

double max(double a, double b) { return a > b ? a : b; }

double min(double a, double b) { return a < b ? a : b; }

// Tests whether ang lies on the arc that runs upwards from angMin to angMax. Each argument gets at
// most one turn added and none is taken off, so they should come in between -360 and 360. With ang
// = -10, angMin = 300 and angMax = 20, ang becomes 350, the interval wraps, and 350 >= 300 gives
// true.
bool isAngInInterval(double ang, double angMin, double angMax) {
  // Bring negative angles into [0, 360); written as a comparison of the sum
  // so that tiny negatives that round to 360 stay where they are.
  if (ang + 360 < 360) ang += 360;
  if (angMin + 360 < 360) angMin += 360;
  if (angMax + 360 < 360) angMax += 360;

  // This plain case leaves out both ends, while the wrapping case below includes them. Equal
  // bounds go to the wrapping case, which then accepts every ordinary angle.
  if (angMax > angMin) return angMin < ang && ang < angMax;
  // The interval wraps through 0.
  return ang <= angMax || ang >= angMin;
}

// Averages the two unit vectors instead of the numbers, so 350 and 10 give 0 and not 180. Opposite
// angles cancel out and have no clear bisector; once the sum is below EPSILON in both parts,
// atan2Deg answers 0.
double getBisectorTwoAngles(double a1, double a2) {
  double cx = (cosDeg(a1) + cosDeg(a2)) / 2;
  double cy = (sinDeg(a1) + sinDeg(a2)) / 2;
  return VecPosition::normalizeAngle(atan2Deg(cy, cx));
}

// ---------------------------------------------------------------------------
// VecPosition
// ---------------------------------------------------------------------------

VecPosition::VecPosition(double first, double second, CoordSystemT cs) : x(0), y(0) {
  setVecPosition(first, second, cs);
}

VecPosition VecPosition::operator-() const { return VecPosition(-x, -y); }

VecPosition VecPosition::operator+(const double& d) const { return VecPosition(x + d, y + d); }

VecPosition VecPosition::operator+(const VecPosition& p) const {
  return VecPosition(x + p.x, y + p.y);
}

VecPosition VecPosition::operator-(const double& d) const { return VecPosition(x - d, y - d); }

VecPosition VecPosition::operator-(const VecPosition& p) const {
  return VecPosition(x - p.x, y - p.y);
}

VecPosition VecPosition::operator*(const double& d) const { return VecPosition(x * d, y * d); }

VecPosition VecPosition::operator*(const VecPosition& p) const {
  return VecPosition(x * p.x, y * p.y);
}

// Nothing checks for a zero divisor in the division operators; the coordinates then become
// infinite or NaN under IEEE 754 arithmetic.
VecPosition VecPosition::operator/(const double& d) const { return VecPosition(x / d, y / d); }

VecPosition VecPosition::operator/(const VecPosition& p) const {
  return VecPosition(x / p.x, y / p.y);
}

VecPosition& VecPosition::operator=(const double& d) {
  x = d;
  y = d;
  return *this;
}

VecPosition& VecPosition::operator+=(const VecPosition& p) {
  x += p.x;
  y += p.y;
  return *this;
}

VecPosition& VecPosition::operator+=(const double& d) {
  x += d;
  y += d;
  return *this;
}

VecPosition& VecPosition::operator-=(const VecPosition& p) {
  x -= p.x;
  y -= p.y;
  return *this;
}

VecPosition& VecPosition::operator-=(const double& d) {
  x -= d;
  y -= d;
  return *this;
}

VecPosition& VecPosition::operator*=(const VecPosition& p) {
  x *= p.x;
  y *= p.y;
  return *this;
}

VecPosition& VecPosition::operator*=(const double& d) {
  x *= d;
  y *= d;
  return *this;
}

VecPosition& VecPosition::operator/=(const VecPosition& p) {
  x /= p.x;
  y /= p.y;
  return *this;
}

VecPosition& VecPosition::operator/=(const double& d) {
  x /= d;
  y /= d;
  return *this;
}

// Exact comparison without tolerance, so two points computed along different routes may differ in
// the last bit. Use getDistanceTo with a threshold where closeness is meant.
bool VecPosition::operator!=(const VecPosition& p) const { return x != p.x || y != p.y; }

// True as soon as one coordinate differs from d, which makes it the exact opposite of the ==
// below, where both must equal d.
bool VecPosition::operator!=(const double& d) const { return x != d || y != d; }

bool VecPosition::operator==(const VecPosition& p) const { return x == p.x && y == p.y; }

bool VecPosition::operator==(const double& d) const { return x == d && y == d; }

std::ostream& operator<<(std::ostream& os, VecPosition p) {
  return os << "( " << p.x << ", " << p.y << " )";
}

void VecPosition::show(CoordSystemT cs) const {
  if (cs == CARTESIAN)
    std::cout << *this << std::endl;
  else
    std::cout << "( r: " << getMagnitude() << ", phi: " << getDirection() << "  )";
}

std::string VecPosition::str(CoordSystemT cs) const {
  const char* format = (cs == CARTESIAN) ? "( %f, %f )" : "( r: %f, phi: %f )";
  double first = (cs == CARTESIAN) ? x : getMagnitude();
  double second = (cs == CARTESIAN) ? y : getDirection();
  // %f of a large value has hundreds of digits, so size the buffer first.
  int len = std::snprintf(nullptr, 0, format, first, second);
  if (len < 0) return std::string();
  // One byte more than the measured length, for the terminating zero that snprintf writes; the
  // returned string leaves that byte out.
  std::vector<char> buf(static_cast<size_t>(len) + 1);
  std::snprintf(buf.data(), buf.size(), format, first, second);
  return std::string(buf.data(), static_cast<size_t>(len));
}

bool VecPosition::setX(double dX) {
  x = dX;
  return true;
}

double VecPosition::getX() const { return x; }

bool VecPosition::setY(double dY) {
  y = dY;
  return true;
}

double VecPosition::getY() const { return y; }

void VecPosition::setVecPosition(double first, double second, CoordSystemT cs) {
  if (cs == CARTESIAN) {
    x = first;
    y = second;
  } else {
    *this = getVecPositionFromPolar(first, second);
  }
}

double VecPosition::getDistanceTo(const VecPosition p) const { return (*this - p).getMagnitude(); }

double VecPosition::getMagnitude() const { return std::sqrt(x * x + y * y); }

double VecPosition::getDirection() const { return atan2Deg(y, x); }

// Scales this vector in place and returns a copy of it. (3, 4) set to 10 is multiplied by 10 / 5
// and becomes (6, 8); a negative d turns it round. A vector no longer than EPSILON has no usable
// direction and stays unchanged, so after normalize() the length is not guaranteed to be 1.
VecPosition VecPosition::setMagnitude(double d) {
  double mag = getMagnitude();
  if (mag > EPSILON) (*this) *= (d / mag);
  return *this;
}

VecPosition VecPosition::normalize() { return setMagnitude(1.0); }

// Goes through polar form and changes this object, not only the returned copy. A positive angle
// turns from the x axis towards the y axis: (1, 0) rotated by 90 becomes (0, 1) up to rounding.
VecPosition VecPosition::rotate(double angle) {
  double mag = getMagnitude();
  double dir = getDirection() + angle;
  setVecPosition(mag, dir, POLAR);
  return *this;
}

// Rewrites this point in the frame that sits at orig and is turned by ang. The shift must come
// before the rotation, which turns about (0, 0). Point (3, 4) seen from (3, 2) with ang 90 becomes
// (0, 2) and then (2, 0).
VecPosition VecPosition::globalToRelative(VecPosition orig, double ang) {
  *this -= orig;
  return rotate(-ang);
}

// Undoes globalToRelative by taking the inverse steps in reverse order: rotate first, then shift.
// It also changes the object itself.
VecPosition VecPosition::relativeToGlobal(VecPosition orig, double ang) {
  rotate(ang);
  *this += orig;
  return *this;
}

// Forward is the direction of growing x.
bool VecPosition::isInFrontOf(const VecPosition& p) const { return x > p.x; }

bool VecPosition::isInFrontOf(const double& d) const { return x > d; }

bool VecPosition::isBehindOf(const VecPosition& p) const { return x < p.x; }

bool VecPosition::isBehindOf(const double& d) const { return x < d; }

// Left is the side of smaller y, the reverse of a usual drawing with x pointing forward. Rect
// names its corners by the same convention.
bool VecPosition::isLeftOf(const VecPosition& p) const { return y < p.y; }

bool VecPosition::isLeftOf(const double& d) const { return y < d; }

bool VecPosition::isRightOf(const VecPosition& p) const { return y > p.y; }

bool VecPosition::isRightOf(const double& d) const { return y > d; }

bool VecPosition::isBetweenX(const VecPosition& p1, const VecPosition& p2) const {
  return isBetweenX(p1.x, p2.x);
}

// Both ends are excluded and d1 has to be the lower one; with the bounds swapped the result is
// false for every x.
bool VecPosition::isBetweenX(const double& d1, const double& d2) const {
  return d1 < x && x < d2;
}

bool VecPosition::isBetweenY(const VecPosition& p1, const VecPosition& p2) const {
  return isBetweenY(p1.y, p2.y);
}

bool VecPosition::isBetweenY(const double& d1, const double& d2) const {
  return d1 < y && y < d2;
}

// Fraction 0 gives this point and 1 gives p; from (0, 0) to (10, 0), 0.25 gives (2.5, 0). The
// fraction is not clamped, so values outside 0 to 1 extend beyond the two points.
VecPosition VecPosition::getVecPositionOnLineFraction(VecPosition& p, double dFrac) const {
  return (*this) * (1.0 - dFrac) + p * dFrac;
}

VecPosition VecPosition::getVecPositionFromPolar(double dMag, double ang) {
  return VecPosition(dMag * cosDeg(ang), dMag * sinDeg(ang));
}

// Brings an angle into -180 to 180 by whole turns: 190 becomes -170. Since 540 gives 180 and -540
// gives -180, the same direction can come out as two different numbers.
double VecPosition::normalizeAngle(double angle) {
  // A value that is not finite could never leave the loops below.
  if (!std::isfinite(angle)) return angle;
  // Far-off angles would take the loops (nearly) forever; fmod is exact, and
  // so is every step of the loops below 2^55, so the result is the same.
  if (std::fabs(angle) > 3600.0) angle = std::fmod(angle, 360.0);
  // The loops keep both ends, 180 and -180, as they are.
  while (angle > 180.0) angle -= 360.0;
  while (angle < -180.0) angle += 360.0;
  return angle;
}

// The point reached from p by going dist in the global direction ang; a negative dist goes the
// opposite way.
VecPosition VecPosition::givePosition(VecPosition p, double ang, double dist) {
  return VecPosition(p.x + dist * cosDeg(ang), p.y + dist * sinDeg(ang));
}

// ---------------------------------------------------------------------------
// Line
// ---------------------------------------------------------------------------

Line::Line(double dA, double dB, double dC) : a(dA), b(dB), c(dC) {}

std::ostream& operator<<(std::ostream& os, Line l) {
  double a = l.getACoefficient();
  double b = l.getBCoefficient();
  double c = l.getCCoefficient();

  // With a = 0 the equation cannot be solved for y, so the line is written by its fixed x instead.
  if (a == 0) {
    os << "x = " << -c / b;
  } else {
    os << "y = ";
    if (b != 0) os << -b / a << "x ";
    if (c > 0)
      os << "- " << std::fabs(c / a);
    else if (c < 0)
      os << "+ " << std::fabs(c / a);
  }
  return os;
}

void Line::show(std::ostream& os) const { os << *this; }

// Finds the common point by eliminating y from the two equations. Parallel lines return a
// default-constructed point with no separate signal, so a caller that must tell the cases apart
// has to compare the slopes itself.
VecPosition Line::getIntersection(Line line) const {
  VecPosition pos;
  double x, y;
  if (ratio(a, b) == ratio(line.getACoefficient(), line.getBCoefficient())) return pos;  // parallel

  // Vertical lines are handled first because getYGivenX cannot serve them; y is taken from the
  // other line, since two vertical lines were already caught as parallel.
  if (a == 0) {
    x = -c / b;
    y = line.getYGivenX(x);
  } else if (line.getACoefficient() == 0) {
    x = -line.getCCoefficient() / line.getBCoefficient();
    y = getYGivenX(x);
  } else {
    // For y = x (1, -1, 0) and y = -x + 2 (1, 1, -2) this is (-2 - 0) / (-1 - 1) = 1, and y
    // follows as 1.
    x = (a * line.getCCoefficient() - line.getACoefficient() * c) /
        (line.getACoefficient() * b - a * line.getBCoefficient());
    y = getYGivenX(x);
  }
  pos.setVecPosition(x, y);
  return pos;
}

// Returns how many points were found and writes that many; either pointer may be null. It drops a
// perpendicular from the centre to the line and steps half a chord to each side. For the line y =
// 0 and a circle at (0, 3) with radius 5, the foot is (0, 0), the distance 3 and the half chord 4,
// giving (4, 0) and (-4, 0).
int Line::getCircleIntersectionPoints(Circle circle, VecPosition* s1, VecPosition* s2) const {
  double norm = std::sqrt(a * a + b * b);
  // Written as a negated comparison so that NaN coefficients are turned away as well.
  if (!(norm > 0)) return 0;  // not a line

  VecPosition center = circle.getCenter();
  double r = circle.getRadius();
  VecPosition foot = getPointOnLineClosestTo(center);
  double d = foot.getDistanceTo(center);

  // Tested before the miss below, so a line that passes the circle by less than EPSILON still
  // counts as touching. Only s1 is written.
  if (std::fabs(d - r) < EPSILON) {  // tangent
    if (s1 != nullptr) *s1 = foot;
    return 1;
  }
  if (d > r) return 0;

  double half = std::sqrt(r * r - d * d);
  // Unit direction along the line: a*y + b*x = const is kept by (a, -b).
  VecPosition dir(a / norm, -b / norm);
  // Fixes the order of the results whatever the signs of a and b: s1 is the point with the larger
  // x, or with the larger y on a vertical line.
  if (dir.x < 0 || (dir.x == 0 && dir.y < 0)) dir = -dir;
  if (s1 != nullptr) *s1 = foot + dir * half;
  if (s2 != nullptr) *s2 = foot - dir * half;
  return 2;
}

// The result is the line through pos at right angles to this one: swapping the coefficients and
// negating one turns the direction by 90 degrees, and c is chosen so that pos satisfies the
// equation.
Line Line::getTangentLine(VecPosition pos) const { return Line(b, -a, a * pos.x - b * pos.y); }

VecPosition Line::getPointOnLineClosestTo(VecPosition pos) const {
  Line l2 = getTangentLine(pos);
  double c2 = l2.getCCoefficient();
  double x, y;

  if (ratio(a, b) == ratio(b, -a)) return VecPosition(0, 0);  // only for a degenerate line

  if (a == 0) {
    x = -c / b;
    y = l2.getYGivenX(x);
  } else if (b != 0) {
    // Intersection of this line with the perpendicular l2, both solved for x. For y = x (1, -1, 0)
    // and pos (2, 0), c2 is 2 and x = (2 - 0) / 2 = 1, so the foot is (1, 1).
    x = (a * c2 - b * c) / (a * a + b * b);
    y = getYGivenX(x);
  } else {
    x = c2 / a;
    y = getYGivenX(x);
  }
  return VecPosition(x, y);
}

double Line::getDistanceWithPoint(VecPosition pos) const {
  return pos.getDistanceTo(getPointOnLineClosestTo(pos));
}

// Projects pos onto the line and asks whether the foot lies between p1 and p2, ends included. The
// distance test means this only if p1 and p2 are themselves on the line. With p1 (0, 0) and p2 (4,
// 0), pos (5, 3) has its foot at (5, 0), which is 5 from p1 and fails.
bool Line::isInBetween(VecPosition pos, VecPosition p1, VecPosition p2) const {
  VecPosition q = getPointOnLineClosestTo(pos);
  double len = p1.getDistanceTo(p2);
  return q.getDistanceTo(p1) <= len && q.getDistanceTo(p2) <= len;
}

double Line::getYGivenX(double x) const {
  // A vertical line has no single y for an x. The 0 returned after the message is a placeholder
  // that callers cannot tell from a real result.
  if (a == 0) {
    std::cerr << "(Line::getYGivenX) Cannot calculate Y coordinate: ";
    show(std::cerr);
    std::cerr << std::endl;
    return 0;
  }
  return -(b * x + c) / a;
}

double Line::getXGivenY(double y) const {
  if (b == 0) {
    std::cerr << "(Line::getXGivenY) Cannot calculate X coordinate\n";
    return 0;
  }
  return -(a * y + c) / b;
}

double Line::getACoefficient() const { return a; }

double Line::getBCoefficient() const { return b; }

double Line::getCCoefficient() const { return c; }

// Non-vertical lines come out with a = 1, so b is the negated slope. (0, 1) and (2, 5) give m = 2
// and Line(1, -2, -1), which is y = 2x + 1. Points that coincide give the vertical line through
// them.
Line Line::makeLineFromTwoPoints(VecPosition p1, VecPosition p2) {
  double dx = p2.x - p1.x;
  if (std::fabs(dx) < EPSILON) return Line(0, 1, -p2.x);  // vertical
  double m = (p2.y - p1.y) / dx;
  return Line(1, -m, -p2.y + m * p2.x);
}

Line Line::makeLineFromPositionAndAngle(VecPosition vec, double angle) {
  // The second point is one unit away, so at angles very close to 90 or -90 the x step falls below
  // EPSILON and the vertical form is chosen.
  return makeLineFromTwoPoints(vec, vec + VecPosition(cosDeg(angle), sinDeg(angle)));
}

// ---------------------------------------------------------------------------
// Circle
// ---------------------------------------------------------------------------

Circle::Circle() : posCenter(-1000.0, -1000.0), dRadius(0) {}

Circle::Circle(VecPosition pos, double dR) : posCenter(pos), dRadius(0) { setCircle(pos, dR); }

void Circle::show(std::ostream& os) const { os << "c:" << posCenter << ", r:" << dRadius; }

// The centre is taken over even when the radius is refused; the result reports on the radius
// alone.
bool Circle::setCircle(VecPosition pos, double dR) {
  setCenter(pos);
  return setRadius(dR);
}

// Zero, negative and NaN radii are stored as 0 and reported with false, so dRadius is never
// negative after this call.
bool Circle::setRadius(double dR) {
  dRadius = dR > 0 ? dR : 0;
  return dR > 0;
}

double Circle::getRadius() const { return dRadius; }

bool Circle::setCenter(VecPosition pos) {
  posCenter = pos;
  return true;
}

VecPosition Circle::getCenter() const { return posCenter; }

double Circle::getCircumference() const { return 2.0 * PI * dRadius; }

double Circle::getArea() const { return PI * dRadius * dRadius; }

// Points on the edge are outside, and so a circle of radius 0 contains nothing.
bool Circle::isInside(VecPosition pos) const { return posCenter.getDistanceTo(pos) < dRadius; }

// Returns the number of points and writes that many, skipping null pointers. For centres (0, 0)
// and (6, 0) with both radii 5, along is 36 / 12 = 3 and h is sqrt(25 - 9) = 4, giving (3, 4) and
// (3, -4).
int Circle::getIntersectionPoints(Circle c, VecPosition* p1, VecPosition* p2) const {
  VecPosition c1 = posCenter, c2 = c.getCenter();
  double r1 = dRadius, r2 = c.getRadius();
  double d = c1.getDistanceTo(c2);

  // Concentric circles meet nowhere or everywhere; report no single points.
  if (d < EPSILON) return 0;
  double outer = r1 + r2;
  double inner = std::fabs(r1 - r2);
  // The circles are too far apart, or one lies inside the other without touching. The EPSILON
  // margin lets near contacts through to the single-point case below.
  if (d > outer + EPSILON || d < inner - EPSILON) return 0;

  // Distance from c1, along the line of centres, to the chord.
  double along = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
  VecPosition unit = (c2 - c1) / d;
  VecPosition base = c1 + unit * along;

  if (std::fabs(d - outer) < EPSILON || std::fabs(d - inner) < EPSILON) {
    if (p1 != nullptr) *p1 = base;
    return 1;
  }

  double h2 = r1 * r1 - along * along;
  // Rounding can leave h2 just below zero when the circles barely meet; the square root would then
  // be NaN.
  double h = h2 > 0 ? std::sqrt(h2) : 0;
  // The line of centres turned by 90 degrees, which is the direction of the chord. It decides
  // which point goes to p1, so swapping the two circles swaps the points.
  VecPosition left(-unit.y, unit.x);
  if (p1 != nullptr) *p1 = base + left * h;
  if (p2 != nullptr) *p2 = base - left * h;
  return 2;
}

double Circle::getIntersectionArea(Circle c) const {
  double r1 = dRadius, r2 = c.getRadius();
  double d = posCenter.getDistanceTo(c.getCenter());

  if (d >= r1 + r2) return 0;
  // One circle lies within the other, so the overlap is the whole smaller one. Together with the
  // test above this also catches d = 0 and a zero radius, which keeps the divisions below from
  // dividing by zero.
  if (d <= std::fabs(r1 - r2)) {
    double r = min(r1, r2);
    return PI * r * r;
  }

  // Two circular segments on either side of the common chord.
  auto clamp = [](double v) { return v > 1 ? 1.0 : (v < -1 ? -1.0 : v); };
  // alpha is half the angle that the chord spans at this centre, by the law of cosines, so r1 * r1
  // * alpha is the area of the whole sector.
  double alpha = std::acos(clamp((d * d + r1 * r1 - r2 * r2) / (2.0 * d * r1)));
  double beta = std::acos(clamp((d * d + r2 * r2 - r1 * r1) / (2.0 * d * r2)));
  double k = (-d + r1 + r2) * (d + r1 - r2) * (d - r1 + r2) * (d + r1 + r2);
  // Both sectors minus the kite formed by the centres and the crossing points, whose area is half
  // the root of k. With both radii and d equal to 1, alpha and beta are 60 degrees, k is 3 and the
  // overlap is about 1.228.
  return r1 * r1 * alpha + r2 * r2 * beta - 0.5 * std::sqrt(k > 0 ? k : 0);
}

// ---------------------------------------------------------------------------
// Rect
// ---------------------------------------------------------------------------

Rect::Rect(VecPosition pos1, VecPosition pos2) { setRectanglePoints(pos1, pos2); }

void Rect::show(std::ostream& os) const {
  os << "rect(" << posLeftTop << " " << posRightBottom << ")";
}

// The left top corner holds the larger x and the smaller y, hence the opposite directions of the
// two tests. Points on the border are outside.
bool Rect::isInside(VecPosition pos) const {
  return posRightBottom.x < pos.x && pos.x < posLeftTop.x && posLeftTop.y < pos.y &&
         pos.y < posRightBottom.y;
}

// Accepts any two opposite corners and sorts them: (0, 0) and (2, 3) give left top (2, 0) and
// right bottom (0, 3).
bool Rect::setRectanglePoints(VecPosition pos1, VecPosition pos2) {
  posLeftTop.setX(max(pos1.x, pos2.x));
  posLeftTop.setY(min(pos1.y, pos2.y));
  posRightBottom.setX(min(pos1.x, pos2.x));
  posRightBottom.setY(max(pos1.y, pos2.y));
  return true;
}

// Stores the corner without sorting, unlike setRectanglePoints. The caller must keep it at larger
// x and smaller y than the other corner, or isInside is false everywhere.
bool Rect::setPosLeftTop(VecPosition pos) {
  posLeftTop = pos;
  return true;
}

VecPosition Rect::getPosLeftTop() const { return posLeftTop; }

bool Rect::setPosRightBottom(VecPosition pos) {
  posRightBottom = pos;
  return true;
}

VecPosition Rect::getPosRightBottom() const { return posRightBottom; }

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

double Geometry::getLengthGeomSeries(double dFirst, double dRatio, double dSum) {
  if (dRatio < 0) std::cerr << "(Geometry:getLengthGeomSeries): negative ratio" << std::endl;
  double t = dSum * (dRatio - 1) / dFirst + 1;
  // No number of terms reaches this sum. With first term 1 and ratio 0.5 the sums stay below 2, so
  // asking for 3 gives t = -0.5 and the answer -1.
  if (t <= 0) return -1;
  // First term 1, ratio 2 and sum 7 give t = 8 and log 8 / log 2 = 3 terms. The result need not be
  // whole.
  return std::log(t) / std::log(dRatio);
}

// Closed form for a ratio other than 1: first term 1, ratio 2 and 3 terms give (1 - 8) / (1 - 2) =
// 7.
double Geometry::getSumGeomSeries(double dFirst, double dRatio, double dLength) {
  return dFirst * (1 - std::pow(dRatio, dLength)) / (1 - dRatio);
}

double Geometry::getSumInfGeomSeries(double dFirst, double dRatio) {
  // Only warns; the formula is still evaluated, and for such a ratio its value is not the sum of
  // the series.
  if (dRatio > 1)
    std::cerr << "(Geometry:CalcLengthGeomSeries): series does not converge" << std::endl;
  return dFirst / (1 - dRatio);
}

// getSumGeomSeries solved for the first term: sum 7, ratio 2 and length 3 give back 1.
double Geometry::getFirstGeomSeries(double dSum, double dRatio, double dLength) {
  return dSum * (1 - dRatio) / (1 - std::pow(dRatio, dLength));
}

double Geometry::getFirstInfGeomSeries(double dSum, double dRatio) {
  if (dRatio > 1)
    std::cerr << "(Geometry:getFirstInfGeomSeries):series does not converge" << std::endl;
  return dSum * (1 - dRatio);
}

// Real roots of a*x^2 + b*x + c, where a must not be 0. The return value is the number of roots,
// and null pointers are skipped. For 1, -3, 2 the discriminant is 1 and the roots are 2 and 1; s1
// is the larger one when a is positive.
int Geometry::abcFormula(double a, double b, double c, double* s1, double* s2) {
  double discr = b * b - 4 * a * c;
  // A discriminant this close to zero counts as a double root, even when slightly negative, so it
  // has to be tested before the sign. s2 is left untouched.
  if (std::fabs(discr) < EPSILON) {
    if (s1 != nullptr) *s1 = -b / (2 * a);
    return 1;
  }
  if (discr < 0) return 0;
  double root = std::sqrt(discr);
  if (s1 != nullptr) *s1 = (-b + root) / (2 * a);
  if (s2 != nullptr) *s2 = (-b - root) / (2 * a);
  return 2;
}
