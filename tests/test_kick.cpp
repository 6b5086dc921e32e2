// Kicks: end tests, turning toward the target, the neutral pose and the
// phases of both legs, counted in cycles.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/Geom.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// "(name v)..." to name -> speed before the 0.87 scale; a joint commanded
// twice fails the test.
std::map<std::string, double> byJoint(const std::string& text) {
  std::map<std::string, double> m;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t close = text.find(')', pos);
    if (text[pos] != '(' || close == std::string::npos) {
      ADD_FAILURE() << "malformed commands: " << text;
      break;
    }
    std::string body = text.substr(pos + 1, close - pos - 1);
    size_t space = body.find(' ');
    std::string name = body.substr(0, space);
    EXPECT_EQ(m.count(name), 0u) << "joint commanded twice: " << name << " in " << text;
    m[name] = std::stod(body.substr(space + 1)) / 0.87;
    pos = close + 1;
  }
  return m;
}

class KickTest : public ::testing::Test {
 protected:
  KickTest() : skill(&wm, "/nonexistent-motion-dir/") {
    // The tests are of the standing kick's plan unless they set kick_long
    // themselves (its default is the long kick).
    skill.gaitParams.kickLong = 0;
    wm.fieldLength = 30;  // opponent goal centre at (15, 0)
    wm.fieldWidth = 20;
    wm.setPlayMode(PM_PLAY_ON);
    wm.teamSide = "left";
    place(5, 0, 0);
    ballAt(0.1);
    // Neutral pose: lle1 to 10 degrees in a keyframe that ends at 0.04 s,
    // so it plays two cycles and ends on the third.
    zeroTable(skill);
  }

  static void zeroTable(Skill& s) {
    s.zero[0][0] = 3;
    s.zero[0][1] = -1;
    s.zero[1][0] = 2;
    s.zero[1][1] = 0.04;
    s.zero[2][0] = 2;
    s.zero[2][1] = 10;
  }

  void place(double x, double y, double heading) {
    wm.setMyPos(salt::Vector3f(x, y, 0.5));
    wm.setMyAngle(heading);
  }
  // The ball straight ahead of the robot at distance d (on the field plane).
  void ballAt(double d) {
    salt::Vector3f me = wm.getMyPos();
    wm.ballPos = salt::Vector3f(me.x + d * cosDeg(wm.myAngle), me.y + d * sinDeg(wm.myAngle), 0.04);
  }

  std::string call(bool right) { return right ? skill.shootR(done, time) : skill.shootL(done, time); }
  Skill::KickState& state(bool right) { return right ? skill.kickR : skill.kickL; }

  WorldModel wm;
  Skill skill;
  bool done = false;
  double time = 0;
};

TEST_F(KickTest, BallOutOfReachEndsAtOnce) {
  for (bool right : {true, false}) {
    ballAt(0.3);
    done = false;
    EXPECT_EQ(call(right), "");
    EXPECT_TRUE(done);
    EXPECT_EQ(state(right).cycle, 0);
    EXPECT_TRUE(state(right).sw);
    EXPECT_FALSE(state(right).did);
  }
}

TEST_F(KickTest, NeutralPoseFirstThenTheCountStarts) {
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "shootR" : "shootL");
    Skill reference(&wm, "/nonexistent-motion-dir/");
    zeroTable(reference);
    bool refDone = false;
    double refTime = 0;
    done = false;
    wm.Z = 0.51;
    for (int i = 0; i < 3; ++i) {
      std::string out = call(right);
      EXPECT_EQ(out, reference.sefr(refDone, refTime, false)) << i;
      EXPECT_EQ(out.empty(), i == 2) << "the third call ends the neutral pose";
      EXPECT_EQ(state(right).cycle, 0);
      EXPECT_FALSE(done);
    }
    EXPECT_TRUE(state(right).did);
    EXPECT_DOUBLE_EQ(wm.Z, 0.54);
    EXPECT_EQ(state(right).id, 3);
    EXPECT_FALSE(state(right).sw) << "no turning once the kick motion started";

    auto lean = byJoint(call(right));
    EXPECT_EQ(state(right).cycle, 1);
    const double r = right ? 1 : -1;
    std::map<std::string, double> want = {{"rle6", r}, {"lle6", r}, {"rle2", -r}, {"lle2", -r}};
    ASSERT_EQ(lean.size(), want.size());
    for (auto& w : want) EXPECT_NEAR(lean[w.first], w.second, 1e-4) << w.first;
  }
}

