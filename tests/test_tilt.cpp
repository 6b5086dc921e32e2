// Torso tilt from the gyro and accelerometer, and the balance offsets the
// gait takes from it.

#include <gtest/gtest.h>

#include <cmath>

#include "world/Tilt.h"

namespace {

constexpr double kG = 9.81;
constexpr double kDt = 0.02;

// Gravity's reaction in the torso frame for a torso leaning forward by pitch
// and to the right by roll (degrees).
void gravityAt(double pitch, double roll, double& ax, double& ay, double& az) {
  const double p = pitch * M_PI / 180, r = roll * M_PI / 180;
  ax = -kG * std::sin(r) * std::cos(p);
  ay = -kG * std::sin(p);
  az = kG * std::cos(p) * std::cos(r);
}

void feedStill(TiltEstimate& t, double pitch, double roll, int cycles) {
  double ax, ay, az;
  gravityAt(pitch, roll, ax, ay, az);
  for (int i = 0; i < cycles; ++i) t.update(0, 0, 0, ax, ay, az, kDt);
}

TEST(Tilt, FirstReadingSetsTheAnglesFromGravity) {
  struct Case { double pitch, roll; };
  for (Case c : {Case{0, 0}, Case{10, 0}, Case{-15, 0}, Case{0, 20}, Case{0, -8}, Case{12, -6}}) {
    TiltEstimate t;
    feedStill(t, c.pitch, c.roll, 1);
    EXPECT_TRUE(t.started);
    EXPECT_NEAR(t.pitch, c.pitch, 0.3) << c.pitch << " " << c.roll;
    EXPECT_NEAR(t.roll, c.roll, 0.3) << c.pitch << " " << c.roll;
  }
}

TEST(Tilt, ReadingsThatAreNotGravityNeitherStartNorCorrect) {
  TiltEstimate t;
  t.update(0, 0, 0, 0, 0, 0, kDt);        // free fall
  t.update(0, 0, 0, 0, -20, 40, kDt);     // a footfall's jolt
  t.update(0, 0, 0, 0, 0, -kG, kDt);      // upside down
  EXPECT_FALSE(t.started);
  feedStill(t, 5, 0, 1);
  ASSERT_TRUE(t.started);
  // A jolt that reads as a 60-degree lean must not move the estimate.
  for (int i = 0; i < 10; ++i) t.update(0, 0, 0, 0, -30, 17, kDt);
  EXPECT_NEAR(t.pitch, 5, 0.01);
}

TEST(Tilt, GyroSignsFollowTheTorsoFrame) {
  // (gyro x, gyro y) -> which way pitch and roll move.
  struct Case { double gx, gy, dPitch, dRoll; };
  for (Case c : {Case{-50, 0, 1, 0}, Case{50, 0, -1, 0}, Case{0, 50, 0, 1}, Case{0, -50, 0, -1}}) {
    TiltEstimate t;
    feedStill(t, 0, 0, 1);
    // Gravity stays upright, so only the gyro moves the estimate this cycle.
    t.update(c.gx, c.gy, 0, 0, 0, kG, kDt);
    EXPECT_NEAR(t.pitch, c.dPitch * 50 * kDt / (1 + kDt / TiltEstimate::kTau), 0.05);
    EXPECT_NEAR(t.roll, c.dRoll * 50 * kDt / (1 + kDt / TiltEstimate::kTau), 0.05);
    EXPECT_DOUBLE_EQ(t.pitchRate, -c.gx);
    EXPECT_DOUBLE_EQ(t.rollRate, c.gy);
  }
}

TEST(Tilt, GyroBiasIsHeldByGravity) {
  // A constant rate error of 5 deg/s, standing still at 8 degrees: the
  // integral alone would run off by 50 degrees in 10 s.
  TiltEstimate t;
  double ax, ay, az;
  gravityAt(8, 0, ax, ay, az);
  for (int i = 0; i < 500; ++i) t.update(-5, 0, 0, ax, ay, az, kDt);
  EXPECT_NEAR(t.pitch, 8 + 5 * TiltEstimate::kTau, 0.3);
}

TEST(Tilt, FollowsARealLeanWithinAFewTimeConstants) {
  TiltEstimate t;
  feedStill(t, 0, 0, 1);
  feedStill(t, 12, 0, static_cast<int>(4 * TiltEstimate::kTau / kDt));
  EXPECT_NEAR(t.pitch, 12, 12 * std::exp(-4.0) + 0.2);
}

TEST(Balance, OffsetsPushBackAndAreClipped) {
  BalanceGains g;
  g.ref = 8;
  g.anklePitch = 0.5;
  g.ankleRate = 0.02;
  g.hipPitch = 0.3;
  g.hipRate = 0.01;
  g.limit = 6;
  g.shift = 0.002;
  g.shiftRate = 0.0001;
  g.shiftLimit = 0.02;
  struct Case { double pitch, rate, ankle, hip, hipX; };
  const Case cases[] = {
      {8, 0, 0, 0, 0},                  // on the reference, still: nothing
      {12, 0, -2, -1.2, -0.008},        // leaning forward: toes down, hips straighten, hip back
      {4, 0, 2, 1.2, 0.008},            // leaning back: the reverse
      {8, 100, -2, -1, -0.01},          // tipping forward: the rate alone acts
      {10, -50, 0, -0.1, 0.001},        // leaning forward but coming back
      {30, 0, -6, -6, -0.02},           // far forward: all clipped
      {-20, -200, 6, 6, 0.02},          // far back: clipped the other way
  };
  for (const Case& c : cases) {
    TiltEstimate t;
    t.pitch = c.pitch;
    t.pitchRate = c.rate;
    const BalanceOffsets o = balanceOffsets(t, g);
    EXPECT_NEAR(o.ankle, c.ankle, 1e-9) << c.pitch << " " << c.rate;
    EXPECT_NEAR(o.hip, c.hip, 1e-9) << c.pitch << " " << c.rate;
    EXPECT_NEAR(o.hipX, c.hipX, 1e-9) << c.pitch << " " << c.rate;
  }
}

TEST(Balance, ZeroGainsLeaveTheGaitAlone) {
  TiltEstimate t;
  t.pitch = 25;
  t.pitchRate = -300;
  const BalanceOffsets o = balanceOffsets(t, BalanceGains{});
  EXPECT_EQ(o.ankle, 0);
  EXPECT_EQ(o.hip, 0);
  EXPECT_EQ(o.hipX, 0);
}

}  // namespace
