// The attacker (players 8 to 11), driven cycle by cycle on a hand-built world.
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

// Player 10 placed so that the ball lies straight ahead.
std::vector<std::string> stepInPlaceFromStart(bool viaRole) {
  Pitch p(10);
  p.me(-13, -3, 0);
  p.ball(-11, -3);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 100; ++k) {
    p.at(10 + k * kCycle, PM_PLAY_ON);
    p.hear("10");
    if (viaRole)
      out.push_back(d.Attack());
    else
      out.push_back(k < 50 ? "" : d.skill->finalAction("darja", t, 1.2));
  }
  return out;
}

TEST(AttackerRole, IdleUntilOneSecondAfterFirstCallThenStepsInPlace) {
  const Trace got = inChild([] { return stepInPlaceFromStart(true); });
  const Trace want = inChild([] { return stepInPlaceFromStart(false); });
  ASSERT_EQ(got.out.size(), 100u);
  EXPECT_SEQ_EQ(got.out, want.out);
  for (int k = 0; k < 50; ++k) EXPECT_EQ(got.out[k], "") << "cycle " << k;
  // The body ran from server time 11 on, one "closest" line per body cycle;
  // the heard 10 is read as 9, so player 10 never counts as the ball player.
  std::string lines;
  for (int k = 50; k < 100; ++k) lines += "closest : 9\n";
  EXPECT_EQ(got.console, lines);
}

// Players 10 and 11 with the ball at their feet: they only turn or step.
struct TurnCase {
  int num;
  double heading;
  double ballDx, ballDy;  // ball relative to the robot, field frame
  const char* heard;
  const char* mode;       // the gait mode the robot must use
};

std::vector<std::string> turnScenario(const TurnCase& c, bool viaRole) {
  Pitch p(c.num);
  p.me(-5, 2, c.heading);
  p.ball(-5 + c.ballDx, 2 + c.ballDy);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 150; ++k) {
    p.at(20 + k * kCycle, PM_PLAY_ON);
    p.hear(c.heard);
    if (viaRole)
      out.push_back(d.Attack());
    else
      out.push_back(k < 50 ? "" : d.skill->finalAction(c.mode, t, 1.2));
  }
  return out;
}

