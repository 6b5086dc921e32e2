#include "world/WorldModel.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

const double kRad2Deg = 57.29577951308232;

// Post top height above the ground, and the post separation the triangle of
// two posts is solved with.
const double kPostHeight = 0.8;
const double kPostSeparation = 2.1;

salt::Vector3f sub(const salt::Vector3f& a, const salt::Vector3f& b) {
  return salt::Vector3f(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Noisy distances can give a cosine a little outside [-1, 1]; acos would
// return NaN and the NaN would spread into the pose, the ball and every
// player. Taking the nearest end gives the nearest real triangle. Written so
// that a NaN argument also lands on 1.
double clampCos(double c) {
  if (!(c < 1)) return 1;
  if (c < -1) return -1;
  return c;
}

// The law-of-cosines quotient num / den, clamped. A zero distance makes den
// zero; the result is then what the infinite quotient would clamp to (its
// sign as IEEE 754 gives it, signed zeros included), and 1 for 0 / 0.
double cosineOf(double num, double den) {
  if (den != 0) return clampCos(num / den);
  if (num == 0 || std::isnan(num)) return 1;
  return std::signbit(num) != std::signbit(den) ? -1 : 1;
}

// The effector names by joint number.
const char* const kJointNames[22] = {
    "he1",  "he2",  "lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
    "lle4", "rle4", "lle5", "rle5", "lle6", "rle6", "lae1", "rae1",
    "lae2", "rae2", "lae3", "rae3", "lae4", "rae4"};

// A camera reading that some place on or around the field can give: every
// number finite, the angles within a turn, and the distance at most the
// diagonal of the field with a generous 10 m margin beyond every line
// (50 m x 40 m: 64.03 m; the field's own diagonal is 36.06 m). Anything else
// (a distance of 1e200, say) would carry an infinite or NaN pose, ball or
// player position into every later cycle.
const double kMaxReadingDistance = 64.1;

bool plausible(const Polar& p) {
  return std::isfinite(p.dist) && std::isfinite(p.theta) &&
         std::isfinite(p.phi) && p.dist >= 0 && p.dist <= kMaxReadingDistance &&
         std::fabs(p.theta) <= 360 && std::fabs(p.phi) <= 360;
}

// The numbers the server gives players: 1 to 11. Any other number from a
// message would be one more map entry that every cycle walks.
bool isPlayerNumber(int n) { return n >= 1 && n <= 11; }

// Each joint's range in degrees, by joint number, as the server builds the
// robot; after the 22 of every robot the toes (lle7, rle7) of the types
// that have them.
const double kJointRange[24][2] = {
    {-120, 120}, {-45, 45},   {-90, 1},    {-90, 1},    {-25, 45},   {-45, 25},
    {-25, 100},  {-25, 100},  {-130, 1},   {-130, 1},   {-45, 75},   {-45, 75},
    {-45, 25},   {-25, 45},   {-120, 120}, {-120, 120}, {-1, 95},    {-95, 1},
    {-120, 120}, {-120, 120}, {-90, 1},    {-1, 90},    {-1, 70},    {-1, 70}};
const char* const kToeNames[2] = {"lle7", "rle7"};

// The number of one of the robot's joint perceptors, -1 for any other
// name: each effector name with its 'e' read as 'j' (he1 -> hj1, lle3 ->
// llj3, rae2 -> raj2); the toes' llj7 and rlj7 (22, 23) only for a robot
// with toes.
int jointPerceptor(const std::string& name, bool toes) {
  for (int j = 0; j < (toes ? 24 : 22); ++j) {
    const char* e = j < 22 ? kJointNames[j] : kToeNames[j - 22];
    const std::size_t n = std::strlen(e);
    if (name.size() != n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i)
      same = name[i] == (e[i] == 'e' ? 'j' : e[i]);
    if (same) return j;
  }
  return -1;
}

// One server cycle.
const double kCycle = 0.02;

// A reading no robot of this body gives: a component not finite or beyond
// the bound.
bool absurd(const salt::Vector3f& v, double bound) {
  return !(std::fabs(v.x) <= bound && std::fabs(v.y) <= bound && std::fabs(v.z) <= bound);
}

}  // namespace

WorldModel::WorldModel() {
  for (int i = 0; i < 22; ++i) jointNames[i] = kJointNames[i];
}

// ---------------------------------------------------------------- setters

void WorldModel::setMyNum(int n) { myNum = n; }
void WorldModel::setOurName(std::string s) { ourName = s; }
void WorldModel::setServerTime(double t) { serverTime = t; }

void WorldModel::takeServerTime(double t) {
  if (!std::isfinite(t)) {
    if (timeKnown) serverTime += kCycle;
    return;
  }
  const double step = t - serverTime;
  if (!timeKnown || (step >= 0 && step <= kMaxTimeStep)) {
    serverTime = t;
    timeKnown = true;
    jumpRun = 0;
    return;
  }
  // A jump: one bogus time must not move every timer that is armed with it,
  // but a clock that really was reset, or a server that really stalled, goes
  // on steadily from the new time.
  const double d = t - jumpTime;
  jumpRun = jumpRun > 0 && d >= 0 && d <= kMaxTimeStep ? jumpRun + 1 : 1;
  jumpTime = t;
  if (jumpRun >= kTimeConfirm) {
    serverTime = t;
    jumpRun = 0;
    return;
  }
  serverTime += kCycle;
}
void WorldModel::setTime(double t) { time = t; }
void WorldModel::setPlayMode(PlayMode m) { playMode = m; }
void WorldModel::setTeamSide(std::string s) { teamSide = s; }
void WorldModel::setOppName(std::string s) { oppName = s; }
void WorldModel::setSense(bool b) { sense = b; }

void WorldModel::setLastMsg(std::string text, double t) {
  lastMsgTime = t;
  lastMsgAt = serverTime;
  lastMsg = text;
}

bool WorldModel::isTeamSpeakerDirection(double direction) {
  if (!std::isfinite(direction) || std::fabs(direction) > 180) return false;
  if (!everLocalized) return true;
  // Where our goalkeeper can be: its goal area, 3 m x 2.5 m in front of our
  // goal, with a metre of margin for its steps and our own position error.
  const double xMin = -16, xMax = -11.5, yMin = -2.5, yMax = 2.5;
  const salt::Vector3f me = getMyPos();
  const double dx = std::cos(Deg2Rad(direction)), dy = std::sin(Deg2Rad(direction));
  // The ray me + s (dx, dy), s >= 0, against the box, one axis at a time.
  double sIn = 0, sOut = 1e9;
  const double from[2] = {me.x, me.y}, dir[2] = {dx, dy};
  const double lo[2] = {xMin, yMin}, hi[2] = {xMax, yMax};
  for (int k = 0; k < 2; ++k) {
    if (std::fabs(dir[k]) < 1e-12) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    double a = (lo[k] - from[k]) / dir[k], b = (hi[k] - from[k]) / dir[k];
    if (a > b) std::swap(a, b);
    if (a > sIn) sIn = a;
    if (b < sOut) sOut = b;
  }
  return sIn <= sOut;
}

void WorldModel::setGyro(salt::Vector3f g) {
  if (absurd(g, kMaxGyro)) return;
  gyro = g;
}

void WorldModel::setACC(salt::Vector3f a) {
  // One absurd reading would hold the filtered value beyond the fall
  // thresholds for minutes: it is not taken at all.
  if (absurd(a, kMaxAcc)) return;
  tilt.update(gyro.x, gyro.y, gyro.z, a.x, a.y, a.z, 0.02);
  acc.x = 0.1 * a.x + 0.9 * acc.x;
  acc.y = 0.1 * a.y + 0.9 * acc.y;
  acc.z = 0.1 * a.z + 0.9 * acc.z;
}

void WorldModel::setBallPolarPos(Polar p) {
  if (!plausible(p)) return;
  ballLastSeen = serverTime;
  ballRelPos = PolarToCartecian(p);
}

void WorldModel::setFlagPos(std::string name, Polar p) {
  if (!plausible(p)) return;
  flagPolar[name] = p;
  flagLastSeen[name] = serverTime;
}

void WorldModel::setJointAngle(std::string perceptorName, double angle) {
  // Perceptor and effector names differ in one letter: hj1 -> he1,
  // llj3 -> lle3. Names of joints the robot does not have are not stored.
  // The argument is our own copy, so it is renamed in place. An angle far
  // outside the joint's range is no reading (the server clamps every joint
  // to its range; hard falls push one up to some 50 degrees beyond it).
  const int j = jointPerceptor(perceptorName, body().toes);
  if (j < 0) return;
  if (!(angle >= kJointRange[j][0] - kJointMargin && angle <= kJointRange[j][1] + kJointMargin))
    return;
  std::string& e = perceptorName;
  if (!e.empty() && e[0] == 'h') {
    if (e.size() > 1) e[1] = 'e';
  } else if (e.size() > 2) {
    e[2] = 'e';
  }
  double& current = jointAngle[e];
  lastJointAngle[e] = current;
  current = angle;
}

void WorldModel::setFootPress(std::string foot, FootRes r) {
  if (foot != "rf" && foot != "lf") return;  // the robot has two feet
  if (foot == "rf")
    rightFootTime = serverTime;
  else
    leftFootTime = serverTime;
  footPress[foot] = r;
}

void WorldModel::setOurPlayerPos(int n, Polar p) {
  if (!isPlayerNumber(n) || !plausible(p)) return;
  RelPlayerInfo& r = ourRel[n];
  r.head = p;
  r.lastSeen = serverTime;
}

void WorldModel::setOppPlayerPos(int n, Polar p) {
  if (!isPlayerNumber(n) || !plausible(p)) return;
  RelPlayerInfo& r = oppRel[n];
  r.head = p;
  r.lastSeen = serverTime;
}

namespace {
// The field of a seen player that a body-part name refers to; null for the
// head (which has its own setter) and for parts the agent does not track.
Polar* partOf(RelPlayerInfo& r, const std::string& part) {
  if (part == "lfoot") return &r.lfoot;
  if (part == "rfoot") return &r.rfoot;
  if (part == "llowerarm") return &r.llowerarm;
  if (part == "rlowerarm") return &r.rlowerarm;
  return nullptr;
}

bool isTrackedPart(const std::string& part) {
  return part == "lfoot" || part == "rfoot" || part == "llowerarm" ||
         part == "rlowerarm";
}
}  // namespace

void WorldModel::setOurPlayerPartPos(int n, std::string part, Polar p) {
  if (!isTrackedPart(part)) return;  // no entry for an unknown part
  if (!isPlayerNumber(n) || !plausible(p)) return;
  *partOf(ourRel[n], part) = p;
}

void WorldModel::setOppPlayerPartPos(int n, std::string part, Polar p) {
  if (!isTrackedPart(part)) return;
  if (!isPlayerNumber(n) || !plausible(p)) return;
  *partOf(oppRel[n], part) = p;
}

// The callers give the plain model's camera height for their posture; the
// longer legs of a type carry the camera higher by the same crouch.
void WorldModel::setZ(double z) { Z = z + body().extraHeight(); }
void WorldModel::setRobotType(int type) { robotType = isRobotType(type) ? type : 0; }
void WorldModel::setMyPos(salt::Vector3f p) { ourGlo[myNum].head = p; }

// ---------------------------------------------------------------- getters

int WorldModel::getMyNum() { return myNum; }
std::string WorldModel::getOurName() { return ourName; }
std::string WorldModel::getOppName() { return oppName; }
bool WorldModel::getTeamSide() { return teamSide == "left"; }
PlayMode WorldModel::getPlayMode() { return playMode; }
double WorldModel::getServerTime() { return serverTime; }
double WorldModel::getMyAngle() { return myAngle; }
std::string WorldModel::getLastMsg() {
  const double age = serverTime - lastMsgAt;
  if (!(age >= 0 && age <= kTeamMessageLife)) return std::string();
  return lastMsg;
}
salt::Vector3f WorldModel::getBallPos() { return ballPos; }
salt::Vector3f WorldModel::getMyPos() { return ourGlo[myNum].head; }
salt::Vector3f WorldModel::getOurPos(int n) { return ourGlo[n].head; }
salt::Vector3f WorldModel::getOppPos(int n) { return oppGlo[n].head; }
double WorldModel::getJointAngle(std::string e) { return jointAngle[e]; }
double WorldModel::getLastJointAngle(std::string e) {
  return lastJointAngle[e];
}

std::string WorldModel::num2Str(int i) {
  if (i < 0 || i >= 22) return std::string();
  return jointNames[i];
}

int WorldModel::str2num(std::string e) {
  for (int i = 0; i < 22; ++i)
    if (jointNames[i] == e) return i;
  return 0;
}

// ---------------------------------------------------------------- falls

bool WorldModel::isFeltDown() {
  return acc.x < -10 || acc.x > 10 || acc.y < -10 || acc.y > 10;
}

int WorldModel::feltType() {
  if (acc.x < -10) return 0;
  if (acc.x > 10) return 1;
  if (acc.y < -10) return 3;
  if (acc.y > 10) return 2;
  return 4;
}

// Lying still, gravity reads about 9.8 along the torso axis that points up:
// z when standing, y on the back or front, x on a side. The +-10 tests above
// only catch the jolt of a fast fall; these read the resting posture.
bool WorldModel::isLying() { return acc.z < 5; }

int WorldModel::lyingType() {
  // The filter can cross z < 5 before the body has landed: moved and
  // dropped, a robot reads near 0 on every axis for a few cycles, and the
  // larger of x and y is noise (a side roll played first, 1.1 s lost). A
  // few cycles after landing the side it lies on reads clearly; a single
  // raw reading can still be a sideways rock of the landing.
  if (std::fabs(acc.x) < kLieClear && std::fabs(acc.y) < kLieClear) return 4;
  if (std::fabs(acc.x) > std::fabs(acc.y)) return acc.x < 0 ? 0 : 1;
  return acc.y > 0 ? 2 : 3;
}

// ---------------------------------------------------------------- accessors

double WorldModel::getBallLastSeen() { return ballLastSeen; }
double WorldModel::getTime() { return time; }
double WorldModel::getMyPhi() { return myPhi; }
double WorldModel::getBallAng() { return ballAng; }
salt::Vector3f WorldModel::getBallVel() { return ballVel; }
salt::Vector3f WorldModel::getBallPolarPos() { return ballRelPos; }
salt::Vector3f WorldModel::getGyro() { return gyro; }
salt::Vector3f WorldModel::getACC() { return acc; }
bool WorldModel::getSense() { return sense; }
int WorldModel::getRobotType() const { return robotType; }
const RobotType& WorldModel::body() const { return ::robotType(robotType); }
int WorldModel::jointCount() const { return body().toes ? 24 : 22; }

double WorldModel::ZFromLeft() { return Z; }
double WorldModel::ZFromRight() { return Z; }
bool WorldModel::isLocaled() { return localed; }

std::string WorldModel::freshLandmarks() {
  std::string out;
  for (const auto& entry : flagLastSeen)
    if (entry.second == serverTime) out += (out.empty() ? "" : " ") + entry.first;
  return out;
}
int WorldModel::getNrOfUs() { return static_cast<int>(ourRel.size()); }
int WorldModel::getNrOfThem() { return static_cast<int>(oppRel.size()); }
FootRes WorldModel::getFootPress(std::string foot) { return footPress[foot]; }
void WorldModel::setBallPos(salt::Vector3f p) { ballPos = p; }
void WorldModel::setBallVel(salt::Vector3f v) { ballVel = v; }
void WorldModel::setBallAng(double a) { ballAng = a; }
void WorldModel::setMyAngle(double a) { myAngle = a; }
void WorldModel::setMyPhi(double a) { myPhi = a; }
void WorldModel::setOurPos(int n, salt::Vector3f p) { ourGlo[n].head = p; }

namespace {
salt::Vector3f partPos(const GloPlayerInfo& g, const std::string& part) {
  if (part == "head") return g.head;
  if (part == "lfoot") return g.lfoot;
  if (part == "rfoot") return g.rfoot;
  if (part == "llowerarm") return g.llowerarm;
  if (part == "rlowerarm") return g.rlowerarm;
  return salt::Vector3f();
}
}  // namespace

salt::Vector3f WorldModel::getOurPos(int n, std::string part) {
  return partPos(ourGlo[n], part);
}

salt::Vector3f WorldModel::getOppPos(int n, std::string part) {
  return partPos(oppGlo[n], part);
}

// ---------------------------------------------------------------- landmarks

void WorldModel::initDimentions() {
  fieldWidth = 20;
  fieldLength = 30;
  goalWidth = 2.1;
}

// The simulator names landmarks by its own fixed sides; mirroring the table
// through the centre for a right-side agent puts every estimate derived
// from it in the agent's own frame, own goal at -x.
void WorldModel::initFlags() {
  double s = teamSide == "left" ? 1 : -1;
  double hl = fieldLength / 2, hw = fieldWidth / 2, hg = goalWidth / 2;
  flagGlobalPos["F1L"] = salt::Vector3f(-s * hl, s * hw, 0);
  flagGlobalPos["F2L"] = salt::Vector3f(-s * hl, -s * hw, 0);
  flagGlobalPos["F1R"] = salt::Vector3f(s * hl, s * hw, 0);
  flagGlobalPos["F2R"] = salt::Vector3f(s * hl, -s * hw, 0);
  flagGlobalPos["G1L"] = salt::Vector3f(-s * hl, s * hg, kPostHeight);
  flagGlobalPos["G2L"] = salt::Vector3f(-s * hl, -s * hg, kPostHeight);
  flagGlobalPos["G1R"] = salt::Vector3f(s * hl, s * hg, kPostHeight);
  flagGlobalPos["G2R"] = salt::Vector3f(s * hl, -s * hg, kPostHeight);
}

// ---------------------------------------------------------------- localization

void WorldModel::Localize() {
  fieldWidth = 20;
  fieldLength = 30;
  goalWidth = 2.1;
  initFlags();
  localed = false;

  salt::Vector3f pos;
  double yaw = 0, pitch = 0;
  // Whether each reading is fresh and names a landmark of the table, looked
  // up once per reading rather than once per pair; nothing below changes
  // these maps.
  struct Reading {
    const std::string* name;
    bool fresh;
    bool known;
  };
  std::vector<Reading> readings;
  readings.reserve(flagPolar.size());
  for (auto& entry : flagPolar)
    readings.push_back({&entry.first, flagLastSeen[entry.first] == serverTime,
                        flagGlobalPos.count(entry.first) > 0});
  // Of the usable pairs, in key order, the last one wins. A solution writes
  // nothing but pos, yaw and pitch, and writes all three, so only that last
  // pair is solved.
  const std::string* lastA = nullptr;
  const std::string* lastB = nullptr;
  bool lastPostAndFlag = false;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (!readings[i].fresh) continue;
    const std::string& a = *readings[i].name;
    for (std::size_t j = 0; j < readings.size(); ++j) {
      if (!readings[j].fresh) continue;
      if (j == i) continue;  // the keys are unique: same entry, same name
      const std::string& b = *readings[j].name;
      // Only the eight known landmarks have the three-letter pattern the
      // tests below read.
      if (!readings[i].known || !readings[j].known) continue;
      if (a[2] != b[2]) continue;  // same goal line
      if (a[0] != 'G') continue;
      bool postAndFlag = b[0] == 'F' && a[1] == b[1];
      bool twoPosts = b[0] == 'G' && a[1] == '1' && b[1] == '2';
      if (!postAndFlag && !twoPosts) continue;
      localed = true;
      lastA = &a;
      lastB = &b;
      lastPostAndFlag = postAndFlag;
    }
  }
  if (!localed) return;
  if (lastPostAndFlag)
    localizeByPostAndFlag(*lastA, *lastB, pos, yaw, pitch);
  else
    localizeByPosts(*lastA, *lastB, pos, yaw, pitch);
  std::vector<std::string> seenNow;
  for (const Reading& r : readings)
    if (r.fresh && r.known) seenNow.push_back(*r.name);
  if (behindGoalLine(*lastA, pos, seenNow)) {
    pos.x = 2 * flagGlobalPos[*lastA].x - pos.x;
    headingFrom(lastPostAndFlag ? *lastB : *lastA, pos, yaw, pitch);
  }
  // The readings were checked as they came in; a solution that is still not
  // finite (a degenerate triangle) keeps the previous estimate.
  if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z) ||
      !std::isfinite(yaw) || !std::isfinite(pitch)) {
    localed = false;
    return;
  }
  everLocalized = true;

  // The neck joints turn the camera against the body.
  myAngle = yaw - jointAngle["he1"];
  myPhi = pitch - jointAngle["he2"];
  double cy = std::cos(Deg2Rad(yaw)), sy = std::sin(Deg2Rad(yaw));
  double cp = std::cos(Deg2Rad(pitch)), sp = std::sin(Deg2Rad(pitch));
  camMatrix = salt::Matrix(cp * cy, cp * sy, sp, 0,    //
                           -sy, cy, 0, 0,              //
                           -sp * cy, -sp * sy, cp, 0,  //
                           0, 0, 0, 1);

  setMyPos(pos);
  // Every conversion below starts from this position; nothing in them
  // changes it.
  const salt::Vector3f P = pos;

  if (ballLastSeen == serverTime) {
    salt::Vector3f g = translateFrom(P, ballRelPos);
    // Displacement since the last converted sighting, however old.
    ballVel = sub(g, ballPos);
    ballPos = g;
    ballAng = std::atan2(ballVel.y, ballVel.x) * kRad2Deg;
  }

  auto toField = [&](Polar& r) { return translateFrom(P, cartesian(r)); };
  // A player's reading is converted only in the cycle it was seen in: an old
  // reading taken relative to where the camera was then, turned with today's
  // pose, would put that player beside us wherever we go. A player out of
  // view keeps the field position it was last seen at.
  for (auto& entry : ourRel) {
    RelPlayerInfo& r = entry.second;
    if (entry.first != myNum && r.lastSeen != serverTime) continue;
    GloPlayerInfo& g = ourGlo[entry.first];
    if (entry.first != myNum) g.head = toField(r.head);
    g.lfoot = toField(r.lfoot);
    g.rfoot = toField(r.rfoot);
    g.llowerarm = toField(r.llowerarm);
    g.rlowerarm = toField(r.rlowerarm);
  }
  for (auto& entry : oppRel) {
    RelPlayerInfo& r = entry.second;
    if (r.lastSeen != serverTime) continue;
    GloPlayerInfo& g = oppGlo[entry.first];
    g.head = toField(r.head);
    g.lfoot = toField(r.lfoot);
    g.rfoot = toField(r.rfoot);
    g.llowerarm = toField(r.llowerarm);
    g.rlowerarm = toField(r.rlowerarm);
  }
}

