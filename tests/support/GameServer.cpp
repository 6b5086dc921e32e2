/*
 * Plays the simulator's side of the conversation: it accepts players, checks their scene and init
 * messages, sends them perceptions drawn from one shared scene and applies their commands to it.
 * admit() has to come first, since it fills the connection list that burst(), and through it
 * cycle() and play(), loops over; each connection holds the index of its body in the scene. A
 * burst composes the perceptions and advances the clock, then reads one reply per perception and
 * applies it. Nothing is simulated physically: joints integrate the commanded speeds, a beam moves
 * a body, and play() moves the ball along a script.
 */
#include "support/GameServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace e2e {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCameraHeight = 0.51;  // the height the player assumes for its camera
// Seconds. Both clocks advance by it, and a joint speed is integrated over it.
constexpr double kCycle = 0.02;
constexpr double kJointLimit = 120;     // degrees; enough for the head scan's 120

double rad(double deg) { return deg * kPi / 180; }
double deg(double r) { return r * 180 / kPi; }

// Brings an angle in degrees into the range above -180 up to and including 180: 190 becomes -170,
// and -180 becomes 180.
double normalize(double a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

std::string fmt3(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The whole text must be a number, so "1.5x" fails. strtod accepts "inf" and "nan", which isfinite
// then rejects, and a value too large shows in errno. Except for empty text, v is written even
// when the result is false.
bool parseNumber(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && errno == 0 && std::isfinite(v);
}

// The simulator's perceptor name for an effector: he1 -> hj1, rae2 -> raj2.
std::string perceptorName(const std::string& effector) {
  std::string p = effector;
  // The letter to replace is at index 1 in the head joints' names and at index 2 in the others,
  // which begin with a side letter.
  p[effector[0] == 'h' ? 1 : 2] = 'j';
  return p;
}

struct Landmark {
  const char* name;
  Point3 pos;
};
// Metres in the field frame, with x from -15 to 15 and y from -10 to 10. Names ending in R lie at
// positive x, those ending in L at negative x.
const Landmark kLandmarks[] = {
    {"G2R", {15, -1.05, 0.8}}, {"G1R", {15, 1.05, 0.8}},  {"F1R", {15, 10, 0}},
    {"F2R", {15, -10, 0}},     {"G1L", {-15, 1.05, 0.8}}, {"G2L", {-15, -1.05, 0.8}},
    {"F1L", {-15, 10, 0}},     {"F2L", {-15, -10, 0}},
};

// Field lines the camera reports as (L (pol ..) (pol ..)): the border and the
// centre line.
const Point3 kLines[][2] = {
    {{-15, -10, 0}, {15, -10, 0}}, {{15, -10, 0}, {15, 10, 0}}, {{15, 10, 0}, {-15, 10, 0}},
    {{-15, 10, 0}, {-15, -10, 0}}, {{0, -10, 0}, {0, 10, 0}},
};

// Body parts the camera reports, relative to a robot's camera in its body
// frame (x ahead, y left), metres.
struct Part {
  const char* name;
  Point3 offset;
};
const Part kParts[] = {
    {"head", {0, 0, 0}},
    {"rlowerarm", {0.138, -0.097, -0.074}},
    {"llowerarm", {0.138, 0.097, -0.074}},
    {"rfoot", {0.01, -0.055, -0.49}},
    {"lfoot", {0.01, 0.055, -0.49}},
};

// Joint reports in the server's order (the foot sensors come between them).
const char* const kReportOrderTail[] = {"rae1", "rae2", "rae3", "rae4", "lae1", "lae2",
                                        "lae3", "lae4", "rle1", "rle2", "rle3", "rle4",
                                        "rle5", "FRP rf", "rle6", "lle1", "lle2", "lle3",
                                        "lle4", "lle5", "FRP lf", "lle6"};

}  // namespace

// ---- framing and checking --------------------------------------------------

const std::vector<std::string>& jointNames() {
  // The 22 names serve both as the starting joints of a new body and as the list that checkReply()
  // demands. Perceptions report the joints in a different order.
  static const std::vector<std::string> names = {
      "he1",  "he2",  "lle1", "rle1", "lle2", "rle2", "lle3", "rle3", "lle4", "rle4", "lle5",
      "rle5", "lle6", "rle6", "lae1", "rae1", "lae2", "rae2", "lae3", "rae3", "lae4", "rae4"};
  return names;
}

// Turns "(he1 0.5)(say abc)" into two commands with one argument each. Commands must follow each
// other directly; even a space between them is an error. On failure out keeps the commands before
// the fault, which apply() and commandsNamed() make use of.
bool splitCommands(const std::string& text, std::vector<Command>& out, std::string& error) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '(') {
      error = "text outside a command at offset " + std::to_string(i) + ": '" + text.substr(i, 20) + "'";
      return false;
    }
    size_t close = text.find(')', i);
    size_t open = text.find('(', i + 1);
    if (close == std::string::npos) {
      error = "unterminated command at offset " + std::to_string(i);
      return false;
    }
    // For the last command open is npos, which is larger than any close, so the test does not
    // misfire there.
    if (open < close) {
      error = "nested parenthesis at offset " + std::to_string(open);
      return false;
    }
    std::istringstream words(text.substr(i + 1, close - i - 1));
    Command c;
    words >> c.name;
    for (std::string w; words >> w;) c.args.push_back(w);
    if (c.name.empty()) {
      error = "empty command at offset " + std::to_string(i);
      return false;
    }
    out.push_back(c);
    i = close + 1;
  }
  return true;
}

