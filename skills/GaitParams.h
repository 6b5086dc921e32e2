#pragma once
#include <string>

#include "world/Tilt.h"

// The gait's tunable numbers. The defaults are the gait as measured in
// docs/physics.md; a player started with `--param NAME=VALUE` overrides
// them, so that a search on the server can try values without rebuilding.
struct GaitParams {
  double legCycle = 22;       // leg_cycle: rad/s (one step pair per 0.286 s; 20.94 before)
  double stride = 0.05;       // stride: foot-to-foot amplitude per unit of stride factor, m
  double hipShift = 0.5;      // hip_shift: the hip's fore-aft swing, share of the stride
  double lift = 0.017;        // lift: foot-to-foot lift per unit of lift factor, m
  double strideTop = 0.1;     // stride_top: a far walk's stride factor grows to speed + this
  double strideRamp = 0.005;  // stride_ramp: its growth per cycle above 0.98
  double liftTop = 1.4;       // lift_top: lift factor reached in a long walk
  double liftRamp = 0.005;    // lift_ramp: its growth per cycle
  double angleStride = 1.1;   // angle_stride: stride factor of an angled walk
  double sideWalkStride = 0.9;  // side_walk_stride: stride factor of a side step while walking
  double turnLiftMin = 0.015;   // turn_lift_min: least foot lift while turning, m
  double hipHeight = 0;       // hip_height: added to the neutral crouch's hip height, m
  double hipForward = 0;      // hip_forward: hip moved forward over the feet, m
  double lean = 0;            // lean: torso pitch forward, degrees on both hip pitches
  double armSwing = 30;       // arm_swing: elbow swing amplitude, degrees
  double jointGain = 0.5;     // joint_gain: leg joint speed, share of the remaining angle a cycle
  double modeHold = 0;        // mode_hold: cycles a new walking mode must be asked for before it is taken
  double turnRamp = 0;        // turn_ramp: a turn's hip yaw grows by this many degrees a cycle to 5 (0: 5 at once)
  // Turns and side steps let the lift factor sink to 0.75; a forward walk
  // begun after them kept that low lift while its stride grew back to full,
  // and the swing foot caught the ground (the chase's forward falls). With
  // walk_lift_min the forward walks raise the lift factor to at least this
  // by walk_lift_rise a cycle. 0: the lift left as it was. Not within
  // walk_lift_from of the ball: there the last steps set up the kick, and
  // the higher lift made the kick on the right fall.
  double walkLiftMin = 1;     // walk_lift_min: least lift factor of a forward walk
  double walkLiftRise = 0.02; // walk_lift_rise: its climb a cycle
  double walkLiftFrom = 0.8;  // walk_lift_from: the floor only with the ball farther than this, m
  // Plain side steps widen their hip and ankle roll from 2 to side_top
  // degrees; with side_reverse a side step the other way starts again from
  // 2 (the wide step of the old side thrown the other way tipped the robot
  // over in the direction it was moving).
  double sideTop = 4;         // side_top: widest side step, degrees of hip roll
  double sideReverse = 1;     // side_reverse: 1 to restart the width on a reversal
  double stopDecay = 0.05;    // stop_decay: stride factor shed a cycle when turning, side-stepping or stepping in place
  // A turn asked for while walking another way is begun only where the
  // swing flag changes (the hip yaw would flip there anyway), so its first
  // offsets are not thrown mid-step. 0: at once; 1: turns; 2: every new mode.
  double turnOnStep = 0;      // turn_on_step: 0, 1 or 2
  // Lateral sway: both hip rolls turn by sway * sin(leg phase + sway_phase)
  // and both ankle rolls the other way, so the legs stay parallel and the
  // hip moves sideways over the stance foot. 0: no sway (the gait before).
  double sway = 0;            // sway: hip roll amplitude, degrees
  double swayPhase = 0;       // sway_phase: lead of the sway over the foot lift, degrees
  // Foot lift profile. 0: the legs lengthen and shorten in turn (a sine
  // each, the stance leg pushing down as the swing leg folds); 1: only the
  // swing leg folds and the stance leg keeps its length.
  double liftShape = 0;       // lift_shape: 0 to 1, blend of the two
  // The lift follows sin(phase), so a foot comes down at its fastest just
  // as it lands; sin|sin| brings it down with no vertical speed.
  double landSoft = 0;        // land_soft: 0 to 1, blend of sin and sin|sin|
  // A quicker leg cycle in the far walk only (forward, ball farther than
  // 0.8 m, stride grown past 1): a quicker cycle everywhere threw the robot
  // over in turns and at the kick. The cycle climbs toward far_cycle by
  // far_cycle_ramp rad/s a cycle there and sinks back to leg_cycle by
  // far_cycle_drop anywhere else (quickly: turns and the last steps to the
  // ball begun at the quicker cycle fell more); the leg phase stays
  // continuous. 0: off.
  double farCycle = 0;        // far_cycle: rad/s
  double farCycleRamp = 0.05; // far_cycle_ramp: rad/s a cycle
  double farCycleDrop = 0.5;  // far_cycle_drop: rad/s a cycle
  // Balance feedback from the torso's pitch (world/Tilt.h), on both legs'
  // ankle and hip pitch targets while walking.
  double balanceRef = 0;        // balance_ref: the walking pitch it holds, degrees forward
  double balanceAnkle = 0;      // balance_ankle: ankle degrees per degree of pitch error
  double balanceAnkleRate = 0;  // balance_ankle_rate: ankle degrees per deg/s of pitch rate
  double balanceHip = 0;        // balance_hip: hip degrees per degree of pitch error
  double balanceHipRate = 0;    // balance_hip_rate: hip degrees per deg/s of pitch rate
  double balanceLimit = 10;     // balance_limit: largest offset, degrees
  double balanceShift = 0;      // balance_shift: hip moved back, m per degree of pitch error
  double balanceShiftRate = 0;  // balance_shift_rate: the same, m per deg/s of pitch rate
  // The kick from the walk: with walk_kick 1 the attacker does not stop for
  // the standing kick but keeps walking, and the kicking leg's next swing is
  // replaced by a strike (joint speeds in degrees a cycle) while the gait's
  // clock, and so the supporting leg, holds still.
  double walkKick = 0;          // walk_kick: 1 to kick from the walk
  double walkKickCycles = 7;    // walk_kick_cycles: the strike's length, cycles
  double walkKickHip = 8;       // walk_kick_hip: kicking hip pitch speed in the strike
  double walkKickKnee = 5;      // walk_kick_knee: kicking knee speed (straightening) in the strike
  double walkKickAnkle = -3;    // walk_kick_ankle: kicking ankle pitch speed in the strike
  double walkKickSupport = 0;   // walk_kick_support: supporting hip pitch speed in the strike
  double walkKickLead = 2;      // walk_kick_lead: the strike starts this many cycles into the swing
  // The kicking leg's swing becomes a strike only with the ball this far
  // ahead of the body's centre (along its heading) as the swing starts;
  // farther, the gait waits for the next swing; nearer, it gives up.
  double walkKickNear = 0.16;   // walk_kick_near: m
  double walkKickFar = 0.22;    // walk_kick_far: m
  // Before the strike a wind-up lifts the kicking foot off the ground (a
  // planted foot turns the hip's swing into the torso's).
  double walkKickFoldCycles = 3;  // walk_kick_fold_cycles: the wind-up's length, cycles
  double walkKickFoldHip = 0;     // walk_kick_fold_hip: kicking hip pitch speed in the wind-up
  double walkKickFoldKnee = -7;   // walk_kick_fold_knee: kicking knee speed in the wind-up
  // After the strike a brake, the gait's clock still held: the kicking
  // thigh swings back and the supporting hip brings the body forward.
  double walkKickBrakeCycles = 5;  // walk_kick_brake_cycles: the brake's length, cycles
  double walkKickBrakeHip = -5;    // walk_kick_brake_hip: kicking hip pitch speed in the brake
  double walkKickBrakeKnee = 0;    // walk_kick_brake_knee: kicking knee speed in the brake
  double walkKickBrakeSupport = 0; // walk_kick_brake_support: supporting hip pitch speed in the brake
  // After the kick the gait walks straight on for this many cycles, whatever
  // mode is asked for (turns and steps back soon after the strike came
  // before most falls).
  double walkKickAfter = 0;        // walk_kick_after: cycles
  // An armed strike is dropped at a swing that starts with the stride
  // factor below this (a robot hardly walking; near the other goal the ball
  // player mostly turns round the ball, its stride decaying).
  double walkKickMinStride = 0.5;  // walk_kick_min_stride: stride factor
  // While the kick from the walk is on (walk_kick), armed, or about to be
  // (the planner's zone: shot_walk_kick, in shot range, the standing kick
  // held back), within approach_slow_from of the ball the forward walks'
  // stride factor is shed (approach_slow_rate a cycle) down to this, in
  // place of the standing kick's slow-down: at the near walk's full stride
  // the body passed the strike's window between two swings of the kicking
  // leg. 0: no cap (and no slow-down while the kick from the walk is on).
  double walkKickStride = 0;       // walk_kick_stride: stride factor
  // The standing kick holds its neutral pose at most this many cycles for
  // the torso to settle before it leans onto one leg (Skill::kickTorsoSteady);
  // 0 (the default): it leans at once. 25 was measured and did not fall
  // measurably less (docs/physics.md, 2026-12-17).
  double kickSteadyWait = 0;       // kick_steady_wait: cycles
  // The standing kick is asked for only while the torso's pitch rate
  // (deg/s, + tipping forward) is above this: asked while the walk swung
  // the torso back, the robot pitched forward in the neutral pose and fell
  // more often (docs/physics.md, 2026-12-17). -1000: any rate (off).
  double kickAskRate = -1000;      // kick_ask_rate: deg/s
  // The standing kick is asked for only with the ball nearer than this to
  // the body's centre (m). The kick's foot meets a ball that lay more than
  // about 16.5 cm ahead of the supporting foot late or not at all (the
  // 1.4 m kicks and the misses); asked at the window's far end the ball
  // often lay there. The robot's reading of the ball is 1 to 4 cm off there,
  // so 0.18 gave as many misses from balls lying too near (docs/physics.md,
  // 2026-12-18, "The standing kick's misses").
  double kickFar = 0.2;            // kick_far: m
  // The kicking thigh's swing forward while the standing kick lifts that
  // foot (degrees a cycle, 8 cycles). With 2 (before 2026-12-18) the foot
  // came down again ahead of where it rose and pushed a ball lying within
  // about 13.5 cm of the feet away before the strike; 0 lifts it in place.
  double kickLiftHip = 0;          // kick_lift_hip: degrees a cycle
  // The standing kick's plan: 0 the kick above, 1 the long kick (a long
  // backswing, the body carried forward into the strike; skills/Kick.cpp),
  // except at a kick-off. 1: 4.5 to 4.6 m median against 3.5 on the left
  // field side, 3.4 against 3.0 on the right, as many falls
  // (docs/physics.md, 2026-12-18, "A long kick").
  double kickLong = 1;             // kick_long: 0 or 1
  // The last steps before the standing kick: within approach_slow_from of
  // the ball the forward walks' stride factor is held under a cap that falls
  // linearly from 1 there to approach_slow_min at the kick's 0.2 m, shed by
  // approach_slow_rate a cycle, so the robot reaches the kick without the
  // forward pitch of a full stride (leans begun pitched 21 to 30 degrees
  // forward fell; docs/physics.md, 2026-12-17, "The approach"). 0: off, the
  // near walk's stride of 0.9 to 1.2 up to the kick. 0.6 halved the kick's
  // falls in the lab, but in a match the slower robot at the ball lost it
  // (docs/physics.md, "The merged build of the evening"); with
  // approach_slow_free it slows only where the kick will come
  // (docs/physics.md, 2026-12-18, "The standing kick's misses").
  double approachSlowFrom = 0.6;   // approach_slow_from: m
  double approachSlowMin = 0.4;    // approach_slow_min: stride factor at the ball
  double approachSlowRate = 0.03;  // approach_slow_rate: stride factor shed a cycle
  // 1: the ramp only while the kick may be asked for at the ball (no
  // opponent holds it back: Decide::opponentsHoldKick); with an opponent
  // near, no kick comes and the ball goes to whoever reaches it first.
  // 0: the ramp whenever the robot walks at the ball.
  double approachSlowFree = 1;     // approach_slow_free: 0 or 1

