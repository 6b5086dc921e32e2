// Players 2 to 5: warm-up, a home point on the line from the own goal to the
// ball, and clearing the ball when announced closest. The midfielders run the
// same behaviour with their own home point and their own state.
#include "decision/Deffender.h"

#include <cmath>

#include "geometry/Geom.h"
#include "world/WorldModel.h"

std::string Decide::Deffend() {
  // This role's state for the whole process, apart from the midfielder's.
  static LineRoleState s{WM->getServerTime()};
  return lineRole(s, &Decide::defendpositioning);
}

std::string Decide::lineRole(LineRoleState& s, VecPosition (Decide::*homePoint)()) {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition me(myPosCache.x, myPosCache.y);
  const VecPosition ball(ballPosCache.x, ballPosCache.y);
  const double now = WM->getServerTime();
  std::string buf;

  if (canBeam() && !s.set && !s.beam) {
    s.set = true;
    s.t = now;
    return buf;
  } else if (canBeam() && !s.beam && now - s.t > 0.5) {
    // Only the third sending cycle returns here; the first two fall through
    // to the settle step below, which drops their text.
    ++s.ty;
    buf += skill->whereBeam(s.stand, s.stan);
    if (s.ty > 2) {
      s.stand = false;
      s.stan = 0;
      s.ty = 0;
      s.beam = true;
      return buf;
    }
  } else if (!canBeam()) {
    s.set = false;
    s.beam = false;
    s.ty = 0;
  }
  // Armed in the future (the clock was set back): the second starts now,
  // so a wrong time cannot hold the role still.
  if (s.t > now) s.t = now;
  if (now - s.t < 1) return "";

  // Warm-up, once per process: shoulders driven down while standing, then
  // standing alone.
  ++s.ti;
  if (s.ti <= 44) {
    buf += skill->moveJoint("rae1", -2);
    buf += skill->moveJoint("lae1", -2);
    buf += skill->Standing(s.stand, s.stan);
    return buf;
  }
  if (s.ti <= 109) {
    buf += skill->Standing(s.stand, s.stan);
    return buf;
  }

  if (!act->isDone()) {
    buf += act->doCurrentAct();
    s.tFinal = 0;
    return buf;
  }

  Command cmd = CMD_NONE;
  SideT side = SIDE_LEFT;
  if (shouldStandUp(cmd, side)) {
    act->setCurrentAct(cmd, side, 0, 0);
    s.tFinal = 0;
    return buf;
  }

  if (shouldPlay() && parseBallPos() == WM->getMyNum()) {
    double p1 = 0, p2 = 0;
    if (shouldClear(p1, p2, side)) {
      // Kick with the foot the approach lined up on the ball; the kick's turn
      // starts from standing.
      act->setCurrentAct(CMD_KICK, kickLeg, 0, 0);
      s.tFinal = 0;
    }
    // Still walking in the cycle of the kick request; the kick runs from the
    // next cycle.
    return moveToPosP(true, ball - VecPosition(0.2, 0), s.tFinal);
  }

  const VecPosition home = (this->*homePoint)();
  if (me.getDistanceTo(home) > 0.1 && shouldPlay2()) return moveToPosP(false, home, s.tFinal);

  const VecPosition ahead = me + VecPosition(1, 0);
  const double h = WM->getMyAngleTo(salt::Vector3f(ahead.x, ahead.y, 0));
  if (std::fabs(h) > 15 && shouldPlay2())
    return skill->finalAction(h > 0 ? "turnL" : "turnR", s.tFinal, 1.2);

  return skill->finalAction("", s.tFinal, 1.2);
}
