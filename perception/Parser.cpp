#include "perception/Parser.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads tokens and numbers from a position of the flattened message to its
// end, the way formatted stream input would: once a read fails (end of text,
// or a number that is not one), every later read fails too and yields an
// empty token or 0. It never copies the message and never reads past it.
class Reader {
 public:
  Reader(const std::string& text, std::size_t from)
      : s(text), at(from < text.size() ? from : text.size()) {}

  std::string token() {
    if (!skipSpace()) return std::string();
    std::size_t start = at;
    while (at < s.size() && !isSpace(s[at])) ++at;
    return s.substr(start, at - start);
  }

  double number() {
    if (!skipSpace()) return 0;
    // Take the longest run that looks like a decimal number: sign, digits
    // with one point, then an exponent only after a mantissa digit.
    std::size_t start = at;
    if (s[at] == '+' || s[at] == '-') ++at;
    bool mantissa = false, point = false;
    while (at < s.size()) {
      char c = s[at];
      if (isDigit(c)) {
        mantissa = true;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      ++at;
    }
    if (mantissa && at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
      ++at;
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
      while (at < s.size() && isDigit(s[at])) ++at;
    }
    std::string_view run(s.data() + start, at - start);
    if (!run.empty() && run[0] == '+') run.remove_prefix(1);
    double v = 0;
    auto res = std::from_chars(run.data(), run.data() + run.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
      // Overflow gives the largest value and stops the reader, as stream
      // input does; a value too small to represent reads as 0.
      double r = std::strtod(std::string(run).c_str(), nullptr);
      if (std::isinf(r)) {
        failed = true;
        return r > 0 ? DBL_MAX : -DBL_MAX;
      }
      return 0;
    }
    if (res.ec != std::errc() || res.ptr != run.data() + run.size()) {
      failed = true;
      return 0;
    }
    return v;
  }

  int integer() {
    if (!skipSpace()) return 0;
    bool negative = false;
    if (s[at] == '+' || s[at] == '-') {
      negative = s[at] == '-';
      ++at;
    }
    long long v = 0;
    bool digits = false, overflow = false;
    while (at < s.size() && isDigit(s[at])) {
      digits = true;
      if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (s[at] - '0');
      if (v > static_cast<long long>(INT_MAX) + 1) overflow = true;
      ++at;
    }
    if (!digits) {
      failed = true;
      return 0;
    }
    if (negative) v = -v;
    if (overflow || v > INT_MAX || v < INT_MIN) {
      failed = true;
      return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(v);
  }

  Polar polar() {
    Polar p{};
    p.dist = number();
    p.theta = number();
    p.phi = number();
    return p;
  }

  salt::Vector3f vector() {
    salt::Vector3f v{};
    v.x = number();
    v.y = number();
    v.z = number();
    return v;
  }

 private:
  // Skips whitespace; false (and failed from then on) at the end of text.
  bool skipSpace() {
    if (failed) return false;
    while (at < s.size() && isSpace(s[at])) ++at;
    if (at >= s.size()) {
      failed = true;
      return false;
    }
    return true;
  }

  const std::string& s;
  std::size_t at;
  bool failed = false;
};

// First occurrence at or after `from` of `word` standing as a token of its
// own: preceded by whitespace (or the start) and followed by whitespace (or
// the end). A capital B in "BeforeKickOff" or the t of "left" is not one.
std::size_t findWholeToken(const std::string& s, const std::string& word,
                           std::size_t from) {
  std::size_t p = s.find(word, from);
  while (p != std::string::npos) {
    bool startOk = p == 0 || isSpace(s[p - 1]);
    std::size_t end = p + word.size();
    bool endOk = end == s.size() || isSpace(s[end]);
    if (startOk && endOk) return p;
    p = s.find(word, p + 1);
  }
  return std::string::npos;
}

bool isTeamMessage(const std::string& m) {
  return m.size() == 3 && m[0] == m[1] && m[1] == m[2];
}

}  // namespace

Parser::Parser(WorldModel* model) : wm(model) {
  playModes["BeforeKickOff"] = PM_BEFORE_KICK_OFF;
  playModes["KickOff_Left"] = PM_KICK_OFF_LEFT;
  playModes["KickOff_Right"] = PM_KICK_OFF_RIGHT;
  playModes["PlayOn"] = PM_PLAY_ON;
  playModes["KickIn_Left"] = PM_KICK_IN_LEFT;
  playModes["KickIn_Right"] = PM_KICK_IN_RIGHT;
  playModes["corner_kick_left"] = PM_CORNER_KICK_LEFT;
  playModes["corner_kick_right"] = PM_CORNER_KICK_RIGHT;
  playModes["goal_kick_left"] = PM_GOAL_KICK_LEFT;
  playModes["goal_kick_right"] = PM_GOAL_KICK_RIGHT;
  playModes["offside_left"] = PM_OFFSIDE_LEFT;
  playModes["offside_right"] = PM_OFFSIDE_RIGHT;
  playModes["GameOver"] = PM_GAME_OVER;
  playModes["Goal_Left"] = PM_GOAL_LEFT;
  playModes["Goal_Right"] = PM_GOAL_RIGHT;
  playModes["free_kick_left"] = PM_FREE_KICK_LEFT;
  playModes["free_kick_right"] = PM_FREE_KICK_RIGHT;
  playModes["unknown"] = PM_UNKNOWN;
}

void Parser::Parse(std::string& message) {
  for (char& c : message)
    if (c == '(' || c == ')') c = ' ';
  const std::string& s = message;
  const std::size_t none = std::string::npos;

  // Game state: play mode, then game time.
  std::size_t gs = s.find("GS");
  if (gs != none) {
    std::size_t pm = s.find("pm", gs + 1);
    if (pm != none) {
      Reader r(s, pm);
      r.token();
      auto it = playModes.find(r.token());
      wm->setPlayMode(it == playModes.end() ? PM_BEFORE_KICK_OFF : it->second);
    }
    std::size_t t = findWholeToken(s, "t", gs + 1);
    if (t != none) {
      Reader r(s, t);
      r.token();
      wm->setTime(r.number());
    }
  }

  // The server time goes in before every reading that is stamped with it.
  std::size_t now = s.find("time");
  if (now != none) {
    Reader r(s, now);
    r.token();
    r.token();
    wm->setServerTime(r.number());
  }

  static const char* const kLandmarks[] = {"G1L", "G2L", "G1R", "G2R",
                                           "F1L", "F2L", "F1R", "F2R"};
  for (const char* tag : kLandmarks) {
    std::size_t p = s.find(tag);
    if (p == none) continue;
    Reader r(s, p);
    r.token();
    r.token();
    wm->setFlagPos(tag, r.polar());
  }

  std::size_t ball = findWholeToken(s, "B", 0);
  if (ball != none) {
    Reader r(s, ball);
    r.token();
    r.token();
    wm->setBallPolarPos(r.polar());
  }

  std::size_t gyr = s.find("GYR");
  if (gyr != none) {
    Reader r(s, gyr);
    for (int i = 0; i < 4; ++i) r.token();
    wm->setGyro(r.vector());
  }

  // The robot has 22 joints; further entries are not read.
  std::size_t hj = s.find("HJ");
  for (int count = 0; hj != none && count < 22; ++count) {
    Reader r(s, hj);
    r.token();
    r.token();
    std::string joint = r.token();
    r.token();
    double angle = r.number();
    wm->setJointAngle(std::move(joint), angle);
    hj = s.find("HJ", hj + 1);
  }

  // Every capital P is tried; only those followed by "team" are players,
  // which passes over the P of "PlayOn", "FRP" and the like.
  for (std::size_t p = s.find('P'); p != none; p = s.find('P', p + 1)) {
    Reader r(s, p);
    r.token();
    if (r.token() != "team") continue;
    int id = 0;
    std::string team = r.token();
    bool ours = team == wm->getOurName();
    if (!ours) wm->setOppName(team);
    r.token();
    id = r.integer();
    std::string part = r.token();
    r.token();
    Polar pol = r.polar();
    if (part == "head") {
      if (ours)
        wm->setOurPlayerPos(id, pol);
      else
        wm->setOppPlayerPos(id, pol);
    } else {
      if (ours)
        wm->setOurPlayerPartPos(id, std::move(part), pol);
      else
        wm->setOppPlayerPartPos(id, std::move(part), pol);
    }
  }

  // Team side: "right" is applied last, so it wins when both occur.
  for (std::size_t p = s.find("left"); p != none; p = s.find("left", p + 1))
    if (p > 0 && s[p - 1] == ' ') wm->setTeamSide("left");
  for (std::size_t p = s.find("right"); p != none; p = s.find("right", p + 1))
    if (p > 0 && s[p - 1] == ' ') wm->setTeamSide("right");

  std::size_t accAt = s.find("ACC");
  if (accAt != none) {
    Reader r(s, accAt);
    for (int i = 0; i < 4; ++i) r.token();
    wm->setACC(r.vector());
  }

  // Two feet: the first report and the next one after it.
  std::size_t frp1 = s.find("FRP");
  std::size_t frp2 = s.find("FRP", frp1 == none ? 0 : frp1 + 1);
  for (std::size_t p : {frp1, frp2}) {
    if (p == none) continue;
    Reader r(s, p);
    r.token();
    r.token();
    std::string foot = r.token();
    r.token();
    FootRes fr;
    fr.cx = r.number();
    fr.cy = r.number();
    fr.cz = r.number();
    r.token();
    fr.fx = r.number();
    fr.fy = r.number();
    fr.fz = r.number();
    wm->setFootPress(std::move(foot), fr);
  }

  // Team messages are one character said three times; a second heard
  // message gets its chance when the first is not one.
  auto hear = [&](std::size_t p) {
    Reader r(s, p);
    r.token();
    double t = r.number();
    r.token();
    std::string msg = r.token();
    if (!isTeamMessage(msg)) return false;
    wm->setLastMsg(msg.substr(0, 1), t);
    return true;
  };
  std::size_t heard = s.find("hear");
  if (heard != none && !hear(heard)) {
    std::size_t again = s.find("hear", heard + 1);
    if (again != none) hear(again);
  }

  std::size_t mypos = s.find("mypos");
  if (mypos != none) {
    Reader r(s, mypos);
    r.token();
    salt::Vector3f v = r.vector();
    wm->setSense(true);
    wm->sensedPos.x = v.x;
    wm->sensedPos.y = v.y;
    wm->sensedPos.z = v.z;
  }
}