  // Away from the other goal a kick waits while an opponent is this near the
  // ball (the kick takes over a second and gives the ball away if reached).
  double clearCrowd = 2.5;  // clear_crowd: m
  // Within shot range only an opponent this near the ball, or this near the
  // ball's path to the aim, holds back the shot.
  double shotNear = 1.2;    // shot_near: m
  double shotLane = 0.35;   // shot_lane: m
  // At the ball with an opponent within clear_crowd of it (no kick will be
  // asked for there), 1 walks the body, not the kicking foot, into the ball
  // toward the goal, with wider steering bounds: lining the foot up for a
  // kick that will not come only gives the ball away. 0: the foot lines up.
  double dribble = 0;       // dribble: 0 or 1
  // The attackers' waiting points follow the ball toward the other goal up
  // to this x (m). At 9.5 the two not at the ball stood 4 to 5 m behind a
  // ball in front of the other goal, out of reach of a ball that came loose
  // from the crowd there.
  double attackDepth = 9.5; // attack_depth: m
  // ... and follow it back toward the own goal down to this x (m). At -4
  // player 7's home point (x -5 while the ball is deep in the own half)
  // lay among the waiting points (x -4.5 to -5.5): in 20 match halves 7 and
  // an attacker fell against each other 34 times away from the ball
  // (docs/physics.md, 2026-12-18, second session).
  double attackBack = -2;   // attack_back: m
  // Within shot range the standing kick seldom comes (an opponent is nearly
  // always within shot_near, and the ball seldom lies in its window), and the
  // walk only pushes the ball into the keeper. With shot_walk_kick 1 a ball
  // player whose kicking foot is lined up on a near ball, heading so that the
  // ball's path crosses the mouth, arms the kick from the walk (walk_kick_*)
  // whoever stands near. 0: no kick from the walk there.
  double shotWalkKick = 0;  // shot_walk_kick: 0 or 1
  // At the ball from x 11 on, 1 judges the heading by the ball's path along
  // it: the robot turns round the ball while that path passes outside a post
  // and walks on once it crosses the mouth 0.25 m inside both, instead of by
  // the angle to the goal's centre (a third of the time there went into
  // turns round the ball, and walks on with the path outside the mouth sent
  // the ball wide). 0: the angle to the centre.
  double mouthHeading = 0;  // mouth_heading: 0 or 1

