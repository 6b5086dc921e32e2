// Formation beams before play and the goalkeeper's spoken ball report.
#include <cstdio>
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
std::string beamText(int num, bool leftSide, bool kickOff) {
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
      // The kick-off kicker stands 0.24 m behind the ball, the ball before
      // its left foot, facing the other goal, and steps in after the
      // kick-off: nearer (0.15 m, or 0.19 m facing -20 degrees) the referee
      // at times moved it back to x = -2.5 when the kick-off was given.
      if (kickOff) return "(beam -0.24 -0.035 0)";
      return leftSide ? "(beam -1.6 0.0 0)" : "(beam -1.6  0.0 0)";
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
  const PlayMode pm = wm->getPlayMode();
  const int num = wm->getMyNum();
  // Before the kick-off neither side knows who will kick off: the kicker of
  // either side takes its place (a right side's kicker left at -1.6 walked
  // there for 5 s at its kick-off), and at the kick-off the server clears
  // the centre circle of the side that does not kick off.
  const bool kickOff = kickingOff(left, pm) || (num == 9 && pm == PM_BEFORE_KICK_OFF);
  const std::string beam = beamText(num, left, kickOff);
  // No formation place: no beam, and the standing motion is left as it is.
  if (beam.empty()) return "";
  if (num == 9 && kickOff && gaitParams.koBack > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "(beam %.3f %.3f %.1f)", -gaitParams.koBack, gaitParams.koY,
                  gaitParams.koDeg);
    return text + Standing(done, time);
  }
  return beam + Standing(done, time);
}

std::string Skill::sayBallPos() {
  const std::string n = std::to_string(wm->getSteadyClosestOurToBall());
  return "(say " + n + n + n + ")";
}
