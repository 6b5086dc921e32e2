// Kicks: end tests, turning toward the target, the neutral pose and the
// timed phases of both legs.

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
    wm.fieldLength = 30;  // opponent goal centre at (15, 0)
    wm.fieldWidth = 20;
    wm.setPlayMode(PM_PLAY_ON);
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

  std::string call(bool right) {
    return right ? skill.shootR(ikOk, done, time) : skill.shootL(ikOk, done, time);
  }
  Skill::KickState& state(bool right) { return right ? skill.kickR : skill.kickL; }

  WorldModel wm;
  Skill skill;
  bool ikOk = false;
  bool done = false;
  double time = 0;
};

TEST_F(KickTest, BallOutOfReachEndsAtOnce) {
  for (bool right : {true, false}) {
    ballAt(0.3);
    done = false;
    EXPECT_EQ(call(right), "");
    EXPECT_TRUE(done);
    EXPECT_EQ(state(right).t, 0);
    EXPECT_TRUE(state(right).sw);
    EXPECT_FALSE(state(right).did);
  }
}

TEST_F(KickTest, NeutralPoseFirstThenTheClockStarts) {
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
      EXPECT_EQ(state(right).t, 0);
      EXPECT_FALSE(done);
    }
    EXPECT_TRUE(state(right).did);
    EXPECT_TRUE(ikOk);
    EXPECT_DOUBLE_EQ(wm.Z, 0.54);
    EXPECT_EQ(state(right).id, 3);
    EXPECT_FALSE(state(right).sw) << "no turning once the kick motion started";

    // The lift clears the neutral pose's flag and time once more.
    Skill::KickState& st = state(right);
    st.did = true;
    st.tt = 0.5;
    st.t = 0.3;
    call(right);
    EXPECT_FALSE(st.did);
    EXPECT_EQ(st.tt, 0);
    st.t = 0;
    st.did = true;

    auto lean = byJoint(call(right));
    EXPECT_NEAR(state(right).t, 0.02, 1e-12);
    const double r = right ? 1 : -1;
    std::map<std::string, double> want = {{"rle6", r}, {"lle6", r}, {"rle2", -r}, {"lle2", -r}};
    ASSERT_EQ(lean.size(), want.size());
    for (auto& w : want) EXPECT_NEAR(lean[w.first], w.second, 1e-4) << w.first;
  }
}

