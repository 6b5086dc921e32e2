#include "perception/Parser.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters examined by the current Parse: every character a search passes
// over and every character a reader steps over. Parser::lastWork reports it,
// so that tests can bound the work by the message size.
thread_local std::size_t tExamined = 0;

const double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Reads tokens and numbers from a position of the flattened message to its
// end, the way formatted stream input would: once a read fails (end of text,
// or a number that is not one), every later read fails too and yields an
// empty token or 0. It never copies the message and never reads past it.
class Reader {
 public:
  // Reads from `from` up to `to` (the end of the text by default): a reader
  // of one S-expression never reads into the next one.
  Reader(const std::string& text, std::size_t from,
         std::size_t to = std::string::npos)
      : s(text),
        end(to < text.size() ? to : text.size()),
        at(from < end ? from : end),
        begin(at) {}
  ~Reader() { tExamined += at - begin; }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Where the next read starts.
  std::size_t position() const { return at; }

  // The next token, viewed in place; empty once the reader has failed.
  std::string_view view() {
    if (!skipSpace()) return std::string_view();
    std::size_t start = at;
    while (at < end && !isSpace(s[at])) ++at;
    return std::string_view(s.data() + start, at - start);
  }

  // A token that is only stepped over: nothing is copied.
  void skip() { view(); }

  std::string token() { return std::string(view()); }

