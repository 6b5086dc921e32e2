// The dispatcher: frames every cycle with the joint-control layer and picks
// the role by the player number.
#include "decision/MainDecide.h"

#include "world/WorldModel.h"

Decide::Decide(WorldModel* model) : WM(model), skill(new Skill(model)), act(new Act(model, skill)) {}

Decide::~Decide() {
  delete skill;
  delete act;
}

std::string Decide::decide() {
  logger.Info(WM->getServerTime());
  WM->trackKickOff();
  // Every joint stops unless something later in the text commands it: the
  // merge keeps only each joint's last command.
  std::string out = skill->fix();
  // Four separate tests, each reading the number afresh; a number outside
  // 1 to 11 runs no role.
  if (WM->getMyNum() == 1) out += goalie();
  const int n2 = WM->getMyNum();
  if (n2 == 2 || n2 == 3 || n2 == 4 || n2 == 5) out += Deffend();
  const int n3 = WM->getMyNum();
  if (n3 == 6 || n3 == 7) out += Middle();
  const int n4 = WM->getMyNum();
  if (n4 == 8 || n4 == 9 || n4 == 11 || n4 == 10) out += Attack();
  out += skill->updatem(true);
  out += skill->holdToes();
  return WM->uniquee(out);
}
