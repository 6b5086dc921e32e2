#include "world/RobotType.h"

#include <cmath>

namespace {

// From the server's robot type table (share/rcssserver3d/naorobottypes.rb)
// and its leg and arm scenes: thigh = 0.08 + ThighRelHip2_Z, shank = 0.045 +
// AnkleRelShank_Z, hip half width = Hip1RelTorso_X, upper arm =
// ElbowRelUpperArm_Y, ankle speeds = lj5/lj6_max_abs_speed; every other
// joint turns at most 351.77 degrees per second.
const double kJointSpeed = 3.14159265 * 351.77 / 180.0;

const RobotType kTypes[kRobotTypes] = {
    // 0: the plain model
    {0.12, 0.10, 0.055, 0.07, 6.1395, 6.1395, kJointSpeed, false, 0},
    // 1: longer legs and arms
    {0.13832, 0.11832, 0.055, 0.10664, 6.1395, 6.1395, kJointSpeed, false, 0},
    // 2: the plain body, faster ankle pitch, slower ankle roll
    {0.12, 0.10, 0.055, 0.07, 8.80667, 3.47234, kJointSpeed, false, 0},
    // 3: longer legs and arms, wider hip
    {0.147868424, 0.127868424, 0.072954143, 0.125736848, 6.1395, 6.1395, kJointSpeed, false,
     0},
    // 4: the plain body with a toe joint on each foot
    {0.12, 0.10, 0.055, 0.07, 6.1395, 6.1395, kJointSpeed, true, 0.035517656},
};

}  // namespace

double RobotType::extraHeight() const {
  // The gait's neutral crouch puts the foot-side link at 110 degrees and the
  // hip-side link at 45 degrees from the ground (Skill::neutralHip).
  const double rad = 3.14159265358979323846 / 180.0;
  const RobotType& plain = kTypes[0];
  return (thigh - plain.thigh) * std::sin(110 * rad) + (shank - plain.shank) * std::sin(45 * rad);
}

bool isRobotType(int type) { return type >= 0 && type < kRobotTypes; }

const RobotType& robotType(int type) { return kTypes[isRobotType(type) ? type : 0]; }

std::string sceneMessage(int type) {
  if (!isRobotType(type) || type == 0) return "(scene rsg/agent/nao/nao.rsg)";
  return "(scene rsg/agent/nao/nao_hetero.rsg " + std::to_string(type) + ")";
}
