// The roles against a clock that jumps: a wrong server time once, at a goal,
// must not hold any role still for the rest of the half. Each scenario runs
// in its own child process (the roles keep process-wide state).
#include <cstdio>
#include <string>
#include <vector>

#include "perception/Parser.h"
#include "test_role_harness.h"

using roletest::inChild;
using roletest::Pitch;
using roletest::Trace;

namespace {

constexpr double kCycle = 0.02;
constexpr int kBogus = 200;      // the cycle whose time is wrong, in a goal stoppage
constexpr int kResume = 260;     // play resumes
constexpr int kEnd = kResume + 500;

struct RoleCase {
  int num;
  std::string (Decide::*role)();
  const char* name;
};

const RoleCase kRoles[] = {
    {1, &Decide::goalie, "goalkeeper"},
    {2, &Decide::Deffend, "defender"},
    {9, &Decide::Attack, "attacker"},
};

// Play, then a goal whose first cycle carries the time `bogus`, then play
// again; the role's output from the resumption on.
std::vector<std::string> jumpAtAGoal(const RoleCase& c, double bogus) {
  Pitch p(c.num);
  p.me(-6, 1, 0);
  p.ball(2, 3);
  Decide d(&p.wm);
  std::vector<std::string> out;
  for (int k = 0; k < kEnd; ++k) {
    const PlayMode pm = k >= kBogus && k < kResume ? PM_GOAL_RIGHT : PM_PLAY_ON;
    p.at(k == kBogus ? bogus : 10 + k * kCycle, pm);
    p.upright();
    const std::string text = (d.*c.role)();
    if (k >= kResume) out.push_back(text);
  }
  return out;
}

int silentCycles(const std::vector<std::string>& out) {
  int n = 0;
  for (const std::string& s : out) n += s.empty();
  return n;
}

}  // namespace

// Even a time the world model took (a clock that really was set forward, then
// back), once armed into a role's timer, holds the role for one second at
// most.
TEST(RoleClock, ATimerArmedInTheFutureDoesNotFreezeTheRole) {
  for (const RoleCase& c : kRoles) {
    for (double bogus : {1e30, 1e6, 40.0}) {
      const Trace got = inChild([&] { return jumpAtAGoal(c, bogus); });
      ASSERT_EQ(got.out.size(), static_cast<size_t>(kEnd - kResume)) << c.name;
      // The goal stoppage lasted 1.2 s: the role has settled before play
      // resumes and acts in (nearly) every cycle of it.
      EXPECT_LE(silentCycles(got.out), 5) << c.name << " after a time of " << bogus;
    }
  }
}

// Through the parser: a single (time (now 1e30)) is not believed at all, so
// the role never even arms its timer with it.
TEST(RoleClock, ABogusTimeInOneMessageIsNotBelieved) {
  Trace got = inChild([] {
    Pitch p(9);
    p.me(-6, 1, 0);
    p.ball(2, 3);
    Decide d(&p.wm);
    Parser parser(&p.wm);
    std::vector<std::string> out, times;
    for (int k = 0; k < kEnd; ++k) {
      const bool goal = k >= kBogus && k < kResume;
      char now[32];
      std::snprintf(now, sizeof now, "%.3f", 10 + k * kCycle);
      std::string m = std::string("(time (now ") + (k == kBogus ? "1e30" : now) + "))(GS (t 1.0) (pm " +
                      (goal ? "Goal_Right" : "PlayOn") + "))";
      parser.Parse(m);
      if (k == kBogus || k == kBogus + 1) times.push_back(std::to_string(p.wm.getServerTime()));
      p.upright();
      const std::string text = d.Attack();
      if (k >= kResume) out.push_back(text);
    }
    out.insert(out.end(), times.begin(), times.end());
    return out;
  });
  ASSERT_EQ(got.out.size(), static_cast<size_t>(kEnd - kResume + 2));
  // The clock ran on by one cycle instead.
  EXPECT_EQ(got.out[kEnd - kResume], std::to_string(10 + kBogus * kCycle));
  EXPECT_EQ(got.out[kEnd - kResume + 1], std::to_string(10 + (kBogus + 1) * kCycle));
  got.out.resize(kEnd - kResume);
  EXPECT_LE(silentCycles(got.out), 5);
}
