// Situation tests, home points and movement planning of the decision object.
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "decision/bools.h"
#include "decision/KickLeg.h"
#include "decision/Shot.h"
#include "geometry/Geom.h"
#include "world/WorldModel.h"

namespace {

VecPosition flat(const salt::Vector3f& v) { return VecPosition(v.x, v.y); }

// Turn, then curve, then walk straight toward a point at bearing a.
const char* steerMode(double a) {
  if (std::fabs(a) > 45) return a < 0 ? "turnR" : "turnL";
  if (std::fabs(a) > 20) return a < 0 ? "walkAngleR" : "walkAngleL";
  return "walk";
}

}  // namespace

// ---------------------------------------------------------------------------
// Play mode tests

bool Decide::shouldPlay() {
  const PlayMode pm = WM->getPlayMode();
  if (pm == PM_PLAY_ON) return true;
  if (pm == PM_GOAL_LEFT || pm == PM_GOAL_RIGHT) return false;
  if (WM->getTeamSide())
    return pm == PM_KICK_OFF_LEFT || pm == PM_KICK_IN_LEFT || pm == PM_CORNER_KICK_LEFT ||
           pm == PM_GOAL_KICK_LEFT || pm == PM_OFFSIDE_LEFT || pm == PM_FREE_KICK_LEFT;
  return pm == PM_KICK_OFF_RIGHT || pm == PM_KICK_IN_RIGHT || pm == PM_CORNER_KICK_RIGHT ||
         pm == PM_GOAL_KICK_RIGHT || pm == PM_OFFSIDE_RIGHT || pm == PM_FREE_KICK_RIGHT;
}

bool Decide::shouldPlay2() {
  const PlayMode pm = WM->getPlayMode();
  return !(pm == PM_BEFORE_KICK_OFF || pm == PM_GOAL_LEFT || pm == PM_GOAL_RIGHT ||
           pm == PM_KICK_OFF_LEFT || pm == PM_KICK_OFF_RIGHT);
}

bool Decide::canBeam() {
  const PlayMode pm = WM->getPlayMode();
  return pm == PM_BEFORE_KICK_OFF || pm == PM_GOAL_LEFT || pm == PM_GOAL_RIGHT;
}

bool Decide::startShoot() {
  if (WM->getMyNum() != 9) return false;
  if (!(WM->getMyPos().x < -0.08)) return false;
  const PlayMode pm = WM->getPlayMode();
  // After a goal the team that conceded kicks off: Goal_Left is a goal
  // scored by the left team (the server then gives KickOff_Right).
  if (WM->getTeamSide())
    return pm == PM_BEFORE_KICK_OFF || pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT;
  return pm == PM_BEFORE_KICK_OFF || pm == PM_KICK_OFF_RIGHT || pm == PM_GOAL_LEFT;
}

// ---------------------------------------------------------------------------
// Fall test