// After the neutral pose the kick leans only on a settled torso: it holds
// (sends nothing, counts no kick cycle) while the torso is pitched or tipping
// forward, at most kick_steady_wait cycles, and leans at once when it settles.
TEST_F(KickTest, LeansOnlyOnASettledTorso) {
  struct Case {
    double pitch, rate;  // the torso while the kick waits
    int settleAfter;     // waiting cycles after which the torso is steady; -1 never
    int held;            // cycles held before the lean
    double wait = 25;    // kick_steady_wait
  };
  const Case cases[] = {
      {5, 0, -1, 0},                           // steady: no wait
      {Skill::kickSteadyPitch, 0, -1, 0},      // at the bound
      {Skill::kickSteadyPitch + 1, 0, 3, 3},   // pitched forward, settles
      {5, Skill::kickSteadyRate + 5, 7, 7},    // tipping forward, settles
      {5, -120, -1, 0},                        // swinging back: no wait
      {25, 30, -1, 25},                        // never settles: leans after the wait
      {25, 30, -1, 10, 10},                    // a shorter wait
      {25, 30, -1, 0, 0},                      // no wait
  };
  for (const Case& c : cases) {
    for (bool right : {true, false}) {
      SCOPED_TRACE(std::string(right ? "shootR" : "shootL") + " pitch " + std::to_string(c.pitch) +
                   " rate " + std::to_string(c.rate));
      Skill kicker(&wm, "/nonexistent-motion-dir/");
      kicker.gaitParams.kickLong = 0;
      zeroTable(kicker);
      kicker.gaitParams.kickSteadyWait = c.wait;
      bool fin = false;
      double t = 0;
      auto once = [&] { return right ? kicker.shootR(fin, t) : kicker.shootL(fin, t); };
      Skill::KickState& s = right ? kicker.kickR : kicker.kickL;
      wm.tilt.pitch = 5;
      wm.tilt.pitchRate = 0;
      for (int i = 0; i < 3; ++i) once();  // the neutral pose
      ASSERT_TRUE(s.did);
      wm.tilt.pitch = c.pitch;
      wm.tilt.pitchRate = c.rate;
      int held = 0;
      for (int i = 0; i < 40 && s.cycle == 0; ++i) {
        if (held == c.settleAfter) wm.tilt.pitch = 5, wm.tilt.pitchRate = 0;
        const std::string out = once();
        if (s.cycle == 0) {
          EXPECT_EQ(out, "") << "a held cycle sends nothing";
          ++held;
        } else {
          EXPECT_FALSE(out.empty()) << "the lean's first cycle";
        }
        EXPECT_FALSE(fin);
      }
      EXPECT_EQ(held, c.held);
      EXPECT_EQ(s.cycle, 1);
    }
  }
}