// Returns an empty string for a good reply, otherwise the first problem found. The joint count
// comes last, so an empty reply fails with all 22 joints listed; beam and say are optional and not
// counted.
std::string checkReply(const std::string& text) {
  std::vector<Command> cmds;
  std::string error;
  if (!splitCommands(text, cmds, error)) return error;
  std::map<std::string, int> count;
  for (const auto& c : cmds) {
    bool joint = false;
    for (const auto& j : jointNames()) joint = joint || c.name == j;
    double v;
    if (joint) {
      if (c.args.size() != 1 || !parseNumber(c.args[0], v))
        return "joint command (" + c.name + " ...) does not hold one finite number";
      ++count[c.name];
    } else if (c.name == "beam") {
      if (c.args.size() != 3) return "beam command without three numbers";
      for (const auto& a : c.args)
        if (!parseNumber(a, v)) return "beam command with '" + a + "'";
    } else if (c.name == "say") {
      if (c.args.size() != 1) return "say command without exactly one word";
    } else {
      return "unexpected command (" + c.name + " ...)";
    }
  }
  std::string wrong;
  // Indexing the map creates a zero for a joint that was not named, so missing joints appear as x0
  // beside doubled ones as x2.
  for (const auto& j : jointNames())
    if (count[j] != 1) wrong += " " + j + " x" + std::to_string(count[j]);
  if (!wrong.empty()) return "joints not commanded exactly once:" + wrong;
  return "";
}

// The result of the split is ignored on purpose of partial use: malformed text still yields the
// matching commands before its fault.
std::vector<Command> commandsNamed(const std::string& text, const std::string& name) {
  std::vector<Command> cmds, out;
  std::string error;
  splitCommands(text, cmds, error);
  for (const auto& c : cmds)
    if (c.name == name) out.push_back(c);
  return out;
}

// ---- scene -------------------------------------------------------------------

Pose Scene::homePose(int unum) {
  // Places in the team's own frame, where its own half has negative x. Entry 0 is the fallback for
  // numbers outside 1 to 11.
  static const Pose places[] = {{-5, 0, 0},  {-14, 0, 0},  {-11, 2, 0}, {-11, -2, 0},
                                {-9, 5, 0},  {-9, -5, 0},  {-7, 1, 0},  {-6, -2, 0},
                                {-3, 3, 0},  {-2, 0.5, 0}, {-4, -6, 0}, {-4, 6, 0}};
  return unum >= 1 && unum <= 11 ? places[unum] : places[0];
}

