#pragma once

// The torso's tilt from the gyro and the accelerometer. The gyro's rate,
// integrated, follows every quick sway but drifts; the accelerometer's
// gravity direction does not drift but is buried under the jolts of each
// footfall. A complementary filter takes the quick part from the first and
// the slow part from the second. Torso frame as the server reports it:
// x to the right, y forward, z up; rates in deg/s, accelerations in m/s^2.
struct TiltEstimate {
  double pitch = 0;      // degrees, positive: torso leaning forward
  double roll = 0;       // degrees, positive: leaning to the right
  double pitchRate = 0;  // deg/s, positive: tipping forward
  double rollRate = 0;   // deg/s, positive: tipping to the right
  bool started = false;  // the first accepted reading sets the angles

  // Time constant of the accelerometer's correction, seconds.
  static constexpr double kTau = 0.5;
  // An acceleration farther than this from g (m/s^2) is a footfall or a
  // fall, not gravity: it corrects nothing that cycle.
  static constexpr double kGravityBand = 4.0;

  // One reading, dt seconds after the previous one (dt > 0).
  void update(double gx, double gy, double gz, double ax, double ay, double az, double dt);
};

// The ankle and hip offsets (degrees, added to both legs' pitch targets)
// that push the torso back toward the walking pitch the gait holds when
// undisturbed.
struct BalanceGains {
  double ref = 0;          // pitch the gait holds undisturbed, degrees
  double anklePitch = 0;   // ankle offset per degree of pitch error
  double ankleRate = 0;    // ankle offset per deg/s of pitch rate
  double hipPitch = 0;     // hip offset per degree of pitch error
  double hipRate = 0;      // hip offset per deg/s of pitch rate
  double limit = 10;       // largest offset either way, degrees
  double shift = 0;        // hip moved back over the feet per degree of pitch error, m
  double shiftRate = 0;    // the same per deg/s of pitch rate, m
  double shiftLimit = 0.03;  // largest such move either way, m
};

struct BalanceOffsets {
  double ankle = 0;
  double hip = 0;
  double hipX = 0;  // metres, added to the hip's forward place over the feet
};

// Leaning forward beyond ref (or tipping forward), the ankles turn the toes
// down and the hips straighten the torso: both push it back; and the hip
// moves back over the feet, which sets the swinging foot farther ahead to
// catch the body. Each offset is clipped to its limit.
BalanceOffsets balanceOffsets(const TiltEstimate& tilt, const BalanceGains& gains);
