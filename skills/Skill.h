#pragma once
#include <string>
#include <utility>
#include <vector>

#include "geometry/Geom.h"
#include "skills/Act.h"
#include "skills/GaitParams.h"

class WorldModel;

// The motion layer: joint commands, keyframe motions, walking, kicks, beam and
// ball report. Every operation returns effector command text.
class Skill {
 public:
  // Reads the motion files under ACT/. baseDir, when given, is prefixed to
  // every motion file path; the agent leaves it empty, so the paths stay
  // relative to the working directory. The robot's type must be set in the
  // model before: a type with its own file for a motion (NAME-typeN.txt
  // beside NAME.txt) gets that one.
  explicit Skill(WorldModel* model, const std::string& baseDir = std::string());

  // ---- joint control and keyframe motions (Skill.cpp) ----

  // One joint command "(name v)", v = speed * 0.87 in %g form; speed is in
  // degrees per cycle, the server wants radians per second. An ankle pitch
  // is sent no faster than the plain model's ankle turns (type 2's turns
  // faster).
  std::string moveJoint(std::string name, double speed);
  // Drives a joint toward target (degrees) by at most |speed| per cycle;
  // empty when the joint is within 0.1 degrees of it.
  std::string moveJointTo(std::string name, double target, double speed);
  // Zero speed for all 22 joints, in joint-number order.
  std::string fix();
  // Zero speed for one joint, only if it moved since the previous perception.
  std::string fix(std::string name);
  // The toe joints (lle7, rle7) driven back to 0 for a robot type with
  // toes; empty for the others.
  std::string holdToes();
  // The head scan over six points; flag true keeps scanning until the ball is
  // in view as well as enough landmarks.
  std::string updatem(bool flag);

  // Keyframe table players; each call is one cycle and advances time by 0.02.
  // Player A: joints numbered from 1 in column 0; no completion flag; past
  // the last keyframe it stops all 22 joints on every call.
  std::string act(double (*table)[24], double& time);
  // Player B: joints numbered from 0; 0.4 degree dead band; sets done (and
  // emits nothing) on the call whose time passes the last keyframe's end.
  std::string act(double (*table)[24], int rows, int cols, double& time, bool& done);

  // Motions played with player B; called with done already true, each
  // returns "" and sets time back to 0.
  std::string Standing(bool& done, double& time);
  std::string DP(SideT side, bool& done, double& time);      // hfr / hfl (or -straight)
  // The filtered accelerometer reads the robot lying face down.
  bool faceDown() const;
  // The last side roll was ended early, face down (side_roll_end); the
  // action holder clears it when it starts the next recovery.
  bool rollEndedFaceDown = false;
  std::string sefr(bool& done, double& time, bool eh);       // zero-eh / zero
  std::string standUp(SideT side, bool& done, double& time); // front / back
  // Zero (player B), then standupB (player A) to its last keyframe; keeps its own times
  // and sets done only on its last call, which stops every joint.
  std::string StandUpBack(bool& done);
  // Back stand-ups started over after a fall back, counted for the action
  // holder (which may hold the robot still before the next, getup_yield).
  int backRestarts = 0;
  // The goalkeeper's dive toward side (left as written in ACT/dive.txt,
  // right mirrored).
  std::string dive(SideT side, bool& done, double& time);

  WorldModel* wm;  // not owned

  // Motion tables, 24 columns: row 0 = R and keyframe starts, row 1 = C and
  // keyframe ends, rows 2.. = joint number and its target per keyframe.
  // All zero until a motion file fills them.
  double standupB[24][24];
  double standupF[96][24];
  double hfr[24][24];
  double hfl[24][24];
  // The same rolls with the legs straightened while the tip is held
  // (side_roll_straight): hfr-straight.txt, hfl-straight.txt.
  double hfrStraight[24][24];
  double hflStraight[24][24];
  double zero[24][24];
  // The back stand-up's neutral pose, reached sooner (back_quick_neutral):
  // zero-back.txt.
  double zeroBack[24][24];
  double zeroEh[28][24];
  double standing[24][24];
  double standingK[48][24];
  double standingBack[24][24];
  double diveL[24][24];  // ACT/dive.txt
  double diveR[24][24];  // its mirror image

