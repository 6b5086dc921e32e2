// Joint speed commands, stops and the head scan.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// Sets a joint's current angle and the angle of the previous perception.
void setAngle(WorldModel& wm, const std::string& joint, double now, double last) {
  wm.jointAngle[joint] = now;
  wm.lastJointAngle[joint] = last;
}

class JointControl : public ::testing::Test {
 protected:
  WorldModel wm;
  Skill skill{&wm};

  // The scan level lives for the whole process: stop the scan (enough
  // landmarks and the ball in view, which holds right at time 0) to start
  // the next scan from its first point.
  void resetScan() {
    WorldModel fresh;
    fresh.setServerTime(0);
    fresh.setBallPolarPos(Polar{0, 0, 1});
    Skill other(&fresh);
    ASSERT_TRUE(fresh.seeEnoughFlag());
    ASSERT_TRUE(fresh.seeBall());
    other.updatem(true);
  }
};

TEST_F(JointControl, MoveJointWritesSpeedTimesPointEightSevenInGeneralFormat) {
  struct Case {
    const char* joint;
    double speed;
    const char* text;
  } cases[] = {
      {"rle3", 1.5, "(rle3 1.305)"},
      {"he1", 0, "(he1 0)"},
      {"he1", 0.00001, "(he1 8.7e-06)"},
      {"he1", -0.00001, "(he1 -8.7e-06)"},
      {"he1", 0.0001, "(he1 8.7e-05)"},
      {"he1", 0.001, "(he1 0.00087)"},
      {"lle1", -2, "(lle1 -1.74)"},
      {"rae4", -7.04, "(rae4 -6.1248)"},
      {"lae2", 1.0 / 3, "(lae2 0.29)"},
      {"lle4", 100, "(lle4 87)"},
      {"lle4", 1234.5678, "(lle4 1074.07)"},
      {"lle4", 123456.789, "(lle4 107407)"},
      {"lle4", 2e6, "(lle4 1.74e+06)"},
      {"lle4", 1e300, "(lle4 8.7e+299)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(skill.moveJoint(c.joint, c.speed), c.text) << "speed " << c.speed;
}

// Whatever speed reaches it, the command carries a number the server can
// read: one that is not finite stops the joint.
TEST_F(JointControl, MoveJointNeverWritesANonFiniteNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double speed : {inf, -inf, nan, -nan})
    EXPECT_EQ(skill.moveJoint("rle3", speed), "(rle3 0)") << speed;
  EXPECT_EQ(skill.moveJoint("rle3", DBL_MAX), "(rle3 1.56399e+308)");
  EXPECT_EQ(skill.moveJoint("rle3", -DBL_MAX), "(rle3 -1.56399e+308)");
}

// The keyframe players divide by the time left to the keyframe: an absurd
// stored angle (one the world model would refuse from the server) still
// gives finite speeds only.
TEST_F(JointControl, KeyframeMotionsWithAbsurdAnglesSendFiniteSpeeds) {
  for (double angle : {DBL_MAX, -DBL_MAX, 1e308}) {
    for (int i = 0; i < 22; ++i) setAngle(wm, wm.num2Str(i), angle, angle);
    std::string text;
    bool standDone = false, backDone = false;
    double standTime = 0, backTime = 0;
    for (int cycle = 0; cycle < 300; ++cycle) {
      text += skill.Standing(standDone, standTime);
      text += skill.standUp(SIDE_BACK, backDone, backTime);
    }
    EXPECT_EQ(text.find("inf"), std::string::npos) << angle;
    EXPECT_EQ(text.find("nan"), std::string::npos) << angle;
    EXPECT_NE(text.find("(rle3 "), std::string::npos) << "the motions ran";
  }
}

TEST_F(JointControl, MoveJointToStepsTowardTheTargetWithoutOvershoot) {
  struct Case {
    double angle, target, speed;
    const char* text;
  } cases[] = {
      {8, 10, 6, "(he1 1.74)"},     // two degrees left: the last step
      {20, 10, 6, "(he1 -5.22)"},   // full step down
      {0, 30, -6, "(he1 5.22)"},    // the speed's sign is ignored
      {30, 0, -6, "(he1 -5.22)"},
      {0, 6, 6, "(he1 5.22)"},      // exactly one step away
      {0.1, 0, 6, "(he1 -0.087)"},  // 0.1 degrees off still moves
      {0.09, 0, 6, ""},             // within 0.1 degrees: nothing
      {-0.05, 0, 6, ""},
      {10, 10, 6, ""},
  };
  for (const Case& c : cases) {
    setAngle(wm, "he1", c.angle, c.angle);
    EXPECT_EQ(skill.moveJointTo("he1", c.target, c.speed), c.text)
        << "angle " << c.angle << " target " << c.target;
  }
}

TEST_F(JointControl, FixStopsAllJointsInJointNumberOrder) {
  std::string expected;
  for (int i = 0; i < 22; ++i) expected += "(" + wm.num2Str(i) + " 0)";
  const std::string got = skill.fix();
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.rfind("(he1 0)(he2 0)(lle1 0)(rle1 0)", 0), 0u);
  ASSERT_GE(got.size(), 16u);
  EXPECT_EQ(got.substr(got.size() - 16), "(lae4 0)(rae4 0)");
}