// Most stored parts of seen players were never reported (the parser reads
// only the first part of each player) and stay all zero; their conversion
// is always the same and is worked out once.
salt::Vector3f WorldModel::cartesian(Polar& r) {
  static Polar zeroPolar{};
  static const salt::Vector3f zeroCartesian = PolarToCartecian(zeroPolar);
  static const Polar zero{};
  if (std::memcmp(&r, &zero, sizeof r) == 0) return zeroCartesian;
  return PolarToCartecian(r);
}

// Two posts of one goal: the triangle of the two distances and the post
// separation gives the camera's distance from the goal line and its offset
// along it; the camera height fixes the horizontal part.
void WorldModel::localizeByPosts(const std::string& a, const std::string& b,
                                 salt::Vector3f& pos, double& yaw,
                                 double& pitch) {
  double d1 = flagPolar[a].dist;
  double d2 = flagPolar[b].dist;
  double alpha = std::acos(cosineOf(
      d1 * d1 + kPostSeparation * kPostSeparation - d2 * d2,
      d1 * 2 * kPostSeparation));
  double along = d1 * std::sin(alpha);  // from the line, slanted plane
  double offset = d1 * std::cos(alpha);  // along the line from a toward b
  double h = Z - kPostHeight;
  double c = std::sqrt(std::fabs(along * along - h * h));
  bool left = teamSide == "left";
  if ((a[2] == 'L' && left) || (a[2] == 'R' && !left)) c = -c;
  double y = std::fabs(offset);
  if (!left) y = -y;
  if (offset < 0) y = -y;
  const salt::Vector3f& A = flagGlobalPos[a];
  pos = salt::Vector3f(A.x - c, A.y - y, A.z - (kPostHeight - Z));
  headingFrom(a, pos, yaw, pitch);
}