 private:
  // Counted loader: R and C, then R x C numbers as they stand. A file that
  // cannot be opened prints missingMsg; one that does not fit is refused.
  void load(double (*table)[24], int capacity, const std::string& file,
            const char* missingMsg);
  // Named loader for "./ACT/<name>.txt": keeps the table's row 0 column 1.
  void fill1(double (*table)[24], std::string name, int capacity);
  std::string path(const std::string& file) const;

  std::string baseDir;
  int row = 0;  // row count of the file being read
  int col = 0;  // its column count

 public:
  // ---- walking gait (Gait.cpp) ----

  // One cycle of the stepping gait in the named mode ("walk", "bwalk",
  // "turnL", "sideWalkR", ...; an unknown name steps in place). t is the
  // caller's walking time: 0 restarts from the standing motion; every call
  // advances it by 0.02. value is the speed setting (only "walk" uses it).
  std::string finalAction(std::string mode, double& t, double value);
  // The mode the gait walks this cycle for the one asked (see mode_hold).
  std::string heldMode(const std::string& asked, bool fresh);
  // Ramps stride dd, lift bb and side-step angle sd by one cycle for mode.
  void speedControler(std::string mode, double t, double& dd, double& bb, double& sd,
                      double value);
  // Sagittal two-link leg kinematics, degrees. hip: the hip relative to the
  // left foot; rightFoot: the right foot relative to the left foot. False
  // when a foot is out of reach or a knee would be straight or bent 130
  // degrees or more; the left outputs are written only once the left leg
  // is solved, the right ones only when both are.
  bool IK_ALL(VecPosition hip, VecPosition rightFoot, double& rHip, double& rKnee,
              double& rAnkle, double& lHip, double& lKnee, double& lAnkle);
  // The hip over a foot in the neutral crouch: (x forward, y up), metres,
  // for the robot's type.
  VecPosition neutralHip() const;

  // The gait's memory between cycles: one set per Skill, and the agent runs
  // a single Skill, so every caller shares it.
  struct GaitState {
    double dd = 0;      // stride factor: foot-to-foot amplitude 0.05 * dd m
    double bb = 0;      // lift factor: foot-to-foot lift 0.017 * bb m
    double sd = 2;      // side-step angle, degrees, ramped 2..6
    bool d2 = false;    // the standing motion before walking has finished
    double time = 0;    // running time of that standing motion
    double ta = 0;      // arm swing clock; never reset
    double ww = 5.711986642890532;   // arm swing, rad/s (one swing per 1.1 s)
    double turnYaw = 0;   // a turn's hip yaw amplitude, degrees, ramped to 5 with turn_ramp
    int lastSide = 0;     // the side of the last cycle's side step: 1 left modes, -1 right, 0 none
    std::string mode;     // the mode being walked
    std::string pending;  // a different mode asked for, and for how many cycles in a row
    int pendingFor = 0;
    std::string walked;   // the mode the legs walked last cycle
    bool swing = false;   // the swing flag of the last cycle
    // The kick from the walk (walk_kick): the leg armed for it ('l', 'r' or
    // 0), the cycles it has waited for that leg's swing, the leg striking
    // and the strike's cycles so far, and the last cycle's sin(phase).
    char strikeArmed = 0;
    int armedFor = 0;
    char striking = 0;
    int strikeCycle = 0;
    double lastSin = 0;
    int sinceStrike = 1000;  // cycles since the last strike ended
    // far_cycle: the leg cycle's excess over leg_cycle now, and the phase
    // it has added up, rad.
    double cycleExtra = 0;
    double phaseLead = 0;
  };
  GaitState gait;
  // Asks the gait to replace the next swing of the given leg with a strike
  // (walk_kick); ignored while a strike is armed or playing and for 1 s
  // after one.
  void armWalkKick(bool rightLeg);
  bool walkKickBusy() const {
    return gait.strikeArmed != 0 || gait.striking != 0 || gait.sinceStrike < 50;
  }
  // The gait's numbers; the agent sets them once at start-up.
  GaitParams gaitParams;