TEST_F(KickTest, TurnsTowardTheTargetThroughTheGait) {
  struct Case {
    bool right;
    double x, heading;
    PlayMode pm;
    const char* turn;  // nullptr: no turn, the kick goes on
  };
  const Case cases[] = {
      {true, 5, -10, PM_PLAY_ON, "turnL"},   // goal 10 degrees to the left
      {true, 5, 10, PM_PLAY_ON, "turnR"},
      {true, 5, 4, PM_PLAY_ON, nullptr},     // within 5 degrees
      {true, -1, -10, PM_PLAY_ON, nullptr},  // too far back to turn
      {true, -0.9, -10, PM_PLAY_ON, "turnL"},
      {true, 5, -10, PM_KICK_OFF_LEFT, nullptr},
      {true, 5, -10, PM_GOAL_RIGHT, nullptr},
      {true, 5, -10, PM_KICK_OFF_RIGHT, "turnL"},
      {true, 12, 180, PM_PLAY_ON, "turnR"},   // back to the goal
      {false, 12, 180, PM_PLAY_ON, nullptr},  // facing (9, 0)
      {false, 5, -10, PM_PLAY_ON, "turnL"},
      {false, 5, 10, PM_PLAY_ON, "turnR"},
      {false, 5, 10, PM_GOAL_RIGHT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "shootR" : "shootL") + " x " + std::to_string(c.x) +
                 " heading " + std::to_string(c.heading) + " mode " + std::to_string(c.pm));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    Skill reference(&wm, "/nonexistent-motion-dir/");
    zeroTable(kicker);
    for (Skill* s : {&kicker, &reference}) {
      s->gait.d2 = true;  // already walking
      s->gait.dd = 0.4;
      s->gait.bb = 1;
    }
    place(c.x, 0, c.heading);
    ballAt(0.1);
    wm.setPlayMode(c.pm);
    bool ik = false, fin = false;
    double t = 0.5;
    std::string out = c.right ? kicker.shootR(ik, fin, t) : kicker.shootL(ik, fin, t);
    Skill::KickState& s = c.right ? kicker.kickR : kicker.kickL;
    EXPECT_FALSE(fin);
    if (c.turn) {
      double refT = 0.5;
      EXPECT_EQ(out, reference.finalAction(c.turn, refT, 1.2));
      EXPECT_FALSE(out.empty());
      EXPECT_NEAR(t, 0.52, 1e-12) << "the gait advances the caller's walking time";
      EXPECT_DOUBLE_EQ(wm.Z, 0.51);
      EXPECT_EQ(s.t, 0);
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

// The timed phases, for both legs. Speeds before the 0.87 scale; joints
// named "K*" belong to the kicking leg and "S*" to the supporting one, so one
// table serves both legs; roll joints (2 and 6) are mirrored for the left.
struct PhaseCase {
  int n;  // kicking call: the clock reads 0.02 n
  std::map<std::string, double> cmds;   // empty: nothing commanded
  std::map<std::string, double> onlyL;  // replaces cmds for shootL when set
  enum Kind { plain, stance, settle } kind = plain;
};

TEST_F(KickTest, PhaseTableForBothLegs) {
  const std::map<std::string, double> lean = {{"K6", 1}, {"S6", 1}, {"K2", -1}, {"S2", -1}};
  const std::map<std::string, double> lift = {{"K5", 3.5}, {"K4", -4}, {"K3", 2}, {"S2", 0}};
  const std::map<std::string, double> liftL = {{"K5", 2}, {"K4", -4}, {"K3", 2}, {"S2", 0}};
  const std::map<std::string, double> wind = {{"K2", 0.3}, {"K6", -0.3}, {"K4", -3.5},
                                              {"S3", 0.75}, {"K3", -1},  {"S5", -0.3}};
  const std::map<std::string, double> setAnkle = {{"K5", 0.6}};
  const std::map<std::string, double> strike = {{"K3", 8}, {"K5", -3}, {"S3", -2}};
  const std::map<std::string, double> follow = {{"K4", 7}, {"K5", -3}, {"S5", 0.8}};
  const std::map<std::string, double> none;
  const std::vector<PhaseCase> cases = {
      {1, lean, {}},       {14, lean, {}},
      {16, lift, liftL},   {21, lift, liftL},
      {23, none, {}, PhaseCase::stance}, {44, none, {}, PhaseCase::stance},
      {46, wind, {}},      {52, wind, {}},
      {54, none, {}},  // pause before the ankle is set
      {58, setAnkle, {}},  {62, setAnkle, {}},
      {64, none, {}},  {69, none, {}},  // pause before the strike
      {72, strike, {}},    {75, strike, {}},
      {77, follow, {}},    {80, follow, {}},
      {82, none, {}, PhaseCase::settle}, {100, none, {}, PhaseCase::settle},
  };

  // The kick clock runs until it passes 2.02 s.
  double clock = 0;
  int last = 0;
  while (clock <= 2.02) {
    clock += 0.02;
    ++last;
  }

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
    zeroTable(kicker);
    const double cur[5] = {4, 10, -20, 5, -3};  // joints 2 to 6
    for (int j = 0; j < 5; ++j) {
      wm.jointAngle[k + "le" + std::to_string(2 + j)] = cur[j];
      wm.jointAngle[s + "le" + std::to_string(2 + j)] = -cur[j];
    }
    ballAt(0.2);
    done = false;
    std::map<int, std::string> steps;
    for (int i = 0; i < 200 && !done; ++i) {
      Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
      bool ik;
      std::string out = right ? kicker.shootR(ik, done, time) : kicker.shootL(ik, done, time);
      if (!done && st.t > 0) steps[(int)std::lround(st.t / 0.02)] = out;
      EXPECT_EQ(out.find("-0)"), std::string::npos) << out;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(steps.rbegin()->first, last) << "last kicking call";

    for (const PhaseCase& c : cases) {
      SCOPED_TRACE("n = " + std::to_string(c.n));
      ASSERT_EQ(steps.count(c.n), 1u) << "missing kicking call";
      const std::map<std::string, double>& want = !right && !c.onlyL.empty() ? c.onlyL : c.cmds;
      std::map<std::string, double> expected;
      for (auto& w : want) {
        std::string joint = (w.first[0] == 'K' ? k : s) + "le" + w.first.substr(1);
        double v = w.second;
        if (w.first[1] == '2' || w.first[1] == '6') v *= mirror;
        expected[joint] = v;
      }
      if (c.kind == PhaseCase::stance) {
        const double target[3] = {rh, rk, ra};
        for (int j = 0; j < 3; ++j)
          expected[k + "le" + std::to_string(3 + j)] = 0.2 * (target[j] - cur[j + 1]);
      }
      if (c.kind == PhaseCase::settle) {
        const double target[5] = {0, h0, k0, a0, 0};
        for (int j = 0; j < 5; ++j) {
          expected[k + "le" + std::to_string(2 + j)] = 0.25 * (target[j] - cur[j]);
          expected[s + "le" + std::to_string(2 + j)] = 0.25 * (target[j] + cur[j]);
        }
      }
      auto got = byJoint(steps[c.n]);
      ASSERT_EQ(got.size(), expected.size()) << steps[c.n];
      for (auto& e : expected) {
        ASSERT_EQ(got.count(e.first), 1u) << e.first << " in " << steps[c.n];
        EXPECT_NEAR(got[e.first], e.second, 1e-4) << e.first;
      }
    }
  }
}

TEST_F(KickTest, SetPiecesKickWithoutTurning) {
  for (PlayMode pm : {PM_KICK_OFF_LEFT, PM_GOAL_RIGHT}) {
    for (bool right : {true, false}) {
      Skill kicker(&wm, "/nonexistent-motion-dir/");
      zeroTable(kicker);
      wm.setPlayMode(pm);
      place(5, 0, -30);
      ballAt(0.1);
      bool fin = false, ik = false;
      double t = 0;
      std::map<int, std::string> steps;
      Skill::KickState& st = right ? kicker.kickR : kicker.kickL;
      for (int i = 0; i < 200 && !fin; ++i) {
        std::string out = right ? kicker.shootR(ik, fin, t) : kicker.shootL(ik, fin, t);
        EXPECT_EQ(t, 0) << "never walks";
        if (!fin && st.t > 0) steps[(int)std::lround(st.t / 0.02)] = out;
      }
      ASSERT_TRUE(fin);
      auto strike = byJoint(steps[72]);
      EXPECT_NEAR(strike[right ? "rle3" : "lle3"], 8, 1e-4);
    }
  }
}

TEST_F(KickTest, FallEndsTheKickAndKeepsId) {
  for (int i = 0; i < 10; ++i) call(true);
  ASSERT_GT(skill.kickR.t, 0);
  const int id = skill.kickR.id;
  wm.acc = salt::Vector3f(0, 11, 0);
  EXPECT_EQ(call(true), "");
  EXPECT_TRUE(done);
  EXPECT_EQ(skill.kickR.t, 0);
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
  // on one leg to the gait. Only the clock (or a fall) ends it.
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "shootR" : "shootL");
    ballAt(0.2);
    done = false;
    while (state(right).t < 1.41) call(right);
    ASSERT_FALSE(done);
    ballAt(3);
    double clockAtEnd = 0;
    for (int i = 0; i < 100 && !done; ++i) {
      clockAtEnd = state(right).t;
      call(right);
    }
    EXPECT_TRUE(done);
    EXPECT_NEAR(clockAtEnd, 2.03, 0.011) << "the kick ended as its clock passed 2.02 s";
  }
}

