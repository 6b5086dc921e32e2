#pragma once
// Planar geometry in degrees: positions and vectors on the field, lines,
// circles and rectangles, plus a few series and quadratic helpers.
// Angles are in degrees, direction 0 is +x, angles grow counter-clockwise.

#include <iostream>
#include <string>

// The value of pi used by every degree conversion of this unit.
constexpr double PI = 3.141592653589793;
// Absolute tolerance for "zero" in every geometric test.
constexpr double EPSILON = 0.0001;

// Any non-zero value is treated as POLAR.
enum CoordSystemT { CARTESIAN = 0, POLAR = 1 };

// ---- degree trigonometry and small helpers ----
double Deg2Rad(double a);
double Rad2Deg(double a);
double cosDeg(double a);
double sinDeg(double a);
double tanDeg(double a);
double atanDeg(double a);
// 0 when both |y| and |x| are below EPSILON, otherwise in (-180, 180].
double atan2Deg(double y, double x);
// Arguments outside [-1, 1] are clamped to the ends of the range.
double acosDeg(double a);
double asinDeg(double a);
// 1 when a > 0, otherwise -1 (so sign(0) is -1).
int sign(double a);
double max(double a, double b);
double min(double a, double b);
// Strict inside a non-wrapping interval; inclusive when it wraps through 0.
bool isAngInInterval(double ang, double angMin, double angMax);
// Direction of the mean of the two unit vectors; 0 when they cancel.
double getBisectorTwoAngles(double a1, double a2);

// A position or vector on the ground plane (metres).
class VecPosition {
 public:
  double x;
  double y;

  VecPosition(double first = 0, double second = 0, CoordSystemT cs = CARTESIAN);

  VecPosition operator-() const;
  VecPosition operator+(const double& d) const;
  VecPosition operator+(const VecPosition& p) const;
  VecPosition operator-(const double& d) const;
  VecPosition operator-(const VecPosition& p) const;
  VecPosition operator*(const double& d) const;
  VecPosition operator*(const VecPosition& p) const;
  VecPosition operator/(const double& d) const;
  VecPosition operator/(const VecPosition& p) const;
  VecPosition& operator=(const double& d);
  VecPosition& operator+=(const VecPosition& p);
  VecPosition& operator+=(const double& d);
  VecPosition& operator-=(const VecPosition& p);
  VecPosition& operator-=(const double& d);
  VecPosition& operator*=(const VecPosition& p);
  VecPosition& operator*=(const double& d);
  VecPosition& operator/=(const VecPosition& p);
  VecPosition& operator/=(const double& d);
  bool operator!=(const VecPosition& p) const;
  bool operator!=(const double& d) const;
  bool operator==(const VecPosition& p) const;
  bool operator==(const double& d) const;

  friend std::ostream& operator<<(std::ostream& os, VecPosition p);

  // Cartesian: "( x, y )" to standard output and a newline; polar:
  // "( r: .., phi: ..  )" without a newline.
  void show(CoordSystemT cs = CARTESIAN) const;
  // Cartesian "( %f, %f )" or polar "( r: %f, phi: %f )".
  std::string str(CoordSystemT cs = CARTESIAN) const;

  bool setX(double dX);
  double getX() const;
  bool setY(double dY);
  double getY() const;

  void setVecPosition(double first = 0, double second = 0, CoordSystemT cs = CARTESIAN);

  double getDistanceTo(const VecPosition p) const;
  double getMagnitude() const;
  // 0 for a vector shorter than EPSILON in both components.
  double getDirection() const;

  // The following change this vector and return its new value; vectors of
  // magnitude up to EPSILON are left unchanged by the two scalings.
  VecPosition setMagnitude(double d);
  VecPosition normalize();
  VecPosition rotate(double angle);
  VecPosition globalToRelative(VecPosition orig, double ang);
  VecPosition relativeToGlobal(VecPosition orig, double ang);

  bool isInFrontOf(const VecPosition& p) const;
  bool isInFrontOf(const double& d) const;
  bool isBehindOf(const VecPosition& p) const;
  bool isBehindOf(const double& d) const;
  bool isLeftOf(const VecPosition& p) const;
  bool isLeftOf(const double& d) const;
  bool isRightOf(const VecPosition& p) const;
  bool isRightOf(const double& d) const;
  bool isBetweenX(const VecPosition& p1, const VecPosition& p2) const;
  bool isBetweenX(const double& d1, const double& d2) const;
  bool isBetweenY(const VecPosition& p1, const VecPosition& p2) const;
  bool isBetweenY(const double& d1, const double& d2) const;

