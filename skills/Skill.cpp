// Joint control (speed commands, stops, the head scan) and the keyframe
// motions: the motion-file loaders, the two table players and the motions
// built on them.
#include "skills/Skill.h"

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "world/RobotType.h"
#include "world/WorldModel.h"

namespace {

const int kJoints = 22;
const int kCols = 24;

// Mirror image of a joint across the robot's sagittal plane: the partner on
// the other side, and whether the angle changes sign (pan, roll and elbow
// joints do; pitch and the tilted hip yaw-pitch do not).
const int kMirrorJoint[kJoints] = {0,  1,  3,  2,  5,  4,  7,  6,  9,  8,  11,
                                   10, 13, 12, 15, 14, 17, 16, 19, 18, 21, 20};
const double kMirrorSign[kJoints] = {-1, 1, 1, 1, -1, -1, 1,  1,  1,  1,  1,
                                     1,  -1, -1, 1, 1, -1, -1, -1, -1, -1, -1};

// The joint a table row names: its column-0 number (less the player's base)
// taken as an int, or -1 when that is no joint 0..21. The range is checked
// on the double, since converting a number far outside int is undefined.
int jointOf(double number) { return number > -1 && number < kJoints ? (int)number : -1; }

// The end time of the last keyframe; a table without keyframe columns has
// none, and a column count beyond the table width reads its last column.
double lastEnd(double (*table)[24], int cols) {
  if (cols < 1) return 0;
  if (cols > kCols) cols = kCols;
  return table[1][cols - 1];
}

// The end time of a table's first keyframe (0 without one).
double firstEnd(double (*table)[24]) { return table[1][0] >= 2 ? table[1][1] : 0; }

// lle5 or rle5.
bool isAnklePitch(const std::string& name) {
  return name.size() == 4 && (name[0] == 'l' || name[0] == 'r') && name[1] == 'l' &&
         name[2] == 'e' && name[3] == '5';
}

// The back stand-up's check for a fall back: from this table time on (the
// sit-up is over and the fold forward under way), a filtered accelerometer
// reading along the torso's forward axis above this (lying within about 40
// degrees of flat on the back) means the attempt has failed.
const double kFallBackFrom = 1.0;
const double kFallBackAcc = 6.0;
// ... and its check for a tip onto the front: by this table time a robot
// on its way up has pushed back over its feet (traced: the torso's up axis
// reads about 8 m/s^2, a slow one 5), while one that tipped over from hands
// and knees lies face down (forward axis below -6, up axis below 3). It
// would lie there to the table's end (0.7 s more) before the front
// stand-up could begin.
const double kTipFrontFrom = 2.7;
const double kTipFrontUp = 3.0;
// ... and its check that the fold forward came: at this table time a robot
// folding forward reads -7 m/s^2 or less along its forward axis (traced in
// play), one that stays sitting and will fall back -4 or more. Still
// sitting, it plays the fold again from its first keyframe rather than
// fall back and start over (about 1.2 s later), at most kRefolds times.
const double kFoldCheckAt = 1.4;
const double kFoldedAcc = -5.5;
const double kFoldAgainFrom = 0.64;  // on the 0.02 s grid; the keyframe plays from 0.64
const int kRefolds = 2;

}  // namespace