// Whether the kick turns toward its target through the gait, by leg, place,
// heading, side and play mode.
TEST_F(KickTest, TurnsTowardTheTargetThroughTheGait) {
  struct Case {
    bool right;
    double x, heading;
    const char* side;
    PlayMode pm;
    const char* turn;  // nullptr: no turn, the kick goes on
  };
  const Case cases[] = {
      {true, 5, -10, "left", PM_PLAY_ON, "turnL"},   // goal 10 degrees to the left
      {true, 5, 10, "left", PM_PLAY_ON, "turnR"},
      {true, 5, 4, "left", PM_PLAY_ON, nullptr},     // within 5 degrees
      {true, 5, 6, "left", PM_PLAY_ON, "turnR"},
      {true, -1, -10, "left", PM_PLAY_ON, nullptr},  // too far back to turn
      {true, -0.9, -10, "left", PM_PLAY_ON, "turnL"},
      {true, 12, 180, "left", PM_PLAY_ON, "turnR"},   // back to the goal
      {false, 12, 180, "left", PM_PLAY_ON, nullptr},  // facing (9, 0)
      {false, 5, -10, "left", PM_PLAY_ON, "turnL"},
      {false, 5, 10, "left", PM_PLAY_ON, "turnR"},
      {true, 5, 10, "right", PM_PLAY_ON, "turnR"},
      // Our own kick-off, or a goal of theirs: the ball is on the centre
      // spot and the kick goes straight; the other side's set pieces turn.
      {true, 5, -10, "left", PM_KICK_OFF_LEFT, nullptr},
      {false, 5, 10, "left", PM_GOAL_RIGHT, nullptr},
      {true, 5, -10, "left", PM_KICK_OFF_RIGHT, "turnL"},
      {true, 5, -10, "left", PM_GOAL_LEFT, "turnL"},
      {true, 5, -10, "right", PM_KICK_OFF_RIGHT, nullptr},
      {false, 5, 10, "right", PM_GOAL_LEFT, nullptr},
      {true, 5, -10, "right", PM_KICK_OFF_LEFT, "turnL"},
      {false, 5, 10, "right", PM_GOAL_RIGHT, "turnR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "shootR" : "shootL") + " x " + std::to_string(c.x) +
                 " heading " + std::to_string(c.heading) + " side " + c.side + " mode " +
                 std::to_string(c.pm));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    kicker.gaitParams.kickLong = 0;
    Skill reference(&wm, "/nonexistent-motion-dir/");
    zeroTable(kicker);
    for (Skill* s : {&kicker, &reference}) {
      s->gait.d2 = true;  // already walking
      s->gait.dd = 0.4;
      s->gait.bb = 1;
    }
    place(c.x, 0, c.heading);
    ballAt(0.1);
    wm.teamSide = c.side;
    wm.setPlayMode(c.pm);
    wm.Z = 0.51;
    bool fin = false;
    double t = 0.5;
    std::string out = c.right ? kicker.shootR(fin, t) : kicker.shootL(fin, t);
    Skill::KickState& s = c.right ? kicker.kickR : kicker.kickL;
    EXPECT_FALSE(fin);
    if (c.turn) {
      double refT = 0.5;
      EXPECT_EQ(out, reference.finalAction(c.turn, refT, 1.2));
      EXPECT_FALSE(out.empty());
      EXPECT_NEAR(t, 0.52, 1e-12) << "the gait advances the caller's walking time";
      EXPECT_DOUBLE_EQ(wm.Z, 0.51);
      EXPECT_EQ(s.cycle, 0);
      EXPECT_EQ(s.id, 0);
      EXPECT_TRUE(s.sw);
    } else {
      EXPECT_EQ(byJoint(out).count("lle1"), 1u) << "neutral pose: " << out;
      EXPECT_EQ(t, 0.5);
      EXPECT_DOUBLE_EQ(wm.Z, 0.54);
      EXPECT_EQ(s.id, 1);
      EXPECT_FALSE(s.sw);
    }
  }
}

// A shot's aim, when the decision set one, replaces each foot's own target:
// the left foot beyond (9, 0) turns toward the aim, not back toward (9, 0).
TEST_F(KickTest, TurnsTowardASetAim) {
  struct Case {
    bool right;
    double heading, aimY;
    const char* turn;  // nullptr: no turn, the kick goes on
  } cases[] = {
      {false, 0, 0, nullptr},   // from (12, 0) the aim (15, 0) lies straight ahead
      {true, 0, 0, nullptr},
      {false, 0, 0.55, "turnL"},  // 10 degrees to the left
      {true, 0, -0.55, "turnR"},
      {false, 10, 0.55, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "shootR" : "shootL") + " heading " +
                 std::to_string(c.heading) + " aim y " + std::to_string(c.aimY));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    kicker.gaitParams.kickLong = 0;
    Skill reference(&wm, "/nonexistent-motion-dir/");
    zeroTable(kicker);
    for (Skill* s : {&kicker, &reference}) {
      s->gait.d2 = true;
      s->gait.dd = 0.4;
      s->gait.bb = 1;
    }
    kicker.kickAimSet = true;
    kicker.kickAimX = 15;
    kicker.kickAimY = c.aimY;
    place(12, 0, c.heading);
    ballAt(0.1);
    wm.teamSide = "left";
    wm.setPlayMode(PM_PLAY_ON);
    wm.Z = 0.51;
    bool fin = false;
    double t = 0.5;
    std::string out = c.right ? kicker.shootR(fin, t) : kicker.shootL(fin, t);
    EXPECT_FALSE(fin);
    if (c.turn) {
      double refT = 0.5;
      EXPECT_EQ(out, reference.finalAction(c.turn, refT, 1.2));
    } else {
      EXPECT_EQ(byJoint(out).count("lle1"), 1u) << "neutral pose: " << out;
    }
  }
}

