#pragma once
#include <string>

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

  WorldModel* wm;  // not owned
  Skill* skill;    // not owned
  Command currentAct = CMD_NONE;
  bool finished = false;  // set by the running motion when it completes
  double phase = 0;       // running time of stand-up, side-recovery and dive
  bool active = false;    // started and not yet collected
  double param1 = 0;      // kick: the walking time while it turns
  double param2 = 0;      // stored, not read
  SideT side = SIDE_LEFT;
};