bool Decide::shouldStandUp(Command& cmd, SideT& side) {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();

  int f;
  if (WM->isFeltDown()) {
    f = WM->feltType();
  } else if (WM->isLying()) {
    // The +-10 thresholds of isFeltDown are only crossed in the jolt of a
    // fast fall; a robot that went down slowly, or during a kick, lies with
    // gravity (9.81) along x or y and would never get up without this.
    f = WM->lyingType();
    // Still in the air or jolting: the side is known a cycle or two later.
    if (f == 4) return false;
  } else {
    return false;
  }

  if (f == 2)
    cmd = CMD_STAND_UP_BACK;
  else if (f == 3)
    cmd = CMD_STAND_UP_FRONT;
  else
    cmd = CMD_GET_UP_SIDE;
  side = static_cast<SideT>(f);
  if (skill->traceFalls) {
    // The nearest robot the camera saw in the last second (number, - for
    // theirs, and distance; 0@-1 none): a crowd the stand-up may fail in.
    int nearWho = 0;
    const double near = WM->nearestRobotSeen(1.0, &nearWho);
    std::cout << "fall " << WM->getServerTime() << ": lying " << f << " at " << myPosCache.x << " "
              << myPosCache.y << " heading " << WM->getMyAngle() << "; near " << nearWho << "@" << near
              << "; before: " << skill->recentActivity() << std::endl;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Geometry around the feet

bool Decide::isInCone(double k, VecPosition A, VecPosition B, VecPosition C) {
  const Line l = Line::makeLineFromTwoPoints(A, B);
  const VecPosition P = l.getPointOnLineClosestTo(C);
  return k * A.getDistanceTo(P) > P.getDistanceTo(C) && l.isInBetween(P, A, B) &&
         A.getDistanceTo(B) > A.getDistanceTo(C);
}

bool Decide::shback() {
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  const double left = ahead + 90;

  const VecPosition Q = VecPosition::givePosition(me, ahead, 0.03);
  const VecPosition A1 = VecPosition::givePosition(Q, left, 0.1);
  const VecPosition B1 = VecPosition::givePosition(A1, left, 0.16);
  if (isInCone(60, A1, B1, ball)) return true;
  const VecPosition A2 = VecPosition::givePosition(Q, left, -0.1);
  const VecPosition B2 = VecPosition::givePosition(A2, left, -0.16);
  return isInCone(60, A2, B2, ball);
}

bool Decide::shSide2(std::string& mode) {
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());

  const VecPosition A = VecPosition::givePosition(me, ahead, -0.05);
  const VecPosition B = VecPosition::givePosition(A, ahead, -0.13);
  mode = "sideWalkR";
  return isInCone(60, A, B, ball);
}

bool Decide::shSide(std::string& mode) {
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  // Aim 1 m behind the goal line so that the line runs through the mouth;
  // within shot range, at the side of the mouth the keeper leaves open.
  const VecPosition G(WM->fieldLength / 2 + 1, 0);
  VecPosition shot;
  const double aim = shotTarget(shot) ? (shot - ball).getDirection() : (G - ball).getDirection();

  // The body's centre follows the line that puts the kicking foot on the
  // ball; it has to be met near its centre, so the tolerance is under half
  // the foot offset.
  const SideT leg = updateKickLeg();
  const VecPosition P = kickStandPoint(ball, aim, leg, WM->body().hipHalfWidth, 0);
  const Line footLine = Line::makeLineFromPositionAndAngle(P, aim);
  const VecPosition F = footLine.getPointOnLineClosestTo(me);
  if (me.getDistanceTo(F) > 0.02) {
    mode = (me - F).getDirection() > 0 ? "sideWalkL" : "sideWalkR";
    return true;
  }
  return false;
}

SideT Decide::updateKickLeg() {
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  const VecPosition left = VecPosition(1, ahead + 90, POLAR);
  const VecPosition rel = ball - me;
  const double lateral = rel.x * left.x + rel.y * left.y;
  kickLeg = kickLegFor(lateral, kickLeg, WM->body().hipHalfWidth);
  return kickLeg;
}

VecPosition Decide::kickFoot() {
  const VecPosition me = flat(WM->getMyPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  const double side = kickLeg == SIDE_RIGHT ? -1 : 1;
  return VecPosition::givePosition(me, ahead + 90, side * WM->body().hipHalfWidth);
}

double Decide::footBearing() {
  const VecPosition ball = flat(WM->getBallPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  return VecPosition::normalizeAngle((ball - kickFoot()).getDirection() - ahead);
}

double Decide::footDistance() { return kickFoot().getDistanceTo(flat(WM->getBallPos())); }

// ---------------------------------------------------------------------------
// Kick decision

namespace {

ShotRules shotRulesFor(const WorldModel& wm) {
  ShotRules r;
  r.goalX = wm.fieldLength / 2;
  r.halfMouth = wm.goalWidth / 2;
  return r;
}

std::vector<VecPosition> opponentsSeen(const WorldModel& wm) {
  std::vector<VecPosition> out;
  for (const auto& entry : wm.oppGlo) out.push_back(flat(entry.second.head));
  return out;
}

}  // namespace

bool Decide::shotTarget(VecPosition& aim) {
  const ShotRules r = shotRulesFor(*WM);
  VecPosition keeper;
  if (findKeeper(opponentsSeen(*WM), r, keeper)) {
    shotSideNow = shotSide(keeper.y, shotSideNow, r);
    shotKeeper = keeper;
  } else {
    shotSideNow = 0;
  }
  aim = shotAim(shotSideNow, r);
  return inShotRange(flat(WM->getBallPos()), aim, r);
}

bool Decide::opponentsHoldKick(bool shot, const VecPosition& aim) {
  const VecPosition ball = flat(WM->getBallPos());
  if (shot) {
    ShotRules rules = shotRulesFor(*WM);
    rules.near = skill->gaitParams.shotNear;
    rules.lane = skill->gaitParams.shotLane;
    return !shotOpen(ball, aim, opponentsSeen(*WM), rules);
  }
  VecPosition first, second;
  return WM->isOppInCircle(Circle(ball, skill->gaitParams.clearCrowd), first, second) > 0;
}

bool Decide::dribbleNow() {
  if (skill->gaitParams.dribble <= 0) return false;
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  if (me.getDistanceTo(ball) > 0.45 || std::fabs(WM->getMyAngleToBall()) > 60) return false;
  if (std::fabs(WM->getMyAngleToGoal()) > 60) return false;
  VecPosition aim;
  return opponentsHoldKick(shotTarget(aim), aim);
}

bool Decide::shouldClear(double&, double&, SideT&) {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition me = flat(myPosCache);
  const VecPosition ball = flat(ballPosCache);
  // The body heading is the camera yaw less the neck angle, which can lie
  // far outside -180..180; compare it normalized.
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());

  // The ball must lie 14 to 23 cm straight in front of the robot.
  const VecPosition A = VecPosition::givePosition(me, ahead, 0.14);
  const VecPosition B = VecPosition::givePosition(A, ahead, 0.09);
  const bool inCone = isInCone(45, A, B, ball);

  // The ball must also lie in front of the kicking foot (met off the foot's
  // centre it flies off at an angle) and within 18 cm of it (farther, the
  // strike meets it late and it goes about half as far).
  updateKickLeg();
  const double d = me.getDistanceTo(ball);
  bool ready = std::fabs(ahead) < 70 && d > 0.16 && d < skill->gaitParams.kickFar &&
               footDistance() < 0.18 &&
               std::fabs(footBearing()) < 15 && inCone;
  // Not while the step swings the torso back (kick_ask_rate, off by default).
  if (WM->tilt.pitchRate <= skill->gaitParams.kickAskRate) ready = false;

  // Within shot range of the other goal the kick goes for the open side of
  // the mouth, and only an opponent at the ball or in the ball's path stops
  // it (the keeper in its goal is always within 2.5 m there). Elsewhere no
  // kick with an opponent near the ball (clear_crowd), nor near the goal line.
  const bool placed = ready;
  VecPosition aim;
  const bool shot = shotTarget(aim);
  if (!shot && ball.x >= 13) ready = false;
  if (ready && opponentsHoldKick(shot, aim)) ready = false;
  const double toAim = shot ? WM->getMyAngleTo(salt::Vector3f(aim.x, aim.y, 0))
                            : WM->getMyAngleToGoal();

  // The left foot's own target, (9, 0), lies behind a ball beyond it: the
  // kick would turn away from the ball and end. There both feet aim at the
  // goal centre.
  if (!shot && ball.x > 6) aim = VecPosition(WM->fieldLength / 2, 0);
  skill->kickAimSet = shot || ball.x > 6;
  skill->kickAimX = aim.x;
  skill->kickAimY = aim.y;
  if (skill->traceFalls && d < 0.5 && ball.x > 5) {
    // One line a cycle at the ball in their half: which of the kick's
    // conditions hold (what keeps the ball player from kicking there).
    double nearest = 99;
    for (const VecPosition& p : opponentsSeen(*WM))
      nearest = std::min(nearest, p.getDistanceTo(ball));
    std::cout << "atball " << WM->getServerTime() << ": me " << me.x << " " << me.y << " h "
              << ahead << " ball " << ball.x << " " << ball.y << " d " << d << " foot "
              << footDistance() << " bear " << footBearing() << " cone " << inCone
              << " aim " << toAim << " shot " << shot << " opp " << nearest
              << " placed " << placed << " ready " << ready << " back " << shback()
              << " mode " << plannedMode << std::endl;
  }
  if (ready && !shback() && std::fabs(toAim) < 30) return true;
  skill->kickAimSet = false;
  // The kick-off kicker kicks without lining up, but only with the ball in
  // reach: a kick asked for from farther away ends at once, and asking again
  // every cycle would keep the robot from ever walking to the ball.
  return startShoot() && d <= Skill::kickReach;
}

bool Decide::walkKickReady() {
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  updateKickLeg();
  if (std::fabs(ahead) > 70 || ball.x > 13 || me.getDistanceTo(ball) > 0.45) return false;
  if (footDistance() > 0.4 || std::fabs(footBearing()) > 15) return false;
  if (std::fabs(WM->getMyAngleToGoal()) > 30) return false;
  VecPosition first, second;
  return WM->isOppInCircle(Circle(ball, 2.5), first, second) == 0;
}

bool Decide::shotWalkKickReady() {
  if (skill->gaitParams.shotWalkKick <= 0) return false;
  VecPosition aim;
  if (!shotTarget(aim)) return false;
  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  if (me.getDistanceTo(ball) > 0.45) return false;
  updateKickLeg();
  if (footDistance() > 0.4 || std::fabs(footBearing()) > 15) return false;
  // The strike goes about straight along the heading (4 to 6 degrees off in
  // the lab): a quarter of the mouth's half-width kept clear of each post.
  const double ahead = VecPosition::normalizeAngle(WM->getMyAngle());
  return pathIntoMouth(ball, ahead, shotRulesFor(*WM), 0.25);
}

// ---------------------------------------------------------------------------
// The heard closest player

int Decide::parseBallPos() {
  const std::string msg = WM->getLastMsg();
  const int saved = errno;
  const long v = std::strtol(msg.c_str(), nullptr, 10);
  errno = saved;
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long>(v)));
  if (n == 0) return WM->getSteadyClosestOurToBall();
  if (n <= 1) return 1;
  if (n >= 9) return 9;
  return n;
}

