// Kicks: an optional turn toward the target through the gait, the neutral
// pose, then a sequence of timed phases that set joint speeds of both legs,
// and last a settle that brings both legs back to the stance. The right and
// left kicks are mirror twins that differ in a few numbers, collected in
// KickLeg.
//
// Every phase lasts a whole number of 0.02 s cycles, so the kick counts
// cycles: a floating clock summed from 0.02 steps lands a hair either side
// of a phase bound and would decide by rounding which phase a call plays.
//
// The phase speeds and lengths were tuned on the simulation server
// (docs/physics.md, "The kick" and its second and third rounds).

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "geometry/Geom.h"
#include "skills/Skill.h"
#include "world/WorldModel.h"

// Joint names are given for the kicking leg (k*) and the supporting leg
// (s*); the number is the joint's place in the leg, hip yaw 1 to ankle roll 6.
// A roll value (joints 2 and 6) changes sign between the legs, a pitch value
// does not, so roll speeds are multiplied by rollSign.
struct Skill::KickLeg {
  const char* kicking;     // "rle" or "lle"
  const char* supporting;  // the other leg
  const char* kickingArm;     // the arm on the kicking leg's side, "rae" or "lae"
  const char* supportingArm;  // the other arm
  double rollSign;
  bool right;        // takes a Speed's right-leg value
  bool aimAtGoal;    // else at the field point (9, 0)
  int abortWindow;   // a distant ball ends the kick while id is below this
};