// own is given in the team's frame. For the right team it is turned half a circle about the
// centre, so (-5, 2, 0) becomes (5, -2, 180). The returned index stays valid because bodies are
// only appended here.
size_t Scene::addBody(const std::string& team, int unum, bool left, Pose own) {
  Body b;
  b.team = team;
  b.unum = unum;
  b.left = left;
  b.pose = left ? own : Pose{-own.x, -own.y, normalize(own.heading + 180)};
  // apply() accepts a joint command only if its name is a key here, and polarFrom() and
  // perception() read the joints with at(), which throws on a missing name.
  for (const auto& j : jointNames()) b.joints[j] = 0;
  bodies.push_back(b);
  return bodies.size() - 1;
}

Point3 Scene::cameraOf(size_t i) const {
  const Body& b = bodies[i];
  return {b.pose.x, b.pose.y, kCameraHeight};
}

// Returns distance, horizontal angle and elevation in x, y and z, the angles in degrees. With
// heading and head joints at 0, a camera above the origin sees (3, 4, 0.51) at distance 5, angle
// 53.13 and elevation 0.
Point3 Scene::polarFrom(size_t i, const Point3& t) const {
  const Body& b = bodies[i];
  Point3 c = cameraOf(i);
  double yaw = rad(b.pose.heading + b.joints.at("he1"));
  // A positive he2 raises the view: the camera's forward axis is (cp*cy, cp*sy, sp).
  double pitch = rad(b.joints.at("he2"));
  double dx = t.x - c.x, dy = t.y - c.y, dz = t.z - c.z;
  double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  // Into the camera frame: the inverse of a turn by -pitch about y, then by yaw about z.
  double x = cp * cy * dx + cp * sy * dy + sp * dz;
  double y = -sy * dx + cy * dy;
  double z = -sp * cy * dx - sp * sy * dy + cp * dz;
  double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A target exactly at the camera would divide zero by zero, so its elevation is set to 0.
  double phi = dist > 0 ? deg(std::asin(z / dist)) : 0;
  return {dist, deg(std::atan2(y, x)), phi};
}

// The number and side are included only with announce, which burst() sets for a player's first
// perception.
std::string Scene::gameState(size_t i, bool announce) const {
  std::string s = "(GS ";
  if (announce)
    s += "(unum " + std::to_string(bodies[i].unum) + ") (team " +
         (bodies[i].left ? "left" : "right") + ") ";
  s += "(sl " + std::to_string(scoreLeft) + ") (sr " + std::to_string(scoreRight) + ") (t " +
       fmt3(gameTime) + ") (pm " + playMode + "))";
  return s;
}

std::string Scene::seeText(size_t i, const ViewOptions& view) const {
  auto pol = [](const Point3& p) {
    return "(pol " + fmt3(p.x) + " " + fmt3(p.y) + " " + fmt3(p.z) + ")";
  };
  // The limited view reaches 60 degrees to each side of the head's direction, and as far up and
  // down, limits included.
  auto visible = [&](const Point3& p) {
    return !view.limitView || (std::fabs(p.y) <= 60 && std::fabs(p.z) <= 60);
  };
  std::string s = "(See";
  for (const auto& l : kLandmarks) {
    Point3 p = polarFrom(i, l.pos);
    if (visible(p)) s += std::string(" (") + l.name + " " + pol(p) + ")";
  }
  Point3 b = polarFrom(i, ball);
  if (visible(b)) s += " (B " + pol(b) + ")";
  // The loop includes the viewer itself, whose lower arms can be in view: with the head at 0 the
  // right one appears at about -35 degrees across and -24 up.
  for (size_t j = 0; j < bodies.size(); ++j) {
    const Body& o = bodies[j];
    Point3 c = cameraOf(j);
    double h = rad(o.pose.heading), ch = std::cos(h), sh = std::sin(h);
    std::string parts;
    for (const auto& part : kParts) {
      if (j == i && std::strcmp(part.name, "head") == 0) continue;  // no camera sees itself
      if (j == i && std::strstr(part.name, "foot")) continue;       // nor its feet from up here
      // Offsets turn with the body's heading, not with its head. At heading 90 a part 0.138 ahead
      // lies 0.138 further along y.
      Point3 w{c.x + ch * part.offset.x - sh * part.offset.y,
               c.y + sh * part.offset.x + ch * part.offset.y, c.z + part.offset.z};
      Point3 p = polarFrom(i, w);
      if (visible(p)) parts += std::string(" (") + part.name + " " + pol(p) + ")";
    }
    // A robot with no part in view is left out entirely instead of being sent as an empty entry.
    if (!parts.empty())
      s += " (P (team " + o.team + ") (id " + std::to_string(o.unum) + ")" + parts + ")";
  }
  if (view.lines) {
    for (const auto& l : kLines) {
      Point3 a = polarFrom(i, l[0]), e = polarFrom(i, l[1]);
      // A line is reported whole or not at all; it is not clipped when just one end is in view.
      if (visible(a) && visible(e)) s += " (L " + pol(a) + " " + pol(e) + ")";
    }
  }
  return s + ")";
}