// ---------------------------------------------------------------------------
// Home points

VecPosition Decide::attackpositioning() {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition ball = flat(ballPosCache);
  const double L = WM->fieldLength;

  const VecPosition I(-L / 4, ball.y);
  const double D = std::fabs(ball.x - I.x);
  VecPosition Q(I.x + D / 1.02, ball.y);
  if (Q.x > skill->gaitParams.attackDepth) Q.x = skill->gaitParams.attackDepth;
  const double back = skill->gaitParams.attackBack;
  if (Q.x < back) Q.x = back;
  if (Q.y > 6) Q.y = 6;
  if (Q.y < -6) Q.y = -6;
  if (ball.x < back) Q.x = back;

  // The attackers wait beside the ball, off the line on which the ball
  // player comes up behind it: standing on the ball or on that line, team
  // mates walked into each other (in a match half 8 and 9 fell together
  // ten times). The partner of the ball player and player 9 keep to the
  // middle's side, player 8 otherwise to the other side.
  const double s = Q.y >= 0 ? -1 : 1;
  const VecPosition A(Q.x - 1.5, Q.y + 1.5 * s);
  const VecPosition Bp(Q.x - 1, Q.y - 1.5 * s);
  const VecPosition Q9(Q.x - 0.5, Q.y + 1.5 * s);

  const int n = WM->getMyNum();
  const int c = parseBallPos();
  if ((n == 8 && c == 9) || (n == 9 && c == 8)) return A;
  if (n == 8) return Bp;
  if (n == 9) return Q9;
  return VecPosition(0, 0);
}