namespace {

const Skill::KickLeg kRightLeg = {"rle", "lle", "rae", "lae", 1, true, true, 35};
const Skill::KickLeg kLeftLeg = {"lle", "rle", "lae", "rae", -1, false, false, 30};

// One joint speed of a phase, degrees per cycle, for the right kick and the
// left kick (roll speeds as for the right, mirrored for the left). leg 'k'
// is the kicking leg, 's' the supporting one, joint 1 to 6 (hip yaw-pitch to
// ankle roll); 'a' is the arm on the kicking leg's side, 'b' the other arm,
// joint 1 only (the shoulder's pitch, the same sign for both arms).
struct Speed {
  Speed(char l, int j, double both) : Speed(l, j, both, both) {}
  Speed(char l, int j, double r, double lf) : leg(l), joint(j), right(r), left(lf) {}
  char leg;
  int joint;
  double right;
  double left;
};

enum class PhaseKind {
  speeds,  // the listed speeds, every cycle
  stance,  // the kicking leg back over the stance, a fifth of the way a cycle
  settle,  // both legs to the neutral stance, a quarter of the way a cycle
};

struct Phase {
  const char* name;
  int cycles;
  PhaseKind kind;
  std::vector<Speed> speeds;
};

// The kick, phase by phase.
std::vector<Phase> defaultPlan() {
  return {
      {"lean", 14, PhaseKind::speeds, {{'k', 6, 1}, {'s', 6, 1}, {'k', 2, -1}, {'s', 2, -1}}},
      // The kicking thigh's speed in the lift is kick_lift_hip (GaitParams).
      {"lift", 8, PhaseKind::speeds, {{'k', 5, 3.5, 2}, {'k', 4, -4}, {'k', 3, 0}, {'s', 2, 0}}},
      // Back over the stance: both legs aim for the solution of the foot
      // that stands 2 mm ahead.
      {"stance", 22, PhaseKind::stance, {}},
      {"hold", 1, PhaseKind::speeds, {}},
      // Wind up: the kicking foot goes back and up, the supporting hip and
      // ankle lean the body forward over the supporting foot, which keeps
      // the one-legged robot from tipping backward.
      {"windup", 7, PhaseKind::speeds,
       {{'k', 2, 0.3}, {'k', 6, -0.3}, {'k', 4, -3.5}, {'s', 3, 0.75}, {'k', 3, -0.25},
        {'s', 5, -0.3}}},
      {"pause", 5, PhaseKind::speeds, {}},
      {"ankle", 5, PhaseKind::speeds, {{'k', 5, 0.6}}},
      {"aim", 8, PhaseKind::speeds, {}},
      // Strike: the thigh swings forward at full speed (the server caps a
      // joint near 7 degrees a cycle) while the shank straightens at most of
      // that, and the supporting hip tips the body back: the foot's speed is
      // the sum of what every joint along the chain adds, and the hips of
      // both legs turn about nearly the same axis. Tipped back harder, the
      // robot fell after the kicks that missed the ball.
      {"strike", 5, PhaseKind::speeds, {{'k', 3, 8}, {'k', 4, 5}, {'k', 5, -3}, {'s', 3, -3}}},
      // Brake: the thigh swings back and the supporting hip brings the body
      // forward again; the shank stops (every cycle starts with all joints
      // stopped). A leg left swinging at full speed, above all one that
      // missed the ball, threw the robot over.
      {"brake", 5, PhaseKind::speeds, {{'k', 3, -3}, {'k', 5, -3}, {'s', 5, 0.8}, {'s', 3, 2}}},
      // Settle: both legs back to the neutral stance, the lean taken out, so
      // the gait starts from two feet.
      {"settle", 20, PhaseKind::settle, {}},
  };
}

// The long kick (kick_long 1): the same lean and lift, then a long
// backswing (the thigh some 30 degrees back, the knee folded) while the
// supporting hip leans the body forward over its foot, and a swing in two
// steps: the thigh alone for a cycle, so that it turns at full speed when
// the shank starts to straighten, then the strike, in which the shank
// straightens into the ball, the ankle flicks, the supporting hip tips the
// body back and its ankle carries the body forward. The numbers came from
// a CMA-ES search on the simulation server (docs/physics.md, "A long kick").
std::vector<Phase> longPlan() {
  return {
      {"lean", 14, PhaseKind::speeds, {{'k', 6, 1}, {'s', 6, 1}, {'k', 2, -1}, {'s', 2, -1}}},
      {"lift", 8, PhaseKind::speeds, {{'k', 5, 3.5, 2}, {'k', 4, -4}, {'k', 3, 0}, {'s', 2, 0}}},
      {"stance", 22, PhaseKind::stance, {}},
      {"hold", 1, PhaseKind::speeds, {}},
      {"windup", 6, PhaseKind::speeds,
       {{'k', 2, 0.3}, {'k', 6, -0.3}, {'k', 3, -5.12}, {'k', 4, -2.96}, {'k', 5, -0.52},
        {'s', 3, 1.92}, {'s', 5, -0.57}}},
      {"pause", 3, PhaseKind::speeds, {}},
      {"swing", 1, PhaseKind::speeds, {{'k', 3, 8}, {'s', 3, -3.35}}},
      {"strike", 4, PhaseKind::speeds,
       {{'k', 3, 8}, {'k', 4, 6.76}, {'k', 5, -4.7}, {'s', 3, -5.57}, {'s', 4, 0.06}, {'s', 5, 0.76}}},
      // Brake: the thigh swings back and the supporting hip brings the body
      // forward again, as in the standing kick.
      {"brake", 5, PhaseKind::speeds, {{'k', 3, -4.56}, {'k', 5, -3}, {'s', 5, 0.8}, {'s', 3, 4.74}}},
      {"settle", 20, PhaseKind::settle, {}},
  };
}

#ifdef ORVANE_KICK_TUNING
// A tuning build reads changes to the plan once from ORVANE_KICK_PARAMS:
// "phase.n=CYCLES" or "phase.kJ=SPEED" / "phase.sJ=SPEED" (leg, joint 1..6)
// / "phase.a1=SPEED" / "phase.b1=SPEED" (arm), separated by commas, e.g.
// "strike.n=6,strike.k4=3". The lift's kicking thigh (lift.k3) is the gait
// parameter kick_lift_hip's, whatever is given here.
void applyTuning(std::vector<Phase>& plan) {
  const char* env = std::getenv("ORVANE_KICK_PARAMS");
  if (!env) return;
  std::string text(env);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t dot = item.find('.'), eq = item.find('=');
    if (dot == std::string::npos || eq == std::string::npos || eq < dot + 2) continue;
    const std::string phase = item.substr(0, dot), key = item.substr(dot + 1, eq - dot - 1);
    const double v = std::atof(item.c_str() + eq + 1);
    for (Phase& p : plan) {
      if (phase != p.name) continue;
      if (key == "n") {
        if (v >= 0 && v <= 500) p.cycles = (int)v;
      } else if (key.size() == 2 && std::isfinite(v) &&
                 (((key[0] == 'k' || key[0] == 's') && key[1] >= '1' && key[1] <= '6') ||
                  ((key[0] == 'a' || key[0] == 'b') && key[1] == '1'))) {
        const int joint = key[1] - '0';
        bool found = false;
        for (Speed& s : p.speeds)
          if (s.leg == key[0] && s.joint == joint) s.right = s.left = v, found = true;
        if (!found) p.speeds.emplace_back(key[0], joint, v);
      }
    }
  }
}
#endif