  // The kick-off kicker's beam, for trying other spots: this far behind the
  // ball, this far to its left (m), facing this way (degrees); ko_back 0
  // keeps the formation's, (-0.24, -0.035, 0).
  double koBack = 0;        // ko_back: m
  double koY = -0.035;      // ko_y: m
  double koDeg = 0;         // ko_deg: degrees
  // The kick-off kicker walks straight in until the ball lies this near
  // ahead of its torso (m), for at most ko_walk seconds, then kicks.
  double koReach = 0.18;    // ko_reach: m
  double koWalk = 3;        // ko_walk: s (0: kicks from the beam spot)
  // Before the kick-off the kicker beams again, up to ko_rebeam times, while
  // the ball it reads beside its feet after a beam lies outside this window:
  // ahead of the torso ko_fwd_min to ko_fwd_max, left of the left foot
  // ko_lat_min to ko_lat_max (m). The server scatters beams by about 5 cm;
  // the kick-offs that failed from the beam spot had the ball 25 cm ahead
  // (docs/physics.md, 2026-12-18). 0: the first beam stands.
  double koRebeam = 3;      // ko_rebeam: beams
  double koFwdMin = 0.15;   // ko_fwd_min: m
  double koFwdMax = 0.23;   // ko_fwd_max: m
  double koLatMin = -0.07;  // ko_lat_min: m
  double koLatMax = 0.03;   // ko_lat_max: m

