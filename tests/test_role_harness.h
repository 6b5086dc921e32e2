#pragma once
// Shared by the role tests. Every role keeps its state in function-local
// statics for the whole process, so each scenario runs in a forked child and
// hands back what the role produced, cycle by cycle, plus what it printed.
// The expected sequences are built the same way, in another fresh child, from
// the motion layer and the planners called directly, so both start from the
// same untouched state.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decision/MainDecide.h"
#include "geometry/Geom.h"
#include "skills/Act.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace roletest {

// What one scenario produced.
struct Trace {
  bool clean = false;            // the child ran to its end and exited with 0
  std::vector<std::string> out;  // one entry per recorded cycle
  std::string console;           // everything written to std::cout
};

inline void putU32(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline bool getU32(const std::string& b, size_t& at, uint32_t& v) {
  if (at + 4 > b.size()) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  at += 4;
  return true;
}

inline bool getStr(const std::string& b, size_t& at, std::string& s) {
  uint32_t n;
  if (!getU32(b, at, n) || at + n > b.size()) return false;
  s = b.substr(at, n);
  at += n;
  return true;
}

// Runs scenario in a forked child with std::cout captured.
inline Trace inChild(const std::function<std::vector<std::string>()>& scenario) {
  Trace run;
  std::cout.flush();
  std::fflush(stdout);
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (pid == 0) {
    close(fds[0]);
    std::ostringstream console;
    std::streambuf* old = std::cout.rdbuf(console.rdbuf());
    const std::vector<std::string> out = scenario();
    std::cout.rdbuf(old);
    std::string blob;
    putU32(blob, static_cast<uint32_t>(out.size()));
    for (const std::string& s : out) {
      putU32(blob, static_cast<uint32_t>(s.size()));
      blob += s;
    }
    const std::string text = console.str();
    putU32(blob, static_cast<uint32_t>(text.size()));
    blob += text;
    size_t off = 0;
    while (off < blob.size()) {
      const ssize_t n = write(fds[1], blob.data() + off, blob.size() - off);
      if (n <= 0) _exit(3);
      off += static_cast<size_t>(n);
    }
    close(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  std::string blob;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    blob.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  size_t at = 0;
  uint32_t count = 0;
  bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && getU32(blob, at, count);
  for (uint32_t i = 0; ok && i < count; ++i) {
    std::string s;
    ok = getStr(blob, at, s);
    run.out.push_back(s);
  }
  ok = ok && getStr(blob, at, run.console);
  run.clean = ok;
  EXPECT_TRUE(ok) << "scenario child failed (status " << status << ")";
  return run;
}

// A hand-built world: one robot of the left (or right) team, upright, with
// the field dimensions set as localization sets them every cycle.
struct Pitch {
  WorldModel wm;

  explicit Pitch(int num, const std::string& side = "left") {
    wm.setMyNum(num);
    wm.setTeamSide(side);
    wm.initDimentions();
    wm.initFlags();
    upright();
  }
  void me(double x, double y, double heading) {
    wm.setMyPos(salt::Vector3f(x, y, 0.51));
    wm.setMyAngle(heading);
  }
  void ball(double x, double y) { wm.setBallPos(salt::Vector3f(x, y, 0.04)); }
  void at(double time, PlayMode pm) {
    wm.setServerTime(time);
    wm.setPlayMode(pm);
  }
  void hear(const std::string& text) { wm.setLastMsg(text, wm.getServerTime()); }
  // Gravity along z: neither fallen nor lying.
  void upright() { wm.acc = salt::Vector3f(0, 0, 9.81); }
  // The jolt of a fall to the left (fall direction 1).
  void fallLeft() { wm.acc = salt::Vector3f(20, 0, 9.81); }
  // The jolt of a fall on the back (fall direction 2).
  void fallBack() { wm.acc = salt::Vector3f(0, 20, 9.81); }
  // Lying still on the back after a slow fall: gravity along y, no jolt.
  void lieOnBack() { wm.acc = salt::Vector3f(0, 9.81, 0.18); }
};

// Cycles of an action started on r's Act, as a role plays it: one
// doCurrentAct per cycle until isDone answers true, at most limit cycles.
inline void playAction(Decide& r, std::vector<std::string>& out, int limit = 2000) {
  for (int i = 0; i < limit && !r.act->isDone(); ++i) out.push_back(r.act->doCurrentAct());
}

inline int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Joins a sequence for readable failure messages.
inline std::string show(const std::vector<std::string>& v, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < v.size(); ++i) s += "[" + std::to_string(i) + "] " + v[i] + "\n";
  return s;
}

// First index at which two sequences differ, or -1 when equal.
inline long firstDiff(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// The defender and midfielder (one shared behaviour, separate state).
constexpr double kCycle = 0.02;
constexpr int kLineSettle = 50;                    // idle cycles after the first call
constexpr int kLinePlay = kLineSettle + 44 + 65;  // first cycle that can walk

// Body cycle bodyCycle of the warm-up as a line role must play it: shoulders
// with standing for 44 cycles, then standing alone.
inline void lineWarmUp(Decide& r, int bodyCycle, bool& stand, double& stan,
                       std::vector<std::string>& out) {
  if (bodyCycle <= 44)
    out.push_back(r.skill->moveJoint("rae1", -2) + r.skill->moveJoint("lae1", -2) +
                  r.skill->Standing(stand, stan));
  else
    out.push_back(r.skill->Standing(stand, stan));
}

// A stoppage from server time 0 for player num at (x, y) facing heading:
// the role's output (viaRole) or what it must be: the beam on the third
// sending cycle only (the first two are dropped by the settle step), then
// the warm-up, then stepping in place, for kLinePlay + extra cycles.
inline std::vector<std::string> lineStoppage(int num, double x, double y, double heading,
                                             PlayMode pm, int extra,
                                             std::string (Decide::*role)(), bool viaRole) {
  Pitch p(num);
  p.me(x, y, heading);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool stand = false;
  double stan = 0, t = 0;
  for (int k = 0; k < kLinePlay + extra; ++k) {
    p.at(k * kCycle, pm);
    if (viaRole) {
      out.push_back((d.*role)());
    } else if (k == 26 || k == 27) {
      d.skill->whereBeam(stand, stan);  // sent, but dropped by the settle step
      out.push_back("");
    } else if (k == 28) {
      out.push_back(d.skill->whereBeam(stand, stan));
      stand = false;
      stan = 0;
    } else if (k < kLineSettle) {
      out.push_back("");
    } else if (k < kLinePlay) {
      lineWarmUp(d, k - kLineSettle + 1, stand, stan, out);
    } else {
      out.push_back(d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

// EXPECT that got equals want, reporting the first differing cycle.
#define EXPECT_SEQ_EQ(got, want)                                                          \
  do {                                                                                    \
    const long d_ = roletest::firstDiff((got), (want));                                   \
    EXPECT_EQ(d_, -1) << "sizes " << (got).size() << " vs " << (want).size()              \
                      << "\ngot:\n" << roletest::show((got), d_ < 0 ? 0 : d_, d_ + 2)     \
                      << "want:\n" << roletest::show((want), d_ < 0 ? 0 : d_, d_ + 2);    \
  } while (0)

}  // namespace roletest