std::string Scene::perception(size_t i, bool vision, bool announce, const std::string& heard,
                              const ViewOptions& view) const {
  const Body& b = bodies[i];
  auto joint = [&](const std::string& e) {
    return "(HJ (n " + perceptorName(e) + ") (ax " + fmt3(b.joints.at(e)) + "))";
  };
  // Gyroscope and accelerometer hold the constant readings of an upright robot at rest, whatever
  // the joints are commanded to do.
  std::string s = "(time (now " + fmt3(serverTime) + "))" + gameState(i, announce) + heard +
                  "(GYR (n torso) (rt 0.000 0.000 0.000))(ACC (n torso) (a 0.000 0.000 9.810))" +
                  joint("he1") + joint("he2");
  if (vision) s += seeText(i, view);
  for (const char* e : kReportOrderTail) {
    // The foot sensor entries share the list with joint names, so they must be caught before
    // joint() looks them up. Skipping four characters turns "FRP rf" into "rf".
    if (std::strncmp(e, "FRP ", 4) == 0)
      s += std::string("(FRP (n ") + (e + 4) + ") (c 0.000 -0.009 -0.010) (f 0.000 0.001 22.598))";
    else
      s += joint(e);
  }
  return s;
}

// Sent before the player has a body, so the joints are written as 0 and not looked up. Its time is
// one cycle before the scene's clock: 1.62 when the clock stands at 1.64.
std::string Scene::firstMessage() const {
  std::string s = "(time (now " + fmt3(serverTime - kCycle) + "))(GS (sl 0) (sr 0) (t 0.000) (pm " +
                  playMode + "))(GYR (n torso) (rt 0.000 0.000 0.000))(ACC (n torso) (a 0.000 0.000 0.010))";
  for (const char* e : {"he1", "he2"}) s += "(HJ (n " + perceptorName(e) + ") (ax 0.000))";
  for (const char* e : kReportOrderTail)
    if (std::strncmp(e, "FRP ", 4) != 0) s += "(HJ (n " + perceptorName(e) + ") (ax 0.000))";
  return s;
}

// ---- script ------------------------------------------------------------------------

std::vector<Phase> standardGame() {
  // The phases add up to 450 cycles, or 9 s of server time. The game clock stands still for the
  // first 170, leaving 5.6 s of game time.
  const Point3 centre{0, 0, 0.042};
  return {
      {"BeforeKickOff", 170, centre, centre},
      {"KickOff_Left", 10, centre, centre},
      {"PlayOn", 120, centre, {14.0, 0.6, 0.042}},
      {"Goal_Left", 80, {15.3, 0.3, 0.042}, {15.3, 0.3, 0.042}},
      {"KickOff_Right", 10, centre, centre},
      {"PlayOn", 60, centre, {-6, 2, 0.042}},
  };
}

// ---- server --------------------------------------------------------------------------

GameServer::GameServer() { scene_.serverTime = 1.64; }

GameServer::~GameServer() = default;