// Two landmarks of one goal line fix the camera's distance from that line
// but not its side, and both solvers put the camera on the field's side. A
// camera behind the line (our keeper in its goal mouth) came out mirrored
// in front of it: standing against the back of the goal, 0.5 m behind the
// line, the keeper read itself 0.5 m in front, on its own line, and stepped
// back into the goal. Any landmark of the other goal line seen in the same
// cycle tells the two sides apart by its distance (a far one differs by about the mirror's
// shift, ten times the reading noise). Without one, the side of the last
// estimate stands: the order of the two in the camera would also tell, but
// in a match, with the head pitched and turned far round to the near post,
// it came out wrong about half the time.
bool WorldModel::behindGoalLine(const std::string& a,
                                const salt::Vector3f& pos,
                                const std::vector<std::string>& seenNow) {
  const double lineX = flagGlobalPos[a].x;
  salt::Vector3f mirror = pos;
  mirror.x = 2 * lineX - pos.x;
  double keepErr = 0, mirrorErr = 0;
  int others = 0;
  auto dist = [](const salt::Vector3f& u, const salt::Vector3f& v) {
    const salt::Vector3f d = sub(u, v);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  };
  for (const std::string& name : seenNow) {
    const salt::Vector3f& L = flagGlobalPos[name];
    // the other landmarks of the same line are as far from both
    if (std::fabs(L.x - lineX) < 1) continue;
    const double d = flagPolar[name].dist;
    keepErr += std::fabs(dist(L, pos) - d);
    mirrorErr += std::fabs(dist(L, mirror) - d);
    ++others;
  }
  if (others > 0) return mirrorErr < keepErr;
  if (!everLocalized) return false;
  const salt::Vector3f last = getMyPos();
  return std::fabs(last.x - mirror.x) < std::fabs(last.x - pos.x);
}