TEST(AttackerRole, PlayersTenAndElevenNeverChaseTheyTurnOrStep) {
  const TurnCase cases[] = {
      // Ball at the feet and announced: still only steps in place.
      {10, 0, 0.18, 0, "10", "darja"},
      // No announcement: the own estimate never names 10 or 11.
      {11, 0, 0.18, 0, "", "darja"},
      // Ball 30 degrees to the right of the heading, heading 30 to the left
      // of +x: turn right, back toward +x.
      {11, 30, 0.18, 0, "", "turnR"},
      {10, -40, 0.18, 0, "9", "turnL"},
      // Ball far off but already facing +x, within the 12 degree dead band:
      // a turn would swing the heading past +x and back on every step, so
      // the robot steps in place.
      {11, 0, 0, 1, "", "darja"},
      {10, 12, 0, -1, "", "darja"},
      {10, -12.5, 0, 1, "", "turnL"},
      // The ball 20 degrees off turns; 14 degrees off does not.
      {10, 30, 0.5 * std::cos(Deg2Rad(10)), 0.5 * std::sin(Deg2Rad(10)), "", "turnR"},
      {10, 30, 0.5 * std::cos(Deg2Rad(16)), 0.5 * std::sin(Deg2Rad(16)), "", "darja"},
  };
  std::vector<std::string> darja;
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(std::string("player ") + std::to_string(c.num) + " mode " + c.mode);
    const Trace got = inChild([&] { return turnScenario(c, true); });
    const Trace want = inChild([&] { return turnScenario(c, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
    EXPECT_EQ(roletest::countOf(got.console, "closest : "), 100);
    if (std::string(c.mode) == "darja") darja = want.out;
  }
  // The modes are told apart by the commands, so the comparisons above mean
  // something.
  const Trace turnR = inChild([&] { return turnScenario(cases[2], false); });
  EXPECT_NE(turnR.out, darja);
}

// Player 8 before kick-off from server time 0: arming, six beam cycles from
// 0.52 s, idle until 1 s, then the neutral posture.
std::vector<std::string> beamScenario(bool viaRole) {
  Pitch p(8);
  p.me(-3, 1, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool stand = false, did = false;
  double stan = 0, tt = 0;
  for (int k = 0; k < 100; ++k) {
    p.at(k * kCycle, PM_BEFORE_KICK_OFF);
    if (viaRole) {
      out.push_back(d.Attack());
    } else if (k >= 26 && k <= 31) {
      out.push_back(d.skill->whereBeam(stand, stan));
    } else if (k >= 50) {
      out.push_back(d.skill->sefr(did, tt, false));
    } else {
      out.push_back("");
    }
  }
  if (!viaRole) return out;
  // The game runs, then a goal: a new stoppage, a new beam.
  for (int k = 100; k < 250; ++k) {
    p.at(k * kCycle, k < 150 ? PM_PLAY_ON : PM_GOAL_LEFT);
    p.hear("9");
    out.push_back(d.Attack());
  }
  return out;
}

TEST(AttackerRole, BeamsOnSixCyclesOncePerStoppage) {
  const Trace got = inChild([] { return beamScenario(true); });
  const Trace want = inChild([] { return beamScenario(false); });
  ASSERT_EQ(got.out.size(), 250u);
  const std::vector<std::string> first(got.out.begin(), got.out.begin() + 100);
  EXPECT_SEQ_EQ(first, want.out);
  for (int k = 26; k <= 31; ++k)
    EXPECT_EQ(got.out[k].rfind("(beam -0.18 -2.5 0)", 0), 0u) << "cycle " << k;
  // Nothing else beams before the goal.
  for (int k = 0; k < 150; ++k)
    if (k < 26 || k > 31) {
      EXPECT_EQ(got.out[k].find("(beam"), std::string::npos) << k;
    }
  // After the goal (armed at cycle 150) the beam goes out again on six
  // consecutive cycles, the first one more than 0.5 s after arming, and the
  // left team not kicking off waits at (-2.6, 0.7).
  int firstSend = 150;
  while (firstSend * kCycle - 150 * kCycle <= 0.5) ++firstSend;
  for (int k = 150; k < 250; ++k) {
    const bool beams = k >= firstSend && k < firstSend + 6;
    EXPECT_EQ(got.out[k].rfind("(beam -2.6 0.7 0)", 0) == 0, beams) << "cycle " << k;
    if (!beams) {
      EXPECT_EQ(got.out[k].find("(beam"), std::string::npos) << k;
    }
    // Idle from the arming until one second after it.
    if (!beams && k < 200) {
      EXPECT_EQ(got.out[k], "") << "cycle " << k;
    }
  }
}

// Player 8 announced closest walks to the ball, then kicks when it lies
// 17 cm ahead of a foot; the kick starts its turn toward the goal from the
// walking time of that moment (the robot stands in front of x = -1 and 10
// degrees off the goal, so the kick does turn), then kicks with the foot the
// ball lies in front of.
struct KickCase {
  double heading;
  double lateral;  // of the ball left (+) of the body's centre line at the feet
  SideT side;
};

std::vector<std::string> ballPlayerScenario(const KickCase& c, bool viaRole, SideT side) {
  Pitch p(8);
  p.me(2, 0, c.heading);
  p.ball(5, 0.5);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  int k = 0;
  for (; k < 50 + 60; ++k) {
    p.at(30 + k * kCycle, PM_PLAY_ON);
    p.hear("8");
    if (viaRole)
      out.push_back(d.Attack());
    else
      out.push_back(k < 50 ? "" : d.moveToPosP(true, VecPosition(5, 0.5) - VecPosition(0.2, 0), t));
  }
  const double h = Deg2Rad(c.heading);
  p.ball(2 + 0.17 * std::cos(h) - c.lateral * std::sin(h),
         0.17 * std::sin(h) + c.lateral * std::cos(h));
  // Cycle i after the request: from i = 20 on the robot has turned to face
  // the goal, so the kick goes on past its turn.
  if (!viaRole) {
    out.push_back("");  // the request cycle
    d.act->setCurrentAct(CMD_KICK, side, t, 0);
    for (int i = 0; i < 100 && !d.act->isDone(); ++i) {
      if (i == 20) p.me(2, 0, 0);
      out.push_back(d.act->doCurrentAct());
    }
    return out;
  }
  for (int i = -1; i < 100; ++i, ++k) {
    p.at(30 + k * kCycle, PM_PLAY_ON);
    p.hear("8");
    if (i == 20) p.me(2, 0, 0);
    out.push_back(d.Attack());
  }
  return out;
}

TEST(AttackerRole, AnnouncedPlayerChasesThenKicksWithTheFootBeforeTheBall) {
  const KickCase cases[] = {{10, 0.05, SIDE_LEFT}, {10, -0.05, SIDE_RIGHT}, {0, -0.06, SIDE_RIGHT},
                            {0, 0.045, SIDE_LEFT}};
  for (const KickCase& c : cases) {
    SCOPED_TRACE("heading " + std::to_string(c.heading) + " lateral " + std::to_string(c.lateral));
    const Trace got = inChild([&] { return ballPlayerScenario(c, true, c.side); });
    const Trace want = inChild([&] { return ballPlayerScenario(c, false, c.side); });
    const Trace wrong = inChild([&] {
      return ballPlayerScenario(c, false, c.side == SIDE_LEFT ? SIDE_RIGHT : SIDE_LEFT);
    });
    ASSERT_GT(want.out.size(), 112u);
    ASSERT_GE(got.out.size(), want.out.size());
    const std::vector<std::string> head(got.out.begin(), got.out.begin() + want.out.size());
    EXPECT_SEQ_EQ(head, want.out);
    EXPECT_NE(want.out, wrong.out);
    EXPECT_EQ(got.out[110], "") << "the kick request cycle returns nothing";
  }
}

// The robot goes down at cycle `down` of play and is upright again
// `downFor` cycles later; what the role sends against what the body layer
// sends by hand: nothing before its settle second, stepping in place, the
// down cycle returns nothing, the recovery plays from the next cycle, and
// the body resumes, walking from standing, once it is done.
struct DownCase {
  double start;                  // server time of the first cycle
  int cycles;                    // cycles played in all
  int downFor;                   // cycles the robot reads as down
  void (Pitch::*pose)();         // how it reads while down
  Command cmd;                   // the recovery the role must start
  SideT side;
};

std::vector<std::string> downScenario(const DownCase& c, bool viaRole) {
  Pitch p(10);
  p.me(-13, 3, 0);
  p.ball(-10, 3);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  const int down = 70;
  for (int k = 0; k < c.cycles; ++k) {
    p.at(c.start + k * kCycle, PM_PLAY_ON);
    if (k >= down && k < down + c.downFor)
      (p.*c.pose)();
    else
      p.upright();
    if (viaRole) {
      out.push_back(d.Attack());
    } else if (k < 50) {
      out.push_back("");
    } else if (k < down) {
      out.push_back(d.skill->finalAction("darja", t, 1.2));
    } else if (k == down) {
      out.push_back("");
      t = 0;
      d.act->setCurrentAct(c.cmd, c.side, 0, 0);
    } else if (!d.act->isDone()) {
      out.push_back(d.act->doCurrentAct());
    } else {
      out.push_back(d.skill->finalAction("darja", t, 1.2));
    }
  }
  return out;
}

// A fall during play: one jolt to the left.
std::vector<std::string> fallScenario(bool viaRole) {
  return downScenario({40, 70 + 1 + 200, 1, &Pitch::fallLeft, CMD_GET_UP_SIDE, SIDE_LEFT},
                      viaRole);
}

TEST(AttackerRole, FallStartsRecoveryNextCycleAndBodyResumesAfterIt) {
  const Trace got = inChild([] { return fallScenario(true); });
  const Trace want = inChild([] { return fallScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  ASSERT_EQ(got.out.size(), 271u);
  EXPECT_EQ(got.out[70], "");
  // The side recovery's first cycle lies on its first keyframe's start and
  // commands nothing; the second one moves joints.
  EXPECT_NE(got.out[72], "") << "the recovery plays from the cycle after the fall";
}

// Player 9 at its own kick-off, behind the centre and announced, the ball
// within its kick-off reach: after the neutral posture it is the kick-off
// kicker and kicks with the left foot.
std::vector<std::string> kickOffScenario(bool viaRole) {
  Pitch p(9);
  p.me(-0.17, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool did = false;
  double tt = 0;
  for (int k = 0; k < 50; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_LEFT);
    p.hear("9");
    out.push_back(viaRole ? d.Attack() : "");
  }
  if (!viaRole) {
    while (!did && out.size() < 1000) out.push_back(d.skill->sefr(did, tt, false));
    out.push_back("");
    d.act->setCurrentAct(CMD_KICK, SIDE_LEFT, 0, 0);
    roletest::playAction(d, out, 30);
    return out;
  }
  for (int k = 50; k < 400; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_LEFT);
    p.hear("9");
    out.push_back(d.Attack());
  }
  return out;
}

// Where its beam leaves it, 0.24 m behind the ball with the ball before its
// left foot, the kick-off kicker walks straight in after the neutral
// posture instead of kicking from there.
std::vector<std::string> kickOffStepInScenario(bool viaRole) {
  Pitch p(9);
  p.me(-0.24, -0.035, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool did = false;
  double tt = 0, t = 0;
  int k = 0;
  for (; k < 50; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_LEFT);
    p.hear("9");
    out.push_back(viaRole ? d.Attack() : "");
  }
  if (!viaRole) {
    while (!did && out.size() < 1000) out.push_back(d.skill->sefr(did, tt, false));
    while (out.size() < 200) out.push_back(d.skill->finalAction("walk", t, 1.2));
    return out;
  }
  for (; out.size() < 200; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_LEFT);
    p.hear("9");
    out.push_back(d.Attack());
  }
  return out;
}

TEST(AttackerRole, KickOffKickerStepsInFromItsBeamSpot) {
  const Trace got = inChild([] { return kickOffStepInScenario(true); });
  const Trace want = inChild([] { return kickOffStepInScenario(false); });
  ASSERT_EQ(want.out.size(), 200u);
  EXPECT_SEQ_EQ(got.out, want.out);
  EXPECT_EQ(got.console.find("kick "), std::string::npos);
}

TEST(AttackerRole, KickOffKickerKicksAfterTheNeutralPosture) {
  const Trace got = inChild([] { return kickOffScenario(true); });
  const Trace want = inChild([] { return kickOffScenario(false); });
  ASSERT_GT(want.out.size(), 60u);
  ASSERT_GE(got.out.size(), want.out.size());
  const std::vector<std::string> head(got.out.begin(), got.out.begin() + want.out.size());
  EXPECT_SEQ_EQ(head, want.out);
}

// After its kick-off kick the kicker leaves the ball to others, wherever the
// ball went: announced as the ball player with the ball 3.5 m away, it does
// what it does when another player is announced.
std::vector<std::string> afterKickOffScenario(const char* announced) {
  Pitch p(9);
  p.me(-0.17, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  d.skill->traceFalls = true;  // prints the kick's line
  std::vector<std::string> out;
  int k = 0;
  for (; k < 400; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_LEFT);
    p.hear("9");
    d.Attack();
  }
  p.me(-0.1, 0, 0);
  p.ball(3.5, 0.4);
  for (; k < 700; ++k) {
    p.at(k * kCycle, PM_PLAY_ON);
    p.hear(announced);
    out.push_back(d.Attack());
  }
  return out;
}

TEST(AttackerRole, KickOffKickerLeavesTheBallToOthersAfterItsKick) {
  const Trace held = inChild([] { return afterKickOffScenario("9"); });
  const Trace other = inChild([] { return afterKickOffScenario("8"); });
  EXPECT_NE(held.console.find("kick "), std::string::npos);
  ASSERT_EQ(held.out.size(), 300u);
  EXPECT_SEQ_EQ(held.out, other.out);
}

// After the neutral posture, in a mode where the game does not run, the body
// ends in its last two steps: nothing in the own side's kick-off, after the
// other side's goal and before kick-off, stepping in place in the other
// stoppages. The
// ball lies 40 degrees to the left, so a turn taken outside a running game
// would show.
std::vector<std::string> stoppedScenario(const char* side, PlayMode pm, bool stepsInPlace,
                                         bool viaRole) {
  Pitch p(10, side);
  p.me(-4, -2, 0);
  const double a = Deg2Rad(40);
  p.ball(-4 + 2 * std::cos(a), -2 + 2 * std::sin(a));
  Decide d(&p.wm);
  std::vector<std::string> out;
  const bool beams = pm == PM_BEFORE_KICK_OFF || pm == PM_GOAL_LEFT || pm == PM_GOAL_RIGHT;
  bool stand = false, did = false;
  double stan = 0, tt = 0, t = 0;
  for (int k = 0; k < 400; ++k) {
    p.at(k * kCycle, pm);
    if (viaRole) {
      out.push_back(d.Attack());
    } else if (beams && k >= 26 && k <= 31) {
      out.push_back(d.skill->whereBeam(stand, stan));
    } else if (k < 50) {
      out.push_back("");
    } else if (!did) {
      out.push_back(d.skill->sefr(did, tt, false));
    } else {
      out.push_back(stepsInPlace ? d.skill->finalAction("darja", t, 1.2) : "");
    }
  }
  return out;
}

TEST(AttackerRole, OutsideARunningGameStandsStillOnlyForItsOwnSidesKickOff) {
  const struct {
    const char* side;
    PlayMode pm;
    bool stepsInPlace;
  } cases[] = {
      {"left", PM_KICK_OFF_LEFT, false},   {"left", PM_GOAL_RIGHT, false},
      {"left", PM_BEFORE_KICK_OFF, false}, {"left", PM_KICK_OFF_RIGHT, true},
      {"left", PM_GOAL_LEFT, true},        {"right", PM_KICK_OFF_RIGHT, false},
      {"right", PM_GOAL_LEFT, false},      {"right", PM_BEFORE_KICK_OFF, false},
      {"right", PM_KICK_OFF_LEFT, true},   {"right", PM_GOAL_RIGHT, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.side) + " side, play mode " + std::to_string(c.pm));
    const Trace got =
        inChild([&] { return stoppedScenario(c.side, c.pm, c.stepsInPlace, true); });
    const Trace want =
        inChild([&] { return stoppedScenario(c.side, c.pm, c.stepsInPlace, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
    // The neutral posture has completed well before the end.
    ASSERT_EQ(want.out.size(), 400u);
    EXPECT_EQ(want.out.back().empty(), !c.stepsInPlace);
  }
}

// Players 8 and 9 walk to their home point while the game runs; within
// 0.1 m of it they face the play or step in place instead.
struct HomeCase {
  int num;
  const char* heard;
  double dy;       // offset from the home point along y
  double heading;
  const char* mode;  // "" for the walk home
};

std::vector<std::string> homeScenario(const HomeCase& c, const char* mode, bool viaRole) {
  Pitch p(c.num);
  p.ball(8, 0);
  Decide d(&p.wm);
  p.at(60, PM_PLAY_ON);
  p.hear(c.heard);
  const VecPosition home = d.attackpositioning();
  p.me(home.x, home.y + c.dy, c.heading);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 200; ++k) {
    p.at(60 + k * kCycle, PM_PLAY_ON);
    p.hear(c.heard);
    if (viaRole)
      out.push_back(d.Attack());
    else if (k < 50)
      out.push_back("");
    else if (*mode)
      out.push_back(d.skill->finalAction(mode, t, 1.2));
    else
      out.push_back(d.moveToPosP(false, home, t));
  }
  return out;
}

TEST(AttackerRole, ForwardsWalkHomeWhileTheGameRunsUnlessWithinATenthOfAMetre) {
  // Player 8's home point for the ball at (8, 0) and nobody of 8 and 9
  // announced is (6.70, 1.5); player 9's is (7.20, -1.5).
  const HomeCase cases[] = {
      // The ball about 12.5 degrees to the right: beyond 0.1 m the planner
      // turns toward it, within 0.1 m the robot steps in place.
      {8, "5", 0.11, -38.1, ""},
      {8, "5", 0.09, -38.1, "darja"},
      // Facing the ball.
      {9, "5", -0.09, 63.2, "darja"},
      // The partner announced: the other one's point.
      {9, "8", 0.5, 0, ""},
      {8, "9", -0.5, 0, ""},
  };
  for (const HomeCase& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.num) + " dy " + std::to_string(c.dy));
    const Trace got = inChild([&] { return homeScenario(c, c.mode, true); });
    const Trace want = inChild([&] { return homeScenario(c, c.mode, false); });
    EXPECT_SEQ_EQ(got.out, want.out);
  }
  // Walking home and stepping in place differ there, so the first two rows
  // pin the distance rule.
  const Trace walk = inChild([&] { return homeScenario(cases[0], "", false); });
  const Trace step = inChild([&] { return homeScenario(cases[0], "darja", false); });
  EXPECT_NE(walk.out, step.out);
}

// Player 9 of the right side far behind the ball at its own kick-off (its
// beam before the kick-off is to the centre spot, but the referee may move a
// kicker back): announced closest, it is the kick-off kicker but out of
// reach of the ball. It walks to the ball; once it stands 0.17 m behind the
// ball (within its kick-off reach) it kicks with the left foot (the ball
// straight ahead).
constexpr int kRightWalk = 100;  // kick-off cycles spent walking

std::vector<std::string> rightKickOffScenario(bool viaRole) {
  Pitch p(9, "right");
  p.me(-1.6, 0, 0);
  p.ball(0, 0);
  Decide d(&p.wm);
  std::vector<std::string> out;
  bool stand = false, did = false;
  double stan = 0, tt = 0, t = 0;
  int k = 0;
  for (; k < 100; ++k) {
    p.at(k * kCycle, PM_BEFORE_KICK_OFF);
    if (viaRole)
      out.push_back(d.Attack());
    else if (k >= 26 && k <= 31)
      out.push_back(d.skill->whereBeam(stand, stan));
    else if (k < 50 || did)
      out.push_back("");
    else
      out.push_back(d.skill->sefr(did, tt, false));
  }
  for (; k < 100 + kRightWalk; ++k) {
    p.at(k * kCycle, PM_KICK_OFF_RIGHT);
    p.hear("9");
    if (viaRole)
      out.push_back(d.Attack());
    else if (!did)
      out.push_back(d.skill->sefr(did, tt, false));
    else
      out.push_back(d.moveToPosP(true, VecPosition(-0.2, 0), t));
  }
  p.me(-0.17, 0, 0);
  if (!viaRole) {
    out.push_back("");  // the request cycle
    d.act->setCurrentAct(CMD_KICK, SIDE_LEFT, t, 0);
    roletest::playAction(d, out, 30);
    return out;
  }
  for (int i = 0; i < 40; ++i, ++k) {
    p.at(k * kCycle, PM_KICK_OFF_RIGHT);
    p.hear("9");
    out.push_back(d.Attack());
  }
  return out;
}

TEST(AttackerRole, RightSideKickOffKickerOutOfReachWalksToTheBallThenKicks) {
  const Trace got = inChild([] { return rightKickOffScenario(true); });
  const Trace want = inChild([] { return rightKickOffScenario(false); });
  ASSERT_GT(want.out.size(), 200u + 20u);
  ASSERT_GE(got.out.size(), want.out.size());
  const std::vector<std::string> head(got.out.begin(), got.out.begin() + want.out.size());
  EXPECT_SEQ_EQ(head, want.out);
  for (int k = 26; k <= 31; ++k)
    EXPECT_EQ(got.out[k].rfind("(beam -0.24 -0.035 0)", 0), 0u) << "cycle " << k;
  // The walk sends commands: a kick asked for out of reach ends at once and
  // sends nothing, cycle after cycle.
  int silent = 0;
  for (int k = 100; k < 100 + kRightWalk; ++k) silent += got.out[k].empty();
  EXPECT_LT(silent, kRightWalk / 4);
  EXPECT_EQ(got.out[100 + kRightWalk], "") << "the kick request cycle returns nothing";
}

// A robot that went down slowly lies still with gravity along its back and
// no jolt, for a while after the recovery started (only the action runs
// then, and nothing asks again): the role starts the stand-up from the back
// on the next cycle and steps in place again once it has completed.
std::vector<std::string> lyingScenario(bool viaRole) {
  return downScenario({50, 70 + 250, 20, &Pitch::lieOnBack, CMD_STAND_UP_BACK, SIDE_BACK},
                      viaRole);
}

TEST(AttackerRole, LyingStillWithoutAJoltStandsUpAndPlaysOn) {
  Pitch still(10);
  still.lieOnBack();
  ASSERT_FALSE(still.wm.isFeltDown()) << "the scenario must not rely on the impact test";
  const Trace got = inChild([] { return lyingScenario(true); });
  const Trace want = inChild([] { return lyingScenario(false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  ASSERT_EQ(got.out.size(), 320u);
  EXPECT_EQ(got.out[70], "");
  EXPECT_NE(got.out[72], "") << "the stand-up plays from the cycle after";
}

// The ball player aims 0.2 m behind the ball. From x = 4 on the planner
// steers toward that point while it is more than 2.5 m away: here the point
// lies 20.8 degrees to the left, the ball itself 19.5 degrees, on either side
// of the planner's 20 degree line between a curve and a straight walk.
std::vector<std::string> aimScenario(VecPosition target, bool viaRole) {
  Pitch p(8);
  p.me(4.5, 0, 0);
  p.ball(7.6, 1.1);
  Decide d(&p.wm);
  std::vector<std::string> out;
  double t = 0;
  for (int k = 0; k < 120; ++k) {
    p.at(70 + k * kCycle, PM_PLAY_ON);
    p.hear("8");
    if (viaRole)
      out.push_back(d.Attack());
    else
      out.push_back(k < 50 ? "" : d.moveToPosP(true, target, t));
  }
  return out;
}

TEST(AttackerRole, BallPlayerAimsTwentyCentimetresBehindTheBall) {
  const Trace got = inChild([] { return aimScenario(VecPosition(0, 0), true); });
  const Trace want = inChild([] { return aimScenario(VecPosition(7.4, 1.1), false); });
  const Trace atBall = inChild([] { return aimScenario(VecPosition(7.6, 1.1), false); });
  EXPECT_SEQ_EQ(got.out, want.out);
  EXPECT_NE(want.out, atBall.out);
}

// Before the kick-off the kicker reads where its beam left the ball and
// beams again while the ball lies outside the window (here 0.3 m ahead,
// the window ends at 0.23 m), at most ko_rebeam times; a ball in the window
// keeps the first beam.
std::vector<int> kickOffBeamCycles(double ballAhead, int rebeams) {
  Pitch p(9);
  p.me(-0.24, -0.035, 0);
  p.ball(-0.24 + ballAhead, -0.035 + 0.055);  // before the left foot
  Decide d(&p.wm);
  d.skill->gaitParams.koRebeam = rebeams;
  std::vector<int> beams;
  for (int k = 0; k < 600; ++k) {
    p.at(k * kCycle, PM_BEFORE_KICK_OFF);
    if (k % 3 == 0) {
      Polar seen;
      seen.dist = ballAhead;
      p.wm.setBallPolarPos(seen);
    }
    if (d.Attack().rfind("(beam", 0) == 0) beams.push_back(k);
  }
  return beams;
}

TEST(AttackerRole, KickOffKickerBeamsAgainWhileTheBallLiesOutsideItsWindow) {
  struct Case {
    double ahead;
    int rebeams;
    int sequences;  // beam sequences of six cycles in 12 s
  };
  const Case cases[] = {{0.3, 3, 4}, {0.3, 1, 2}, {0.3, 0, 1}, {0.2, 3, 1}};
  for (const Case& c : cases) {
    std::vector<int> got;
    const Trace t = inChild([&] {
      std::vector<std::string> out;
      for (int k : kickOffBeamCycles(c.ahead, c.rebeams)) out.push_back(std::to_string(k));
      return out;
    });
    ASSERT_TRUE(t.clean);
    for (const std::string& k : t.out) got.push_back(std::stoi(k));
    ASSERT_EQ(got.size(), 6u * c.sequences) << c.ahead << " m, " << c.rebeams;
    // Each sequence is six consecutive cycles, and the next one comes only
    // after the robot stood and was read (over half a second).
    for (int s = 0; s < c.sequences; ++s) {
      EXPECT_EQ(got[6 * s + 5] - got[6 * s], 5) << s;
      if (s > 0) {
        EXPECT_GT(got[6 * s] - got[6 * s - 1], 25) << s;
      }
    }
  }
}

}  // namespace
