#pragma once
// How the goalkeeper keeps its place on the line. Its own place reads tenths
// of a metre off near its goal (it sees only the far landmarks) and the
// ball's place moves its target; with plain thresholds the keeper chose a new
// walking mode every few vision cycles, each throwing the legs the other way
// mid-step, and it fell in its own goal mouth. So the readings are smoothed,
// a correction, once begun, keeps its direction until the target is reached
// or passed, and the keeper steps in place a moment before the next one.
#include <string>

#include "geometry/Geom.h"

class GoalieSteer {
 public:
  // Start thresholds (today's dead bands) and where a correction ends.
  static constexpr double kTurnStart = 12;    // degrees of heading
  static constexpr double kTurnDone = 4;
  static constexpr double kSideNear = 0.12;   // m, ball within 3 m of the goal line
  static constexpr double kSideFar = 0.25;    // m, otherwise
  static constexpr double kDepthStart = 0.1;  // m
  static constexpr double kDone = 0.03;       // m short of the target counts as there
  static constexpr double kRest = 0.3;        // s stepping in place between corrections
  static constexpr double kSmooth = 0.15;     // share of a new reading per cycle
  static constexpr double kJump = 1.0;        // m: a beam or a push, start afresh

  // The gait mode for this cycle: "turnL"/"turnR", "sideWalkR" (toward +y)
  // or "sideWalkL" (their "sideWith..." forms step forward or back too),
  // "walk"/"bwalk", or "" (step in place). `me` is the own place, `heading`
  // the angle (degrees) to turn left to face +x, `targetY` and `lineX` the
  // place on the line, `ballNear` narrows the sideways band.
  std::string choose(double now, const VecPosition& me, double heading, double targetY,
                     double lineX, bool ballNear);

  // Forget the smoothed readings and any correction (after a stand-up, a
  // dive or a walk to the ball).
  void reset() { fresh = true; }

 private:
  enum Kind { NONE, TURN, SIDE, DEPTH };
  Kind kind = NONE;
  int dir = 0;  // +1: toward +y / +x / left turn
  int sideDepth = 0;  // a side step's forward (+1) or backward (-1) part
  bool fresh = true;
  VecPosition meF;
  double targetF = 0;
  double restUntil = -1;

  void finish(double now);
};