  double number() {
    if (!skipSpace()) return 0;
    // Take the longest run that looks like a decimal number: sign, digits
    // with one point, then an exponent only after a mantissa digit.
    std::size_t start = at;
    bool negative = false;
    if (s[at] == '+' || s[at] == '-') {
      negative = s[at] == '-';
      ++at;
    }
    bool mantissa = false, point = false;
    // On the way: the digits as one integer, and how many follow the point.
    std::uint64_t digits = 0;
    int count = 0, decimals = 0;
    while (at < end) {
      char c = s[at];
      if (isDigit(c)) {
        mantissa = true;
        if (count < 19) digits = digits * 10 + static_cast<unsigned>(c - '0');
        ++count;
        if (point) ++decimals;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      ++at;
    }
    bool exponent = false;
    if (mantissa && at < end && (s[at] == 'e' || s[at] == 'E')) {
      exponent = true;
      ++at;
      if (at < end && (s[at] == '+' || s[at] == '-')) ++at;
      while (at < end && isDigit(s[at])) ++at;
    }
    // The server's numbers (a few digits, no exponent) are worked out
    // directly: with at most 15 digits both the integer and the power of
    // ten are exact doubles, so the one rounding of the division gives the
    // same nearest double as the full conversion below.
    if (mantissa && !exponent && count <= 15) {
      double v = static_cast<double>(digits) / kPow10[decimals];
      return negative ? -v : v;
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
    while (at < end && isDigit(s[at])) {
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
    while (at < end && isSpace(s[at])) ++at;
    if (at >= end) {
      failed = true;
      return false;
    }
    return true;
  }

  const std::string& s;
  const std::size_t end;
  std::size_t at;
  const std::size_t begin;
  bool failed = false;
};

const std::size_t kNone = std::string::npos;

// The first occurrence of `word` (not empty) at or after `from`, exactly as
// s.find(word, from). Candidates are found by the word's letter at index
// `anchor`, so a word such as "left", whose 'l' stands in every "pol", can
// be looked for by a rarer letter ('f'); memchr skips the text in between.
std::size_t findFrom(const std::string& s, std::string_view word,
                     std::size_t from, std::size_t anchor = 0) {
  const std::size_t n = word.size();
  if (from > s.size() || s.size() - from < n) return kNone;
  const char* const base = s.data();
  const char* p = base + from + anchor;
  const char* const last = base + (s.size() - n) + anchor;  // inclusive
  const char letter = word[anchor];
  while (p <= last) {
    p = static_cast<const char*>(std::memchr(p, letter, last - p + 1));
    if (p == nullptr) break;
    const char* start = p - anchor;
    std::size_t i = 0;
    while (i < n && start[i] == word[i]) ++i;
    if (i == n) {
      tExamined += static_cast<std::size_t>(start - base) + n - from;
      return start - base;
    }
    ++p;
  }
  tExamined += s.size() - from;
  return kNone;
}

// First occurrence at or after `from` of `word` standing as a token of its
// own: preceded by whitespace (or the start) and followed by whitespace (or
// the end). A capital B in "BeforeKickOff" or the t of "left" is not one.
std::size_t findWholeToken(const std::string& s, std::string_view word,
                           std::size_t from) {
  std::size_t p = findFrom(s, word, from);
  while (p != kNone) {
    bool startOk = p == 0 || isSpace(s[p - 1]);
    std::size_t end = p + word.size();
    bool endOk = end == s.size() || isSpace(s[end]);
    if (startOk && endOk) return p;
    p = findFrom(s, word, p + 1);
  }
  return kNone;
}

// The side the game state announces: WORD of a child "(team WORD)" of the
// first "(GS ...)" expression, when it is "left" or "right"; empty
// otherwise. Read before the parentheses are flattened, so that no other
// "left" or "right" of the message (a heard word, a seen team's name) can
// pass for it. The server sends it in the first message after the init.
std::string_view gameStateSide(const std::string& s) {
  std::size_t gs = findFrom(s, "(GS", 0);
  while (gs != kNone && gs + 3 < s.size() && !isSpace(s[gs + 3]) &&
         s[gs + 3] != '(' && s[gs + 3] != ')')
    gs = findFrom(s, "(GS", gs + 1);
  if (gs == kNone) return std::string_view();
  const std::size_t n = s.size();
  std::string_view side;
  int depth = 0;
  std::size_t i = gs;
  for (; i < n; ++i) {
    if (s[i] == ')' && --depth == 0) break;
    if (s[i] != '(' || ++depth != 2 || !side.empty()) continue;
    std::size_t j = i + 1;
    while (j < n && isSpace(s[j])) ++j;
    if (s.compare(j, 4, "team") != 0 || j + 4 >= n || !isSpace(s[j + 4])) continue;
    j += 4;
    while (j < n && isSpace(s[j])) ++j;
    std::size_t k = j;
    while (k < n && !isSpace(s[k]) && s[k] != '(' && s[k] != ')') ++k;
    std::string_view word(s.data() + j, k - j);
    if (word == "left" || word == "right") side = word;
  }
  tExamined += i - gs;
  return side;
}

// The goalkeeper's report of the closest team mate: one digit said three
// times. Nothing else we hear is ours.
bool isTeamMessage(std::string_view m) {
  return m.size() == 3 && m[0] >= '0' && m[0] <= '9' && m[0] == m[1] &&
         m[1] == m[2];
}

using Span = Parser::Span;

// Finds, in one pass before the flattening, every top-level "(TAG ...)" of
// the message and every child "(TAG ...)" of its first top-level See. A
// perceptor is read only from its own expression, so no text inside another
// one (a heard word, a team name, a stray tag) can pass for it: the server
// lets neither hold a parenthesis or a blank.
void outline(const std::string& s, std::vector<Span>& top,
             std::vector<Span>& seen) {
  top.clear();
  seen.clear();
  const std::size_t n = s.size();
  int depth = 0;
  bool inSee = false, seeFound = false;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c == '(') {
      ++depth;
      if (depth != 1 && !(depth == 2 && inSee)) continue;
      std::size_t j = i + 1;
      while (j < n && isSpace(s[j])) ++j;
      std::size_t k = j;
      while (k < n && !isSpace(s[k]) && s[k] != '(' && s[k] != ')') ++k;
      tExamined += k - i;
      const Span span{std::string_view(s.data() + j, k - j), j, n};
      if (depth == 2) {
        seen.push_back(span);
      } else {
        top.push_back(span);
        if (!seeFound && span.tag == "See") inSee = seeFound = true;
      }
    } else if (c == ')' && depth > 0) {
      if (depth == 1) {
        top.back().end = i;
        inSee = false;
      } else if (depth == 2 && inSee) {
        seen.back().end = i;
      }
      --depth;
    }
  }
  tExamined += n;
}

const Span* firstWithTag(const std::vector<Span>& spans, std::string_view tag) {
  for (const Span& e : spans)
    if (e.tag == tag) return &e;
  return nullptr;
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
  // Modes today's server also announces (its monitor lists them): a direct
  // free kick is a free kick to us, and in a pass mode the game runs.
  playModes["direct_free_kick_left"] = PM_FREE_KICK_LEFT;
  playModes["direct_free_kick_right"] = PM_FREE_KICK_RIGHT;
  playModes["pass_left"] = PM_PLAY_ON;
  playModes["pass_right"] = PM_PLAY_ON;
}

void Parser::Parse(std::string& message) {
  tExamined = 0;
  parseMessage(message);
  work = tExamined;
}

void Parser::parseMessage(std::string& message) {
  // Looked for in the S-expression, before the flattening; stored in step
  // order, after the players.
  const std::string side(gameStateSide(message));
  outline(message, top, seen);

  // Written without a branch so that the loop runs at memory speed.
  for (char& c : message) c = (c == '(' || c == ')') ? ' ' : c;
  tExamined += message.size();
  const std::string& s = message;

  // Game state: play mode, then game time, each only from inside it.
  if (const Span* gs = firstWithTag(top, "GS")) {
    std::size_t pm = findWholeToken(s, "pm", gs->begin + 1);
    if (pm != kNone && pm < gs->end) {
      Reader r(s, pm, gs->end);
      r.skip();
      auto it = playModes.find(r.token());
      if (it != playModes.end()) {
        wm->setPlayMode(it->second);
        playModeKnown = true;
      } else if (!playModeKnown) {
        // A name we do not know is no reason to stop or to beam: the mode
        // stays what it was, and before any known one the game is taken to
        // run.
        wm->setPlayMode(PM_PLAY_ON);
      }
    }
    std::size_t t = findWholeToken(s, "t", gs->begin + 1);
    if (t != kNone && t < gs->end) {
      Reader r(s, t, gs->end);
      r.skip();
      wm->setTime(r.number());
    }
  }

  // The server time goes in before every reading that is stamped with it.
  if (const Span* now = firstWithTag(top, "time")) {
    Reader r(s, now->begin, now->end);
    r.skip();
    r.skip();
    wm->takeServerTime(r.number());
  }

  // Vision: the entries of the See expression, each by its own tag.
  static const char* const kLandmarks[] = {"G1L", "G2L", "G1R", "G2R",
                                           "F1L", "F2L", "F1R", "F2R"};
  for (const char* tag : kLandmarks) {
    const Span* e = firstWithTag(seen, tag);
    if (e == nullptr) continue;
    Reader r(s, e->begin, e->end);
    r.skip();
    r.skip();
    wm->setFlagPos(tag, r.polar());
  }

  if (const Span* ball = firstWithTag(seen, "B")) {
    Reader r(s, ball->begin, ball->end);
    r.skip();
    r.skip();
    wm->setBallPolarPos(r.polar());
  }

  if (const Span* gyr = firstWithTag(top, "GYR")) {
    Reader r(s, gyr->begin, gyr->end);
    for (int i = 0; i < 4; ++i) r.skip();
    wm->setGyro(r.vector());
  }

  // The robot has 22 joints (24 with toes); further entries are not read.
  const int maxJoints = wm->jointCount();
  int joints = 0;
  for (const Span& e : top) {
    if (joints == maxJoints) break;
    if (e.tag != "HJ") continue;
    ++joints;
    Reader r(s, e.begin, e.end);
    r.skip();
    r.skip();
    std::string joint = r.token();
    r.skip();
    double angle = r.number();
    wm->setJointAngle(std::move(joint), angle);
  }

  for (const Span& e : seen) {
    if (e.tag != "P") continue;
    Reader r(s, e.begin, e.end);
    r.skip();
    if (r.view() != "team") continue;
    int id = 0;
    std::string team = r.token();
    bool ours = team == wm->getOurName();
    if (!ours) wm->setOppName(team);
    r.skip();
    id = r.integer();
    std::string part = r.token();
    r.skip();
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

  // Team side: only from the game state's own (team left|right).
  if (!side.empty()) wm->setTeamSide(side);

  if (const Span* acc = firstWithTag(top, "ACC")) {
    Reader r(s, acc->begin, acc->end);
    for (int i = 0; i < 4; ++i) r.skip();
    wm->setACC(r.vector());
  }

  // Two feet: the first two reports; a robot with toes reports each toe
  // after its foot (rf, rf1, lf, lf1), so four.
  const int reports = wm->body().toes ? 4 : 2;
  int feet = 0;
  for (const Span& e : top) {
    if (feet == reports) break;
    if (e.tag != "FRP") continue;
    ++feet;
    Reader r(s, e.begin, e.end);
    r.skip();
    r.skip();
    std::string foot = r.token();
    r.skip();
    FootRes fr;
    fr.cx = r.number();
    fr.cy = r.number();
    fr.cz = r.number();
    r.skip();
    fr.fx = r.number();
    fr.fy = r.number();
    fr.fz = r.number();
    wm->setFootPress(std::move(foot), fr);
  }

  // Heard messages, (hear TIME DIRECTION TEXT). The goalkeeper is the
  // team's only speaker, so our own voice heard back ("self") is never
  // news, and a team message must come from where our goalkeeper can be.
  // Two such messages that disagree in one cycle mean a forgery among
  // them: neither is believed.
  std::string_view heardText;
  double heardTime = 0;
  bool conflict = false;
  for (const Span& e : top) {
    if (e.tag != "hear") continue;
    Reader r(s, e.begin, e.end);
    r.skip();
    const double t = r.number();
    const std::string_view from = r.view();
    const std::string_view text = r.view();
    if (!r.view().empty() || !isTeamMessage(text) || from == "self") continue;
    double direction = 0;
    const auto got = std::from_chars(from.data(), from.data() + from.size(), direction);
    if (from.empty() || got.ec != std::errc() || got.ptr != from.data() + from.size() ||
        !wm->isTeamSpeakerDirection(direction))
      continue;
    if (heardText.empty()) {
      heardText = text;
      heardTime = t;
    } else if (text != heardText) {
      conflict = true;
    }
  }
  if (!heardText.empty() && !conflict)
    wm->setLastMsg(std::string(heardText.substr(0, 1)), heardTime);

  if (const Span* mypos = firstWithTag(top, "mypos")) {
    Reader r(s, mypos->begin, mypos->end);
    r.skip();
    salt::Vector3f v = r.vector();
    wm->setSense(true);
    wm->sensedPos.x = v.x;
    wm->sensedPos.y = v.y;
    wm->sensedPos.z = v.z;
  }
}