namespace {

// The point at depth x on the line through the ball from the own goal
// centre G, found as the crossing with the vertical line x.
VecPosition onGoalBallLine(const VecPosition& ball, const VecPosition& G, double x) {
  const Line goalBall = Line::makeLineFromPositionAndAngle(ball, (ball - G).getDirection());
  const Line vertical = Line::makeLineFromTwoPoints(VecPosition(x, 0), VecPosition(x, 1));
  return goalBall.getIntersection(vertical);
}

VecPosition unitToward(const VecPosition& from, const VecPosition& to) {
  return VecPosition(1, (to - from).getDirection(), POLAR);
}

}  // namespace

VecPosition Decide::middlepositioning() {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition ball = flat(ballPosCache);
  const double L = WM->fieldLength;

  const VecPosition G(-L / 2, 0);
  const VecPosition u = unitToward(G, ball);
  const VecPosition I = onGoalBallLine(ball, G, -L / 2 + 3);
  const double D = I.getDistanceTo(ball);
  VecPosition P = I + u * (D / 2);
  if (P.x > 2) P.x = 2;
  if (P.x < -7) P.x = -7;
  if (P.y > 5.5) P.y = 5.5;
  if (P.y < -5.5) P.y = -5.5;

  const int n = WM->getMyNum();
  if (n == 6) return P;
  if (n == 7) return VecPosition(P.x + 2, P.y);
  return VecPosition(0, 0);
}