Skill::Skill(WorldModel* model, const std::string& base) : wm(model), baseDir(base) {
  std::memset(standupB, 0, sizeof standupB);
  std::memset(standupF, 0, sizeof standupF);
  std::memset(hfr, 0, sizeof hfr);
  std::memset(hfl, 0, sizeof hfl);
  std::memset(hfrStraight, 0, sizeof hfrStraight);
  std::memset(hflStraight, 0, sizeof hflStraight);
  std::memset(zero, 0, sizeof zero);
  std::memset(zeroBack, 0, sizeof zeroBack);
  std::memset(zeroEh, 0, sizeof zeroEh);
  std::memset(standing, 0, sizeof standing);
  std::memset(standingK, 0, sizeof standingK);
  std::memset(standingBack, 0, sizeof standingBack);
  std::memset(diveL, 0, sizeof diveL);
  std::memset(diveR, 0, sizeof diveR);

  // standupB is read twice, first counted then named, so the named read
  // keeps the counted read's first start time.
  load(standupB, 24, "ACT/standupB.txt", "Could'nt Open File standUpB");
  fill1(standupF, "standupF", 96);
  fill1(standupB, "standupB", 24);
  load(standingK, 48, "ACT/standingK.txt", "Could'nt Open File divrR");
  load(hfr, 24, "ACT/hfr.txt", "Could'nt Open File hfr");
  load(hfl, 24, "ACT/hfl.txt", "Could'nt Open File hfl");
  load(hfrStraight, 24, "ACT/hfr-straight.txt", "Could'nt Open File hfr-straight");
  load(hflStraight, 24, "ACT/hfl-straight.txt", "Could'nt Open File hfl-straight");
  load(zero, 24, "ACT/zero.txt", "Could'nt Open File");
  load(zeroBack, 24, "ACT/zero-back.txt", "Could'nt Open File zero-back");
  load(zeroEh, 28, "ACT/zero-eh.txt", "Could'nt Open File");
  load(standing, 24, "ACT/standing.txt", "Could'nt Open File");
  // The tuned stance, when present, replaces the plain one.
  load(standing, 24, "ACT/standing2.txt", "Could'nt Open File");
  load(standingBack, 24, "ACT/standingBack.txt", "Could'nt Open File");
  load(diveL, 24, "ACT/dive.txt", "Could'nt Open File dive");

  // The dive is written for the left; the right one is its mirror image.
  std::memcpy(diveR, diveL, sizeof diveR);
  const int rows = (int)diveL[0][0];
  const int cols = (int)diveL[1][0];
  for (int k = 2; k < rows; ++k) {
    const int joint = jointOf(diveL[k][0]);
    if (joint < 0) continue;
    diveR[k][0] = kMirrorJoint[joint];
    for (int i = 1; i < cols; ++i) diveR[k][i] = kMirrorSign[joint] * diveL[k][i];
  }
}

std::string Skill::path(const std::string& file) const {
  const std::string plain = baseDir.empty() ? file : baseDir + "/" + file;
  // A robot type with its own keyframes for a motion has them beside the
  // plain file: standupB.txt for type 3 is standupB-type3.txt.
  const int type = wm->getRobotType();
  const std::size_t dot = plain.rfind(".txt");
  if (type == 0 || dot == std::string::npos || dot + 4 != plain.size()) return plain;
  const std::string typed = plain.substr(0, dot) + "-type" + std::to_string(type) + ".txt";
  return std::ifstream(typed).is_open() ? typed : plain;
}

void Skill::load(double (*table)[24], int capacity, const std::string& file,
                 const char* missingMsg) {
  std::ifstream in(path(file));
  if (!in.is_open()) {
    std::cerr << missingMsg << std::endl;
    return;
  }
  row = 0;
  col = 0;
  if (!(in >> row >> col)) return;  // empty: nothing to read
  if (row < 0 || col < 0 || row > capacity || col > kCols) {
    std::cerr << file << ": refused, " << row << " x " << col
              << " does not fit the table (at most " << capacity << " x " << kCols << ")"
              << std::endl;
    return;
  }
  // Read into a copy, so that a file refused below leaves the table as it was;
  // a short file fills only what it holds, like a read that stops early.
  // Row by row: each row is its own array, so no pointer walks past one.
  std::vector<double> copy;
  copy.reserve((size_t)capacity * kCols);
  for (int i = 0; i < capacity; ++i) copy.insert(copy.end(), table[i], table[i] + kCols);
  bool more = true;
  for (int i = 0; more && i < row; ++i) {
    for (int j = 0; j < col; ++j) {
      double v;
      if (!(in >> v)) {
        more = false;
        break;
      }
      copy[(size_t)i * kCols + j] = v;
    }
  }
  // The players take the row and column counts from the table itself.
  const double r = copy[0], c = copy[kCols];
  if (!(r >= 0 && r <= capacity && c >= 0 && c <= kCols)) {
    std::cerr << file << ": refused, its table claims " << r << " x " << c
              << " which does not fit (at most " << capacity << " x " << kCols << ")"
              << std::endl;
    return;
  }
  for (int i = 0; i < capacity; ++i)
    std::memcpy(table[i], copy.data() + (size_t)i * kCols, kCols * sizeof(double));
}

