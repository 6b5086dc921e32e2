// The midfielder (players 6 and 7): the defender's behaviour with its own
// home point and its own state. Each scenario runs in its own child process;
// the expected sequence comes from the motion layer and the planners called
// directly in another fresh child.
#include "test_role_harness.h"

using roletest::inChild;
using roletest::Pitch;
using roletest::Trace;

namespace {

using roletest::kCycle;
constexpr int kSettle = roletest::kLineSettle;
constexpr int kPlay = roletest::kLinePlay;

// Player num in play from server time 0, 0.3 m beside player 6's point for
// the ball at the centre, so that each candidate point asks for another walk
// (side step, straight walk, turn); after the warm-up it must walk to the
// given point.
std::vector<std::string> homeScenario(int num, double bx, double by, VecPosition target,
                                      bool viaRole) {
  Pitch p(num);
  p.me(-6, 0.3, 0);
  p.ball(bx, by);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < kPlay + 150; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear("9");
    if (viaRole) {
      const std::string s = d.Middle();
      if (k >= kPlay) out.push_back(s);
    } else if (k >= kPlay) {
      out.push_back(d.moveToPosP(false, target, t));
    }
  }
  return out;
}

TEST(MidfielderRole, WalksToItsHomePointBetweenOwnGoalAndBall) {
  const struct {
    int num;
    double bx, by;
    VecPosition target;
  } cases[] = {
      {6, 0, 0, VecPosition(-6, 0)},
      {7, 0, 0, VecPosition(-4, 0)},
      // Clamped to y 5.5 first; player 7 adds its 2 m after the clamp.
      {6, 0, 10, VecPosition(-6, 5.5)},
      {7, 0, 10, VecPosition(-4, 5.5)},
  };
  std::vector<std::vector<std::string>> wants;
  for (const auto& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.num) + " ball y " + std::to_string(c.by));
    const Trace got = inChild([&] { return homeScenario(c.num, c.bx, c.by, c.target, true); });
    const Trace want = inChild([&] { return homeScenario(c.num, c.bx, c.by, c.target, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
    wants.push_back(want.out);
  }
  // The targets lead to different walks, so the comparisons pin the point.
  EXPECT_NE(wants[0], wants[1]);
  EXPECT_NE(wants[0], wants[2]);
  EXPECT_NE(wants[1], wants[3]);
}

// A stoppage from server time 0: beam on the third sending cycle, then the
// warm-up with the shoulder commands, right before left.
std::vector<std::string> stoppageScenario(bool viaRole) {
  return roletest::lineStoppage(7, -6, 2, 0, PM_BEFORE_KICK_OFF, 40, &Decide::Middle, viaRole);
}

TEST(MidfielderRole, BeamsOnTheThirdAttemptThenWarmsUp) {
  const Trace got = inChild([] { return stoppageScenario(true); });
  const Trace want = inChild([] { return stoppageScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  ASSERT_EQ(got.out.size(), static_cast<size_t>(kPlay + 40));
  EXPECT_EQ(got.out[28].rfind("(beam -6 2 0)", 0), 0u);
  for (size_t k = 0; k < got.out.size(); ++k) {
    EXPECT_EQ(roletest::countOf(got.out[k], "(beam"), k == 28 ? 1 : 0) << k;
    EXPECT_EQ(got.out[k].rfind("(rae1 -1.74)(lae1 -1.74)", 0) == 0,
              k >= kSettle && k < kSettle + 44)
        << k;
  }
}

// The midfielder's state is its own: a defender that has run for two seconds
// in the same process neither shortens the midfielder's first second nor
// its warm-up.
std::vector<std::string> separateStateScenario() {
  Pitch p(6);
  p.me(-7, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  for (int k = 0; k < 100; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    d.Deffend();
  }
  for (int k = 100; k < 160; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    out.push_back(d.Middle());
  }
  return out;
}

TEST(MidfielderRole, KeepsItsStateApartFromTheDefender) {
  const Trace got = inChild(separateStateScenario);
  ASSERT_EQ(got.out.size(), 60u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(got.out[i], "") << i;
  for (int i = 50; i < 60; ++i) EXPECT_EQ(got.out[i].rfind("(rae1 -1.74)(lae1 -1.74)", 0), 0u) << i;
}

}  // namespace
