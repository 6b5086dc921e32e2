// The goalkeeper's choice of correction on its line: smoothed readings, a
// correction that keeps its direction until done, a rest between two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decision/GoalieSteer.h"

namespace {

const double kLine = -14.5;
const double kDt = 0.02;

struct Reading {
  double y;        // own place across the line
  double heading;  // degrees to turn left to face +x
  double x = kLine;
};

// The modes chosen for a run of readings, one per cycle, target y = 0.
std::vector<std::string> run(GoalieSteer& s, const std::vector<Reading>& rs, double t0 = 10) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < rs.size(); ++k)
    out.push_back(s.choose(t0 + k * kDt, VecPosition(rs[k].x, rs[k].y), rs[k].heading, 0, kLine,
                           false));
  return out;
}

TEST(GoalieSteer, StartsAtTheOldDeadBands) {
  const struct {
    const char* what;
    Reading r;
    bool ballNear;
    const char* mode;
  } cases[] = {
      {"on the spot", {0, 0}, false, ""},
      {"heading 12.5", {0, 12.5}, false, "turnL"},
      {"heading -12.5", {0, -12.5}, false, "turnR"},
      {"heading 12", {0, 12}, false, ""},
      {"0.3 m toward -y, target on the +y side", {-0.3, 0}, false, "sideWalkR"},
      {"0.3 m toward +y", {0.3, 0}, false, "sideWalkL"},
      {"0.2 m off, ball far: inside the band", {0.2, 0}, false, ""},
      {"0.2 m off, ball near", {0.2, 0}, true, "sideWalkL"},
      {"0.3 m toward -y and 0.2 m behind the line", {-0.3, 0, kLine - 0.2}, false,
       "sideWithWalkR"},
      {"0.3 m toward +y and 0.2 m in front of it", {0.3, 0, kLine + 0.2}, false,
       "sideWithbWalkL"},
      {"0.15 m in front of the line", {0, 0, kLine + 0.15}, false, "bwalk"},
      {"0.15 m behind the line", {0, 0, kLine - 0.15}, false, "walk"},
      {"0.08 m in front of the line", {0, 0, kLine + 0.08}, false, ""},
  };
  for (const auto& c : cases) {
    GoalieSteer s;
    EXPECT_EQ(s.choose(5, VecPosition(c.r.x, c.r.y), c.r.heading, 0, kLine, c.ballNear), c.mode)
        << c.what;
  }
}

TEST(GoalieSteer, ACorrectionKeepsItsDirectionUntilTheTargetThenRests) {
  GoalieSteer s;
  std::vector<Reading> rs;
  // 0.4 m off, closing at 1 cm a cycle with readings wobbling 0.15 m: the
  // raw error falls under the band and even changes sign on single cycles.
  for (int k = 0; k < 60; ++k) rs.push_back({-0.4 + 0.01 * k + (k % 2 ? 0.15 : -0.15), 0});
  const std::vector<std::string> out = run(s, rs);
  int firstStill = -1;
  for (int k = 0; k < (int)out.size(); ++k) {
    if (out[k] == "") {
      firstStill = k;
      break;
    }
    EXPECT_EQ(out[k], "sideWalkR") << "cycle " << k;
  }
  // It ends near the target (smoothed place within 3 cm of it).
  ASSERT_GT(firstStill, 30);
  ASSERT_LT(firstStill, 50);
  // Past the target a new correction waits for the rest, even though the
  // place now reads 0.3 m beyond it.
  GoalieSteer copy = s;
  const double t = 10 + firstStill * kDt;
  std::vector<std::string> after;
  for (int k = 0; k < 40; ++k)
    after.push_back(copy.choose(t + k * kDt, VecPosition(kLine, 0.3), 0, 0, kLine, false));
  int firstMove = -1;
  for (int k = 0; k < 40; ++k)
    if (after[k] != "") {
      firstMove = k;
      break;
    }
  ASSERT_GE(firstMove, 0);
  EXPECT_GE(firstMove * kDt + 1e-9, GoalieSteer::kRest - kDt);
  EXPECT_EQ(after[firstMove], "sideWalkL");
}

TEST(GoalieSteer, ATurnGoesOnUntilNearlySquare) {
  GoalieSteer s;
  const std::vector<std::string> out = run(s, {{0, 13}, {0, 10}, {0, 6}, {0, 4.5}, {0, 3.5}, {0, 3}});
  EXPECT_EQ(out, (std::vector<std::string>{"turnL", "turnL", "turnL", "turnL", "", ""}));
}

TEST(GoalieSteer, OneStrayReadingStartsNothingButABeamIsTakenAtOnce) {
  GoalieSteer s;
  std::vector<Reading> rs(10, Reading{0, 0});
  rs[5].y = 0.6;  // one vision cycle far off
  for (const std::string& m : run(s, rs)) EXPECT_EQ(m, "");
  // Moved 2 m (a beam): the new place counts at once.
  EXPECT_EQ(s.choose(11, VecPosition(kLine, -2), 0, 0, kLine, false), "sideWalkR");
  // A reset forgets the smoothing too.
  s.reset();
  EXPECT_EQ(s.choose(11.02, VecPosition(kLine, 0), 0, 0, kLine, false), "");
}

}  // namespace