  // What the robot did lately, for a line on each fall (`--trace-falls`):
  // the last few walking modes and actions, each with the time it began.
  void noteActivity(const std::string& what);
  // "what@t, ..." oldest first; empty when nothing was noted.
  std::string recentActivity() const;
  bool traceFalls = false;
  // A line a walking cycle (`--trace-gait`): game time, mode, stride and
  // lift factors, the leg phase and the ball as seen, to line the gait up
  // with the monitor's record of a fall.
  bool traceGait = false;
  void traceGaitCycle(const std::string& mode, double t) const;

  // ---- kicks (Kick.cpp) ----

  // One cycle of a kick with the right (shootR) or left (shootL) leg. done
  // is set on the call that ends the kick (which returns nothing); time is
  // the walking time handed to the gait while the robot turns toward the
  // target.
  std::string shootR(bool& done, double& time);
  std::string shootL(bool& done, double& time);
  // A kick that starts with the ball farther away than this (planar metres)
  // ends at once without moving.
  static constexpr double kickReach = 0.25;
  // The kick leans onto one leg only once the torso has settled in the
  // neutral pose: not pitched forward beyond kickSteadyPitch degrees nor
  // tipping forward faster than kickSteadyRate deg/s, waiting at most the
  // gait parameter kick_steady_wait cycles. A lean begun while the walk's
  // momentum still tipped the robot forward fell on its front.
  static constexpr double kickSteadyPitch = 14;
  static constexpr double kickSteadyRate = 25;
  static bool kickTorsoSteady(double pitch, double pitchRate) {
    return pitch <= kickSteadyPitch && pitchRate <= kickSteadyRate;
  }
  // A shot's aim (field point) for the next kick; without one the right
  // foot turns toward the goal centre and the left toward (9, 0).
  bool kickAimSet = false;
  double kickAimX = 0, kickAimY = 0;
  // Set by the planner while it dribbles (walks the body through the ball,
  // no kick to come): the approach's slow-down near the ball is left out.
  bool dribbling = false;
  // Set by the planner at the ball while an opponent holds the kick back
  // (no kick will be asked for there): with approach_slow_free the
  // approach's slow-down is left out then too.
  bool kickHeld = false;
  // Set by the planner near the ball where the kick from the walk will be
  // armed (shot_walk_kick, within shot range, the standing kick held back):
  // the gait then caps the stride for it (walk_kick_stride).
  bool walkKickZone = false;
  // Whether the side (leftSide: ours is the left) kicks off in this play
  // mode with the ball on the centre spot; the kick then goes straight,
  // without turning toward the target.
  static bool kicksStraight(bool leftSide, PlayMode pm);
  // The kick's length in cycles, and the first cycle of its strike and of
  // its settle (cycles count from 1); longKick: the long kick's plan
  // (gait parameter kick_long).
  static int kickCycles(bool longKick = false);
  static int kickStrikeCycle(bool longKick = false);
  static int kickSettleCycle(bool longKick = false);

  // What a kick remembers between calls; each leg keeps its own.
  struct KickState {
    int cycle = 0;      // kick cycles played, counted once the neutral pose is done
    int id = 0;         // calls that reached the kicking branch
    bool sw = true;     // turning toward the target is still allowed
    bool did = false;   // the neutral pose has finished
    double tt = 0;      // running time of the neutral pose
    int waited = 0;     // cycles held in the neutral pose for a steady torso
    bool longPlan = false;  // plays the long kick's plan; chosen while cycle is 0
  };
  KickState kickR;
  KickState kickL;

  // The numbers in which the two kicks differ; see Kick.cpp.
  struct KickLeg;
  std::string kick(const KickLeg& leg, KickState& s, bool& done, double& time);

  // ---- beam placement and ball report (Beam.cpp) ----

  // The beam to this player's formation place, followed by this cycle of the
  // standing motion (done and time are the caller's). Empty, without playing
  // anything, for numbers that have no place (the goalkeeper beams itself).
  std::string whereBeam(bool& done, double& time);
  // "(say NNN)": the own player closest to the ball, written three times.
  std::string sayBallPos();

 private:
  std::vector<std::pair<double, std::string>> activity;  // oldest first, a few
};
