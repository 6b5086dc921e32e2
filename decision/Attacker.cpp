// Players 8 to 11: kick-off placement, the announced ball player's approach
// and kick, home points for 8 and 9, and turning in place for 10 and 11.
#include "decision/Attacker.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "decision/KickLeg.h"
#include "decision/RVDraw.h"
#include "geometry/Geom.h"
#include "world/WorldModel.h"

// A robot other than this one, of either side, seen within r of p.
bool Decide::otherRobotAt(const VecPosition& p, double r) {
  return WM->robotNear(p, r, WM->getMyNum());
}

std::string Decide::Attack() {
  // This role's state for the whole process (a process runs one role).
  static double t = WM->getServerTime();  // when the current beam phase was armed
  static bool set = false;                // a beam phase is armed in this stoppage
  static bool beam = false;               // the beam went out in this stoppage
  static int ty = 0;                      // beam cycles sent in this stoppage
  static bool stand = false;              // standing motion played with the beam
  static double stan = 0;
  static bool did = false;  // neutral posture while the game is not running
  static double tt = 0;
  static double tFinal = 0;  // walking time; 0 makes the next walk start standing
  static double koFrom = -1; // when this kick-off's kicker began to play, -1 outside one
  static double koKick = -100;  // when this player last asked for a kick-off kick
  static bool koTouched = true;  // someone else may have touched the ball since
  static KickOffBeamCheck koBeam;  // the kick-off kicker's beams in this stoppage

  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition me(myPosCache.x, myPosCache.y);
  const VecPosition ball(ballPosCache.x, ballPosCache.y);
  const double now = WM->getServerTime();
  const double tFinalAtStart = tFinal;
  std::string buf;

  // Once the game runs, the neutral posture is played afresh at the next stop.
  if (shouldPlay2()) {
    did = false;
    tt = 0;
  }

  if (canBeam() && !set && !beam) {
    set = true;
    t = now;
    return buf;
  } else if (canBeam() && !beam && now - t > 0.5) {
    // The beam goes out on six consecutive cycles while the robot stands up.
    ++ty;
    buf += skill->whereBeam(stand, stan);
    koBeam.beamed(now);
    if (ty > 5) {
      stand = false;
      stan = 0;
      beam = true;
      ty = 0;
    }
    return buf;
  } else if (!canBeam()) {
    set = false;
    beam = false;
    ty = 0;
    stand = false;
    koBeam.reset();
  }
  // Give the robot a second to settle after start-up and after each arming.
  // Armed in the future (the clock was set back): the second starts now,
  // so a wrong time cannot hold the role still.
  if (t > now) t = now;
  if (now - t < 1) return "";

  if (!startShoot() || !shouldPlay()) koFrom = -1;

  const int c = parseBallPos();
  std::cout << "closest : " << c << std::endl;

  if (!act->isDone()) {
    buf += act->doCurrentAct();
    tFinal = 0;
    return buf;
  }

  Command cmd = CMD_NONE;
  SideT side = SIDE_LEFT;
  if (shouldStandUp(cmd, side)) {
    // The recovery starts on the next cycle through the action holder.
    act->setCurrentAct(cmd, side, 0, 0);
    tFinal = 0;
    return buf;
  }

  if (!did && !shouldPlay2()) {
    tFinal = 0;
    return skill->sefr(did, tt, false);
  }

  const int num = WM->getMyNum();

  // The kick-off kicker, standing on its beam spot before the kick-off,
  // reads where the beam left the ball and beams again if need be.
  const GaitParams& gp = skill->gaitParams;
  if (canBeam() && beam && startShoot() && (gp.koRebeam > 0 || skill->traceFalls)) {
    const VecPosition rel = (ball - me).rotate(-VecPosition::normalizeAngle(WM->getMyAngle()));
    // After a goal the ball may still lie in the goal: only a ball on the
    // spot before the feet is read.
    const bool seen = WM->getBallLastSeen() == now && rel.getX() > 0 && rel.getX() < 0.5 &&
                      std::fabs(rel.getY()) < 0.3;
    const KickOffBeamCheck::Window w{gp.koFwdMin, gp.koFwdMax, gp.koLatMin, gp.koLatMax};
    const bool wasJudged = koBeam.judged();
    const bool again = koBeam.update(now, seen, rel.getX(), rel.getY() - WM->body().hipHalfWidth, w,
                                     static_cast<int>(gp.koRebeam), 0.5, 8);
    if (skill->traceFalls && !wasJudged && koBeam.judged())
      std::cout << "kobeam " << now << ": extra " << koBeam.extraBeams() << ", ball fwd "
                << koBeam.meanFwd() << " lat " << koBeam.meanLat() << (again ? ", again" : ", stays")
                << std::endl;
    if (again) {
      // Armed half a second ago: the beam goes out on the next cycle.
      beam = false;
      set = true;
      t = now - 0.5;
      ty = 0;
      return buf;
    }
  }

  const double ballBearing = WM->getMyAngleTo(salt::Vector3f(ball.x, ball.y, 0));

  // The kick-off kicker may not touch the ball again before another player
  // has: the server gives the other side a free kick for it, wherever the
  // ball lies (seen after kicks of 3.6 and 4.2 m). It leaves the ball alone
  // until someone else has been seen at it, for at most 15 s.
  bool koHold = false;
  if (shouldPlay2() && now - koKick < 15) {
    if (!koTouched) koTouched = otherRobotAt(ball, 0.35);
    koHold = !koTouched;
  }

  // 10 and 11 never play the ball, whatever was announced.
  if (shouldPlay() && c == num && num != 10 && num != 11 && !koHold) {
    char setName[32];
    std::snprintf(setName, sizeof setName, "vector3f.%d", 2);
    const salt::Vector3f self = WM->getMyPos();
    RVDraw::instance()->sendPoint(self.x, self.y, self.z, 8, 0, 255, 0, setName);
    RVDraw::instance()->sendSwap(setName);

    // The kick from the walk: once the kicking foot is lined up on the ball
    // and the ball is near, the gait swings that foot at it on a step whose
    // start finds the ball in its window; the robot walks on meanwhile.
    if (skill->gaitParams.walkKick > 0 && !startShoot()) {
      if (walkKickReady()) skill->armWalkKick(kickLeg == SIDE_RIGHT);
      logger.Log(2, "ball is kickable !");
      return moveToPosP(true, ball - VecPosition(0.2, 0), tFinal);
    }
    // The kick-off kicker's beam leaves the ball beyond the kick's reach
    // (nearer, the referee may move it back at the kick-off): it walks
    // straight in until the ball lies near ahead, then kicks. A kicker
    // farther off walks to the ball as any player does.
    if (startShoot()) {
      if (koFrom < 0 || koFrom > now) koFrom = now;
      const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
      const VecPosition rel = (ball - me).rotate(-ahead);
      if (rel.getX() > skill->gaitParams.koReach && rel.getX() < 0.4 && std::fabs(rel.getY()) < 0.15 &&
          now - koFrom < skill->gaitParams.koWalk) {
        logger.Log(2, "kick-off: stepping in");
        return walkAs("walk", tFinal, 1.2);
      }
    }
    double p1 = 0, p2 = 0;
    if (shouldClear(p1, p2, side)) {
      // The foot the approach lined up on the ball (the kick-off kicker's:
      // the foot the ball lies before).
      side = kickLeg;
      logger.Log(2, "Shoooooooot va gooooooooooooooooooooooal !");
      if (skill->traceFalls)
        std::cout << "kick " << now << ": at " << me.x << " " << me.y << ", ball " << ball.x << " "
                  << ball.y << ", " << (side == SIDE_RIGHT ? "right" : "left") << " foot, aim "
                  << (skill->kickAimSet ? skill->kickAimX : 0) << " "
                  << (skill->kickAimSet ? skill->kickAimY : 0) << ", keeper " << shotKeeper.x << " "
                  << shotKeeper.y << std::endl;
      if (startShoot()) {
        koKick = now;
        koTouched = false;
      }
      // The kick turns toward its target starting from the current stride.
      act->setCurrentAct(CMD_KICK, side, tFinalAtStart, 0);
      tFinal = 0;
      return buf;
    }
    if (!startShoot() && shotWalkKickReady() && !skill->walkKickBusy()) {
      if (skill->traceFalls)
        std::cout << "shotwalkkick " << now << ": at " << me.x << " " << me.y << ", ball " << ball.x
                  << " " << ball.y << ", " << (kickLeg == SIDE_RIGHT ? "right" : "left") << " foot"
                  << std::endl;
      skill->armWalkKick(kickLeg == SIDE_RIGHT);
    }
    logger.Log(2, "ball is kickable !");
    return moveToPosP(true, ball - VecPosition(0.2, 0), tFinal);
  }

  const VecPosition home = attackpositioning();
  if (me.getDistanceTo(home) > 0.1 && shouldPlay2() && num != 10 && num != 11)
    return moveToPosP(false, home, tFinal);

  // The ball's bearing decides whether to turn; the heading decides which way,
  // so the robot ends up facing the opponent side. Facing it already (within
  // the goalkeeper's 12 degrees), a turn would only swing the heading past +x
  // and back on every step: step in place instead.
  const VecPosition ahead = me + VecPosition(1, 0);
  const double h = WM->getMyAngleTo(salt::Vector3f(ahead.x, ahead.y, 0));
  if (std::fabs(ballBearing) > 15 && shouldPlay2() && std::fabs(h) > 12) {
    if (h > 0) {
      logger.Log(2, "Turn Left !");
      return skill->finalAction("turnL", tFinal, 1.2);
    }
    logger.Log(2, "Turn Right !");
    return skill->finalAction("turnR", tFinal, 1.2);
  }

  // Stand still before kick-off and while the own side kicks off (its own
  // kick-off, or a goal of the other side).
  const PlayMode pm = WM->getPlayMode();
  const bool left = WM->getTeamSide();
  const PlayMode ownKickOff = left ? PM_KICK_OFF_LEFT : PM_KICK_OFF_RIGHT;
  const PlayMode theirGoal = left ? PM_GOAL_RIGHT : PM_GOAL_LEFT;
  if (pm == ownKickOff || pm == theirGoal || pm == PM_BEFORE_KICK_OFF) return buf;

  // An unknown mode name: the gait steps in place.
  logger.Log(2, "Darja Mizanam !");
  return skill->finalAction("darja", tFinal, 1.2);
}