// Returns an index into the connections, not into the bodies, or -1 when no connection has that
// team and number.
int GameServer::find(const std::string& team, int unum) const {
  for (size_t i = 0; i < conns_.size(); ++i) {
    const Body& b = scene_.bodies[conns_[i].body];
    if (b.team == team && b.unum == unum) return static_cast<int>(i);
  }
  return -1;
}

// Expects the scene request, answers it, then expects the init message. Team, body and connection
// are added only after the last check, so a refused player leaves nothing behind. probe marks a
// link that delivered no first frame; error is then left alone.
bool GameServer::handshake(std::unique_ptr<testsupport::ScriptedConnection> link,
                           std::string& error, bool& probe) {
  probe = false;
  auto scene = link->receiveFrame(replyTimeoutMs);
  if (!scene) {
    probe = true;  // closed without a word, or never spoke
    return false;
  }
  // The plain model's scene, or the scene of the robot types with a type.
  const std::string hetero = "(scene rsg/agent/nao/nao_hetero.rsg ";
  // The typed request is accepted only as the prefix, one digit from 0 to 4 and a closing bracket,
  // hence the length of the prefix plus 2.
  int type = 0;
  if (*scene == "(scene rsg/agent/nao/nao.rsg)") {
    type = 0;
  } else if (scene->size() == hetero.size() + 2 && scene->compare(0, hetero.size(), hetero) == 0 &&
             (*scene)[hetero.size()] >= '0' && (*scene)[hetero.size()] <= '4' &&
             scene->back() == ')') {
    type = (*scene)[hetero.size()] - '0';
  } else {
    error = "expected the scene request, got '" + *scene + "'";
    return false;
  }
  if (!link->sendFrame(scene_.firstMessage(), replyTimeoutMs)) {
    error = "could not answer the scene request";
    return false;
  }
  auto received = link->receiveFrame(replyTimeoutMs);
  if (!received) {
    error = "no init message after the scene request";
    return false;
  }
  // (init (unum N)(teamname NAME))
  const std::string& init = *received;
  const std::string head = "(init (unum ", mid = ")(teamname ", tail = "))";
  size_t m = init.find(mid);
  // For "(init (unum 7)(teamname Reds))" the cuts below give "7" and "Reds". The strict size
  // comparison demands at least one character of team name and keeps the length passed to substr
  // from wrapping around.
  bool shaped = init.compare(0, head.size(), head) == 0 && m != std::string::npos &&
                init.size() > m + mid.size() + tail.size() &&
                init.compare(init.size() - tail.size(), tail.size(), tail) == 0;
  std::string num = shaped ? init.substr(head.size(), m - head.size()) : "";
  std::string team =
      shaped ? init.substr(m + mid.size(), init.size() - m - mid.size() - tail.size()) : "";
  // At most three digits, so atoi cannot overflow; the range is checked afterwards.
  bool digits = !num.empty() && num.size() < 4 &&
                num.find_first_not_of("0123456789") == std::string::npos;
  if (!shaped || !digits || team.find_first_of(" ()") != std::string::npos) {
    error = "malformed init message '" + init + "'";
    return false;
  }
  int unum = std::atoi(num.c_str());
  if (unum < 1 || unum > 11) {
    error = "player number " + num + " outside 1 to 11";
    return false;
  }
  if (find(team, unum) >= 0) {
    error = "player " + num + " of team " + team + " registered twice";
    return false;
  }
  // Sides follow the order of arrival: the first team to register plays left, the second right.
  size_t side = 0;
  while (side < teams_.size() && teams_[side] != team) ++side;
  if (side == teams_.size()) {
    if (teams_.size() == 2) {
      error = "a third team '" + team + "'";
      return false;
    }
    teams_.push_back(team);
  }
  Connection c;
  c.link = std::move(link);
  c.type = type;
  c.body = scene_.addBody(team, unum, side == 0, Scene::homePose(unum));
  conns_.push_back(std::move(c));
  return true;
}

