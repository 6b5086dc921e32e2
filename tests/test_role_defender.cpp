// The defender (players 2 to 5), driven cycle by cycle on a hand-built world.
// Each scenario runs in its own child process (the role keeps process-wide
// state); the expected sequence comes from the motion layer and the planners
// called directly in another fresh child.
#include "test_role_harness.h"

using roletest::inChild;
using roletest::Pitch;
using roletest::Trace;

namespace {

using roletest::kCycle;
constexpr int kSettle = roletest::kLineSettle;
constexpr int kPlay = roletest::kLinePlay;
using roletest::lineWarmUp;

// Player 2 in play from server time 0, far from its home point.
std::vector<std::string> warmUpScenario(bool viaRole) {
  Pitch p(2);
  p.me(-5, 5, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool stand = false;
  double stan = 0, t = 0;
  for (int k = 0; k < kPlay + 60; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear("9");
    if (viaRole)
      out.push_back(d.Deffend());
    else if (k < kSettle)
      out.push_back("");
    else if (k < kPlay)
      lineWarmUp(d, k - kSettle + 1, stand, stan, out);
    else
      out.push_back(d.moveToPosP(false, d.defendpositioning(), t));
  }
  return out;
}

TEST(DefenderRole, SettlesThenWarmsUpThenWalksHomeOnTheHundredTenthBodyCycle) {
  const Trace got = inChild([] { return warmUpScenario(true); });
  const Trace want = inChild([] { return warmUpScenario(false); });
  ASSERT_EQ(got.out.size(), static_cast<size_t>(kPlay + 60));
  EXPECT_SEQ_EQ(got.out, want.out);
  for (int k = 0; k < kSettle; ++k) EXPECT_EQ(got.out[k], "") << k;
  // Shoulder commands first, right before left, on body cycles 1 to 44 only.
  const std::string shoulders = "(rae1 -1.74)(lae1 -1.74)";
  for (int k = kSettle; k < kPlay; ++k)
    EXPECT_EQ(got.out[k].rfind(shoulders, 0) == 0, k < kSettle + 44) << "cycle " << k;
}

// A stoppage from server time 0 (in a goal stoppage nothing else applies).
// The robot is turned and away from its home point, so neither of those
// rules may fire.
std::vector<std::string> stoppageScenario(int num, PlayMode pm, bool viaRole) {
  return roletest::lineStoppage(num, -3, -7, 40, pm, 80, &Decide::Deffend, viaRole);
}

TEST(DefenderRole, BeamsOnTheThirdAttemptOnceThenStepsInPlaceInTheStoppage) {
  const struct {
    int num;
    PlayMode pm;
    const char* beam;
  } cases[] = {{4, PM_GOAL_LEFT, "(beam -9 4 0)"},
               {3, PM_BEFORE_KICK_OFF, "(beam -10.0 -1.2 0)"},
               {5, PM_GOAL_RIGHT, "(beam -9 -4 0)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.beam);
    const Trace got = inChild([&] { return stoppageScenario(c.num, c.pm, true); });
    const Trace want = inChild([&] { return stoppageScenario(c.num, c.pm, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
    ASSERT_EQ(got.out.size(), static_cast<size_t>(kPlay + 80));
    for (size_t k = 0; k < got.out.size(); ++k)
      EXPECT_EQ(roletest::countOf(got.out[k], "(beam"), k == 28 ? 1 : 0) << "cycle " << k;
    EXPECT_EQ(got.out[28].rfind(c.beam, 0), 0u);
  }
}

// The first sending cycle comes late (a gap in the server's clock): the beam
// text stays in the buffer, the settle step passes, and the body appends to
// it; the third attempt then returns the beam alone.
std::vector<std::string> lateSendScenario(bool viaRole) {
  Pitch p(5);
  p.me(-9, -4, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  const double times[] = {0, 1.2, 1.22, 1.24, 1.26};
  bool stand = false;
  double stan = 0;
  for (int k = 0; k < 5; ++k) {
    p.at(times[k], PM_GOAL_RIGHT);
    if (viaRole) {
      out.push_back(d.Deffend());
    } else if (k == 0) {
      out.push_back("");
    } else if (k <= 2) {
      std::string s = d.skill->whereBeam(stand, stan);
      lineWarmUp(d, k, stand, stan, out);
      out.back() = s + out.back();
    } else if (k == 3) {
      out.push_back(d.skill->whereBeam(stand, stan));
      stand = false;
      stan = 0;
    } else {
      lineWarmUp(d, 3, stand, stan, out);
    }
  }
  return out;
}

TEST(DefenderRole, LateSendingCycleKeepsTheBeamAheadOfTheWarmUp) {
  const Trace got = inChild([] { return lateSendScenario(true); });
  const Trace want = inChild([] { return lateSendScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  ASSERT_EQ(got.out.size(), 5u);
  EXPECT_EQ(got.out[1].rfind("(beam -9 -4 0)", 0), 0u);
  EXPECT_NE(got.out[1].find("(rae1 -1.74)(lae1 -1.74)"), std::string::npos);
  EXPECT_EQ(roletest::countOf(got.out[4], "(beam"), 0);
}

// After the warm-up: the defender announced closest walks to the ball when
// its team may play (kick-in for its side) and to its home point otherwise.
std::vector<std::string> kickInScenario(PlayMode pm, bool viaRole, bool chase) {
  Pitch p(3, "right");
  p.me(-8, 0, 0);
  p.ball(-5, 2);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < kPlay + 80; ++k) {
    p.at(k * kCycle, pm);
    p.hear("3");
    if (viaRole) {
      const std::string s = d.Deffend();
      if (k >= kPlay) out.push_back(s);
    } else if (k >= kPlay) {
      out.push_back(chase ? d.moveToPosP(true, VecPosition(-5.2, 2), t)
                          : d.moveToPosP(false, d.defendpositioning(), t));
    }
  }
  return out;
}

TEST(DefenderRole, AnnouncedDefenderPlaysOnlyInItsSidesKickIn) {
  const Trace inRight = inChild([] { return kickInScenario(PM_KICK_IN_RIGHT, true, false); });
  const Trace inLeft = inChild([] { return kickInScenario(PM_KICK_IN_LEFT, true, false); });
  const Trace chase = inChild([] { return kickInScenario(PM_KICK_IN_RIGHT, false, true); });
  const Trace home = inChild([] { return kickInScenario(PM_KICK_IN_LEFT, false, false); });
  EXPECT_SEQ_EQ(inRight.out, chase.out);
  EXPECT_SEQ_EQ(inLeft.out, home.out);
  EXPECT_NE(chase.out, home.out);
}

// The defender announced closest with the ball 17 cm ahead of a foot: it
// requests the kick with that foot, still returns the walk in that cycle, and
// the kick plays from the next one.
std::vector<std::string> clearScenario(double ballDy, SideT side, bool viaRole) {
  Pitch p(2);
  p.me(-8, 0, 0);
  p.ball(-7.83, ballDy);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < kPlay + 40; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear("2");
    if (viaRole) {
      const std::string s = d.Deffend();
      if (k >= kPlay) out.push_back(s);
    } else if (k == kPlay) {
      d.act->setCurrentAct(CMD_KICK, side, 0, 0);
      out.push_back(d.moveToPosP(true, VecPosition(-8.03, ballDy), t));
      roletest::playAction(d, out, 39);
      break;
    }
  }
  return out;
}

TEST(DefenderRole, ClearRequestsTheKickOnTheBallsSideAndWalksThatCycle) {
  const struct {
    double dy;
    SideT side;
  } cases[] = {{-0.055, SIDE_RIGHT}, {0.055, SIDE_LEFT}, {0.03, SIDE_LEFT}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ball dy " + std::to_string(c.dy));
    const Trace got = inChild([&] { return clearScenario(c.dy, c.side, true); });
    const Trace want = inChild([&] { return clearScenario(c.dy, c.side, false); });
    const Trace wrong = inChild([&] {
      return clearScenario(c.dy, c.side == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT, false);
    });
    ASSERT_GT(want.out.size(), 10u);
    ASSERT_GE(got.out.size(), want.out.size());
    const std::vector<std::string> head(got.out.begin(), got.out.begin() + want.out.size());
    EXPECT_SEQ_EQ(head, want.out);
    EXPECT_NE(want.out, wrong.out);
  }
}

// At its home point the defender turns toward +x beyond 15 degrees and
// otherwise steps in place.
std::vector<std::string> homeScenario(double heading, const char* mode, bool viaRole) {
  Pitch p(2);
  p.ball(-2, 3);
  Decide d(&p.wm);
  p.at(0, PM_PLAY_ON);
  p.hear("9");
  const VecPosition home = d.defendpositioning();
  p.me(home.x, home.y, heading);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < kPlay + 100; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear("9");
    if (viaRole) {
      const std::string s = d.Deffend();
      if (k >= kPlay) out.push_back(s);
    } else if (k >= kPlay) {
      out.push_back(d.skill->finalAction(mode, t, 1.2));
    }
  }
  return out;
}

TEST(DefenderRole, AtItsHomePointTurnsTowardPlusXOrStepsInPlace) {
  const struct {
    double heading;
    const char* mode;
  } cases[] = {{0, ""}, {14.9, ""}, {-15, ""}, {20, "turnR"}, {-20, "turnL"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("heading " + std::to_string(c.heading));
    const Trace got = inChild([&] { return homeScenario(c.heading, c.mode, true); });
    const Trace want = inChild([&] { return homeScenario(c.heading, c.mode, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
  }
  const Trace left = inChild([] { return homeScenario(0, "turnL", false); });
  const Trace still = inChild([] { return homeScenario(0, "", false); });
  EXPECT_NE(left.out, still.out);
}

// A fall after the warm-up: nothing in the fall cycle, the recovery from the
// next one, then stepping in place from standing.
std::vector<std::string> fallScenario(bool viaRole) {
  Pitch p(4);
  p.ball(-2, 3);
  Decide d(&p.wm);
  p.at(0, PM_PLAY_ON);
  p.hear("9");
  const VecPosition home = d.defendpositioning();
  p.me(home.x, home.y, 0);
  std::vector<std::string> out;
  double t = 0;
  const int fall = kPlay + 30;
  for (int k = 0; k < fall + 250; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear("9");
    if (k == fall)
      p.fallBack();
    else
      p.upright();
    if (viaRole) {
      const std::string s = d.Deffend();
      if (k >= kPlay) out.push_back(s);
    } else if (k >= kPlay && k < fall) {
      out.push_back(d.skill->finalAction("", t, 1.2));
    } else if (k == fall) {
      out.push_back("");
      t = 0;
      d.act->setCurrentAct(CMD_STAND_UP_BACK, SIDE_BACK, 0, 0);
    } else if (k > fall) {
      out.push_back(!d.act->isDone() ? d.act->doCurrentAct() : d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

TEST(DefenderRole, FallStartsRecoveryNextCycleAndBodyResumesAfterIt) {
  const Trace got = inChild([] { return fallScenario(true); });
  const Trace want = inChild([] { return fallScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  ASSERT_EQ(got.out.size(), 30u + 250u);
  EXPECT_EQ(got.out[30], "");
  // The recovery's first cycle lies on its first keyframe's start and
  // commands nothing; the second one moves joints.
  EXPECT_NE(got.out[32], "");
}

// Away from its home point by more than 0.1 m the defender walks back to it;
// within 0.1 m it steps in place (facing +x here). Announced closest, it
// aims 0.2 m behind the ball: from x = 4 on the planner steers toward that
// point, which lies 20.8 degrees to the left while the ball lies 19.5
// degrees, on either side of the planner's line between a curve and a
// straight walk.
std::vector<std::string> targetScenario(double dy, const char* heard, VecPosition me,
                                        VecPosition ball, const VecPosition* walkTo,
                                        bool viaRole) {
  Pitch p(2);
  p.ball(ball.x, ball.y);
  Decide d(&p.wm);
  p.at(0, PM_PLAY_ON);
  p.hear(heard);
  const VecPosition home = d.defendpositioning();
  if (dy != 0) me = VecPosition(home.x, home.y + dy);
  p.me(me.x, me.y, 0);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < kPlay + 100; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear(heard);
    if (viaRole) {
      const std::string s = d.Deffend();
      if (k >= kPlay) out.push_back(s);
    } else if (k >= kPlay) {
      const bool chase = std::string(heard) == "2";
      out.push_back(walkTo ? d.moveToPosP(chase, *walkTo, t) : d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

TEST(DefenderRole, WalksHomeBeyondATenthOfAMetreAndAimsBehindTheBall) {
  // Ball at (-2, 3), nobody announced: home is defendpositioning's point.
  const auto homeOf = [] {
    WorldModel wm;
    wm.setMyNum(2);
    wm.initDimentions();
    wm.setBallPos(salt::Vector3f(-2, 3, 0.04));
    wm.setLastMsg("9", 0);
    Decide d(&wm);
    return d.defendpositioning();
  };
  const VecPosition home = homeOf();
  const VecPosition ball(-2, 3);
  for (double dy : {0.15, 0.09}) {
    SCOPED_TRACE("off home by " + std::to_string(dy));
    const VecPosition* walk = dy > 0.1 ? &home : nullptr;
    const Trace got = inChild([&] { return targetScenario(dy, "9", {}, ball, nullptr, true); });
    const Trace want = inChild([&] { return targetScenario(dy, "9", {}, ball, walk, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
  }
  const Trace walk = inChild([&] { return targetScenario(0.15, "9", {}, ball, &home, false); });
  const Trace still = inChild([&] { return targetScenario(0.15, "9", {}, ball, nullptr, false); });
  EXPECT_NE(walk.out, still.out);

  const VecPosition me(4.5, 0), far(7.6, 1.1), behind(7.4, 1.1);
  const Trace got = inChild([&] { return targetScenario(0, "2", me, far, nullptr, true); });
  const Trace want = inChild([&] { return targetScenario(0, "2", me, far, &behind, false); });
  const Trace atBall = inChild([&] { return targetScenario(0, "2", me, far, &far, false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  EXPECT_NE(want.out, atBall.out);
}

}  // namespace