// A goal post and the corner flag of the same goal line: the triangle is
// solved at the flag, along the slanted line up to the post top. The slope
// is taken with a horizontal run of 5.95 m rather than the table's 8.95, so
// the result is an approximation.
void WorldModel::localizeByPostAndFlag(const std::string& a,
                                       const std::string& b,
                                       salt::Vector3f& pos, double& yaw,
                                       double& pitch) {
  double dG = flagPolar[a].dist;
  double dF = flagPolar[b].dist;
  const salt::Vector3f& A = flagGlobalPos[a];
  const salt::Vector3f& B = flagGlobalPos[b];
  salt::Vector3f ab = sub(A, B);
  double U = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
  double beta = std::acos(cosineOf(dF * dF + U * U - dG * dG, (dF + dF) * U));
  double along = dF * std::sin(beta);
  double offset = dF * std::cos(beta);  // from the flag toward the post
  double e = sinDeg(atan2Deg(0.8, 5.95));
  double h = Z - e * offset;
  double c = std::sqrt(std::fabs(along * along - h * h));
  bool left = teamSide == "left";
  if ((b[2] == 'L' && left) || (b[2] == 'R' && !left)) c = -c;
  double y = offset;
  if (!left) y = -y;
  if (b[1] == '2') y = -y;
  pos = salt::Vector3f(B.x - c, B.y - y, B.z + Z);
  headingFrom(b, pos, yaw, pitch);
}

