/*
 * Turns "NAME=VALUE" text into a change to one gait number, through a table that pairs each
 * accepted name with a pointer to a double member. Setting a value searches that table and writes
 * through the matching pointer, and the list of names shown for an unknown one is built from the
 * same table, so the two cannot disagree. The table is constant and shared; the numbers belong to
 * each GaitParams object. The balance numbers are also handed on as a separate struct, a snapshot
 * that has to be taken after the overrides are in.
 */
#include "skills/GaitParams.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// One settable number. The member pointer names a field of the class, not of one object, so a
// single table serves every GaitParams; it accepts only members of type double, which is why even
// the 0 or 1 switches are doubles.
struct Entry {
  const char* name;
  double GaitParams::*field;
};

// A new field needs a row here as well as its declaration: without one it keeps its default and
// set() refuses its name. Names must be unique, since the search stops at the first match. The row
// order matters only for the order in which names() lists them.
const Entry kEntries[] = {
    {"leg_cycle", &GaitParams::legCycle},
    {"stride", &GaitParams::stride},
    {"hip_shift", &GaitParams::hipShift},
    {"lift", &GaitParams::lift},
    {"stride_top", &GaitParams::strideTop},
    {"stride_ramp", &GaitParams::strideRamp},
    {"lift_top", &GaitParams::liftTop},
    {"lift_ramp", &GaitParams::liftRamp},
    {"angle_stride", &GaitParams::angleStride},
    {"side_walk_stride", &GaitParams::sideWalkStride},
    {"turn_lift_min", &GaitParams::turnLiftMin},
    {"hip_height", &GaitParams::hipHeight},
    {"hip_forward", &GaitParams::hipForward},
    {"lean", &GaitParams::lean},
    {"arm_swing", &GaitParams::armSwing},
    {"joint_gain", &GaitParams::jointGain},
    {"mode_hold", &GaitParams::modeHold},
    {"turn_ramp", &GaitParams::turnRamp},
    {"stop_decay", &GaitParams::stopDecay},
    {"walk_lift_min", &GaitParams::walkLiftMin},
    {"walk_lift_rise", &GaitParams::walkLiftRise},
    {"walk_lift_from", &GaitParams::walkLiftFrom},
    {"side_top", &GaitParams::sideTop},
    {"side_reverse", &GaitParams::sideReverse},
    {"turn_on_step", &GaitParams::turnOnStep},
    {"sway", &GaitParams::sway},
    {"sway_phase", &GaitParams::swayPhase},
    {"lift_shape", &GaitParams::liftShape},
    {"land_soft", &GaitParams::landSoft},
    {"far_cycle", &GaitParams::farCycle},
    {"far_cycle_ramp", &GaitParams::farCycleRamp},
    {"far_cycle_drop", &GaitParams::farCycleDrop},
    {"balance_ref", &GaitParams::balanceRef},
    {"balance_ankle", &GaitParams::balanceAnkle},
    {"balance_ankle_rate", &GaitParams::balanceAnkleRate},
    {"balance_hip", &GaitParams::balanceHip},
    {"balance_hip_rate", &GaitParams::balanceHipRate},
    {"balance_limit", &GaitParams::balanceLimit},
    {"balance_shift", &GaitParams::balanceShift},
    {"balance_shift_rate", &GaitParams::balanceShiftRate},
    {"walk_kick", &GaitParams::walkKick},
    {"walk_kick_cycles", &GaitParams::walkKickCycles},
    {"walk_kick_hip", &GaitParams::walkKickHip},
    {"walk_kick_knee", &GaitParams::walkKickKnee},
    {"walk_kick_ankle", &GaitParams::walkKickAnkle},
    {"walk_kick_support", &GaitParams::walkKickSupport},
    {"walk_kick_lead", &GaitParams::walkKickLead},
    {"walk_kick_near", &GaitParams::walkKickNear},
    {"walk_kick_far", &GaitParams::walkKickFar},
    {"walk_kick_fold_cycles", &GaitParams::walkKickFoldCycles},
    {"walk_kick_fold_hip", &GaitParams::walkKickFoldHip},
    {"walk_kick_fold_knee", &GaitParams::walkKickFoldKnee},
    {"walk_kick_brake_cycles", &GaitParams::walkKickBrakeCycles},
    {"walk_kick_brake_hip", &GaitParams::walkKickBrakeHip},
    {"walk_kick_brake_knee", &GaitParams::walkKickBrakeKnee},
    {"walk_kick_brake_support", &GaitParams::walkKickBrakeSupport},
    {"walk_kick_after", &GaitParams::walkKickAfter},
    {"walk_kick_stride", &GaitParams::walkKickStride},
    {"walk_kick_min_stride", &GaitParams::walkKickMinStride},
    {"clear_crowd", &GaitParams::clearCrowd},
    {"shot_near", &GaitParams::shotNear},
    {"shot_lane", &GaitParams::shotLane},
    {"kick_steady_wait", &GaitParams::kickSteadyWait},
    {"kick_ask_rate", &GaitParams::kickAskRate},
    {"dribble", &GaitParams::dribble},
    {"keeper_line", &GaitParams::keeperLine},
    {"attack_depth", &GaitParams::attackDepth},
    {"shot_walk_kick", &GaitParams::shotWalkKick},
    {"mouth_heading", &GaitParams::mouthHeading},
    {"ko_back", &GaitParams::koBack},
    {"ko_deg", &GaitParams::koDeg},
    {"ko_y", &GaitParams::koY},
    {"ko_reach", &GaitParams::koReach},
    {"ko_walk", &GaitParams::koWalk},
    {"ko_rebeam", &GaitParams::koRebeam},
    {"ko_fwd_min", &GaitParams::koFwdMin},
    {"ko_fwd_max", &GaitParams::koFwdMax},
    {"ko_lat_min", &GaitParams::koLatMin},
    {"ko_lat_max", &GaitParams::koLatMax},
    {"approach_slow_from", &GaitParams::approachSlowFrom},
    {"approach_slow_min", &GaitParams::approachSlowMin},
    {"approach_slow_rate", &GaitParams::approachSlowRate},
    {"approach_slow_free", &GaitParams::approachSlowFree},
    {"kick_far", &GaitParams::kickFar},
    {"kick_lift_hip", &GaitParams::kickLiftHip},
    {"kick_long", &GaitParams::kickLong},
    {"getup_yield", &GaitParams::getupYield},
    {"getup_yield_near", &GaitParams::getupYieldNear},
    {"side_flip", &GaitParams::sideFlip},
    {"side_roll_end", &GaitParams::sideRollEnd},
    {"side_front_from", &GaitParams::sideFrontFrom},
    {"side_roll_crowd", &GaitParams::sideRollCrowd},
    {"side_roll_straight", &GaitParams::sideRollStraight},
    {"back_quick_neutral", &GaitParams::backQuickNeutral},
    {"attack_back", &GaitParams::attackBack},
    {"defend_gap", &GaitParams::defendGap},
};

}  // namespace

