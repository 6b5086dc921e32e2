// Player 1: keeps the line half a metre in front of the own goal, follows the
// ball sideways, clears, dives, and announces on every other cycle which team
// mate is closest to the ball.
#include "decision/Goalie.h"

#include <cmath>
#include <iostream>

#include "decision/GoalieSteer.h"
#include "geometry/Geom.h"
#include "world/WorldModel.h"

std::string Decide::goalie() {
  // This role's state for the whole process.
  static double t = WM->getServerTime();  // when the current beam phase was armed
  static bool set = false;
  static bool beam = false;
  static double tFinal = 0;  // walking time; 0 makes the next walk start standing
  static GoalieSteer steer;  // the line duties' smoothed readings and correction

  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition me(myPosCache.x, myPosCache.y);
  const VecPosition ball(ballPosCache.x, ballPosCache.y);
  const double now = WM->getServerTime();
  std::string buf;

  // Where the keeper believes it is, once a second, to set against the
  // monitor's track (its falls in the goal mouth came from a wrong belief).
  static double lastTrace = -1;
  static int fixes = 0, cycles = 0;
  static std::string seen;
  if (skill->traceFalls) {
    ++cycles;
    if (WM->isLocaled()) ++fixes;
    const std::string fresh = WM->freshLandmarks();
    if (!fresh.empty()) seen = fresh;
    if (now - lastTrace >= 1 || now < lastTrace) {
      lastTrace = now;
      std::cout << "keeper " << now << ": at " << me.x << " " << me.y << " heading "
                << WM->getMyAngle() << " fixes " << fixes << "/" << cycles << " seen " << seen
                << std::endl;
      fixes = cycles = 0;
    }
  }

  const VecPosition ahead = me + VecPosition(1, 0);
  const double h = WM->getMyAngleTo(salt::Vector3f(ahead.x, ahead.y, 0));
  const double g = goaliepositioning();
  const double L = WM->fieldLength;
  const Rect goalArea(VecPosition(-L / 2 + 2.5, -1.5), VecPosition(-L / 2, 1.5));
  // The keeper's line, keeper_line m in front of the goal line: its own
  // place reads up to 0.7 m off there, and a line nearer the goal let it
  // step back into the goal and fall against the back.
  const double xg = skill->gaitParams.keeperLine - L / 2;

  if (canBeam() && !set && !beam) {
    set = true;
    t = now;
    return buf;
  } else if (canBeam() && !beam && now - t > 0.5) {
    buf += "(beam -14.5 0 0)";
    beam = true;
    return buf;
  } else if (!canBeam()) {
    set = false;
    beam = false;
  }
  // Armed in the future (the clock was set back): the second starts now,
  // so a wrong time cannot hold the role still.
  if (t > now) t = now;
  if (now - t < 1) return "";

  // Report on odd ticks of the 50 Hz clock, so every other cycle. The tick is
  // the truncated product as computed in double precision.
  if (std::fabs(std::fmod(std::trunc(now * 50), 2.0)) == 1.0) buf += skill->sayBallPos();

  if (!act->isDone()) {
    tFinal = 0;
    steer.reset();
    buf += act->doCurrentAct();
    return buf;
  }

  // The dive test always leaves a side; a clear below kicks with it too.
  SideT side = SIDE_LEFT;
  if (WM->shouldDive(side) && ball.x > 7.2) {
    tFinal = 0;
    act->setCurrentAct(CMD_DIVE, side, 0, 0);
    return buf;
  }

  Command cmd = CMD_NONE;
  if (shouldStandUp(cmd, side)) {
    tFinal = 0;
    logger.Log(1, "Standing Up !");
    act->setCurrentAct(cmd, side, 0, 0);
    return buf;
  }

  double p1 = 0, p2 = 0;
  if (shouldClear(p1, p2, side)) {
    act->setCurrentAct(CMD_KICK, side, 0, 0);
    tFinal = 0;
    return buf;
  }

  if (shouldPlay() && (goalArea.isInside(ball) || me.getDistanceTo(ball) < 0.4) &&
      WM->getSteadyClosestOurToBall() == WM->getMyNum()) {
    steer.reset();
    return moveToPosP(true, ball - VecPosition(0.2, 0), tFinal);
  }

  buf += skill->finalAction(steer.choose(now, me, h, g, xg, ball.x < -12), tFinal, 1.2);
  return buf;
}