// The phases, for both legs: every kicking call belongs to exactly one row,
// rows follow each other without a gap, so each row's first and last cycle
// are both checked. Speeds before the 0.87 scale; joints named "K*" belong
// to the kicking leg and "S*" to the supporting one, so one table serves
// both legs; roll joints (2 and 6) are mirrored for the left.
struct PhaseRow {
  int first, last;  // kicking calls, counted from 1
  std::map<std::string, double> cmds;   // empty: nothing commanded
  std::map<std::string, double> onlyL;  // replaces cmds for shootL when set
  enum Kind { plain, stance, settle } kind = plain;
};

TEST_F(KickTest, PhaseTableForBothLegs) {
  const std::map<std::string, double> none;
  const std::vector<PhaseRow> rows = {
      {1, 14, {{"K6", 1}, {"S6", 1}, {"K2", -1}, {"S2", -1}}, {}},  // lean
      {15, 22, {{"K5", 3.5}, {"K4", -4}, {"K3", 0}, {"S2", 0}},     // lift
       {{"K5", 2}, {"K4", -4}, {"K3", 0}, {"S2", 0}}},
      {23, 44, none, {}, PhaseRow::stance},
      {45, 45, none, {}},
      {46, 52, {{"K2", 0.3}, {"K6", -0.3}, {"K4", -3.5}, {"S3", 0.75}, {"K3", -0.25}, {"S5", -0.3}},
       {}},  // wind-up
      {53, 57, none, {}},
      {58, 62, {{"K5", 0.6}}, {}},  // set the ankle
      {63, 70, none, {}},
      {71, 75, {{"K3", 8}, {"K4", 5}, {"K5", -3}, {"S3", -3}}, {}},  // strike
      {76, 80, {{"K3", -3}, {"K5", -3}, {"S5", 0.8}, {"S3", 2}}, {}},  // brake
      {81, 100, none, {}, PhaseRow::settle},
  };
  const int last = rows.back().last;
  EXPECT_EQ(Skill::kickCycles(), last);
  EXPECT_EQ(Skill::kickStrikeCycle(), 71);
  EXPECT_EQ(Skill::kickSettleCycle(), 81);

  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "shootR" : "shootL");
    const std::string k = right ? "r" : "l", s = right ? "l" : "r";
    const double mirror = right ? 1 : -1;
    // The kicking leg returns to the solution for the foot that stands 2 mm
    // ahead; the settle brings both legs to the solution under the hip.
    double rh, rk, ra, lh, lk, la, h0, k0, a0, h1, k1, a1;
    ASSERT_TRUE(skill.IK_ALL(skill.neutralHip(), VecPosition(0.002, 0), rh, rk, ra, lh, lk, la));
    ASSERT_TRUE(skill.IK_ALL(skill.neutralHip(), VecPosition(0, 0), h0, k0, a0, h1, k1, a1));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    kicker.gaitParams.kickLong = 0;
    zeroTable(kicker);
    const double cur[5] = {4, 10, -20, 5, -3};  // joints 2 to 6
    for (int j = 0; j < 5; ++j) {
      wm.jointAngle[k + "le" + std::to_string(2 + j)] = cur[j];
      wm.jointAngle[s + "le" + std::to_string(2 + j)] = -cur[j];
    }
    ballAt(0.2);
    done = false;
    std::map<int, std::string> steps;
    int calls = 0;
    for (; calls < 200 && !done; ++calls) {
      Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
      std::string out = right ? kicker.shootR(done, time) : kicker.shootL(done, time);
      if (!done && st.cycle > 0) {
        EXPECT_EQ(steps.count(st.cycle), 0u) << "cycle " << st.cycle << " played twice";
        steps[st.cycle] = out;
      }
      EXPECT_EQ(out.find("-0)"), std::string::npos) << out;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(calls, 3 + last + 1) << "neutral pose, the kick, then the call that ends it";
    ASSERT_EQ((int)steps.size(), last);
    EXPECT_EQ(steps.begin()->first, 1);
    EXPECT_EQ(steps.rbegin()->first, last);

    int expectFirst = 1;
    for (const PhaseRow& row : rows) {
      ASSERT_EQ(row.first, expectFirst) << "the table has a gap or an overlap";
      expectFirst = row.last + 1;
      const std::map<std::string, double>& want = !right && !row.onlyL.empty() ? row.onlyL : row.cmds;
      std::map<std::string, double> expected;
      for (auto& w : want) {
        std::string joint = (w.first[0] == 'K' ? k : s) + "le" + w.first.substr(1);
        double v = w.second;
        if (w.first[1] == '2' || w.first[1] == '6') v *= mirror;
        expected[joint] = v;
      }
      if (row.kind == PhaseRow::stance) {
        const double target[3] = {rh, rk, ra};
        for (int j = 0; j < 3; ++j)
          expected[k + "le" + std::to_string(3 + j)] = 0.2 * (target[j] - cur[j + 1]);
      }
      if (row.kind == PhaseRow::settle) {
        const double target[5] = {0, h0, k0, a0, 0};
        for (int j = 0; j < 5; ++j) {
          expected[k + "le" + std::to_string(2 + j)] = 0.25 * (target[j] - cur[j]);
          expected[s + "le" + std::to_string(2 + j)] = 0.25 * (target[j] + cur[j]);
        }
      }
      for (int n = row.first; n <= row.last; ++n) {
        SCOPED_TRACE("cycle " + std::to_string(n));
        auto got = byJoint(steps[n]);
        ASSERT_EQ(got.size(), expected.size()) << steps[n];
        for (auto& e : expected) {
          ASSERT_EQ(got.count(e.first), 1u) << e.first << " in " << steps[n];
          EXPECT_NEAR(got[e.first], e.second, 1e-4) << e.first;
        }
      }
    }
    EXPECT_EQ(expectFirst, last + 1);
  }
}