const std::vector<Phase>& plan(bool longKick) {
  static const std::vector<Phase> standing = [] {
    std::vector<Phase> q = defaultPlan();
#ifdef ORVANE_KICK_TUNING
    applyTuning(q);
#endif
    return q;
  }();
  static const std::vector<Phase> lunging = [] {
    std::vector<Phase> q = longPlan();
#ifdef ORVANE_KICK_TUNING
    applyTuning(q);
#endif
    return q;
  }();
  return longKick ? lunging : standing;
}

// The first cycle of the named phase; cycles count from 1.
int firstCycle(bool longKick, const char* name) {
  int n = 1;
  for (const Phase& p : plan(longKick)) {
    if (std::string(p.name) == name) return n;
    n += p.cycles;
  }
  return n;
}

int lastCycle(bool longKick) {
  int n = 0;
  for (const Phase& p : plan(longKick)) n += p.cycles;
  return n;
}

// The right foot 2 mm ahead of the left: the stance the kicking leg is
// brought back to after the lift.
const VecPosition kStanceFoot(0.002, 0);

}  // namespace

bool Skill::kicksStraight(bool leftSide, PlayMode pm) {
  // After a goal the side that conceded kicks off.
  if (leftSide) return pm == PM_KICK_OFF_LEFT || pm == PM_GOAL_RIGHT;
  return pm == PM_KICK_OFF_RIGHT || pm == PM_GOAL_LEFT;
}

int Skill::kickCycles(bool longKick) { return lastCycle(longKick); }
int Skill::kickStrikeCycle(bool longKick) { return firstCycle(longKick, "strike"); }
int Skill::kickSettleCycle(bool longKick) { return firstCycle(longKick, "settle"); }

std::string Skill::shootR(bool& done, double& time) { return kick(kRightLeg, kickR, done, time); }

std::string Skill::shootL(bool& done, double& time) { return kick(kLeftLeg, kickL, done, time); }

