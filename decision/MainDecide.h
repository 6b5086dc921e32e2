#pragma once
#include <string>

#include "agent/Logger.h"
#include "geometry/Geom.h"
#include "geometry/matrix.h"
#include "skills/Act.h"
#include "skills/Skill.h"

class WorldModel;

// The decision object: frames each cycle and runs the role picked by the
// player number. The roles, situation tests and planners are members too.
class Decide {
 public:
  explicit Decide(WorldModel* model);
  ~Decide();
  Decide(const Decide&) = delete;
  Decide& operator=(const Decide&) = delete;

  // ---- dispatcher (MainDecide.cpp) ----

  // This cycle's effector commands: all joints stopped, then the role picked
  // by the player number, then the head scan and, for a robot with toes,
  // the toes held straight, merged to one command per joint.
  std::string decide();

  WorldModel* WM;              // not owned
  Skill* skill;                // owned; every joint command comes from it
  salt::Vector3f myPosCache;   // own position, refreshed by the roles before use
  salt::Vector3f ballPosCache; // ball position, refreshed the same way
  Act* act;                    // owned; the running multi-cycle action
  Logger logger;               // time-stamped with the server time each cycle

  // ---- situation tests, positioning, movement planning (bools.cpp) ----

  // Play mode tests.
  bool shouldPlay();   // our team may play the ball
  bool shouldPlay2();  // the game is running (no kick-off, no goal stoppage)
  bool canBeam();      // the mode allows beaming
  bool startShoot();   // this player is the kick-off kicker right now
  bool otherRobotAt(const VecPosition& p, double r);  // another robot seen within r of p
  // The robot has fallen (or lies on the ground); cmd and side then give the
  // recovery. Both are left alone when it has not.
  bool shouldStandUp(Command& cmd, SideT& side);
  // Kick now. The three arguments are neither read nor written.
  bool shouldClear(double&, double&, SideT&);
  // The kick from the walk (walk_kick): the kicking foot lined up on a ball
  // within 0.45 m, facing the opponent goal, no opponent near the ball.
  bool walkKickReady();
  // Within shot range, with shot_walk_kick on: the kicking foot lined up on
  // a ball within reach and the heading carrying the ball into the mouth
  // (opponents do not count: near the goal they always stand by).
  bool shotWalkKickReady();
  // C lies in the cone of width factor k on the segment A->B.
  bool isInCone(double k, VecPosition A, VecPosition B, VecPosition C);
  bool shback();                   // the ball lies beside the feet
  bool shSide(std::string& mode);  // side step needed onto the kicking foot's ball-goal line
  bool shSide2(std::string& mode); // the ball lies just behind; "sideWalkR"
  int parseBallPos();              // own player closest to the ball (1..9)
  // The foot the approach lines up on the ball, chosen afresh from where the
  // ball lies now (see kickLegFor); SIDE_BACK until the first choice.
  SideT updateKickLeg();
  SideT kickLeg = SIDE_BACK;
  // A shot at the other goal (decision/Shot.h): the aim for the ball where
  // it lies now, true when it is within shot range. The side of the mouth
  // aimed at is kept in shotSideNow between cycles.
  bool shotTarget(VecPosition& aim);
  // Opponents hold a kick back: within shot range one at the ball or in its
  // path to `aim`, elsewhere one within clear_crowd of the ball.
  bool opponentsHoldKick(bool shot, const VecPosition& aim);
  // At the ball, facing the other goal, with opponents holding the kick
  // back (dribble on): walk through the ball instead of lining up a foot.
  bool dribbleNow();
  int shotSideNow = 0;
  VecPosition shotKeeper{-99, -99};  // where the keeper was last taken to be (for traces)
  // Where the kicking foot is (beside the body's centre), the ball's bearing
  // from it relative to the heading, and the ball's distance from it.
  VecPosition kickFoot();
  double footBearing();
  double footDistance();
  // Home points of players 8-9, 6-7 and 2-5; (0, 0) for other numbers.
  VecPosition attackpositioning();
  VecPosition middlepositioning();
  VecPosition defendpositioning();
  double goaliepositioning();  // the goalkeeper's target y on its line
  enum ObjectT { OBJ_OPPONENT, OBJ_TEAMMATE, OBJ_PLAYER };
  // The player of the given kind nearest to the robot inside the cone.
  bool objectIsInCone(double k, VecPosition A, VecPosition B, salt::Vector3f& out,
                      ObjectT kind);

  // Movement planning: each makes exactly one gait call and returns its
  // commands. t is the caller's walking time.
  std::string moveToPosP(bool chase, VecPosition target, double& t);
  std::string mvPos(VecPosition target, bool, double& t, double, bool near);
  std::string moveToPosition(VecPosition target, double& t);
  std::string moveToNearBall(double& t);
  // The gait call of the planners; records the mode and speed setting chosen.
  std::string walkAs(const std::string& mode, double& t, double speed);
  std::string plannedMode;  // mode of the last planner call (for inspection)
  double plannedSpeed = 0;  // speed setting of the last planner call

  // ---- roles (Attacker.cpp, Middle.cpp, Deffender.cpp, Goalie.cpp) ----

  // Each returns this cycle's commands for its players and keeps its own
  // state in function-local statics: one set per process, which runs one role.
  std::string Attack();   // players 8 to 11
  std::string Middle();   // players 6 and 7
  std::string Deffend();  // players 2 to 5
  std::string goalie();   // player 1

  // The state that the defenders and the midfielders each keep for
  // themselves; the two roles share one behaviour (lineRole).
  struct LineRoleState {
    double t;            // when the current beam phase was armed
    bool set = false;    // a beam phase is armed in this stoppage
    bool beam = false;   // the beam went out in this stoppage
    int ty = 0;          // beam attempts in this stoppage
    bool stand = false;  // standing motion: done flag and running time
    double stan = 0;
    double tFinal = 0;   // walking time; 0 makes the next walk start standing
    int ti = 0;          // body cycles run so far (warm-up counter), never reset
  };
  // One cycle of the defender's behaviour with the given home point.
  std::string lineRole(LineRoleState& s, VecPosition (Decide::*homePoint)());
};
