// Formation beams before play and the goalkeeper's spoken ball report.
#include <string>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

// Whether our side kicks off in the current play mode. After a goal the team
// that conceded kicks off: Goal_Left is a goal scored by the left team.
bool kickingOff(bool leftSide, PlayMode pm) {
  if (leftSide)
    return pm == PM_BEFORE_KICK_OFF || pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT;
  return pm == PM_KICK_OFF_RIGHT || pm == PM_GOAL_LEFT;
}

// The beam text for a field player; empty for numbers without a formation
// place. The texts go out exactly as written here, blanks included.
std::string beamText(int num, bool leftSide, bool kickOff, double serverTime) {
  switch (num) {
    case 2:
      return (!leftSide && kickOff) ? "(beam -10 1.2 0)" : "(beam -10.0 1.2 0)";
    case 3:
      return leftSide ? "(beam -10.0 -1.2 0)" : "(beam -10.0 -1.6 0)";
    case 4:
      return "(beam -9 4 0)";
    case 5:
      return "(beam -9 -4 0)";
    case 6:
      return "(beam -7 0 0)";
    case 7:
      return "(beam -6 2 0)";
    case 8:
      return kickOff ? "(beam -0.18 -2.5 0)" : "(beam -2.6 0.7 0)";
    case 9:
      if (leftSide) {
        if (!kickOff) return "(beam -1.6 0.0 0)";
        // From second 20 on the kicker stands a little farther back.
        return serverTime < 20 ? "(beam -0.19 0.0  -20)" : "(beam -0.22 0.0  -20)";
      }
      return kickOff ? "(beam -0.19 0 -20)" : "(beam -1.6  0.0 0)";
    case 10:
      return "(beam -13 -3 0)";
    case 11:
      return "(beam -13 3 0)";
    default:
      return "";
  }
}

}  // namespace

std::string Skill::whereBeam(bool& done, double& time) {
  const bool left = wm->getTeamSide();
  const std::string beam =
      beamText(wm->getMyNum(), left, kickingOff(left, wm->getPlayMode()), wm->getServerTime());
  // No formation place: no beam, and the standing motion is left as it is.
  if (beam.empty()) return "";
  return beam + Standing(done, time);
}

std::string Skill::sayBallPos() {
  const std::string n = std::to_string(wm->getSteadyClosestOurToBall());
  return "(say " + n + n + n + ")";
}
