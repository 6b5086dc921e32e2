#pragma once
#include <string>

// The robot types the server builds (type 0 is the plain model, 1 to 4 come
// from its scene rsg/agent/nao/nao_hetero.rsg N): the body numbers the
// player computes with, one row per type, all read from robotType().
// Lengths in metres between joint axes, speeds in radians per second.
//
// The server's type table gives offsets between body parts, not link
// lengths: the hip pitch axis lies 0.08 m above the thigh's far end plus the
// thigh offset (0.04 plain), the knee 0.045 m above the shank's far end plus
// the ankle offset (0.055 plain). So the longer types add the same amount
// to both links (type 1: 0.01832, type 3: 0.027868), they do not scale them.
struct RobotType {
  double thigh;            // hip pitch axis to knee axis
  double shank;            // knee axis to ankle pitch axis
  double hipHalfWidth;     // torso centre to either hip, sideways
  double upperArm;         // shoulder to elbow
  double anklePitchSpeed;  // lle5 / rle5 turn at most this fast
  double ankleRollSpeed;   // lle6 / rle6
  double jointSpeed;       // every other joint
  bool toes;               // a toe joint on each foot: llj7/rlj7, lle7/rle7
  double toeLength;        // 0 without toes
  // The longer legs raise the hip over the feet, and with it the camera, by
  // this much in the gait's neutral crouch compared with the plain model.
  double extraHeight() const;
};

// Types 0 to 4.
constexpr int kRobotTypes = 5;

// True for 0 to 4.
bool isRobotType(int type);

// The row of a type; anything but 0 to 4 reads the plain model's.
const RobotType& robotType(int type);

// The first message to the server, naming the scene it builds the robot
// from: the plain model's own scene for type 0 (so a plain player registers
// exactly as before types existed), the scene of the types with the type's
// number for 1 to 4.
std::string sceneMessage(int type);