// kick_lift_hip sets the kicking thigh's speed in the lift (cycles 15 to
// 22), for either foot; the rest of the lift keeps its speeds.
TEST_F(KickTest, LiftThighSpeedIsKickLiftHip) {
  for (double hip : {2.0, 0.0, -1.5}) {
    for (bool right : {true, false}) {
      SCOPED_TRACE(std::to_string(hip) + (right ? " shootR" : " shootL"));
      Skill kicker(&wm, "/nonexistent-motion-dir/");
      kicker.gaitParams.kickLong = 0;
      zeroTable(kicker);
      kicker.gaitParams.kickLiftHip = hip;
      ballAt(0.2);
      done = false;
      const std::string k = right ? "rle" : "lle";
      int lifts = 0;
      for (int calls = 0; calls < 60 && !done; ++calls) {
        Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
        const std::string out = right ? kicker.shootR(done, time) : kicker.shootL(done, time);
        if (st.cycle < 15 || st.cycle > 22) continue;
        auto got = byJoint(out);
        ASSERT_EQ(got.count(k + "3"), 1u) << out;
        EXPECT_NEAR(got[k + "3"], hip, 1e-9);
        EXPECT_NEAR(got[k + "4"], -4, 1e-9);
        ++lifts;
      }
      EXPECT_EQ(lifts, 8);
    }
  }
}

TEST_F(KickTest, FallEndsTheKickAndKeepsId) {
  for (int i = 0; i < 10; ++i) call(true);
  ASSERT_GT(skill.kickR.cycle, 0);
  const int id = skill.kickR.id;
  wm.acc = salt::Vector3f(0, 11, 0);
  EXPECT_EQ(call(true), "");
  EXPECT_TRUE(done);
  EXPECT_EQ(skill.kickR.cycle, 0);
  EXPECT_EQ(skill.kickR.tt, 0);
  EXPECT_FALSE(skill.kickR.did);
  EXPECT_TRUE(skill.kickR.sw);
  EXPECT_EQ(skill.kickR.id, id);
  // The left kick keeps its own state.
  EXPECT_EQ(skill.kickL.id, 0);
  EXPECT_TRUE(skill.kickL.sw);
}