// The camera's yaw and pitch: the landmark's direction from the estimated
// position less the direction in which the camera saw it.
void WorldModel::headingFrom(const std::string& name,
                             const salt::Vector3f& pos, double& yaw,
                             double& pitch) {
  salt::Vector3f q = CartecianToPolar(sub(flagGlobalPos[name], pos));
  const Polar& seen = flagPolar[name];
  yaw = VecPosition::normalizeAngle(q.y - seen.theta);
  pitch = VecPosition::normalizeAngle(q.x - seen.phi);
}

salt::Vector3f WorldModel::translate(salt::Vector3f v) {
  return translateFrom(ourGlo[myNum].head, v);
}

salt::Vector3f WorldModel::translateFrom(const salt::Vector3f& p,
                                         const salt::Vector3f& v) const {
  const double* m = camMatrix.m;
  return salt::Vector3f(p.x + m[0] * v.x + m[4] * v.y + m[8] * v.z,
                        p.y + m[1] * v.x + m[5] * v.y + m[9] * v.z,
                        p.z + m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

bool WorldModel::seeEnoughFlag() {
  static const char* const kPairs[6][2] = {{"G1L", "G2L"}, {"G1R", "G2R"},
                                           {"G1R", "F1R"}, {"G2R", "F2R"},
                                           {"G1L", "F1L"}, {"G2L", "F2L"}};
  for (const auto& pair : kPairs) {
    double ta = flagLastSeen[pair[0]];
    double tb = flagLastSeen[pair[1]];
    // A sighting stamped after now (the clock was set back) is no recent
    // one: it would stop the head scan until the clock caught up.
    const double age = serverTime - ta;
    if (age >= 0 && age <= 0.06 && ta == tb) return true;
  }
  return false;
}

// ---------------------------------------------------------------- queries

double WorldModel::closestScore(const salt::Vector3f& head) const {
  const VecPosition b(ballPos.x, ballPos.y);
  const VecPosition p(head.x, head.y);
  double score = -p.getDistanceTo(b);
  if (head.z < 0.3) {  // fallen: getting up costs time
    score -= 1.5;
    score -= std::fabs(p.y - b.y);
  }
  if (p.x > b.x + 0.5) score -= 1.5;  // would have to turn back
  return score;
}

int WorldModel::getClosestOurToBall() {
  double best = -99999;
  int result = 0;
  for (auto& entry : ourGlo) {
    int n = entry.first;
    if (n == 10 || n == 11) continue;  // they stay forward and never chase
    if (n == koKicker) continue;
    const double score = closestScore(entry.second.head);
    if (score > best) {
      best = score;
      result = n;
    }
  }
  return result;
}

int WorldModel::getSteadyClosestOurToBall() {
  const int best = getClosestOurToBall();
  const auto held = ourGlo.find(steadyClosest);
  const auto top = ourGlo.find(best);
  if (best != 0 && steadyClosest != best && steadyClosest != koKicker && held != ourGlo.end() &&
      top != ourGlo.end() &&
      closestScore(held->second.head) >=
          closestScore(top->second.head) - kClosestMargin)
    return steadyClosest;
  steadyClosest = best;
  return best;
}

namespace {
// An entry never filled in lies exactly at the origin: not a robot seen.
bool seenRobot(const salt::Vector3f& h) { return h.x != 0 || h.y != 0; }
}  // namespace

bool WorldModel::robotNear(const VecPosition& p, double r, int except) const {
  auto near = [&](const salt::Vector3f& h) {
    return seenRobot(h) && VecPosition(h.x, h.y).getDistanceTo(p) < r;
  };
  for (const auto& e : ourGlo)
    if (e.first != except && near(e.second.head)) return true;
  for (const auto& e : oppGlo)
    if (near(e.second.head)) return true;
  return false;
}

void WorldModel::trackKickOff() {
  const PlayMode ours = getTeamSide() ? PM_KICK_OFF_LEFT : PM_KICK_OFF_RIGHT;
  const VecPosition ball(ballPos.x, ballPos.y);
  auto dist = [&](const salt::Vector3f& h) { return VecPosition(h.x, h.y).getDistanceTo(ball); };
  if (lastPlayMode == ours && playMode == PM_PLAY_ON) {
    // The kick ended the kick-off: the kicker is the team mate nearest the ball.
    double best = 1e9;
    koKicker = 0;
    for (const auto& e : ourGlo)
      if (seenRobot(e.second.head) && dist(e.second.head) < best) {
        best = dist(e.second.head);
        koKicker = e.first;
      }
    koAt = serverTime;
  }
  lastPlayMode = playMode;
  if (koKicker == 0) return;
  if (playMode != PM_PLAY_ON || serverTime - koAt > kKickOffHold || serverTime < koAt ||
      robotNear(ball, 0.35, koKicker))
    koKicker = 0;
}

bool WorldModel::shouldDive(SideT& side) {
  double qx = ballPos.x, qy = ballPos.y;
  const salt::Vector3f& v = ballVel;
  if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) > 0.02) {
    qx += 50 * v.x;
    qy += 50 * v.y;
  }
  side = qy > 0 ? SIDE_LEFT : SIDE_RIGHT;
  return qx < -9 && std::fabs(qy) < 1.05;
}