void Skill::fill1(double (*table)[24], std::string name, int capacity) {
  const std::string file = "./ACT/" + name + ".txt";
  std::ifstream in(path(file));
  if (!in.is_open()) return;
  double r, c;
  if (!(in >> r >> c)) return;
  if (!(r >= 0 && r <= capacity && c >= 0 && c <= kCols)) {
    std::cerr << file << ": refused, " << r << " x " << c
              << " does not fit the table (at most " << capacity << " x " << kCols << ")"
              << std::endl;
    return;
  }
  table[0][0] = r;
  table[1][0] = c;
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < c; ++j) {
      double v;
      if (!(in >> v)) return;
      // The counts were stored above; row 0 column 1 keeps what it held.
      if ((i == 0 && (j == 0 || j == 1)) || (i == 1 && j == 0)) continue;
      table[i][j] = v;
    }
  }
}

// ---- joint control ----

std::string Skill::moveJoint(std::string name, double speed) {
  // A speed that is not a number (a division by a vanishing time, or an
  // absurd angle somewhere upstream) must never reach the server: the joint
  // stops instead.
  double value = speed * 0.87;
  if (!std::isfinite(value)) value = 0;
  // The ankle pitch of type 2 turns faster than the plain model's, on which
  // the motions and the gait were tuned: sent faster, it threw the stand-up
  // from the back (5 of 20 up, 19 of 20 at the plain speed). So it is sent
  // no faster than the plain ankle turns.
  const double plainPitch = robotType(0).anklePitchSpeed;
  if (wm->body().anklePitchSpeed > plainPitch && std::fabs(value) > plainPitch &&
      isAnklePitch(name))
    value = value > 0 ? plainPitch : -plainPitch;
  // General format with 6 significant digits: the text of "%g" (to_chars
  // in that form is defined to write what printf writes), without printf's
  // cost.
  char buf[32];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  std::string out;
  out.reserve(name.size() + (r.ptr - buf) + 3);
  out += '(';
  out += name;
  out += ' ';
  out.append(buf, r.ptr);
  out += ')';
  return out;
}

std::string Skill::moveJointTo(std::string name, double target, double speed) {
  const double angle = wm->getJointAngle(name);
  if (std::fabs(angle - target) < 0.1) return "";
  double s = std::fabs(speed);
  if (target - angle <= 0) s = -std::fabs(speed);
  if (std::fabs(target - angle) < std::fabs(s)) s = target - angle;
  return moveJoint(name, s);
}

std::string Skill::fix() {
  // moveJoint(name, 0) for every joint, a zero speed being written "0". The
  // text gets room for what the cycle appends to it too: one allocation.
  std::string out;
  out.reserve(1024);
  for (int i = 0; i < kJoints; ++i) {
    out += '(';
    out += wm->jointNames[i];  // num2Str(i)
    out += " 0)";
  }
  return out;
}

std::string Skill::holdToes() {
  if (!wm->body().toes) return "";
  // Half the remaining angle a cycle, like the gait's joints: the toes stay
  // straight, so the foot is the plain model's flat foot.
  return moveJoint("lle7", 0.5 * (0 - wm->getJointAngle("lle7"))) +
         moveJoint("rle7", 0.5 * (0 - wm->getJointAngle("rle7")));
}

std::string Skill::fix(std::string name) {
  if (wm->getJointAngle(name) != wm->getLastJointAngle(name)) return moveJoint(name, 0);
  return "";
}

std::string Skill::updatem(bool flag) {
  static int level = 0;
  if (level == 6 || (wm->seeEnoughFlag() && (wm->seeBall() || !flag))) {
    level = 0;
    return fix("he1") + fix("he2");
  }
  const double pan = ((level % 2) - 0.5) * 2 * 120;
  const double tilt = (level / 2 - 1) * 45;
  if (std::fabs(wm->getJointAngle("he1") - pan) < 5 &&
      std::fabs(wm->getJointAngle("he2") - tilt) < 5)
    ++level;
  return moveJointTo("he1", pan, 6) + moveJointTo("he2", tilt, 3);
}