VecPosition Decide::defendpositioning() {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition ball = flat(ballPosCache);
  const double L = WM->fieldLength;
  const double W = WM->fieldWidth;

  const VecPosition G(-L / 2, 0);
  const VecPosition u = unitToward(G, ball);
  const VecPosition I = onGoalBallLine(ball, G, 0.5 - L / 2);
  const double D = I.getDistanceTo(ball);
  VecPosition P = I + u * (D / 2.8);
  if (P.x > -3.5) P.x = -3.5;
  // The first line stays defend_gap in front of the keeper's line, as it
  // did (0.5 m) before that line moved out to 1 m.
  const double back = -L / 2 + skill->gaitParams.keeperLine + skill->gaitParams.defendGap;
  if (P.x < back) P.x = back;
  if (P.y > W / 2 - 3) P.y = W / 2 - 3;
  if (P.y < 3 - W / 2) P.y = 3 - W / 2;

  const VecPosition Pu(P.x, P.y + 1.5);
  const VecPosition Pd(P.x, P.y - 1.5);
  // The second line stands 2 m from the first, away from a point in front
  // of the goal. With the ball nearer the goal than that point, the point
  // moves to 1 m behind the ball (at most to the goal line): from the fixed
  // point, the second line turned round into the goal mouth, behind the
  // first line and the keeper.
  VecPosition R(-11.5, 0);
  if (ball.x < R.x + 1) R.x = std::max(ball.x - 1, -L / 2);
  const VecPosition v = unitToward(R, ball);
  const VecPosition O = P + v * 2;
  const VecPosition Ru = Pu + v * 2;
  const VecPosition Rd = Pd + v * 2;

  const int n = WM->getMyNum();
  const int c = parseBallPos();
  const bool upper = ball.y >= 0;
  switch (n) {
    case 2:
      return upper ? P : Pu;
    case 3:
      return upper ? Pd : P;
    case 4:
      return upper ? O : Ru;
    case 5:
      // Player 5 takes player 3's spot while player 3 goes for the ball.
      if (upper) return c == 3 ? Pd : Rd;
      return c == 3 ? P : O;
    default:
      return VecPosition(0, 0);
  }
}

double Decide::goaliepositioning() {
  const VecPosition ball = flat(WM->getBallPos());
  const double L = WM->fieldLength;
  const double W = WM->fieldWidth;

  // From each goal post to the centre of the touchline on its side.
  const Line l1 = Line::makeLineFromTwoPoints(VecPosition(-L / 2, 1.05), VecPosition(0, W / 2));
  const Line l2 = Line::makeLineFromTwoPoints(VecPosition(-L / 2, -1.05), VecPosition(0, -W / 2));
  const double y1 = l1.getYGivenX(ball.x);
  const double y2 = l2.getYGivenX(ball.x);
  const double band = std::fabs(y1 - y2);

  if (std::fabs(ball.y - y2) > band) return 1.02;
  if (std::fabs(ball.y - y1) > band) return -1.02;

  // Where the two lines cross (behind the goal line, or on a field of no
  // size) the band has no width: the middle of the mouth.
  if (band == 0) return 0;
  // Map the ball's place in the band linearly onto the goal mouth.
  const bool nearY1 = std::fabs(y2 - ball.y) > std::fabs(y1 - ball.y);
  const double e = nearY1 ? y1 : y2;
  const double v = std::fabs(e - ball.y) * 2.1 / band;
  return nearY1 ? 1.05 - v : v - 1.05;
}