double WorldModel::nearestRobotSeen(double maxAge, int* who) {
  double best = -1;
  auto consider = [&](const std::map<int, RelPlayerInfo>& seen, int sign) {
    for (const auto& e : seen) {
      if (sign > 0 && e.first == myNum) continue;
      const RelPlayerInfo& r = e.second;
      const double age = serverTime - r.lastSeen;
      if (r.lastSeen <= 0 || age < 0 || age > maxAge || !(r.head.dist > 0)) continue;
      if (best < 0 || r.head.dist < best) {
        best = r.head.dist;
        if (who) *who = sign * e.first;
      }
    }
  };
  consider(ourRel, 1);
  consider(oppRel, -1);
  return best;
}

int WorldModel::isOppInCircle(Circle c, VecPosition& first,
                              VecPosition& second) {
  int count = 0;
  for (auto& entry : oppGlo) {
    VecPosition p(entry.second.head.x, entry.second.head.y);
    if (!c.isInside(p)) continue;
    ++count;
    if (count == 1)
      first = p;
    else if (count == 2)
      second = p;
  }
  return count;
}

double WorldModel::getMyAngleTo(salt::Vector3f target) {
  const salt::Vector3f me = ourGlo[myNum].head;
  VecPosition d = VecPosition(target.x, target.y) - VecPosition(me.x, me.y);
  return VecPosition::normalizeAngle(d.getDirection() - myAngle);
}