// ---- table players ----

std::string Skill::act(double (*table)[24], double& time) {
  const int rows = (int)table[0][0];
  int cols = (int)table[1][0];
  if (cols > kCols) cols = kCols;
  double t = time;
  std::string out;
  int key = 0;
  for (int i = 1; i < cols; ++i) {
    if (table[0][i] - 0.01 <= t && t < table[1][i] - 0.01) {
      key = i;
      break;
    }
  }
  if (key != 0 && rows >= 3) {
    const double end = table[1][key];
    for (int k = 2; k < rows; ++k) {
      const int joint = jointOf(table[k][0] - 1);
      if (joint < 0) continue;
      const std::string name = wm->num2Str(joint);
      out += moveJoint(name, (table[k][key] - wm->getJointAngle(name)) / (end - t) / 50);
    }
  }
  t += 0.02;
  time = t;
  if (t > lastEnd(table, cols)) out = fix();
  return out;
}

std::string Skill::act(double (*table)[24], int rows, int cols, double& time, bool& done) {
  if (done) return "";
  if (cols > kCols) cols = kCols;
  double t = time;
  std::string out;
  int key = 0;
  for (int i = 1; i < cols; ++i) {
    if (table[0][i] < t && t <= table[1][i]) {
      key = i;
      break;
    }
  }
  if (key != 0 && rows >= 3) {
    // Less than a cycle left (t on the end, or a hair before it through
    // rounding) still has one cycle to arrive: the speed stays finite.
    double remaining = table[1][key] - t;
    if (remaining < 0.02) remaining = 0.02;
    for (int k = 2; k < rows; ++k) {
      const int joint = jointOf(table[k][0]);
      if (joint < 0) continue;
      const std::string name = wm->num2Str(joint);
      const double target = table[k][key];
      const double angle = wm->getJointAngle(name);
      if (std::fabs(target - angle) > 0.4)
        out += moveJoint(name, (target - angle) / remaining / 50);
      else
        out += fix(name);
    }
  }
  t += 0.02;
  time = t;
  if (t > lastEnd(table, cols)) {
    done = true;
    return "";
  }
  return out;
}

// ---- motions ----

std::string Skill::Standing(bool& done, double& time) {
  if (done) {
    time = 0;
    return "";
  }
  return act(standing, (int)standing[0][0], (int)standing[1][0], time, done);
}

std::string Skill::DP(SideT side, bool& done, double& time) {
  if (done) {
    time = 0;
    return "";
  }
  // Propped on its folded legs, a robot tipped part of the way toward its
  // front often stayed there until the table set the standing stance (0.9
  // to 1.0 s into the roll); straightening the legs while the tip is held
  // lets it fall on sooner (side_roll_straight).
  double (*table)[24] = gaitParams.sideRollStraight > 0
                            ? (side == SIDE_RIGHT ? hfrStraight : hflStraight)
                            : (side == SIDE_RIGHT ? hfr : hfl);
  // Face down once the tip keyframe is over (side_roll_end on): the rest of
  // the table would only hold the robot and set the stance the front
  // stand-up then leaves again, so the roll ends and the fall test starts
  // that at once. Only a robot face down by side_roll_end has turned over
  // cleanly enough for the front stand-up to skip its start
  // (side_front_from): one that turned later had rolled slowly or part of
  // the way, and its front stand-up begun further in failed in 6 of 6 in a
  // run in play.
  // Beside another robot the table plays on as it always did.
  const double endBy = gaitParams.sideRollEnd;
  auto alone = [&] {
    const double crowd = gaitParams.sideRollCrowd;
    const double near = crowd > 0 ? wm->nearestRobotSeen(1.0) : -1;
    return near < 0 || near >= crowd;
  };
  if (endBy > 0 && time > firstEnd(table) - 0.01 && faceDown() && alone()) {
    rollEndedFaceDown = time < endBy + 0.01;
    done = true;
    return "";
  }
  return act(table, (int)table[0][0], (int)table[1][0], time, done);
}