bool Decide::objectIsInCone(double k, VecPosition A, VecPosition B, salt::Vector3f& out,
                            ObjectT kind) {
  myPosCache = WM->getMyPos();
  ballPosCache = WM->getBallPos();
  const VecPosition me = flat(myPosCache);

  bool found = false;
  double best = 0;
  auto consider = [&](const std::map<int, GloPlayerInfo>& players, bool skipSelf) {
    for (const auto& entry : players) {
      if (skipSelf && entry.first == WM->myNum) continue;
      const VecPosition p = flat(entry.second.head);
      if (!isInCone(k, A, B, p)) continue;
      const double d = me.getDistanceTo(p);
      if (!found || d < best) {
        found = true;
        best = d;
        out = entry.second.head;
      }
    }
  };
  // The maps are walked directly: the lookup getters would insert players.
  if (kind != OBJ_TEAMMATE) consider(WM->oppGlo, false);
  if (kind != OBJ_OPPONENT) consider(WM->ourGlo, true);
  return found;
}

// ---------------------------------------------------------------------------
// Movement planning

std::string Decide::walkAs(const std::string& mode, double& t, double speed) {
  plannedMode = mode;
  plannedSpeed = speed;
  return skill->finalAction(mode, t, speed);
}

std::string Decide::moveToPosP(bool chase, VecPosition target, double& t) {
  static bool before = true;  // far from the ball since last at it
  static bool n1 = true;      // near enough for the close approach

  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());
  const double d = me.getDistanceTo(ball);
  if (d > 1.8)
    before = true;
  else if (d < 0.2)
    before = false;
  if (d < 1.5)
    n1 = true;
  else if (d > 2)
    n1 = false;

  skill->kickHeld = false;
  skill->walkKickZone = false;
  if (!chase) return moveToPosition(target, t);
  skill->dribbling = dribbleNow();
  // Only worth knowing where the approach's slow-down would act.
  const GaitParams& gp = skill->gaitParams;
  const bool slowFree = gp.approachSlowFree > 0 && gp.approachSlowFrom > 0;
  const bool zone = gp.shotWalkKick > 0 && gp.walkKickStride > 0;
  if ((slowFree || zone) && d < gp.approachSlowFrom) {
    VecPosition aim;
    const bool shot = shotTarget(aim);
    const bool held = opponentsHoldKick(shot, aim);
    if (slowFree) skill->kickHeld = held;
    // Where the standing kick is held back in shot range, the kick from
    // the walk is the one that will come.
    skill->walkKickZone = zone && shot && held;
  }
  if (skill->dribbling) {
    // No kick will come: walk the body through the ball toward the goal.
    const double aB = WM->getMyAngleToBall();
    const double aaB = std::fabs(aB);
    if (aaB > 40) return walkAs(aB < 0 ? "turnR" : "turnL", t, 1.2);
    if (aaB > 12) return walkAs(aB < 0 ? "walkAngleR" : "walkAngleL", t, 1.2);
    return walkAs("walk", t, 1.5);
  }
  if (before && me.x < 4) return mvPos(ball, true, t, WM->getMyAngleToBall(), n1);
  if (me.getDistanceTo(target) > 2.5) {
    const double a = WM->getMyAngleTo(salt::Vector3f(target.x, target.y, 0));
    return walkAs(steerMode(a), t, 1.2);
  }
  return moveToNearBall(t);
}

