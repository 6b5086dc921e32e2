#pragma once
#include <string>

#include "skills/GaitParams.h"
#include "world/GameTypes.h"

class WorldModel;
class Skill;

// Action codes passed from the roles to Act; only these values occur.
enum Command {
  CMD_DIVE = 1,
  CMD_KICK = 5,
  CMD_STAND_UP_BACK = 8,
  CMD_STAND_UP_FRONT = 9,
  CMD_GET_UP_SIDE = 10,
  CMD_NONE = 12
};

// ---- class Act: written with the action-state code (Act.cpp) ----

// The one multi-cycle action (kick, stand-up, side recovery, dive) that a
// role has started and that runs to its end before the role decides again.
class Act {
 public:
  Act(WorldModel* model, Skill* skills);

  // Replaces whatever runs by command; a and b are the action's numbers (a is
  // the kick's walking time), side its side.
  void setCurrentAct(Command command, SideT side, double a, double b);
  // This cycle's commands of the current action.
  std::string doCurrentAct();
  // True, and back to idle, when nothing runs or the running action has
  // completed.
  bool isDone();
  Command getCurrentAct();

  // The stillness before a retried stand-up (getup_yield: the same stand-up
  // again, or the back stand-up starting over by itself). retry: the
  // stand-up starts within kRetryGap s of the last recovery's end; streak:
  // the retries in a row so far (1 for the first); nearest: the camera
  // distance of the nearest other robot seen lately (-1: none); num: the
  // player number. Returns the seconds to lie still first.
  static double yieldWait(bool retry, int streak, double nearest, int num,
                          const GaitParams& p);
  static constexpr double kRetryGap = 0.6;
  // The way a side roll goes: lying on side lying, after sameSideRolls rolls
  // in a row that each left the robot on that same side, the roll of that
  // side (onto the front) or, from side_flip such rolls on, the other
  // side's (which rolls it the other way).
  static SideT sideRollWay(SideT lying, int sameSideRolls, const GaitParams& p);
  // How lately another robot must have been seen to count for yieldWait, s.
  static constexpr double kYieldSeen = 1.5;

  WorldModel* wm;  // not owned
  Skill* skill;    // not owned
  Command currentAct = CMD_NONE;
  bool finished = false;  // set by the running motion when it completes
  double phase = 0;       // running time of stand-up, side-recovery and dive
  bool active = false;    // started and not yet collected
  double param1 = 0;      // kick: the walking time while it turns
  double param2 = 0;      // stored, not read
  SideT side = SIDE_LEFT;
  double wait = 0;                // stillness left before the stand-up plays, s
  double lastRecoveryEnd = -100;  // server time the last recovery ended
  int retryStreak = 0;            // recoveries begun in a row, each at the last one's end
  Command lastRecovery = CMD_NONE;  // the recovery that ended then
  SideT lastRecoverySide = SIDE_LEFT;  // the side that recovery started from
  int sideRolls = 0;  // side rolls in a row before this one, each from the same side

 private:
  // A recovery (stand-up or side roll) has ended: remember when.
  void noteEnd();
  // Sets wait by yieldWait for a stand-up (re)starting now.
  void yieldIfNear(bool retry);
};