TEST_F(KickTest, FromTheStrikeOnTheKickRunsToItsEnd) {
  // The struck ball leaves at once; ending the kick then would hand a robot
  // on one leg to the gait. Only the count (or a fall) ends it. Both plans.
  for (bool longKick : {false, true}) {
    skill.gaitParams.kickLong = longKick ? 1 : 0;
    skill.kickR = skill.kickL = Skill::KickState();
    for (bool right : {true, false}) {
      SCOPED_TRACE(std::string(right ? "shootR" : "shootL") + (longKick ? " long" : ""));
      ballAt(0.2);
      done = false;
      while (state(right).cycle < Skill::kickStrikeCycle(longKick)) call(right);
      ASSERT_FALSE(done);
      ballAt(3);
      int lastCycle = 0;
      for (int i = 0; i < 150 && !done; ++i) {
        lastCycle = state(right).cycle;
        call(right);
      }
      EXPECT_TRUE(done);
      EXPECT_EQ(lastCycle, Skill::kickCycles(longKick)) << "the kick played its every cycle";
    }
  }
}

TEST_F(KickTest, BallLeavingTheFeetEarlyCutsTheKickToTheSettle) {
  // After 32 kicking-branch calls a ball at 0.3 m still counts as gone for
  // the right kick, not for the left one; beyond 0.4 m it is gone for both.
  // Gone, the kick skips to its settle and ends when that is over.
  for (bool longKick : {false, true}) {
  skill.gaitParams.kickLong = longKick ? 1 : 0;
  skill.kickR = skill.kickL = Skill::KickState();
  const int settle = Skill::kickSettleCycle(longKick);
  for (bool right : {true, false}) {
    SCOPED_TRACE(std::string(right ? "shootR" : "shootL") + (longKick ? " long" : ""));
    ballAt(0.1);
    done = false;
    while (state(right).id < 32) call(right);
    const int before = state(right).cycle;
    ASSERT_GT(before, 14);
    ASSERT_LT(before, 50);
    ballAt(0.3);
    std::string out = call(right);
    EXPECT_FALSE(done);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(state(right).cycle, right ? settle : before + 1);
    if (right) {
      EXPECT_EQ(byJoint(out).size(), 10u) << "both legs settle: " << out;
    } else {
      ballAt(0.45);
      call(right);
      EXPECT_FALSE(done);
      EXPECT_EQ(state(right).cycle, settle);
      EXPECT_EQ(state(right).id, 1) << "the counter was cleared first";
    }
    int calls = 0;
    while (!done && calls < 100) {
      call(right);
      ++calls;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(calls, Skill::kickCycles(longKick) - settle + 1)
        << "the rest of the settle, then the ending call";
  }
  }
}

// The long kick (kick_long 1), played through for both feet: a backswing of
// the kicking thigh well beyond the standing kick's, the thigh at full speed
// before the shank starts to straighten, the left kick the right one's
// mirror image (legs swapped, rolls negated; the lift's ankle is the one
// number the feet differ in), and the settle at the end.
TEST_F(KickTest, LongKickPlaysItsOwnPlan) {
  struct Played {
    std::map<int, std::map<std::string, double>> cycles;  // K*/S* joint -> speed
    int calls = 0;
  };
  auto play = [&](bool longKick, bool right) {
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    zeroTable(kicker);
    kicker.gaitParams.kickLong = longKick ? 1 : 0;
    place(0, 0, 0);
    ballAt(0.2);
    bool fin = false;
    double walkTime = 0;
    Played p;
    const std::string k = right ? "rle" : "lle", s = right ? "lle" : "rle";
    for (; p.calls < 300 && !fin; ++p.calls) {
      Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
      const std::string out = right ? kicker.shootR(fin, walkTime) : kicker.shootL(fin, walkTime);
      if (fin || st.cycle == 0) continue;
      std::map<std::string, double>& c = p.cycles[st.cycle];
      for (auto& j : byJoint(out)) {
        const std::string leg = j.first.substr(0, 3);
        if (leg != k && leg != s) continue;
        const bool roll = j.first[3] == '2' || j.first[3] == '6';
        c[(leg == k ? "K" : "S") + j.first.substr(3)] = j.second * (roll && !right ? -1 : 1);
      }
    }
    EXPECT_TRUE(fin);
    return p;
  };
  // The thigh's commanded travel (degrees) before the strike's swing.
  auto backswing = [](const Played& p, int strike) {
    double sum = 0;
    for (auto& c : p.cycles)
      if (c.first < strike && c.second.count("K3")) sum += std::min(0.0, c.second.at("K3"));
    return sum;
  };

  const Played standing = play(false, true);
  const Played right = play(true, true), left = play(true, false);
  const int n = Skill::kickCycles(true);
  for (const Played* p : {&right, &left}) {
    EXPECT_EQ((int)p->cycles.size(), n);
    EXPECT_EQ(p->calls, 3 + n + 1) << "neutral pose, the kick, then the call that ends it";
    EXPECT_EQ(p->cycles.rbegin()->second.size(), 10u) << "both legs settle at the end";
  }

  // The swing begins with the first cycle the thigh is driven forward at
  // full speed; the shank straightens only after at least one such cycle.
  int swing = 0, knee = 0;
  for (auto& c : right.cycles) {
    const auto& m = c.second;
    if (!swing && m.count("K3") && m.at("K3") >= 7) swing = c.first;
    if (swing && !knee && m.count("K4") && m.at("K4") > 0) knee = c.first;
  }
  ASSERT_GT(swing, 0);
  ASSERT_GT(knee, 0);
  EXPECT_GE(knee - swing, 1);
  EXPECT_LE(swing, Skill::kickStrikeCycle(true));
  EXPECT_LT(backswing(right, swing), -20.0);
  EXPECT_LT(backswing(right, swing), 4 * backswing(standing, Skill::kickStrikeCycle(false)));

  for (auto& c : right.cycles) {
    SCOPED_TRACE("cycle " + std::to_string(c.first));
    const auto& r = c.second;
    const auto& l = left.cycles.at(c.first);
    ASSERT_EQ(r.size(), l.size());
    for (auto& j : r) {
      ASSERT_EQ(l.count(j.first), 1u) << j.first;
      if (j.first == "K5" && c.first > 14 && c.first <= 22) continue;  // the lift's ankle
      EXPECT_NEAR(l.at(j.first), j.second, 1e-4) << j.first;
    }
  }
}

// With kick_long 1 the plan is chosen as the kick begins and kept to its
// end: the long kick in play, the standing kick at our kick-off and after a
// goal of theirs, even once play goes on during the kick (the mode changes
// as the ball is touched). The plans differ in length, so the cycles played
// tell which one ran.
TEST_F(KickTest, KickOffTakesTheStandingPlanAndKeepsIt) {
  ASSERT_NE(Skill::kickCycles(true), Skill::kickCycles(false));
  struct Case {
    const char* what;
    double kickLong;
    PlayMode atStart, after;  // the mode as the kick starts, and from its 10th cycle
    bool expectLong;
  };
  const Case cases[] = {
      {"in play", 1, PM_PLAY_ON, PM_PLAY_ON, true},
      {"in play, kick_long 0", 0, PM_PLAY_ON, PM_PLAY_ON, false},
      {"our kick-off, play goes on", 1, PM_KICK_OFF_LEFT, PM_PLAY_ON, false},
      {"after their goal", 1, PM_GOAL_RIGHT, PM_GOAL_RIGHT, false},
      {"their kick-off is not ours", 1, PM_KICK_OFF_RIGHT, PM_PLAY_ON, true},
  };
  for (const Case& c : cases) {
    for (bool right : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (right ? " shootR" : " shootL"));
      Skill kicker(&wm, "/nonexistent-motion-dir/");
      zeroTable(kicker);
      kicker.gaitParams.kickLong = c.kickLong;
      place(5, 0, 0);
      ballAt(0.2);
      wm.setPlayMode(c.atStart);
      bool fin = false;
      double walkTime = 0;
      int played = 0;
      for (int calls = 0; calls < 300 && !fin; ++calls) {
        Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
        if (st.cycle == 10) wm.setPlayMode(c.after);
        right ? kicker.shootR(fin, walkTime) : kicker.shootL(fin, walkTime);
        if (!fin) played = std::max(played, st.cycle);
      }
      EXPECT_TRUE(fin);
      EXPECT_EQ(played, Skill::kickCycles(c.expectLong));
    }
  }
  wm.setPlayMode(PM_PLAY_ON);
}

