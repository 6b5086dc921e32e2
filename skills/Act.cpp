// The running multi-cycle action: which skill plays this cycle, and when the
// action counts as done.
#include "skills/Act.h"

#include <iostream>

#include "skills/Skill.h"
#include "world/WorldModel.h"

Act::Act(WorldModel* model, Skill* skills) : wm(model), skill(skills) {}

namespace {
bool isRecovery(Command c) {
  return c == CMD_STAND_UP_BACK || c == CMD_STAND_UP_FRONT || c == CMD_GET_UP_SIDE;
}
}  // namespace

double Act::yieldWait(bool retry, int streak, double nearest, int num, const GaitParams& p) {
  if (!(p.getupYield > 0) || !retry) return 0;
  if (nearest < 0 || nearest > p.getupYieldNear) return 0;
  // One of two team mates with neighbouring numbers waits, the other rises:
  // the parity of number plus streak, which turns over at each retry.
  return (num + streak) % 2 == 0 ? p.getupYield : 0;
}

SideT Act::sideRollWay(SideT lying, int sameSideRolls, const GaitParams& p) {
  const bool flip = p.sideFlip < 0 || (p.sideFlip > 0 && sameSideRolls >= p.sideFlip);
  if (!flip) return lying;
  return lying == SIDE_RIGHT ? SIDE_LEFT : SIDE_RIGHT;
}

void Act::noteEnd() {
  if (!isRecovery(currentAct)) return;
  lastRecoveryEnd = wm->getServerTime();
  lastRecovery = currentAct;
}

void Act::yieldIfNear(bool retry) {
  int who = 0;
  const double near = wm->nearestRobotSeen(kYieldSeen, &who);
  wait = yieldWait(retry, retryStreak, near, wm->getMyNum(), skill->gaitParams);
  if (wait > 0 && skill->traceFalls)
    std::cout << "yield " << wm->getServerTime() << ": still " << wait << " s, retry "
              << retryStreak << ", near " << who << "@" << near << std::endl;
}

void Act::setCurrentAct(Command command, SideT s, double a, double b) {
  wait = 0;
  if (isRecovery(command)) {
    const double now = wm->getServerTime();
    const bool retry = now - lastRecoveryEnd >= 0 && now - lastRecoveryEnd < kRetryGap;
    retryStreak = retry ? retryStreak + 1 : 0;
    // Only the same stand-up again, after one that played out and left the
    // robot lying as before: the retries that two robots repeat in step.
    // After a tip or a roll onto another side the robot beside is rarely
    // rising.
    if (command != CMD_GET_UP_SIDE && command == lastRecovery) yieldIfNear(retry);
    if (command == CMD_GET_UP_SIDE) {
      // The lying side is what the fall test reads, whichever way the last
      // roll went.
      const bool again = retry && lastRecovery == CMD_GET_UP_SIDE && lastRecoverySide == s;
      sideRolls = again ? sideRolls + 1 : 0;
      lastRecoverySide = s;
      const SideT way = sideRollWay(s, sideRolls, skill->gaitParams);
      if (way != s && skill->traceFalls)
        std::cout << "sideflip " << now << ": lying " << static_cast<int>(s) << ", roll "
                  << sideRolls << " the other way" << std::endl;
      s = way;
    }
  }
  currentAct = command;
  side = s;
  param1 = a;
  param2 = b;
  phase = 0;
  if (isRecovery(command)) {
    // Face down straight from a side roll, the front stand-up may skip the
    // part the roll has already done.
    if (command == CMD_STAND_UP_FRONT && skill->rollEndedFaceDown && lastRecovery == CMD_GET_UP_SIDE &&
        wm->getServerTime() - lastRecoveryEnd < kRetryGap)
      phase = skill->gaitParams.sideFrontFrom;
    skill->rollEndedFaceDown = false;
  }
  active = true;
  finished = false;
  if (skill->traceFalls) skill->noteActivity("act " + std::to_string(static_cast<int>(command)));
}

std::string Act::doCurrentAct() {
  if (finished) {
    noteEnd();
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
    case CMD_STAND_UP_FRONT:
      // Lying still first, joints held, while the robot beside rises.
      if (wait > 0.01) {
        wait -= 0.02;
        return skill->fix();
      }
      if (currentAct == CMD_STAND_UP_FRONT) return skill->standUp(SIDE_FRONT, finished, phase);
      {
        // The back stand-up starts over by itself after a fall back: a
        // retry like any other.
        const int restarts = skill->backRestarts;
        std::string out = skill->standUp(SIDE_BACK, finished, phase);
        if (skill->backRestarts != restarts) {
          ++retryStreak;
          yieldIfNear(true);
        }
        return out;
      }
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
    if (finished && active) noteEnd();
    finished = false;
    active = false;
    phase = 0;
    currentAct = CMD_NONE;
    return true;
  }
  return false;
}

Command Act::getCurrentAct() { return currentAct; }