double WorldModel::getMyAngleToGoal() {
  return getMyAngleTo(salt::Vector3f(fieldLength / 2, 0, 0));
}

double WorldModel::getMyAngleToBall() { return getMyAngleTo(ballPos); }

bool WorldModel::seeBall() {
  return std::fabs(serverTime - ballLastSeen) <= 0.06;
}

namespace {

// The joint number of a command whose text, after its "(", starts with a
// joint name of the standard table ("(lle3 1.2)" -> 6); -1 for any other
// command. The names are "he" 1-2, then "lle"/"rle" 1-6 and "lae"/"rae"
// 1-4, left and right alternating; `end` bounds the text.
int jointOfCommand(const char* p, const char* end) {
  if (end - p >= 3 && p[0] == 'h' && p[1] == 'e' && (p[2] == '1' || p[2] == '2'))
    return p[2] - '1';
  if (end - p < 4 || (p[0] != 'l' && p[0] != 'r') || p[2] != 'e') return -1;
  const int right = p[0] == 'r' ? 1 : 0;
  const int k = p[3] - '1';
  if (p[1] == 'l' && k >= 0 && k < 6) return 2 + 2 * k + right;
  if (p[1] == 'a' && k >= 0 && k < 4) return 14 + 2 * k + right;
  return -1;
}

}  // namespace