  // A stand-up retried at once after one that failed, with another robot
  // seen within getup_yield_near of the camera, first lies still for
  // getup_yield seconds on every other retry, by player number and retry
  // count (Act::yieldWait): two robots side by side that rise in step knock
  // each other over, and retry in step again (the lab's getup-pair). 0: off.
  double getupYield = 0;        // getup_yield: s
  double getupYieldNear = 1.0;  // getup_yield_near: m

  // How far in front of its goal line the keeper keeps its line (m). At
  // 0.5 its own place, read up to 0.7 m off after a fall, led it into its
  // goal, where it fell against the back (docs/physics.md, 2026-12-18).
  double keeperLine = 1.0;  // keeper_line: m
  // The defenders' first line keeps at least this far in front of the
  // keeper's line (m). With the keeper's line at 1 m the first line's bound
  // (1 m from the goal line) fell on it, and with the ball at the goal the
  // keeper and defenders 2 and 3 fell against each other there 15 times in
  // two halves (docs/physics.md, 2026-12-18, second session).
  double defendGap = 0.5;  // defend_gap: m

  // A side roll (onto the front) that left the robot on the same side,
  // played again at once this many times in a row, goes the other way from
  // then on: lying against another robot the roll fails over and over
  // (match traces: up to 12 rolls of 1.1 s in a row with a robot within
  // 0.8 m). The other way rolls it onto its back (12 of 12 alone in play,
  // docs/physics.md, 2026-12-18). 0: off; -1: always the other way (for
  // lab trials).
  double sideFlip = 2;  // side_flip: rolls