TEST_F(KickTest, BallLeavingTheFeetEarlyCutsTheKickToTheSettle) {
  // After 32 kicking-branch calls a ball at 0.3 m still counts as gone for
  // the right kick, not for the left one; beyond 0.4 m it is gone for both.
  // Gone, the kick skips to its settle and ends when that is over.
  for (bool right : {true, false}) {
    SCOPED_TRACE(right ? "shootR" : "shootL");
    ballAt(0.1);
    done = false;
    while (state(right).id < 32) call(right);
    const double before = state(right).t;
    ASSERT_GT(before, 0.3);
    ASSERT_LT(before, 1);
    ballAt(0.3);
    std::string out = call(right);
    EXPECT_FALSE(done);
    EXPECT_FALSE(out.empty());
    EXPECT_NEAR(state(right).t, right ? 1.64 : before + 0.02, 1e-9);
    if (right) {
      EXPECT_EQ(byJoint(out).size(), 10u) << "both legs settle: " << out;
    } else {
      ballAt(0.45);
      call(right);
      EXPECT_FALSE(done);
      EXPECT_NEAR(state(right).t, 1.64, 1e-9);
      EXPECT_EQ(state(right).id, 1) << "the counter was cleared first";
    }
    int calls = 0;
    while (!done && calls < 100) {
      call(right);
      ++calls;
    }
    EXPECT_TRUE(done);
    EXPECT_NEAR(calls, 20, 1) << "the settle's 0.4 s, then the ending call";
  }
}