// The merge in one pass, for the usual text: commands "(...)" one after
// the other with no parenthesis inside and nothing between them, and the
// standard joint names. There every occurrence of "(name" starts a command
// of that joint (no name is the start of another), and erasing the first
// command of a joint, through its ")", removes exactly that command and
// leaves such a text; so the step by step merge keeps, of each joint, its
// last command, and every other command, in their order. False, with out
// untouched, when the text is not of that form.
bool WorldModel::uniqueeCommands(const std::string& r, std::string& out) const {
  for (int i = 0; i < 22; ++i)
    if (jointNames[i] != kJointNames[i]) return false;
  struct Cmd {
    std::size_t begin, end;  // end: one past the ")"
    int joint;
    bool keep;
  };
  std::vector<Cmd> cmds;
  cmds.reserve(64);  // a cycle's text holds a few dozen
  const char* const text = r.data();
  for (std::size_t p = 0; p < r.size();) {
    if (text[p] != '(') return false;
    std::size_t q = p + 1;
    while (q < r.size() && text[q] != ')' && text[q] != '(') ++q;
    if (q == r.size() || text[q] != ')') return false;
    cmds.push_back({p, q + 1, jointOfCommand(text + p + 1, text + q), true});
    p = q + 1;
  }
  // From the end: the first command met of each joint is its last one.
  bool seen[22] = {};
  for (std::size_t i = cmds.size(); i-- > 0;) {
    const int j = cmds[i].joint;
    if (j < 0) continue;
    cmds[i].keep = !seen[j];
    seen[j] = true;
  }
  out.clear();
  out.reserve(r.size());
  for (const Cmd& c : cmds)
    if (c.keep) out.append(text + c.begin, c.end - c.begin);
  return true;
}

std::string WorldModel::uniquee(std::string commands) {
  std::string merged;
  if (uniqueeCommands(commands, merged)) return merged;
  // Any other text: step by step.
  std::string r = std::move(commands);  // the argument is already our copy
  for (const std::string& e : jointNames) {
    const std::string key = "(" + e;
    int count = 0;
    for (std::size_t p = r.find(key); p != std::string::npos;
         p = r.find(key, p + 1))
      ++count;
    // Drop every command of this joint but the last, with its ")".
    for (int i = 0; i < count - 1; ++i) {
      std::size_t p = r.find(key);
      if (p == std::string::npos) continue;
      std::size_t q = r.find(')', p);
      if (q == std::string::npos) continue;
      r.erase(p, q - p + 1);
    }
  }
  return r;
}