  // The side roll holds the robot tipped and then sets the standing stance
  // before the front stand-up begins (1.1 s in all). With side_roll_end a
  // robot that lies face down after the roll's first keyframe ends the roll
  // there, and the front stand-up starts from the roll's pose; one face down
  // no later than side_roll_end starts it side_front_from into its table,
  // past the first keyframe (arms over the head, legs straight): the arms
  // sweep from where the roll left them to the ground. Laid on a side in
  // play: 80
  // of 80 up within 6 s, medians 3.08 to 3.48 s, against 78 of 80 and 3.86
  // to 3.92 s with the whole table (docs/physics.md, "Quicker stand-ups
  // from a side"). side_roll_end 0: off, the table plays to its end. With
  // the straight roll below a robot turns over sooner and with its legs
  // where the front stand-up wants them, and 0.8 s is safe (0.72 with
  // the plain roll: later turn-overs failed).
  double sideRollEnd = 0.8;  // side_roll_end: s into the roll
  double sideFrontFrom = 0.42;  // side_front_from: s into the front stand-up
  // ... but not with another robot seen within side_roll_crowd in the last
  // second: beside a lying robot the pair failed more often with the
  // change (getup-pair-side, 52 of 64 up against 59). 0: no such check.
  double sideRollCrowd = 1.0;  // side_roll_crowd: m
  // The roll's tables: 0 hfl.txt / hfr.txt; 1 hfl-straight.txt /
  // hfr-straight.txt, the same tip, then the legs straightened (0.3 to
  // 0.45 s) instead of held folded, and the stance from 0.45 s. Laid on a
  // side in play, with side_roll_end 0.8: 79 of 80 up within 6 s, medians
  // 2.98 to 3.06 s, against 39 of 40 and 3.38 and 3.56 s for the plain
  // roll with 0.72 the same day (docs/physics.md, "Side rolls with
  // straight legs"). 0 with side_roll_end=0.72: the roll before.
  double sideRollStraight = 1;  // side_roll_straight: 0 or 1

  // The back stand-up's neutral pose before its table: 0 zero.txt (0.2 s
  // to the crouch, held to 0.3 s); 1 zero-back.txt, the same crouch
  // reached in 0.12 s and held to 0.16 s, so the sit-up begins 0.14 s
  // sooner.
  double backQuickNeutral = 0;  // back_quick_neutral: 0 or 1

  // Sets one number from "NAME=VALUE". False, with a line saying why in
  // error, for a missing "=", an unknown name or a value that is not one
  // finite number.
  bool set(const std::string& assignment, std::string& error);
  // The balance feedback's gains as the tilt filter's feedback takes them.
  BalanceGains balanceGains() const;
  // The names set() knows, blank-separated, for messages and the tuner.
  static std::string names();
};
