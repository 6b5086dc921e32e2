// The running multi-cycle action: which skill plays this cycle, and when the
// action counts as done.
#include "skills/Act.h"

#include "skills/Skill.h"

Act::Act(WorldModel* model, Skill* skills) : wm(model), skill(skills) {}

void Act::setCurrentAct(Command command, SideT s, double a, double b) {
  currentAct = command;
  side = s;
  param1 = a;
  param2 = b;
  phase = 0;
  active = true;
  finished = false;
  if (skill->traceFalls) skill->noteActivity("act " + std::to_string(static_cast<int>(command)));
}

std::string Act::doCurrentAct() {
  if (finished) {
    currentAct = CMD_NONE;
    phase = 0;
    finished = false;
    active = false;
    return skill->fix();
  }
  switch (currentAct) {
    case CMD_KICK:
      if (side == SIDE_RIGHT) return skill->shootR(finished, param1);
      return skill->shootL(finished, param1);
    case CMD_STAND_UP_BACK:
      return skill->standUp(SIDE_BACK, finished, phase);
    case CMD_STAND_UP_FRONT:
      return skill->standUp(SIDE_FRONT, finished, phase);
    case CMD_GET_UP_SIDE:
      return skill->DP(side, finished, phase);
    case CMD_DIVE:
      // Ends by itself within a second, so the goalkeeper decides again
      // (and stands up through the fall test).
      return skill->dive(side, finished, phase);
    case CMD_NONE:
      return "";
  }
  return "";
}

bool Act::isDone() {
  if ((finished && active) || currentAct == CMD_NONE) {
    finished = false;
    active = false;
    phase = 0;
    currentAct = CMD_NONE;
    return true;
  }
  return false;
}

Command Act::getCurrentAct() { return currentAct; }