std::string Skill::kick(const KickLeg& leg, KickState& s, bool& done, double& time) {
  wm->setZ(0.54);

  const salt::Vector3f me = wm->getMyPos();
  const salt::Vector3f ball = wm->getBallPos();
  const double d = VecPosition(me.x, me.y).getDistanceTo(VecPosition(ball.x, ball.y));

  if (d > 0.4) s.id = 0;

  // At our kick-off and after a goal of theirs the ball lies on the centre
  // spot: kick straight, without turning.
  const bool setPiece = kicksStraight(wm->getTeamSide(), wm->getPlayMode());
  // The plan is chosen before the motion starts and kept to the end (the
  // play mode changes as the ball is touched). A kick-off takes the
  // standing kick: its ball lies where the beam left it, often 19 cm or more
  // ahead, and the long kick met such balls late.
  if (s.cycle == 0) s.longPlan = gaitParams.kickLong > 0 && !setPiece;
  const bool longKick = s.longPlan;
  const int cycles = kickCycles(longKick);

  // A ball that has left the feet early ends the kick: at once while the
  // neutral pose plays, else by going straight to the settle, so the gait
  // never takes over a robot that leans on one leg. From the strike on the
  // kick runs to its end whatever the ball does (the struck ball leaves at
  // once).
  const bool ballGone = d > kickReach && s.id < leg.abortWindow;
  if (wm->isFeltDown() || s.cycle >= cycles || (ballGone && s.cycle == 0)) {
    if (traceFalls && s.id > 0 && s.cycle < cycles)
      std::cout << "kickend " << wm->getServerTime() << ": "
                << (wm->isFeltDown() ? "felt down" : "ball gone") << " at cycle " << s.cycle
                << ", ball " << d << ", pitch " << wm->tilt.pitch << std::endl;
    s.cycle = 0;
    s.sw = true;
    s.did = false;
    s.tt = 0;
    s.waited = 0;
    done = true;
    return "";
  }
  if (ballGone && s.cycle < kickStrikeCycle(longKick) - 1) s.cycle = kickSettleCycle(longKick) - 1;

  const double a = kickAimSet      ? wm->getMyAngleTo(salt::Vector3f(kickAimX, kickAimY, 0))
                   : leg.aimAtGoal ? wm->getMyAngleToGoal()
                                   : wm->getMyAngleTo(salt::Vector3f(9, 0, 0));
  if (std::fabs(a) > 5 && s.sw && !setPiece && me.x > -1)
    return finalAction(a > 0 ? "turnL" : "turnR", time, 1.2);

  s.id += 1;
  s.sw = false;

  if (traceFalls && s.id == 1 && d < 0.4)
    std::cout << "kickphase " << wm->getServerTime() << ": zero, ball " << d << ", pitch "
              << wm->tilt.pitch << " rate " << wm->tilt.pitchRate << std::endl;
  if (!s.did && s.cycle == 0) return act(zero, (int)zero[0][0], (int)zero[1][0], s.tt, s.did);

  // Hold the neutral pose until the torso has settled (see kickTorsoSteady).
  if (s.cycle == 0 && s.waited < gaitParams.kickSteadyWait &&
      !kickTorsoSteady(wm->tilt.pitch, wm->tilt.pitchRate)) {
    ++s.waited;
    return "";
  }

  s.cycle += 1;
  int n = s.cycle;
  const Phase* phase = nullptr;
  for (const Phase& p : plan(longKick)) {
    if (n <= p.cycles) {
      phase = &p;
      break;
    }
    n -= p.cycles;
  }
  if (!phase) return "";
  // The fall trace: where the ball lies and how the torso moves as each
  // phase starts, to tell which kicks fall and why.
  if (traceFalls && n == 1)
    std::cout << "kickphase " << wm->getServerTime() << ": " << phase->name << ", ball " << d
              << ", waited " << s.waited
              << ", pitch " << wm->tilt.pitch << " rate " << wm->tilt.pitchRate << ", roll "
              << wm->tilt.roll << " rate " << wm->tilt.rollRate << std::endl;

  const std::string k = leg.kicking, sup = leg.supporting;
  const std::string ka = leg.kickingArm, sa = leg.supportingArm;
  std::string out;
  switch (phase->kind) {
    case PhaseKind::speeds: {
      const bool lift = std::strcmp(phase->name, "lift") == 0;
      for (const Speed& sp : phase->speeds) {
        double v = leg.right ? sp.right : sp.left;
        if (lift && sp.leg == 'k' && sp.joint == 3) v = gaitParams.kickLiftHip;
        // a mirrored zero would be written "-0"
        if ((sp.joint == 2 || sp.joint == 6) && v != 0) v *= leg.rollSign;
        const std::string& limb = sp.leg == 'k' ? k : sp.leg == 's' ? sup : sp.leg == 'a' ? ka : sa;
        out += moveJoint(limb + std::to_string(sp.joint), v);
      }
      break;
    }
    case PhaseKind::stance:
    case PhaseKind::settle: {
      double rh = 0, rk = 0, ra = 0, lh = 0, lk = 0, la = 0;
      if (!IK_ALL(neutralHip(), kStanceFoot, rh, rk, ra, lh, lk, la)) break;
      if (phase->kind == PhaseKind::stance) {
        const double target[3] = {rh, rk, ra};
        for (int j = 0; j < 3; ++j) {
          const std::string name = k + std::to_string(3 + j);
          out += moveJoint(name, 0.2 * (target[j] - wm->getJointAngle(name)));
        }
      } else {
        // The stance solution's left leg (foot right under the hip) is that
        // stance for either leg.
        const double target[5] = {0, lh, lk, la, 0};
        for (const std::string& side : {std::string("rle"), std::string("lle")}) {
          for (int j = 0; j < 5; ++j) {
            const std::string name = side + std::to_string(2 + j);
            out += moveJoint(name, 0.25 * (target[j] - wm->getJointAngle(name)));
          }
        }
      }
      break;
    }
  }
  return out;
}