// One call in the middle of a kick (neutral pose done, no turning left)
// with the cycles played, the call counter and the ball distance set by the
// row.
TEST_F(KickTest, EndTestBoundaries) {
  enum Outcome { goesOn, settles, ends };
  const int strike = 71, settle = 81, last = 100;
  struct Case {
    bool right;
    int cycle;  // cycles played before the call
    int id;
    double d;
    Outcome outcome;
  };
  const Case cases[] = {
      {true, 0, 34, 0.3, ends},        // ball gone before the motion began
      {true, 25, 34, 0.3, settles},    // ball gone early in the kick
      {true, 25, 35, 0.3, goesOn},     // too late to count a ball at 0.3 m as gone
      {false, 25, 29, 0.3, settles},
      {false, 25, 30, 0.3, goesOn},
      {true, 25, 0, 0.25, goesOn},     // 0.25 m still counts as at the feet
      {false, 25, 0, 0.25, goesOn},
      {true, 25, 50, 0.39, goesOn},
      {true, 25, 50, 0.41, settles},   // beyond 0.4 m the counter is cleared first
      {false, 25, 50, 0.41, settles},
      {true, strike - 2, 0, 0.3, settles},  // the last cycle before the strike
      {true, strike - 1, 0, 0.3, goesOn},   // from the strike on the kick runs to its end
      {false, strike - 1, 0, 3, goesOn},
      {false, last - 5, 0, 3, goesOn},
      {true, settle, 50, 0.3, goesOn},
      {true, last - 1, 50, 0.1, goesOn},  // the last cycle still plays
      {true, last, 50, 0.1, ends},
      {false, last - 1, 50, 0.1, goesOn},
      {false, last, 50, 0.1, ends},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "shootR" : "shootL") + " cycle " +
                 std::to_string(c.cycle) + " id " + std::to_string(c.id) + " d " +
                 std::to_string(c.d));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    kicker.gaitParams.kickLong = 0;
    place(0, 0, 0);
    ballAt(c.d);
    Skill::KickState& st = c.right ? kicker.kickR : kicker.kickL;
    st.cycle = c.cycle;
    st.id = c.id;
    st.sw = false;
    st.did = true;
    st.tt = 0.3;
    bool fin = false;
    double walkTime = 0;
    std::string out = c.right ? kicker.shootR(fin, walkTime) : kicker.shootL(fin, walkTime);
    EXPECT_EQ(fin, c.outcome == ends);
    if (c.outcome == ends) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(st.cycle, 0);
      EXPECT_EQ(st.tt, 0);
      EXPECT_FALSE(st.did);
      EXPECT_TRUE(st.sw);
    } else {
      EXPECT_EQ(st.cycle, c.outcome == settles ? settle : c.cycle + 1);
    }
  }
}

TEST_F(KickTest, NoTurningOnceTheKickMotionStarted) {
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "shootR" : "shootL");
    place(0, 0, 0);
    ballAt(0.1);
    done = false;
    time = 0;
    call(right);  // on target: the kick motion starts
    ASSERT_FALSE(state(right).sw);
    place(0, 0, 40);  // now well off target
    ballAt(0.1);
    for (int i = 0; i < 4; ++i) call(right);
    EXPECT_EQ(time, 0) << "the gait was never asked to turn";
    EXPECT_EQ(state(right).cycle, 2) << "two neutral-pose calls, then the count";
    EXPECT_FALSE(done);
  }
}

}  // namespace