// count is the total number of connections wanted, including those admitted earlier. The deadline
// bounds the waiting for new links; a handshake under way has its own reply timeouts and may run
// past it.
bool GameServer::admit(int count, int timeoutMs, std::string& error) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (static_cast<int>(conns_.size()) < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, the wait is 0 and never negative.
    auto link = listener_.accept(left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (!link) {
      error = "only " + std::to_string(conns_.size()) + " of " + std::to_string(count) +
              " players registered in time";
      return false;
    }
    bool probe = false;
    std::string why;
    if (!handshake(std::move(link), why, probe)) {
      if (probe) continue;  // someone only checked that the port answers
      error = why;
      return false;
    }
  }
  return true;
}

// A player's own message is marked "self". For another's, the direction is relative to the
// listener's heading, head turn left out: at heading 0 a speaker straight to the left is at 90.00.
std::string GameServer::heardBy(size_t body) const {
  std::string s;
  const Body& me = scene_.bodies[body];
  for (const auto& h : hearing_) {
    if (h.first == body) {
      s += "(hear " + fmt3(scene_.gameTime) + " self " + h.second + ")";
    } else {
      const Body& from = scene_.bodies[h.first];
      double dir = normalize(deg(std::atan2(from.pose.y - me.pose.y, from.pose.x - me.pose.x)) -
                             me.pose.heading);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.2f", dir);
      s += "(hear " + fmt3(scene_.gameTime) + " " + buf + " " + h.second + ")";
    }
  }
  return s;
}

void GameServer::advanceClock() {
  scene_.serverTime += kCycle;
  // Before the kick-off and after the game only the server time runs.
  if (scene_.playMode != "BeforeKickOff" && scene_.playMode != "GameOver")
    scene_.gameTime += kCycle;
  // Messages pass through two stages. With single cycles, a word said in reply to tick 10 is moved
  // here at the end of tick 11's sending and heard in tick 12's perception.
  hearing_ = said_;
  said_.clear();
  ++tick_;
}

void GameServer::apply(size_t i, const std::string& reply) {
  std::vector<Command> cmds;
  std::string error;
  splitCommands(reply, cmds, error);  // a malformed tail is ignored, as the server would
  Body& b = scene_.bodies[conns_[i].body];
  const std::string& pm = scene_.playMode;
  bool beamAllowed = pm == "BeforeKickOff" || pm == "Goal_Left" || pm == "Goal_Right";
  for (const auto& c : cmds) {
    double v[3];
    if (b.joints.count(c.name) && c.args.size() == 1 && parseNumber(c.args[0], v[0])) {
      // The value is an angular speed in rad/s, held for one cycle.
      double a = b.joints[c.name] + deg(v[0]) * kCycle;
      b.joints[c.name] = std::max(-kJointLimit, std::min(kJointLimit, a));
    } else if (c.name == "beam" && beamAllowed && c.args.size() == 3 &&
               parseNumber(c.args[0], v[0]) && parseNumber(c.args[1], v[1]) &&
               parseNumber(c.args[2], v[2])) {
      Pose own{v[0], v[1], v[2]};
      // Beam coordinates are in the team's own frame, so the right team's are turned as in
      // addBody().
      b.pose = b.left ? own : Pose{-own.x, -own.y, normalize(own.heading + 180)};
    } else if (c.name == "say" && c.args.size() == 1) {
      // One message per team and cycle gets through.
      bool teamSpoke = false;
      // The first speaker in connection order wins. said_ is emptied only by advanceClock(), so
      // the replies to a whole burst together get one message per team through.
      for (const auto& s : said_) teamSpoke = teamSpoke || scene_.bodies[s.first].team == b.team;
      if (!teamSpoke) said_[conns_[i].body] = c.args[0];
    }
  }
}

bool GameServer::cycle(std::string& error) { return burst(1, error); }