std::string Decide::mvPos(VecPosition target, bool, double& t, double, bool near) {
  static bool Xa = true;   // behind the ball
  static bool x = true;    // lined up with the ball
  static bool as = true;   // large offset along x

  const VecPosition me = flat(WM->getMyPos());

  if (!near) {
    const double d = me.getDistanceTo(target);
    const double a = WM->getMyAngleTo(salt::Vector3f(target.x, target.y, 0));
    const double aa = std::fabs(a);
    const char* mode;
    if (d > 0.4 && aa < 35) {
      mode = aa > 10 ? (a < 0 ? "walkAngleR" : "walkAngleL") : "walk";
    } else if (aa > 30 && aa < 90) {
      mode = a > 0 ? "turnL" : "turnR";
    } else if (d > 0.4 && aa > 145 && aa < 180) {
      mode = a > 0 ? "bwalkAngleL" : "bwalkAngleR";
    } else if (aa > 90 && aa < 150) {
      mode = a > 0 ? "turnL" : "turnR";
    } else {
      mode = "wlk";
    }
    return walkAs(mode, t, 1.2);
  }

  const VecPosition ball = flat(WM->getBallPos());
  const double dx = std::fabs(me.x - ball.x);
  const double dy = std::fabs(me.y - ball.y);
  const double D = me.getDistanceTo(ball);

  if (ball.x > me.x + 0.1)
    Xa = true;
  else if (me.x > ball.x)
    Xa = false;

  if (D > 0.4 && Xa && (dx > 0.3 || dy > 2)) x = false;
  if (D > 1 && !Xa && (dx > 0.7 || dy > 2)) x = false;
  if (D < 0.35 || (Xa && (dx < 0.25 || dy < 0.5))) x = true;
  if (D < 0.95 || (!Xa && (dx < 0.65 || dy < 0.5))) x = true;

  if (dx > 0.7)
    as = true;
  else if (dx < 0.45)
    as = false;

  const double aB = WM->getMyAngleToBall();
  const double aG = WM->getMyAngleToGoal();
  const double aaB = std::fabs(aB);
  const double aaG = std::fabs(aG);
  std::string s;

  if (!x && aaB > 15 && aaB < 70 && aaG < 35 && as)
    return walkAs(aaB > 20 ? (aB < 0 ? "walkAngleR" : "walkAngleL") : "walk", t, 1.2);
  if (shback()) return walkAs("bwalk", t, 1.2);
  if (shSide2(s)) return walkAs(s, t, 1.2);
  if (!Xa && ball.x < me.x && aaG < 70) {
    if (aaB < 145 && std::fabs(ball.x - me.x) > 0.4)
      return walkAs(aB < 0 ? "bwalkAngleL" : "bwalkAngleR", t, 1.2);
    return walkAs("bwalk", t, 1.2);
  }
  if (shSide(s) && !as && Xa) {
    if (aaG > 25) return walkAs(aG > 0 ? "turnL" : "turnR", t, 1.2);
    return walkAs(s, t, 1.2);
  }
  if (x) {
    if (aaG > 20) return walkAs(aG > 0 ? "turnL" : "turnR", t, 1.2);
    if (!shSide(s)) return walkAs("walk", t, 1.2);
    return walkAs(s == "sideWalkR" ? "sideWithWalkR" : "sideWithWalkL", t, 1.2);
  }
  if (aaB < 35) return walkAs(aB < 0 ? "walkAngleR" : "walkAngleL", t, 1.2);
  return walkAs(aB > 0 ? "turnL" : "turnR", t, 1.2);
}

std::string Decide::moveToPosition(VecPosition target, double& t) {
  static bool setx = true;     // x still off
  static bool dist2 = true;    // not yet at the target
  static bool angjolo = true;  // heading off +x
  static bool door = true;     // far from the target

  const VecPosition me = flat(WM->getMyPos());
  const double D = me.getDistanceTo(target);
  const double ex = std::fabs(me.x - target.x);
  const double h = WM->getMyAngleTo(salt::Vector3f(me.x + 0.5, me.y, 0));

  if (ex > (D < 0.4 ? 0.2 : 0.4))
    setx = true;
  else if (ex < 0.1)
    setx = false;
  if (D > 0.4)
    dist2 = true;
  else if (D < 0.2)
    dist2 = false;
  if (std::fabs(h) > 25)
    angjolo = true;
  else if (std::fabs(h) < 5)
    angjolo = false;
  if (D > 3)
    door = true;
  else if (D < 1)
    door = false;

  if (D < 1) {
    door = false;
    if (angjolo && dist2) return walkAs(h < 0 ? "turnR" : "turnL", t, 1.2);
  } else if (door) {
    const double a = WM->getMyAngleTo(salt::Vector3f(target.x, target.y, 0));
    return walkAs(steerMode(a), t, 1.2);
  } else if (angjolo && dist2) {
    return walkAs(h < 0 ? "turnR" : "turnL", t, 1.2);
  }

  // Fine positioning while facing +x.
  if (setx && target.x < me.x && dist2) return walkAs("bwalk", t, 1.2);
  if (setx && target.x > me.x && dist2) return walkAs("walk", t, 1.2);
  if (std::fabs(me.y - target.y) > 0.1 && dist2)
    return walkAs(target.y > me.y ? "sideWalkR" : "sideWalkL", t, 1.2);
  const double aB = WM->getMyAngleToBall();
  if (std::fabs(aB) > 10 && !dist2) return walkAs(aB < 0 ? "turnR" : "turnL", t, 1.2);
  return walkAs("", t, 1.2);
}

