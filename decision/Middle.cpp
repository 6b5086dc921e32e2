// Players 6 and 7: the defenders' behaviour with the midfield home point.
#include "decision/Middle.h"

#include "geometry/Geom.h"
#include "world/WorldModel.h"

std::string Decide::Middle() {
  // Kept apart from the defender's state, although a process runs one role.
  static LineRoleState s{WM->getServerTime()};
  return lineRole(s, &Decide::middlepositioning);
}