// Sends count perceptions to each player before reading any reply. All of them therefore show the
// joints and positions from before the burst, while time and tick move on. Each player must then
// answer count times; a failure midway leaves the earlier replies recorded and applied.
bool GameServer::burst(int count, std::string& error) {
  struct Pending {
    int tick;
    std::string timeText, playMode;
  };
  std::vector<std::string> out(conns_.size());
  std::vector<std::vector<Pending>> pending(conns_.size());
  for (int k = 0; k < count; ++k) {
    for (size_t i = 0; i < conns_.size(); ++i) {
      Connection& c = conns_[i];
      // A closed connection gets no pending entries either, so the reading loop below does not
      // touch its empty link.
      if (!c.link) continue;
      // Vision goes out on ticks divisible by 3, the other ticks carry only the body's senses and
      // what was heard.
      out[i] += testsupport::frame(
          scene_.perception(c.body, tick_ % 3 == 0, !c.announced, heardBy(c.body)));
      c.announced = true;
      // Noted before the clock advances, so that each reply is stored with the time and play mode
      // of the perception it answers.
      pending[i].push_back({tick_, fmt3(scene_.serverTime), scene_.playMode});
    }
    advanceClock();
  }
  auto who = [&](size_t i) {
    return "player " + std::to_string(bodyOf(i).unum) + " of " + bodyOf(i).team;
  };
  // Every player is sent its data before the first reply is awaited, so one slow player does not
  // delay the others' input.
  for (size_t i = 0; i < conns_.size(); ++i) {
    if (conns_[i].link && !conns_[i].link->sendRaw(out[i], replyTimeoutMs)) {
      error = who(i) + ": could not send";
      return false;
    }
  }
  for (size_t i = 0; i < conns_.size(); ++i) {
    for (const auto& p : pending[i]) {
      auto text = conns_[i].link->receiveFrame(replyTimeoutMs);
      if (!text) {
        error = who(i) + ", cycle " + std::to_string(p.tick) +
                ": no reply in time, or the connection ended";
        return false;
      }
      conns_[i].replies.push_back({p.tick, p.timeText, p.playMode, *text});
      apply(i, *text);
    }
  }
  return true;
}

bool GameServer::play(const std::vector<Phase>& phases, std::string& error) {
  for (const auto& ph : phases) {
    // A goal counts on entering the mode, so two Goal_Left phases in a row score once. The score
    // changes before the first perception of the phase.
    if (ph.playMode == "Goal_Left" && scene_.playMode != "Goal_Left") ++scene_.scoreLeft;
    if (ph.playMode == "Goal_Right" && scene_.playMode != "Goal_Right") ++scene_.scoreRight;
    scene_.playMode = ph.playMode;
    for (int k = 0; k < ph.cycles; ++k) {
      // f runs from 0 to 1 inclusive: with 120 cycles, k = 119 puts the ball exactly at the end
      // point. A phase of one cycle stays at its start, which avoids dividing by zero.
      double f = ph.cycles > 1 ? double(k) / (ph.cycles - 1) : 0;
      scene_.ball = {ph.from.x + f * (ph.to.x - ph.from.x), ph.from.y + f * (ph.to.y - ph.from.y),
                     ph.from.z + f * (ph.to.z - ph.from.z)};
      if (!cycle(error)) return false;
    }
  }
  return true;
}

// Sends a payload outside the regular cycle: neither the clock nor the tick moves, and no reply is
// awaited.
bool GameServer::sendFrame(size_t i, const std::string& payload, std::string& error) {
  if (conns_[i].link && conns_[i].link->sendFrame(payload, replyTimeoutMs)) return true;
  error = "could not send to the player";
  return false;
}

bool GameServer::readReply(size_t i, std::string& error) {
  auto text = conns_[i].link ? conns_[i].link->receiveFrame(replyTimeoutMs) : std::nullopt;
  if (!text) {
    error = "no reply in time, or the connection ended";
    return false;
  }
  // The reply is only recorded, with an empty time text; its commands are not applied to the
  // scene.
  conns_[i].replies.push_back({tick_, "", scene_.playMode, *text});
  return true;
}

// Only the link goes. The entry and its body remain, so the other indices stay valid and the
// remaining players still see the robot.
void GameServer::close(size_t i) { conns_[i].link.reset(); }

}  // namespace e2e