bool Skill::faceDown() const {
  // Lying on the front reads about -9.7 along the forward axis; tipping
  // over from a side it passes a clear -6 while the side axis falls below
  // it. The back stand-up's tip-forward test reads the same two bounds.
  const salt::Vector3f a = wm->getACC();
  return a.y < -kFallBackAcc && std::fabs(a.x) < -a.y && a.z < kTipFrontUp;
}

std::string Skill::sefr(bool& done, double& time, bool eh) {
  if (done) {
    time = 0;
    return "";
  }
  if (eh) return act(zeroEh, (int)zeroEh[0][0], (int)zeroEh[1][0], time, done);
  return act(zero, (int)zero[0][0], (int)zero[1][0], time, done);
}

std::string Skill::standUp(SideT side, bool& done, double& time) {
  if (done) {
    time = 0;
    return "";
  }
  if (side == SIDE_FRONT)
    return act(standupF, (int)standupF[0][0], (int)standupF[1][0], time, done);
  return StandUpBack(done);
}

std::string Skill::StandUpBack(bool& done) {
  static double tt = 0;   // running time of the neutral phase
  static double tmp = 0;  // running time of the stand-up phase
  static int refolds = 0;  // folds played again in this attempt
  done = false;
  // The neutral crouch just before the legs straighten for the sit-up is
  // what the sit-up needs, not the time spent in it: held longer with
  // straight legs instead, the attempts failed more; reached in 0.16 s
  // instead of 0.3, they stood as often (back_quick_neutral).
  double (*neutral)[24] = gaitParams.backQuickNeutral > 0 ? zeroBack : zero;
  bool neutralDone = false;
  std::string out = act(neutral, (int)neutral[0][0], (int)neutral[1][0], tt, neutralDone);
  if (!neutralDone) return out;
  // A robot that has sat up and then falls back onto its back instead of
  // folding forward would lie still for the rest of the table: once the
  // fold should be under way, lying on the back again starts the motion
  // over at once.
  // (Half a cycle of margin: the time is a sum of 0.02 steps.)
  if (tmp > kFallBackFrom - 0.01 && wm->getACC().y > kFallBackAcc) {
    tt = 0;
    tmp = 0;
    refolds = 0;
    ++backRestarts;
    return fix();
  }
  if (std::fabs(tmp - kFoldCheckAt) < 0.01 && wm->getACC().y > kFoldedAcc && refolds < kRefolds) {
    tmp = kFoldAgainFrom;
    ++refolds;
  }
  // The stand-up table runs to its own last keyframe: getting up from the
  // back takes the robot longer than a fixed 1.8 s. Tipped onto the front,
  // it ends at once, and the fall test starts the front stand-up.
  const salt::Vector3f a = wm->getACC();
  const bool tipped = tmp > kTipFrontFrom - 0.01 && a.y < -kFallBackAcc && a.z < kTipFrontUp;
  if (tipped || tmp > lastEnd(standupB, (int)standupB[1][0])) {
    tt = 0;
    tmp = 0;
    refolds = 0;
    done = true;
    return fix();
  }
  return act(standupB, tmp);
}

std::string Skill::dive(SideT side, bool& done, double& time) {
  if (done) {
    time = 0;
    return "";
  }
  double (*table)[24] = side == SIDE_RIGHT ? diveR : diveL;
  return act(table, (int)table[0][0], (int)table[1][0], time, done);
}

// ---------------------------------------------------------------------------
// Recent activity, for the fall trace

void Skill::noteActivity(const std::string& what) {
  if (!activity.empty() && activity.back().second == what) return;
  activity.emplace_back(wm->getServerTime(), what);
  if (activity.size() > 6) activity.erase(activity.begin());
}

std::string Skill::recentActivity() const {
  std::string out;
  char at[32];
  for (const auto& a : activity) {
    std::snprintf(at, sizeof at, "@%.2f", a.first);
    if (!out.empty()) out += ", ";
    out += (a.second.empty() ? std::string("step") : a.second) + at;
  }
  return out;
}
