// The goalkeeper (player 1), driven cycle by cycle on a hand-built world.
// Each scenario runs in its own child process (the role keeps process-wide
// state); the expected sequence comes from the motion layer and the planners
// called directly in another fresh child.
#include <cmath>

#include "test_role_harness.h"

using roletest::inChild;
using roletest::Pitch;
using roletest::Trace;

namespace {

constexpr double kCycle = 0.02;
// The keeper's line (it beams to -14.5 and walks from there to its line).
const double kLine = -15 + GaitParams().keeperLine;

// Whether the goalkeeper reports in a cycle at server time now: the integer
// part of now * 50, as computed in double precision, is odd.
bool reportTick(double now) { return static_cast<long long>(now * 50) % 2 == 1; }

TEST(GoalieRole, BeamsOncePerStoppageOnTheFirstCycleAfterHalfASecond) {
  const Trace got = inChild([] {
    Pitch p(1);
    p.me(kLine, 0, 0);
    p.ball(0, 0);
    Decide d(&p.wm);
    std::vector<std::string> out;
    for (int k = 0; k < 260; ++k) {
      const PlayMode pm = k < 100 ? PM_BEFORE_KICK_OFF : k < 150 ? PM_PLAY_ON : PM_GOAL_RIGHT;
      p.at(k * kCycle, pm);
      out.push_back(d.goalie());
    }
    return out;
  });
  ASSERT_EQ(got.out.size(), 260u);
  int secondSend = 150;
  while (secondSend * kCycle - 150 * kCycle <= 0.5) ++secondSend;
  for (int k = 0; k < 260; ++k) {
    const bool beams = k == 26 || k == secondSend;
    if (beams) {
      EXPECT_EQ(got.out[k], "(beam -14.5 0 0)") << "cycle " << k;
    } else {
      EXPECT_EQ(got.out[k].find("(beam"), std::string::npos) << "cycle " << k;
    }
    // Idle from arming until one second after it, in both stoppages.
    if (!beams && (k < 50 || (k >= 150 && k < 200))) {
      EXPECT_EQ(got.out[k], "") << "cycle " << k;
    }
  }
}

// The keeper on its line, straight ahead of the centre of the goal, with the
// ball at the centre spot: it holds the line by stepping in place. One idle
// call, then the cycles at the given times.
std::vector<std::string> onTheLine(const std::vector<double>& times, bool viaRole) {
  Pitch p(1);
  p.me(kLine, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  p.at(times.front() - 1.5, PM_PLAY_ON);
  if (viaRole) d.goalie();
  double t = 0;
  for (double now : times) {
    p.at(now, PM_PLAY_ON);
    if (viaRole) {
      out.push_back(d.goalie());
    } else {
      const std::string say = reportTick(now) ? d.skill->sayBallPos() : "";
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

TEST(GoalieRole, ReportsTheClosestPlayerOnOddTicks) {
  const struct {
    double now;
    bool reports;
  } cases[] = {{3.0, false}, {3.02, true}, {10.04, true}, {4.0, false}, {7.52, false}, {7.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("now " + std::to_string(c.now));
    const std::vector<double> times{c.now};
    const Trace got = inChild([&] { return onTheLine(times, true); });
    ASSERT_EQ(got.out.size(), 1u);
    // Only the keeper is known, so it names itself.
    EXPECT_EQ(got.out[0].rfind("(say 111)", 0) == 0, c.reports) << got.out[0];
    EXPECT_EQ(roletest::countOf(got.out[0], "(say"), c.reports ? 1 : 0);
  }
  // 10.04 * 50 is 501.99999999999994 in double precision: tick 501, odd.
  EXPECT_TRUE(reportTick(10.04));
  EXPECT_LT(10.04 * 50, 502.0);
}

TEST(GoalieRole, ReportPrecedesTheWalkEveryOtherCycle) {
  std::vector<double> times;
  for (int k = 0; k < 120; ++k) times.push_back(20 + k * kCycle);
  const Trace got = inChild([&] { return onTheLine(times, true); });
  const Trace want = inChild([&] { return onTheLine(times, false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  // Mostly every other cycle; where the product rounds just below a whole
  // number two neighbouring cycles can share a parity.
  ASSERT_EQ(got.out.size(), times.size());
  for (size_t k = 0; k < times.size(); ++k)
    EXPECT_EQ(got.out[k].rfind("(say 111)", 0) == 0, reportTick(times[k])) << "cycle " << k;
}

// The ball inside the goal area with the keeper closest: the planner's walk
// to the ball replaces the cycle's report.
std::vector<std::string> goToBall(bool viaRole) {
  Pitch p(1);
  p.me(kLine, 0, 0);
  p.ball(-13, 0.2);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 150; ++k) {
    p.at(30 + k * kCycle, PM_PLAY_ON);
    if (viaRole)
      out.push_back(d.goalie());
    else
      out.push_back(k < 50 ? "" : d.moveToPosP(true, VecPosition(-13.2, 0.2), t));
  }
  return out;
}

TEST(GoalieRole, GoesToABallInTheGoalAreaWithoutReporting) {
  const Trace got = inChild([] { return goToBall(true); });
  const Trace want = inChild([] { return goToBall(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  for (const std::string& s : got.out) EXPECT_EQ(s.find("(say"), std::string::npos);
}

// When the keeper goes for the ball: our team may play it, the ball lies
// strictly inside the goal area or within 0.4 m, and the keeper is the
// closest (here the only known) player. Otherwise it keeps its line duties;
// in every row below these end in stepping in place or a side step.
struct ChaseCase {
  const char* what;
  PlayMode pm;
  double meX;
  double bx, by;
  const char* mode;  // nullptr: the walk to the ball
  bool mateNearer = false;  // team mate 2 stands 0.1 m behind the ball
};

std::vector<std::string> chaseScenario(const ChaseCase& c, const char* mode, bool viaRole) {
  Pitch p(1);
  p.me(c.meX, 0, 0);
  p.ball(c.bx, c.by);
  if (c.mateNearer) p.wm.setOurPos(2, salt::Vector3f(c.bx - 0.1, c.by, 0.5));
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 150; ++k) {
    const double now = 90 + k * kCycle;
    p.at(now, c.pm);
    if (viaRole) {
      out.push_back(d.goalie());
    } else if (k < 50) {
      out.push_back("");
    } else if (!mode) {
      out.push_back(d.moveToPosP(true, VecPosition(c.bx - 0.2, c.by), t));
    } else {
      const std::string say = reportTick(now) ? d.skill->sayBallPos() : "";
      out.push_back(say + d.skill->finalAction(mode, t, 1.2));
    }
  }
  return out;
}

TEST(GoalieRole, GoesForTheBallOnlyInTheAreaOrWithinFortyCentimetres) {
  const ChaseCase cases[] = {
      {"inside the area", PM_PLAY_ON, kLine, -12.51, 0.2, nullptr},
      {"on the area's front edge (outside)", PM_PLAY_ON, kLine, -12.5, 0.2, ""},
      {"outside the area, 0.35 m away", PM_PLAY_ON, -12.2, -12.2, 0.35, nullptr},
      // Off its line sideways and 2.3 m in front of it: a side step back.
      {"outside the area, 0.45 m away", PM_PLAY_ON, -12.2, -12.2, 0.45, "sideWithbWalkR"},
      {"inside the area, the opponents' kick-in", PM_KICK_IN_RIGHT, kLine, -13, 0.2, ""},
      {"inside the area, a team mate nearer", PM_PLAY_ON, kLine, -12.8, 0.2, "", true},
  };
  for (const ChaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Trace got = inChild([&] { return chaseScenario(c, c.mode, true); });
    const Trace want = inChild([&] { return chaseScenario(c, c.mode, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
    // The walk to the ball and the line duties differ, so each row pins the
    // choice.
    const Trace other = inChild([&] { return chaseScenario(c, c.mode ? nullptr : "", false); });
    EXPECT_NE(want.out, other.out);
  }
}

// Facing, lateral following and holding the line, each checked over enough
// cycles for the walk to start after the standing motion.
struct LineCase {
  const char* what;
  double heading;
  double bx, by;
  double meX;
  double offY;         // me.y - g, or, when absolute, me.y itself
  bool absoluteY;
  const char* mode;
};

std::vector<std::string> lineScenario(const LineCase& c, const char* mode, bool viaRole) {
  Pitch p(1);
  p.ball(c.bx, c.by);
  p.at(50, PM_PLAY_ON);
  Decide d(&p.wm);
  const double g = d.goaliepositioning();
  p.me(c.meX, c.absoluteY ? c.offY : g + c.offY, c.heading);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 160; ++k) {
    const double now = 50 + k * kCycle;
    p.at(now, PM_PLAY_ON);
    if (viaRole) {
      out.push_back(d.goalie());
    } else if (k < 50) {
      out.push_back("");
    } else {
      const std::string say = reportTick(now) ? d.skill->sayBallPos() : "";
      out.push_back(say + d.skill->finalAction(mode, t, 1.2));
    }
  }
  return out;
}

TEST(GoalieRole, FacesPlusXFollowsTheBallSidewaysAndHoldsTheLine) {
  const LineCase cases[] = {
      {"h exactly 12: no turn", -12, 0, 0, kLine, 0, false, ""},
      {"h 12.5: turn left", -12.5, 0, 0, kLine, 0, false, "turnL"},
      {"h -12.5: turn right", 12.5, 0, 0, kLine, 0, false, "turnR"},
      // Ball at (0, 5): g = 0.525.
      {"0.525 to the left: side step", 0, 0, 5, kLine, 0, true, "sideWalkR"},
      {"0.125 off, ball far: inside the wide band", 0, 0, 5, kLine, 0.4, true, ""},
      {"0.125 off, in front of the line: back", 0, 0, 5, kLine + 0.15, 0.4, true, "bwalk"},
      {"0.125 off, behind the line: forward", 0, 0, 5, kLine - 0.15, 0.4, true, "walk"},
      {"within the depth band", 0, 0, 5, kLine + 0.05, 0.4, true, ""},
      {"wide band, target to the right", 0, 0, 5, kLine, 0.3, false, "sideWalkL"},
      {"wide band edge", 0, 0, 5, kLine, 0.24, false, ""},
      // Ball within 3 m of the goal line: the band narrows to 0.12.
      {"near ball, 0.13 off", 0, -12.2, 3, kLine, -0.13, false, "sideWalkR"},
      {"near ball, 0.11 off", 0, -12.2, 3, kLine, -0.11, false, ""},
      {"ball 3.5 m out, 0.13 off: wide band", 0, -11.5, 3, kLine, -0.13, false, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Trace got = inChild([&] { return lineScenario(c, c.mode, true); });
    const Trace want = inChild([&] { return lineScenario(c, c.mode, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
  }
  // The modes lead to different commands, so the comparisons pin them.
  const Trace still = inChild([&] { return lineScenario(cases[0], "", false); });
  const Trace side = inChild([&] { return lineScenario(cases[0], "sideWalkR", false); });
  const Trace turn = inChild([&] { return lineScenario(cases[0], "turnL", false); });
  const Trace back = inChild([&] { return lineScenario(cases[0], "bwalk", false); });
  EXPECT_NE(still.out, side.out);
  EXPECT_NE(still.out, turn.out);
  EXPECT_NE(still.out, back.out);
}

// A fall on the back: the fall cycle carries only the report, the stand-up
// plays from the next one with the reports going on, then the keeper steps
// in place again from standing.
std::vector<std::string> fallScenario(bool viaRole) {
  Pitch p(1);
  p.me(kLine, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  const int fall = 70;
  for (int k = 0; k < fall + 300; ++k) {
    const double now = 60 + k * kCycle;
    p.at(now, PM_PLAY_ON);
    if (k == fall)
      p.fallBack();
    else
      p.upright();
    if (viaRole) {
      out.push_back(d.goalie());
      continue;
    }
    const std::string say = k >= 50 && reportTick(now) ? d.skill->sayBallPos() : "";
    if (k < 50) {
      out.push_back("");
    } else if (k < fall) {
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    } else if (k == fall) {
      out.push_back(say);
      t = 0;
      d.act->setCurrentAct(CMD_STAND_UP_BACK, SIDE_BACK, 0, 0);
    } else if (!d.act->isDone()) {
      out.push_back(say + d.act->doCurrentAct());
    } else {
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

TEST(GoalieRole, FallStartsRecoveryNextCycleWhileReportsGoOn) {
  const Trace got = inChild([] { return fallScenario(true); });
  const Trace want = inChild([] { return fallScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
}

// A fast ball from the far half headed for the goal: the keeper dives to the
// side of the predicted ball, plays the dive from the next cycle and decides
// again once it is over.
std::vector<std::string> diveScenario(double by, SideT side, bool viaRole, double bx = 8,
                                      bool dives = true) {
  Pitch p(1);
  p.me(kLine, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  const int dive = 60;
  for (int k = 0; k < dive + 150; ++k) {
    const double now = 70 + k * kCycle;
    p.at(now, PM_PLAY_ON);
    if (k == dive) {
      p.ball(bx, by);
      p.wm.setBallVel(salt::Vector3f(-0.4, 0, 0));  // predicted at (bx - 20, by)
    } else {
      p.ball(0, 0);
      p.wm.setBallVel(salt::Vector3f(0, 0, 0));
    }
    if (viaRole) {
      out.push_back(d.goalie());
      continue;
    }
    const std::string say = k >= 50 && reportTick(now) ? d.skill->sayBallPos() : "";
    if (k < 50) {
      out.push_back("");
    } else if (k < dive) {
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    } else if (k == dive && dives) {
      out.push_back(say);
      t = 0;
      d.act->setCurrentAct(CMD_DIVE, side, 0, 0);
    } else if (k == dive) {
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    } else if (!d.act->isDone()) {
      out.push_back(say + d.act->doCurrentAct());
    } else {
      out.push_back(say + d.skill->finalAction("", t, 1.2));
    }
  }
  return out;
}

TEST(GoalieRole, DivesToThePredictedSideAndResumesAfterTheDive) {
  const struct {
    double by;
    SideT side;
  } cases[] = {{0.3, SIDE_LEFT}, {-0.3, SIDE_RIGHT}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ball y " + std::to_string(c.by));
    const Trace got = inChild([&] { return diveScenario(c.by, c.side, true); });
    const Trace want = inChild([&] { return diveScenario(c.by, c.side, false); });
    const Trace wrong = inChild([&] {
      return diveScenario(c.by, c.side == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT, false);
    });
    EXPECT_SEQ_EQ(got.out, want.out);
    EXPECT_NE(want.out, wrong.out);
  }
  // The same shot from x = 7.2 (predicted at (-12.8, 0.3), between the posts):
  // not beyond 7.2, so no dive.
  const Trace got = inChild([] { return diveScenario(0.3, SIDE_LEFT, true, 7.2, false); });
  const Trace want = inChild([] { return diveScenario(0.3, SIDE_LEFT, false, 7.2, false); });
  const Trace dived = inChild([] { return diveScenario(0.3, SIDE_LEFT, false, 7.2, true); });
  EXPECT_SEQ_EQ(got.out, want.out);
  EXPECT_NE(want.out, dived.out);
}

// The ball 17 cm ahead of a foot: the keeper clears with the side its dive
// test left (the side of the ball), and the kick plays from the next cycle.
std::vector<std::string> clearScenario(double by, SideT side, bool viaRole) {
  Pitch p(1);
  p.me(kLine, 0, 0);
  p.ball(kLine + 0.17, by);
  Decide d(&p.wm);
  std::vector<std::string> out;
  for (int k = 0; k < 50 + 41; ++k) {
    const double now = 80 + k * kCycle;
    p.at(now, PM_PLAY_ON);
    if (viaRole) {
      out.push_back(d.goalie());
      continue;
    }
    const std::string say = k >= 50 && reportTick(now) ? d.skill->sayBallPos() : "";
    if (k < 50) {
      out.push_back("");
    } else if (k == 50) {
      out.push_back(say);
      d.act->setCurrentAct(CMD_KICK, side, 0, 0);
    } else if (!d.act->isDone()) {
      out.push_back(say + d.act->doCurrentAct());
    } else {
      break;
    }
  }
  return out;
}

TEST(GoalieRole, ClearsWithTheSideLeftByTheDiveTest) {
  const struct {
    double by;
    SideT side;
  } cases[] = {{0.055, SIDE_LEFT}, {-0.055, SIDE_RIGHT}, {0.03, SIDE_LEFT}};
  for (const auto& c : cases) {
    SCOPED_TRACE("ball y " + std::to_string(c.by));
    const Trace got = inChild([&] { return clearScenario(c.by, c.side, true); });
    const Trace want = inChild([&] { return clearScenario(c.by, c.side, false); });
    const Trace wrong = inChild([&] {
      return clearScenario(c.by, c.side == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT, false);
    });
    ASSERT_GT(want.out.size(), 55u);
    ASSERT_GE(got.out.size(), want.out.size());
    const std::vector<std::string> head(got.out.begin(), got.out.begin() + want.out.size());
    EXPECT_SEQ_EQ(head, want.out);
    EXPECT_NE(want.out, wrong.out);
  }
}

}  // namespace