TEST_F(JointControl, FixOfOneJointOnlyWhenItMoved) {
  setAngle(wm, "lle1", 12.5, 12.5);
  EXPECT_EQ(skill.fix("lle1"), "");
  setAngle(wm, "lle1", 12.5, 12.0);
  EXPECT_EQ(skill.fix("lle1"), "(lle1 0)");
  EXPECT_EQ(skill.fix("rae3"), "");  // never reported: both read 0
}

TEST_F(JointControl, HeadScanWalksSixPointsThenStopsForOneCycle) {
  resetScan();
  wm.setServerTime(5);  // no landmarks: the scan never stops by itself
  ASSERT_FALSE(wm.seeEnoughFlag());
  const double points[6][2] = {{-120, -45}, {120, -45}, {-120, 0},
                               {120, 0},    {-120, 45}, {120, 45}};
  // Far from the first point: full steps toward it, the level stays.
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");
  for (int level = 0; level < 6; ++level) {
    // Within 5 degrees of this level's point: aim at it once more (the last
    // bits, no overshoot) and move on; had the level not advanced, the next
    // point's offsets would give other commands.
    setAngle(wm, "he1", points[level][0] + 4, points[level][0] + 4);
    setAngle(wm, "he2", points[level][1] - 2, points[level][1] - 2);
    EXPECT_EQ(skill.updatem(true), "(he1 -3.48)(he2 1.74)") << "level " << level;
  }
  // After the sixth point the scan stops the head once (only joints that
  // moved get a stop) and starts over.
  setAngle(wm, "he1", 50, 49);
  setAngle(wm, "he2", 10, 10);
  EXPECT_EQ(skill.updatem(true), "(he1 0)");
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");
}

TEST_F(JointControl, HeadScanPointCountsOnlyWhenStrictlyWithinFiveDegrees) {
  resetScan();
  wm.setServerTime(5);
  setAngle(wm, "he1", -115, -115);  // exactly 5 away: not reached
  setAngle(wm, "he2", -45, -45);
  EXPECT_EQ(skill.updatem(true), "(he1 -4.35)");
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");  // still level 0
  setAngle(wm, "he1", -120, -120);
  setAngle(wm, "he2", -40.5, -40.5);  // pan on the point, tilt 4.5 away
  EXPECT_EQ(skill.updatem(true), "(he2 -2.61)");
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 5.22)(he2 -2.61)");  // level 1: (120, -45)
}

TEST_F(JointControl, HeadScanStopRule) {
  // Enough landmarks and the ball in view: the scan stops and starts over.
  resetScan();
  wm.setServerTime(5);
  setAngle(wm, "he1", -118, -118);
  setAngle(wm, "he2", -44, -44);
  skill.updatem(true);  // level 0 reached
  wm.flagLastSeen["G1L"] = 5;
  wm.flagLastSeen["G2L"] = 5;
  ASSERT_TRUE(wm.seeEnoughFlag());
  // Landmarks without the ball: true keeps scanning, false stops.
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 5.22)(he2 -2.61)");  // level 1
  setAngle(wm, "he1", 0, 3);
  EXPECT_EQ(skill.updatem(false), "(he1 0)");
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");  // level 0 again
  // The ball in view as well: stop, at most the two head stops.
  wm.setBallPolarPos(Polar{0, 0, 2});
  ASSERT_TRUE(wm.seeBall());
  setAngle(wm, "he1", 0, 0);
  EXPECT_EQ(skill.updatem(true), "");
  setAngle(wm, "he1", 1, 0);
  setAngle(wm, "he2", 1, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 0)(he2 0)");
  // The ball without enough landmarks: the scan goes on.
  wm.setServerTime(5.02);
  wm.setBallPolarPos(Polar{0, 0, 2});
  wm.flagLastSeen.clear();
  ASSERT_FALSE(wm.seeEnoughFlag());
  setAngle(wm, "he1", 0, 0);
  setAngle(wm, "he2", 0, 0);
  EXPECT_EQ(skill.updatem(true), "(he1 -5.22)(he2 -2.61)");
}

}  // namespace