std::string Decide::moveToNearBall(double& t) {
  static bool nb = true;  // at the ball
  static bool ng = true;  // goal bearing outside the tolerance

  const VecPosition me = flat(WM->getMyPos());
  const VecPosition ball = flat(WM->getBallPos());

  double gA = std::fabs(WM->getMyAngleTo(salt::Vector3f(14.5, 0, 0)));
  if (ball.x > 13 && std::fabs(ball.y) < 1.2)
    gA = std::fabs(WM->getMyAngleTo(salt::Vector3f(15.5, 0, 0)));

  // Line up more exactly the closer the robot is to the opponent goal.
  double tol;
  if (me.x <= 0) {
    // On the half-way line itself (either sign of zero) the formula below
    // would divide by zero; its limit there is the cap, 110.
    tol = 110;
  } else {
    tol = 120 / (me.x / 3);
    if (tol > 110) tol = 110;
    if (tol < 60 && me.x < 12) tol = 60;
  }
  const double lim = me.x > 12 ? 20 : 40;

  const double d = me.getDistanceTo(ball);
  if (d < 0.4)
    nb = true;
  else if (d > 0.6)
    nb = false;
  else if (ball.x < me.x - 0.03)
    nb = false;

  const double aB = WM->getMyAngleToBall();
  const double aG = WM->getMyAngleToGoal();
  const double aaB = std::fabs(aB);

  if (skill->gaitParams.mouthHeading > 0 && me.x > 11) {
    const double heading = VecPosition::normalizeAngle(WM->getMyAngle());
    const ShotRules rules = shotRulesFor(*WM);
    if (!pathIntoMouth(ball, heading, rules, 0))
      ng = true;
    else if (pathIntoMouth(ball, heading, rules, 0.25))
      ng = false;
  } else if (gA > tol || (std::fabs(ball.y) > 4 && std::fabs(aG) > 35)) {
    ng = true;
  } else if (gA < lim) {
    ng = false;
  }

  if (shback()) return walkAs("bwalk", t, 1.2);
  if (nb) {
    std::cout << "sideturn" << std::endl;
    // At the ball, steer the kicking foot onto it rather than the body.
    updateKickLeg();
    const double aB = footBearing();
    const double aaB = std::fabs(aB);
    if (ng) return walkAs(aG < 0 ? "sideTurnR" : "sideTurnL", t, 1.2);
    if (aaB > 20) return walkAs(aB < 0 ? "turnR" : "turnL", t, 1.2);
    if (aaB > 10) return walkAs(aB < 0 ? "walkAngleR" : "walkAngleL", t, 1.2);
    return walkAs("walk", t, 1.5);
  }
  if (me.x < ball.x + 0.02) {
    if (aaB > 25) return walkAs(aB < 0 ? "turnR" : "turnL", t, 1.2);
    if (aaB > 15) return walkAs(aB < 0 ? "walkAngleR" : "walkAngleL", t, 1.2);
    return walkAs("walk", t, 1.5);
  }
  // In front of the ball.
  if (aaB >= 90) {
    // Turn away from the ball until it is straight behind, then back up.
    if (aaB < 150) return walkAs(aB > 0 ? "turnR" : "turnL", t, 1.2);
    if (aaB >= 175) return walkAs("bwalk", t, 1.2);
    return walkAs(aB > 0 ? "bwalkAngleR" : "bwalkAngleL", t, 1.2);
  }
  if (aaB > 30) return walkAs(aB < 0 ? "turnR" : "turnL", t, 1.2);
  if (aaB > 15) return walkAs(aB < 0 ? "walkAngleR" : "walkAngleL", t, 1.2);
  return walkAs("walk", t, 1.5);
}