  // (1 - f) * this + f * p.
  VecPosition getVecPositionOnLineFraction(VecPosition& p, double dFrac) const;

  static VecPosition getVecPositionFromPolar(double dMag, double ang);
  // Maps into [-180, 180]; both ends are kept as they are.
  static double normalizeAngle(double angle);
  // p moved dist metres in direction ang.
  static VecPosition givePosition(VecPosition p, double ang, double dist);
};

class Circle;

// The line a*y + b*x + c = 0 (a multiplies y, b multiplies x).
class Line {
 public:
  double a;
  double b;
  double c;

  Line(double dA = 0, double dB = 0, double dC = 0);

  friend std::ostream& operator<<(std::ostream& os, Line l);
  void show(std::ostream& os = std::cout) const;

  // Parallel lines (equal a/b ratios, so also two vertical or two
  // horizontal lines) give (0, 0).
  VecPosition getIntersection(Line line) const;
  // Number of points (0, 1 or 2); s1 gets the point with the larger x (the
  // larger y on a vertical line). Null pointers are skipped.
  int getCircleIntersectionPoints(Circle circle, VecPosition* s1, VecPosition* s2) const;
  Line getTangentLine(VecPosition pos) const;
  VecPosition getPointOnLineClosestTo(VecPosition pos) const;
  double getDistanceWithPoint(VecPosition pos) const;
  // True when the projection of pos lies on the segment p1-p2 (ends included).
  bool isInBetween(VecPosition pos, VecPosition p1, VecPosition p2) const;
  // Write an error line to standard error and return 0 when the line is
  // parallel to the asked axis.
  double getYGivenX(double x) const;
  double getXGivenY(double y) const;
  double getACoefficient() const;
  double getBCoefficient() const;
  double getCCoefficient() const;

  static Line makeLineFromTwoPoints(VecPosition p1, VecPosition p2);
  static Line makeLineFromPositionAndAngle(VecPosition vec, double angle);
};

class Circle {
 public:
  VecPosition posCenter;
  double dRadius;

  // Centre (-1000, -1000), radius 0.
  Circle();
  Circle(VecPosition pos, double dR);

  void show(std::ostream& os = std::cout) const;

  // A radius that is not positive is stored as 0; these return r > 0.
  bool setCircle(VecPosition pos, double dR);
  bool setRadius(double dR);
  double getRadius() const;
  bool setCenter(VecPosition pos);
  VecPosition getCenter() const;
  double getCircumference() const;
  double getArea() const;

  // Strictly closer to the centre than the radius.
  bool isInside(VecPosition pos) const;
  // 0 (apart, nested or concentric), 1 (touching) or 2. With two points, p1
  // lies to the left of the direction from this centre to the other one.
  int getIntersectionPoints(Circle c, VecPosition* p1, VecPosition* p2) const;
  double getIntersectionArea(Circle c) const;
};

// Axis-aligned rectangle; posLeftTop has the larger x and the smaller y.
class Rect {
 public:
  VecPosition posLeftTop;
  VecPosition posRightBottom;

  Rect(VecPosition pos1, VecPosition pos2);

  void show(std::ostream& os = std::cout) const;

  // Strictly inside: the border is outside.
  bool isInside(VecPosition pos) const;
  bool setRectanglePoints(VecPosition pos1, VecPosition pos2);
  bool setPosLeftTop(VecPosition pos);
  VecPosition getPosLeftTop() const;
  bool setPosRightBottom(VecPosition pos);
  VecPosition getPosRightBottom() const;
};

class Geometry {
 public:
  static double getLengthGeomSeries(double dFirst, double dRatio, double dSum);
  static double getSumGeomSeries(double dFirst, double dRatio, double dLength);
  static double getSumInfGeomSeries(double dFirst, double dRatio);
  static double getFirstGeomSeries(double dSum, double dRatio, double dLength);
  static double getFirstInfGeomSeries(double dSum, double dRatio);
  // Real roots of a*x^2 + b*x + c; returns their count. Null pointers are skipped.
  static int abcFormula(double a, double b, double c, double* s1, double* s2);
};
