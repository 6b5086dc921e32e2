// Movement planning: which walking mode each planner picks, situation by
// situation, and how its remembered flags carry over from call to call.
//
// The flags live in function-local statics, so every scenario runs in a
// child process of its own and starts from the flags' initial values.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "decision/bools.h"
#include "world/WorldModel.h"

namespace {

enum Call { ENTRY_CHASE, ENTRY_HOME, APPROACH_FAR, APPROACH_NEAR, POINT, LINE_UP };

struct Step {
  Call call;
  VecPosition me;
  double heading;
  VecPosition ball;
  VecPosition target;  // for the entry's home walk and the point planner
  std::string mode;
  double speed;
  bool sideturn;  // the line "sideturn" is expected on standard output
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

Step entry(bool chase, VecPosition me, double heading, VecPosition ball, VecPosition target,
           const char* mode, double speed = 1.2, bool sideturn = false) {
  return Step{chase ? ENTRY_CHASE : ENTRY_HOME, me, heading, ball, target, mode, speed, sideturn};
}
// The roles chase with the target 0.2 m behind the ball.
Step chase(VecPosition me, double heading, VecPosition ball, const char* mode,
           double speed = 1.2, bool sideturn = false) {
  return entry(true, me, heading, ball, ball - VecPosition(0.2, 0), mode, speed, sideturn);
}
Step approach(bool near, VecPosition me, double heading, VecPosition ball, const char* mode) {
  return Step{near ? APPROACH_NEAR : APPROACH_FAR, me, heading, ball, ball, mode, 1.2, false};
}
Step point(VecPosition me, double heading, VecPosition ball, VecPosition target,
           const char* mode) {
  return Step{POINT, me, heading, ball, target, mode, 1.2, false};
}
Step lineUp(VecPosition me, double heading, VecPosition ball, const char* mode,
            double speed = 1.2, bool sideturn = false) {
  return Step{LINE_UP, me, heading, ball, VecPosition(), mode, speed, sideturn};
}

VecPosition polar(double dist, double angle) { return VecPosition(dist, angle, POLAR); }
// A ball 0.3 m straight ahead of a robot at me facing heading.
// In front of the left foot, 5.5 cm left of the body's centre line: where the
// approach puts the ball.
VecPosition ahead(VecPosition me, double heading, double dist = 0.3) {
  return VecPosition::givePosition(VecPosition::givePosition(me, heading, dist), heading + 90,
                                   0.055);
}

// Runs the steps on one world model and reports every mismatch on standard
// error; returns the number of mismatches.
int runSteps(const Scenario& sc) {
  WorldModel wm;
  wm.initDimentions();
  wm.fieldLength = 30;
  wm.fieldWidth = 20;
  wm.setMyNum(8);
  wm.setTeamSide("left");
  wm.setPlayMode(PM_PLAY_ON);
  Decide d(&wm);

  int failures = 0;
  double t = 0;
  for (size_t i = 0; i < sc.steps.size(); ++i) {
    const Step& s = sc.steps[i];
    wm.setMyPos(salt::Vector3f(s.me.x, s.me.y, 0.5));
    wm.setMyAngle(s.heading);
    wm.setBallPos(salt::Vector3f(s.ball.x, s.ball.y, 0.04));
    d.plannedMode = "<no gait call>";
    d.plannedSpeed = 0;

    const Skill::GaitState before = d.skill->gait;
    const double t0 = t;
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    std::string result;
    switch (s.call) {
      case ENTRY_CHASE: result = d.moveToPosP(true, s.target, t); break;
      case ENTRY_HOME: result = d.moveToPosP(false, s.target, t); break;
      case APPROACH_FAR: result = d.mvPos(s.ball, true, t, wm.getMyAngleToBall(), false); break;
      case APPROACH_NEAR: result = d.mvPos(s.ball, true, t, wm.getMyAngleToBall(), true); break;
      case POINT: result = d.moveToPosition(s.target, t); break;
      case LINE_UP: result = d.moveToNearBall(t); break;
    }
    std::cout.rdbuf(saved);

    auto fail = [&](const std::string& what) {
      std::fprintf(stderr, "%s, step %zu: %s\n", sc.name, i + 1, what.c_str());
      ++failures;
    };
    if (d.plannedMode != s.mode)
      fail("mode \"" + d.plannedMode + "\", expected \"" + s.mode + "\"");
    if (d.plannedSpeed != s.speed)
      fail("speed " + std::to_string(d.plannedSpeed) + ", expected " + std::to_string(s.speed));
    const std::string printed = out.str();
    if (printed != (s.sideturn ? "sideturn\n" : ""))
      fail("standard output \"" + printed + "\"");

    // The planner's answer is the gait's answer for that mode, from the same
    // gait state, and only the gait advanced the walking time.
    const Skill::GaitState after = d.skill->gait;
    d.skill->gait = before;
    double t2 = t0;
    const std::string gait = d.skill->finalAction(d.plannedMode, t2, d.plannedSpeed);
    d.skill->gait = after;
    if (gait != result) fail("result is not the gait's answer for the chosen mode");
    if (t2 != t) fail("walking time not advanced as by one gait call");
  }
  std::fflush(stderr);
  return failures;
}

void runFresh(const Scenario& sc) {
  EXPECT_EXIT(std::exit(runSteps(sc) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "")
      << "scenario: " << sc.name;
}

void runAll(const std::vector<Scenario>& scenarios) {
  for (const Scenario& sc : scenarios) runFresh(sc);
}

const VecPosition O(0, 0);

// ---------------------------------------------------------------------------

TEST(Planning, FarApproachRules) {
  // The far approach remembers nothing; one process runs the whole table.
  // The robot at the origin faces +x, so the bearing of the target is its
  // direction.
  std::vector<Step> rows = {
      approach(false, O, 0, polar(1, 100), "turnL"),
      approach(false, O, 0, polar(1, -100), "turnR"),
      approach(false, O, 0, polar(1, -160), "bwalkAngleR"),
      approach(false, O, 0, polar(1, 160), "bwalkAngleL"),
      approach(false, O, 0, polar(1, 147), "bwalkAngleL"),  // before the turn row
      approach(false, O, 0, polar(0.3, 20), "wlk"),
      approach(false, O, 0, polar(0.3, -10), "wlk"),
      approach(false, O, 0, polar(0.3, 160), "wlk"),  // backing up needs 0.4 m
      approach(false, O, 0, polar(0.3, 32), "turnL"),
      approach(false, O, 0, polar(1, 5), "walk"),
      approach(false, O, 0, polar(1, 20), "walkAngleL"),
      approach(false, O, 0, polar(1, -20), "walkAngleR"),
      approach(false, O, 0, polar(1, 50), "turnL"),
      approach(false, O, 0, VecPosition(-1, 0), "wlk"),  // bearing 180 exactly
  };
  runFresh({"far approach", rows});
}

TEST(Planning, NearApproachRules) {
  runAll({
      {"ball beside the feet", {approach(true, O, 0, {0.05, 0.18}, "bwalk")}},
      {"ball just behind", {approach(true, O, 0, {-0.1, 0.02}, "sideWalkR")}},
      {"in front of the ball, ball far behind", {approach(true, O, 0, {-1, 0.5}, "bwalk")}},
      {"in front of the ball, left", {approach(true, O, 0, {-0.5, 0.7}, "bwalkAngleR")}},
      {"in front of the ball, right", {approach(true, O, 0, {-0.5, -0.7}, "bwalkAngleL")}},
      // Backing up on a curve needs the ball more than 0.4 m behind in x.
      {"in front of the ball, close behind", {approach(true, O, 0, {-0.3, 0.7}, "bwalk")}},
      {"curve to the ball, left", {approach(true, O, 0, {1.5, 1}, "walkAngleL")}},
      {"curve to the ball, right", {approach(true, O, 0, {1.5, -1}, "walkAngleR")}},
      {"straight to the ball", {approach(true, O, 0, {1.85, 0.6}, "walk")}},
      // The curve of the first rule needs the goal within 35 deg; here it is
      // 38 deg off and the last rule curves instead of walking straight.
      {"goal too far off for the first rule", {approach(true, O, 38, {1, 1.5}, "walkAngleL")}},
      {"side step onto the line", {approach(true, {0, 0.1}, 0, {0.3, 0}, "sideWalkL")}},
      {"turn to the goal before the side step",
       {approach(true, {0, 0.1}, 30, {0.3, 0}, "turnR")}},
      {"side step with the goal 22 deg off", {approach(true, {0, 0.1}, 22, {0.3, 0}, "sideWalkL")}},
      {"lined up: the ball before the left foot", {approach(true, O, 0, {0.3, 0.055}, "walk")}},
      {"lined up: the ball before the right foot", {approach(true, O, 0, {0.3, -0.055}, "walk")}},
      // Between the feet the ball would meet the side of a foot.
      {"ball between the feet: side step", {approach(true, O, 0, {0.3, 0}, "sideWalkL")}},
      {"lined up, turn to the goal", {approach(true, O, 30, {0.3, 0}, "turnR")}},
      {"lined up, walk with a side step", {approach(true, O, 0, {0.8, 0.1}, "sideWithWalkR")}},
      {"otherwise curve", {approach(true, O, 105, {-1, 1}, "walkAngleL")}},
      {"otherwise turn", {approach(true, O, -60, {1.5, 1}, "turnL")}},
  });
}

TEST(Planning, NearApproachOffsetFlagHysteresis) {
  // `as` is set above 0.7 m of x offset and cleared below 0.45 m; in
  // between, the same situation gives the answer of the last crossing.
  runFresh({"as",
            {
                approach(true, O, 0, {0.4, 1}, "sideWalkR"),   // cleared
                approach(true, O, 0, {0.68, 1}, "sideWalkR"),  // stays cleared
                approach(true, O, 0, {0.72, 1}, "walkAngleL"), // set
                approach(true, O, 0, {0.5, 1}, "walkAngleL"),  // stays set
            }});
  // Initially set.
  runFresh({"as initial", {approach(true, O, 0, {0.6, 1}, "walkAngleL")}});
}

TEST(Planning, NearApproachBehindFlagHysteresis) {
  // Xa is set when the ball is more than 0.1 m ahead in x and cleared when it
  // is behind; in between the last crossing holds.
  runFresh({"Xa",
            {
                approach(true, O, 0, {-0.05, 0.6}, "bwalk"),         // cleared
                approach(true, O, 0, {0.05, 0.6}, "sideWithWalkR"),  // stays cleared
                approach(true, O, 0, {0.15, 0.6}, "sideWalkR"),      // set
                approach(true, O, 0, {0.05, 0.6}, "sideWalkR"),      // stays set
            }});
}

TEST(Planning, PointPlannerRules) {
  runAll({
      {"far target straight ahead", {point(O, 0, {5, 5}, {10, 0}, "walk")}},
      {"far target, curve left", {point(O, 0, {5, 5}, {10, 8}, "walkAngleL")}},
      {"far target, curve right", {point(O, 0, {5, 5}, {10, -5}, "walkAngleR")}},
      {"far target, turn left", {point(O, 0, {5, 5}, {0, 10}, "turnL")}},
      {"far target, turn right", {point(O, 0, {5, 5}, {0, -10}, "turnR")}},
      {"behind the target", {point(O, 0, {5, 5}, {-0.8, 0}, "bwalk")}},
      {"in front of the target", {point(O, 0, {5, 5}, {0.8, 0}, "walk")}},
      {"beside the target, it to the left", {point(O, 0, {5, 5}, {0, 0.5}, "sideWalkR")}},
      {"beside the target, it to the right", {point(O, 0, {5, 5}, {0, -0.5}, "sideWalkL")}},
      {"first turn to face +x", {point(O, -30, {5, 5}, {0, 0.5}, "turnL")}},
      {"first turn to face +x, other way", {point(O, 30, {5, 5}, {0, 0.5}, "turnR")}},
  });
}

TEST(Planning, PointPlannerArrival) {
  runFresh({"arrive beside the target",
            {
                point(O, 0, {3, 3}, {0, 0.5}, "sideWalkR"),
                point(O, 0, {3, 3}, {0, 0.3}, "sideWalkR"),  // still on the way
                point(O, 0, {3, 3}, {0, -0.3}, "sideWalkL"),
                point(O, 0, {3, 3}, {0, 0.15}, "turnL"),      // arrived: face the ball
                point(O, 0, {3, 0.2}, {0, 0.15}, ""),         // ball within 10 deg
                point(O, 0, {3, -3}, {0, 0.15}, "turnR"),
                point(O, 0, {3, 3}, {0, 0.3}, "turnL"),       // 0.3 m: still arrived
            }});
}

TEST(Planning, PointPlannerFlagHysteresis) {
  // door: set beyond 3 m, cleared within 1 m; initially set.
  runFresh({"door initial", {point(O, 0, {5, 5}, polar(2, 60), "turnL")}});
  runFresh({"door",
            {
                point(O, 0, {5, 5}, {0.5, 0}, "walk"),          // within 1 m: cleared
                point(O, 0, {5, 5}, polar(2, 60), "walk"),      // fine positioning
                point(O, 0, {5, 5}, polar(4, 60), "turnL"),     // beyond 3 m: set
                point(O, 0, {5, 5}, polar(2, 60), "turnL"),     // still steering
            }});
  // angjolo: set beyond 25 deg off +x, cleared within 5 deg; initially set.
  runFresh({"angjolo",
            {
                point(O, -10, {5, 5}, {0, 0.5}, "turnL"),
                point(O, 0, {5, 5}, {0, 0.5}, "sideWalkR"),
                point(O, -10, {5, 5}, {0, 0.5}, "sideWalkR"),
                point(O, -30, {5, 5}, {0, 0.5}, "turnL"),
            }});
  // setx: set beyond 0.2 m of x error near the target, cleared below 0.1 m.
  runFresh({"setx",
            {
                point(O, 0, {5, 5}, {0.15, 0.3}, "walk"),       // initially set
                point(O, 0, {5, 5}, {0.05, 0.3}, "sideWalkR"),  // cleared
                point(O, 0, {5, 5}, {0.15, 0.3}, "sideWalkR"),  // stays cleared
                point(O, 0, {5, 5}, {0.3, 0.5}, "sideWalkR"),   // 0.4 m or more away: 0.4
                point(O, 0, {5, 5}, {0.25, 0.3}, "walk"),       // set again
            }});
  // dist2: cleared within 0.2 m, set again only beyond 0.4 m.
  runFresh({"dist2",
            {
                point(O, 0, {3, 3}, {0, 0.1}, "turnL"),
                point(O, 0, {3, 3}, {0, 0.3}, "turnL"),
                point(O, 0, {3, 3}, {0, 0.5}, "sideWalkR"),
            }});
}

TEST(Planning, LiningUpRules) {
  runAll({
      {"at the ball, goal far off to the right",
       {lineUp({6, 0}, 90, {6, 0.3}, "sideTurnR", 1.2, true)}},
      {"at the ball, goal far off to the left",
       {lineUp({6, 0}, -90, {6, -0.3}, "sideTurnL", 1.2, true)}},
      {"ball beside the feet comes first", {lineUp(O, 0, {0.05, 0.18}, "bwalk")}},
      {"behind the ball, straight", {lineUp(O, 0, {1, 0}, "walk", 1.5)}},
      {"behind the ball, turn left", {lineUp(O, 0, {1, 1}, "turnL")}},
      {"behind the ball, turn right", {lineUp(O, 0, {1, -1}, "turnR")}},
      {"behind the ball, curve left", {lineUp(O, 0, {1, 0.3}, "walkAngleL")}},
      {"behind the ball, curve right", {lineUp(O, 0, {1, -0.3}, "walkAngleR")}},
      {"level with the ball counts as behind", {lineUp(O, 0, {-0.01, 1}, "turnL")}},
      {"in front, ball straight behind", {lineUp(O, 0, {-1, 0}, "bwalk")}},
      {"in front, ball behind left", {lineUp(O, 20, {-1, 0}, "bwalkAngleR")}},
      {"in front, ball behind right", {lineUp(O, -20, {-1, 0}, "bwalkAngleL")}},
      {"in front, turn away left", {lineUp(O, 60, {-1, 0}, "turnR")}},
      {"in front, turn away right", {lineUp(O, -60, {-1, 0}, "turnL")}},
      {"in front, bearing 90 exactly", {lineUp(O, 90, {-1, 0}, "turnR")}},
      {"in front, turn to the ball", {lineUp(O, 140, {-1, 0}, "turnL")}},
      {"in front, turn to the ball, right", {lineUp(O, -140, {-1, 0}, "turnR")}},
      {"in front, curve to the ball", {lineUp(O, 160, {-1, 0}, "walkAngleL")}},
      {"in front, curve to the ball, right", {lineUp(O, -160, {-1, 0}, "walkAngleR")}},
      {"in front, facing the ball", {lineUp(O, 180, {-1, 0}, "walk", 1.5)}},
  });
}

TEST(Planning, LiningUpToleranceByDepth) {
  // Behind the half-way line the tolerance is 110 deg.
  runFresh({"tolerance behind the half-way line",
            {
                lineUp({-5, 0}, 0, ahead({-5, 0}, 0), "walk", 1.5, true),
                lineUp({-5, 0}, 100, ahead({-5, 0}, 100), "walk", 1.5, true),
                lineUp({-5, 0}, 115, ahead({-5, 0}, 115), "sideTurnR", 1.2, true),
            }});
  // On the half-way line itself, of either sign, the tolerance is the cap.
  for (double zero : {0.0, -0.0}) {
    const VecPosition me(zero, 0);
    runFresh({std::signbit(zero) ? "tolerance at x = -0" : "tolerance at x = 0",
              {
                  lineUp(me, 0, ahead(me, 0), "walk", 1.5, true),
                  lineUp(me, 100, ahead(me, 100), "walk", 1.5, true),
                  lineUp(me, 115, ahead(me, 115), "sideTurnR", 1.2, true),
              }});
  }
  // At x = 4: 120 / (4 / 3) = 90 deg.
  runFresh({"tolerance at x = 4",
            {
                lineUp({4, 0}, 0, ahead({4, 0}, 0), "walk", 1.5, true),
                lineUp({4, 0}, 85, ahead({4, 0}, 85), "walk", 1.5, true),
                lineUp({4, 0}, 95, ahead({4, 0}, 95), "sideTurnR", 1.2, true),
            }});
  // At x = 8: 45 deg, raised to 60.
  runFresh({"tolerance at x = 8",
            {
                lineUp({8, 0}, 0, ahead({8, 0}, 0), "walk", 1.5, true),
                lineUp({8, 0}, 55, ahead({8, 0}, 55), "walk", 1.5, true),
                lineUp({8, 0}, 65, ahead({8, 0}, 65), "sideTurnR", 1.2, true),
            }});
  // At x = 12.5: 360 / 12.5 = 28.8 deg, and cleared below 20.
  runFresh({"tolerance at x = 12.5",
            {
                lineUp({12.5, 0}, 0, ahead({12.5, 0}, 0), "walk", 1.5, true),
                lineUp({12.5, 0}, 25, ahead({12.5, 0}, 25), "walk", 1.5, true),
                lineUp({12.5, 0}, 30, ahead({12.5, 0}, 30), "sideTurnR", 1.2, true),
                lineUp({12.5, 0}, 25, ahead({12.5, 0}, 25), "sideTurnR", 1.2, true),
                lineUp({12.5, 0}, 15, ahead({12.5, 0}, 15), "walk", 1.5, true),
            }});
  // Near the opponent goal mouth the aim point moves behind the goal line:
  // from (14, 1.2) facing -45 deg, (15.5, 0) is 6 deg off, (14.5, 0) 22 deg.
  runFresh({"aim behind the goal near the mouth",
            {lineUp({14, 1.2}, -45, ahead({14, 1.2}, -45), "walk", 1.5, true)}});
  // Wide of the goal with the goal more than 35 deg off, side turns start
  // whatever the tolerance.
  runFresh({"wide of the goal",
            {
                lineUp({0, 5}, -19, ahead({0, 5}, -19), "walk", 1.5, true),
                lineUp({0, 5}, 40, ahead({0, 5}, 40), "sideTurnR", 1.2, true),
            }});
}

TEST(Planning, LiningUpFlagHysteresis) {
  // nb: set within 0.4 m of the ball, kept up to 0.6 m while the ball is not
  // behind; initially set. At the ball the left foot (5.5 cm left) steers
  // onto it: 10 cm left of that foot is 11 deg off.
  runFresh({"nb initial", {lineUp(O, 0, {0.5, 0.155}, "walkAngleL", 1.2, true)}});
  runFresh({"nb",
            {
                lineUp(O, 0, {0.3, 0.055}, "walk", 1.5, true),
                lineUp(O, 0, {0.5, 0.155}, "walkAngleL", 1.2, true),  // kept
                lineUp(O, 0, {-0.02, 0.5}, "turnL", 1.2, true),     // not 3 cm behind: kept
                lineUp(O, 0, {-0.5, 0.1}, "bwalkAngleR"),           // ball behind: cleared
                lineUp(O, 0, {0.5, 0.1}, "walk", 1.5),              // stays cleared
                lineUp(O, 0, {1, 0}, "walk", 1.5),
            }});
  // ng: set beyond the tolerance (60 deg at x = 6), cleared below 40 deg.
  runFresh({"ng",
            {
                lineUp({6, 0}, 90, ahead({6, 0}, 90), "sideTurnR", 1.2, true),
                lineUp({6, 0}, 50, ahead({6, 0}, 50), "sideTurnR", 1.2, true),
                lineUp({6, 0}, 30, ahead({6, 0}, 30), "walk", 1.5, true),
                lineUp({6, 0}, 50, ahead({6, 0}, 50), "walk", 1.5, true),
            }});
}

TEST(Planning, FlagsStartSet) {
  // Each first call falls in its flag's band between set and clear, so the
  // answer shows the initial value.
  runAll({
      // n1: ball 1.8 m away keeps the near approach (the far one says "wlk").
      {"n1 initial", {chase(O, 0, {-1.8, 0}, "bwalk")}},
      // Xa: ball only 5 cm further forward still counts as ahead: side step
      // (with Xa cleared it would walk with a side step instead).
      {"Xa initial", {approach(true, O, 0, {0.05, 0.6}, "sideWalkR")}},
      // x: about 1 m from a ball behind and to the left, no rule touches it:
      // lined up, so turn to the goal (not toward the ball, "turnL").
      {"x initial", {approach(true, O, 90, {-0.68, 0.7}, "turnR")}},
      // dist2: 0.3 m from the target is still on the way: side step, not a
      // turn to the ball.
      {"dist2 initial", {point(O, 0, {3, 3}, {0, 0.3}, "sideWalkR")}},
      // ng: goal 50 deg off at x = 6 (tolerance 60, clear below 40).
      {"ng initial", {lineUp({6, 0}, 50, ahead({6, 0}, 50), "sideTurnR", 1.2, true)}},
  });
}

TEST(Planning, EntryChoosesThePlanner) {
  runAll({
      // Walking home always uses the point planner; chasing in the same
      // situation uses the close approach.
      {"home walk", {entry(false, O, 0, {0.3, 0}, {0, 3}, "turnL")}},
      {"chase", {chase(O, 0, {0.3, 0.055}, "walk")}},
      // From x = 4 on, the approach planner is never used.
      {"steer to a far target",
       {
           chase({5, 0}, 0, {8, 0}, "walk"),
           chase({5, 0}, 0, {8, -1.5}, "walkAngleR"),
           chase({5, 0}, 0, {8, 3}, "turnL"),
           chase({5, 0}, 0, {6, 0}, "walk", 1.5),  // within 2.5 m: lining up
           chase({5, 0}, 0, {7.6, 0}, "walk", 1.5),
       }},
      {"x = 4 is in front", {chase({4, 0}, 0, {5, 0}, "walk", 1.5)}},
  });
}

TEST(Planning, EntryFlagHysteresis) {
  // before: cleared at the ball, set again beyond 1.8 m.
  runFresh({"before",
            {
                // the ball in front of the left foot throughout
                chase(O, 0, {1, 0.055}, "walk"),               // initially set: approach
                chase(O, 0, {0.1, 0.055}, "walk", 1.5, true),  // at the ball: cleared
                chase(O, 0, {1, 0.055}, "walk", 1.5),          // lining up from now on
                chase(O, 0, {1.8, 0}, "walk", 1.5),            // 1.8 m exactly: kept
                chase(O, 0, {2, 0.055}, "walk"),               // set: approach again
            }});
  // Walking home updates the entry's flags too.
  runFresh({"before while walking home",
            {
                entry(false, O, 0, {0.1, 0}, {0, 3}, "turnL"),  // at the ball: cleared
                chase(O, 0, {1, 0}, "walk", 1.5),               // so: lining up
            }});
  // n1: set within 1.5 m, cleared beyond 2 m; decides near or far approach.
  runFresh({"n1",
            {
                chase(O, 0, {-1, 0}, "bwalk"),
                chase(O, 0, {-1.8, 0}, "bwalk"),
                chase(O, 0, {-2.2, 0}, "wlk"),
                chase(O, 0, {-1.8, 0}, "wlk"),
                chase(O, 0, {-1.4, 0}, "bwalk"),
            }});
}

}  // namespace