// One call in the middle of a kick (neutral pose done, no turning left)
// with the clock, the call counter and the ball distance set by the row.
TEST_F(KickTest, EndTestBoundaries) {
  enum Outcome { goesOn, settles, ends };
  struct Case {
    bool right;
    double t;
    int id;
    double d;
    Outcome outcome;
  };
  const Case cases[] = {
      {true, 0, 34, 0.3, ends},        // ball gone before the motion began
      {true, 0.5, 34, 0.3, settles},   // ball gone early in the kick
      {true, 0.5, 35, 0.3, goesOn},    // too late to count a ball at 0.3 m as gone
      {false, 0.5, 29, 0.3, settles},
      {false, 0.5, 30, 0.3, goesOn},
      {true, 0.5, 0, 0.25, goesOn},    // 0.25 m still counts as at the feet
      {false, 0.5, 0, 0.25, goesOn},
      {true, 0.5, 50, 0.39, goesOn},
      {true, 0.5, 50, 0.41, settles},  // beyond 0.4 m the counter is cleared first
      {false, 0.5, 50, 0.41, settles},
      {true, 1.38, 0, 0.3, settles},   // just before the strike
      {true, 1.4, 0, 0.3, goesOn},     // from the strike on the kick runs to its end
      {false, 1.9, 0, 3, goesOn},
      {true, 2.02, 50, 0.1, goesOn},   // the clock must pass the end time
      {true, 2.0201, 50, 0.1, ends},
      {false, 2.02, 50, 0.1, goesOn},
      {false, 2.0201, 50, 0.1, ends},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.right ? "shootR" : "shootL") + " t " + std::to_string(c.t) +
                 " id " + std::to_string(c.id) + " d " + std::to_string(c.d));
    Skill kicker(&wm, "/nonexistent-motion-dir/");
    place(0, 0, 0);
    ballAt(c.d);
    Skill::KickState& st = c.right ? kicker.kickR : kicker.kickL;
    st.t = c.t;
    st.id = c.id;
    st.sw = false;
    st.did = true;
    st.tt = 0.3;
    bool ik = false, fin = false;
    double walkTime = 0;
    std::string out = c.right ? kicker.shootR(ik, fin, walkTime) : kicker.shootL(ik, fin, walkTime);
    EXPECT_EQ(fin, c.outcome == ends);
    if (c.outcome == ends) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(st.t, 0);
      EXPECT_EQ(st.tt, 0);
      EXPECT_FALSE(st.did);
      EXPECT_TRUE(st.sw);
    } else {
      EXPECT_NEAR(st.t, (c.outcome == settles ? 1.62 : c.t) + 0.02, 1e-12);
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
    EXPECT_NEAR(state(right).t, 0.04, 1e-12) << "two neutral-pose calls, then the clock";
    EXPECT_FALSE(done);
  }
}

}  // namespace