// On failure no field is changed; on success error is left as it was, so the result, not the text,
// tells the two apart. Ranges such as "0 or 1" are not checked here. Setting the same name again
// replaces the earlier value.
bool GaitParams::set(const std::string& assignment, std::string& error) {
  // The split is at the first "=", so "lift=0.02=3" gives the name "lift" and the text "0.02=3",
  // which is then refused because parsing stops at the second "=". Blanks are not trimmed: "lift
  // =1" looks up "lift " and finds nothing.
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    error = "--param wants NAME=VALUE, got \"" + assignment + "\"";
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string text = assignment.substr(eq + 1);
  for (const Entry& e : kEntries) {
    if (name != e.name) continue;
    // The whole text must be one number: strtod alone would take "0.5x"
    // as 0.5, or skip leading blanks.
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
    // would otherwise reject a good value.
    errno = 0;
    // Empty text or a leading blank becomes NAN without calling strtod; end then stays null, but
    // the finite test below fails first. The cast keeps isspace defined for characters with a
    // negative char value.
    const double v = text.empty() || std::isspace((unsigned char)text[0]) ? NAN : std::strtod(text.c_str(), &end);
    // "inf" and "nan" parse in full, so only the finite test stops them. The end test demands that
    // all the text was used: for "0.5x" end stops after 3 of 4 characters.
    if (!std::isfinite(v) || errno == ERANGE || end != text.c_str() + text.size()) {
      error = "--param " + name + ": \"" + text + "\" is not a finite number";
      return false;
    }
    this->*e.field = v;
    return true;
  }
  error = "--param: unknown name \"" + name + "\" (known: " + names() + ")";
  return false;
}

std::string GaitParams::names() {
  std::string out;
  for (const Entry& e : kEntries) {
    // The blank goes before every name but the first, so the list has none at either end.
    if (!out.empty()) out += ' ';
    out += e.name;
  }
  return out;
}

// Copies the values as they stand now; a later set() does not reach a struct already returned. The
// ankle and hip gains stay in degrees and the shift gains in metres, with no conversion here.
BalanceGains GaitParams::balanceGains() const {
  BalanceGains g;
  g.ref = balanceRef;
  g.anklePitch = balanceAnkle;
  g.ankleRate = balanceAnkleRate;
  g.hipPitch = balanceHip;
  g.hipRate = balanceHipRate;
  g.limit = balanceLimit;
  g.shift = balanceShift;
  g.shiftRate = balanceShiftRate;
  return g;
}
