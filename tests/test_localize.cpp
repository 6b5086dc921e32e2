// Self-localization from landmark pairs, and the conversion of ball and
// players into the field frame, checked against readings computed from a
// known camera pose.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "perception/Parser.h"
#include "support/expect.h"
#include "world/WorldModel.h"

namespace {

using testsupport::expectVec;

const double kPi = 3.141592653589793;
const char* const kAll[] = {"F1L", "F1R", "F2L", "F2R",
                            "G1L", "G1R", "G2L", "G2R"};

struct Pose {
  double x, y, z;  // camera position in the own field frame
  double yaw, pitch;
};

// The camera rotation (columns: the camera axes in the field frame); the
// same convention Localize builds its matrix with.
void axes(const Pose& c, double r[3][3]) {
  double cy = std::cos(c.yaw * kPi / 180), sy = std::sin(c.yaw * kPi / 180);
  double cp = std::cos(c.pitch * kPi / 180),
         sp = std::sin(c.pitch * kPi / 180);
  double m[3][3] = {{cp * cy, -sy, -sp * cy},  // row 0
                    {cp * sy, cy, -sp * sy},
                    {sp, 0, cp}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
}

// What the camera at `c` reads for a point at field position `p`.
Polar reading(const Pose& c, const salt::Vector3f& p) {
  double r[3][3];
  axes(c, r);
  double v[3] = {p.x - c.x, p.y - c.y, p.z - c.z};
  double w[3];
  for (int j = 0; j < 3; ++j)  // R transposed: field -> camera
    w[j] = r[0][j] * v[0] + r[1][j] * v[1] + r[2][j] * v[2];
  double d = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  Polar pol{};
  pol.dist = d;
  pol.theta = std::atan2(w[1], w[0]) * 180 / kPi;
  pol.phi = std::asin(w[2] / d) * 180 / kPi;
  return pol;
}

// Landmark positions of the own frame for a side, as the simulator places
// them.
salt::Vector3f landmark(const std::string& name, bool left) {
  double s = left ? 1 : -1;
  double gx = name[2] == 'L' ? -15 : 15;
  double up = name[1] == '1' ? 1 : -1;
  if (name[0] == 'F') return salt::Vector3f(s * gx, s * up * 10, 0);
  return salt::Vector3f(s * gx, s * up * 1.05, 0.8);
}

// A world model on `side` whose landmarks in `fresh` were seen this cycle
// (server time 10) from `cam`; the others were seen long ago.
WorldModel seen(const Pose& cam, const std::string& side,
                const std::vector<std::string>& fresh, int myNum = 9) {
  WorldModel wm;
  wm.setMyNum(myNum);
  wm.setTeamSide(side);
  wm.setZ(cam.z);
  wm.setServerTime(1);
  for (const char* n : kAll) wm.setFlagPos(n, reading(cam, landmark(n, side == "left")));
  wm.setServerTime(10);
  for (const auto& n : fresh)
    wm.setFlagPos(n, reading(cam, landmark(n, side == "left")));
  return wm;
}

bool finite(const salt::Vector3f& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

TEST(Landmarks, TableFollowsTheSide) {
  WorldModel wm;
  wm.initDimentions();
  EXPECT_EQ(wm.fieldWidth, 20);
  EXPECT_EQ(wm.fieldLength, 30);
  EXPECT_EQ(wm.goalWidth, 2.1);
  for (const std::string side : {"left", "right", ""}) {
    wm.setTeamSide(side);
    wm.initFlags();
    ASSERT_EQ(wm.flagGlobalPos.size(), 8u);
    for (const char* n : kAll) {
      salt::Vector3f want = landmark(n, side == "left");
      expectVec(wm.flagGlobalPos[n], want.x, want.y, want.z, 1e-12);
    }
  }
  wm.setTeamSide("left");
  wm.initFlags();
  expectVec(wm.flagGlobalPos["G1L"], -15, 1.05, 0.8, 1e-12);
  expectVec(wm.flagGlobalPos["F2R"], 15, -10, 0, 1e-12);
  wm.setTeamSide("right");
  wm.initFlags();
  expectVec(wm.flagGlobalPos["G1L"], 15, -1.05, 0.8, 1e-12);
}

TEST(Localize, TwoPostsGiveTheExactPose) {
  struct Case {
    Pose cam;
    std::string side;
    std::vector<std::string> pair;
  };
  const std::vector<Case> cases = {
      {{-10, 3, 0.51, 30, 0}, "left", {"G1L", "G2L"}},
      {{-10, 3, 0.51, 30, 0}, "right", {"G1R", "G2R"}},  // same own frame
      {{-3, -6, 0.51, -150, 0}, "left", {"G1L", "G2L"}},
      {{8, -2, 0.54, 10, 0}, "left", {"G1R", "G2R"}},
      {{8, -2, 0.54, 10, 0}, "right", {"G1L", "G2L"}},
      {{12, 6, 0.45, 75, 0}, "", {"G1L", "G2L"}},  // no side yet: as right
  };
  for (const auto& c : cases) {
    WorldModel wm = seen(c.cam, c.side, c.pair);
    wm.Localize();
    SCOPED_TRACE(c.side + " " + c.pair[0]);
    EXPECT_TRUE(wm.localed);
    expectVec(wm.getMyPos(), c.cam.x, c.cam.y, c.cam.z, 1e-9);
    EXPECT_NEAR(wm.getMyAngle(), c.cam.yaw, 1e-9);
    EXPECT_NEAR(wm.myPhi, 0, 1e-9);
  }
}

TEST(Localize, NeckJointsAreTakenOffTheHeading) {
  // Looking roughly toward the posts, pitched down.
  Pose cam{-10, 3, 0.51, -160, -12};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
  wm.setJointAngle("hj1", 40);
  wm.setJointAngle("hj2", -20);
  wm.Localize();
  expectVec(wm.getMyPos(), -10, 3, 0.51, 1e-9);
  // Yaw and pitch read from one landmark are exact when it lies straight
  // ahead; here they are close.
  EXPECT_NEAR(wm.getMyAngle(), -160 - 40, 1.0);
  EXPECT_NEAR(wm.myPhi, -12 + 20, 1.0);
}

TEST(Localize, CameraMatrixTurnsReadingsIntoFieldPositions) {
  // The camera looks straight at G1L, pitched, so yaw and pitch come out
  // exact; a ball and players seen from there convert back exactly.
  const double x = -10, y = 3, z = 0.51;
  double yaw = std::atan2(1.05 - y, -15 - x) * 180 / kPi;
  double horiz = std::hypot(-15 - x, 1.05 - y);
  double elev = std::atan2(0.8 - z, horiz) * 180 / kPi;
  Pose cam{x, y, z, yaw, elev + 12};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"}, 9);
  EXPECT_NEAR(wm.flagPolar["G1L"].theta, 0, 1e-9);

  salt::Vector3f ball(-12, 1.5, 0.04);
  wm.setBallPolarPos(reading(cam, ball));
  salt::Vector3f mate(-8, 0, 0.5), mateFoot(-8.1, 0.1, 0.02);
  wm.setOurPlayerPos(4, reading(cam, mate));
  wm.setOurPlayerPartPos(4, "lfoot", reading(cam, mateFoot));
  salt::Vector3f foe(-13, 2, 0.48), foeArm(-13, 2.2, 0.3);
  wm.setOppPlayerPos(7, reading(cam, foe));
  wm.setOppPlayerPartPos(7, "rlowerarm", reading(cam, foeArm));
  wm.Localize();

  EXPECT_NEAR(wm.getMyAngle(), yaw, 1e-9);
  EXPECT_NEAR(wm.myPhi, elev + 12, 1e-9);
  expectVec(wm.getBallPos(), -12, 1.5, 0.04, 1e-9);
  expectVec(wm.getOurPos(4), -8, 0, 0.5, 1e-9);
  expectVec(wm.getOurPos(4, "lfoot"), -8.1, 0.1, 0.02, 1e-9);
  // A part never seen is a zero reading: it lands on the own position.
  expectVec(wm.getOurPos(4, "rfoot"), x, y, z, 1e-9);
  expectVec(wm.getOppPos(7), -13, 2, 0.48, 1e-9);
  expectVec(wm.getOppPos(7, "rlowerarm"), -13, 2.2, 0.3, 1e-9);
  expectVec(wm.getOppPos(7, "lfoot"), x, y, z, 1e-9);

  // translate itself: P + R v with the camera's rotation.
  double r[3][3];
  axes(cam, r);
  salt::Vector3f t = wm.translate(salt::Vector3f(1, 2, 3));
  expectVec(t, x + r[0][0] + 2 * r[0][1] + 3 * r[0][2],
            y + r[1][0] + 2 * r[1][1] + 3 * r[1][2],
            z + r[2][0] + 2 * r[2][1] + 3 * r[2][2], 1e-9);
  EXPECT_EQ(wm.camMatrix.m[3], 0);
  EXPECT_EQ(wm.camMatrix.m[6], 0);
  EXPECT_EQ(wm.camMatrix.m[15], 1);
}

TEST(Localize, OwnHeadIsTheEstimateNotAReading) {
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"}, 9);
  Polar arm{};
  arm.dist = 0.184;
  arm.theta = -35;
  arm.phi = -23;
  wm.setOurPlayerPartPos(9, "rlowerarm", arm);
  Polar bogus{};
  bogus.dist = 5;
  wm.setOurPlayerPos(9, bogus);
  wm.Localize();
  expectVec(wm.getMyPos(), -10, 3, 0.51, 1e-9);
  salt::Vector3f a = wm.getOurPos(9, "rlowerarm");
  double d = std::sqrt((a.x + 10) * (a.x + 10) + (a.y - 3) * (a.y - 3) +
                       (a.z - 0.51) * (a.z - 0.51));
  EXPECT_NEAR(d, 0.184, 1e-9);
}

TEST(Localize, PostAndFlagApproximations) {
  {
    WorldModel wm = seen({-10, 3, 0.51, 20, 0}, "left", {"G1L", "F1L"});
    wm.Localize();
    EXPECT_TRUE(wm.localed);
    expectVec(wm.getMyPos(), -10.02, 2.98, 0.51, 0.006);
  }
  {
    WorldModel wm = seen({12, 6, 0.45, -40, 0}, "left", {"G2R", "F2R"});
    wm.Localize();
    expectVec(wm.getMyPos(), 12.33, 5.98, 0.45, 0.006);
  }
  // The right side reads the same geometry in its own frame, where the
  // simulator's names of these two corners are swapped.
  {
    WorldModel wm = seen({-10, 3, 0.51, 20, 0}, "right", {"G2R", "F2R"});
    wm.Localize();
    expectVec(wm.getMyPos(), -10.02, 2.98, 0.51, 0.006);
  }
  {
    WorldModel wm = seen({12, 6, 0.45, -40, 0}, "right", {"G1L", "F1L"});
    wm.Localize();
    expectVec(wm.getMyPos(), 12.33, 5.98, 0.45, 0.006);
  }
}

TEST(Localize, SidesAgreeForEveryPair) {
  // Each of the six pairs, seen from the same own-frame pose, gives the
  // same estimate on either side (the simulator names swap ends).
  const Pose cam{-4, 2.5, 0.51, 160, 0};
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"G1L", "F1L"}, {"G1L", "G2L"}, {"G1R", "F1R"},
      {"G1R", "G2R"}, {"G2L", "F2L"}, {"G2R", "F2R"}};
  auto mirror = [](std::string n) {
    n[2] = n[2] == 'L' ? 'R' : 'L';
    n[1] = n[1] == '1' ? '2' : '1';
    return n;
  };
  for (const auto& p : pairs) {
    WorldModel l = seen(cam, "left", {p.first, p.second});
    std::string a = mirror(p.first), b = mirror(p.second);
    WorldModel r = seen(cam, "right", {a, b});
    l.Localize();
    r.Localize();
    SCOPED_TRACE(p.first + "/" + p.second);
    ASSERT_TRUE(l.localed);
    ASSERT_TRUE(r.localed);
    salt::Vector3f pl = l.getMyPos(), pr = r.getMyPos();
    expectVec(pr, pl.x, pl.y, pl.z, 1e-9);
    EXPECT_NEAR(r.getMyAngle(), l.getMyAngle(), 1e-9);
    expectVec(pl, cam.x, cam.y, cam.z, 0.5);
  }
}

TEST(Localize, PairTestsAndTheLastFreshPairWins) {
  // Left-goal readings from one camera and right-goal readings from
  // another, so every pair gives its own answer.
  const Pose camL{-9, 2, 0.51, 170, 0}, camR{6, -3, 0.51, 10, 0};
  auto build = [&](const std::set<std::string>& fresh) {
    WorldModel wm;
    wm.setMyNum(9);
    wm.setTeamSide("left");
    wm.setServerTime(1);
    for (const char* n : kAll) {
      const Pose& c = n[2] == 'L' ? camL : camR;
      wm.setFlagPos(n, reading(c, landmark(n, true)));
    }
    wm.setServerTime(10);
    for (const auto& n : fresh) {
      const Pose& c = n[2] == 'L' ? camL : camR;
      wm.setFlagPos(n, reading(c, landmark(n, true)));
    }
    wm.Localize();
    return wm;
  };
  struct Case {
    std::set<std::string> fresh;
    std::set<std::string> winner;  // empty: nothing localized
  };
  const std::vector<Case> cases = {
      {{"F1L", "F1R", "F2L", "F2R", "G1L", "G1R", "G2L", "G2R"},
       {"G2R", "F2R"}},
      {{"F1L", "G1L", "G2L"}, {"G1L", "G2L"}},
      {{"G1L", "G2L", "G1R", "F1R"}, {"G1R", "F1R"}},
      {{"G1R", "G2R", "G2L", "F2L"}, {"G2L", "F2L"}},
      {{"G1L", "F1L", "G1R", "G2R"}, {"G1R", "G2R"}},
      {{"F1L", "G1L"}, {"F1L", "G1L"}},
      {{"F1L", "F2L"}, {}},  // a pair must hold a goal post
      {{"G1L", "F2L"}, {}},  // post and flag of different ends
      {{"G1L", "G1R"}, {}},  // different goal lines
      {{"G2L", "F1L"}, {}},
      {{"G1L"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& n : c.fresh) label += n + " ";
    SCOPED_TRACE(label);
    WorldModel all = build(c.fresh);
    if (c.winner.empty()) {
      EXPECT_FALSE(all.localed);
      continue;
    }
    WorldModel only = build(c.winner);
    ASSERT_TRUE(all.localed);
    salt::Vector3f w = only.getMyPos(), got = all.getMyPos();
    EXPECT_EQ(got.x, w.x);
    EXPECT_EQ(got.y, w.y);
    EXPECT_EQ(got.z, w.z);
    EXPECT_EQ(all.getMyAngle(), only.getMyAngle());
  }
}

TEST(Localize, UnknownLandmarkNamesNeverPair) {
  WorldModel wm;
  wm.setTeamSide("left");
  wm.setServerTime(3);
  Polar p{};
  p.dist = 5;
  wm.setFlagPos("G1X", p);
  wm.setFlagPos("G2X", p);
  wm.setFlagPos("G", p);
  wm.setFlagPos("", p);
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  // Unknown names never find their way into the landmark table.
  EXPECT_EQ(wm.flagGlobalPos.size(), 8u);
}

TEST(Localize, SideAnnouncedDuringTheGameCountsInTheSameCycle) {
  // Before the side is known the table is the right side's; the cycle in
  // which "left" arrives must already localize with the left table.
  const Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm;
  wm.setMyNum(9);
  wm.setServerTime(1);
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  expectVec(wm.flagGlobalPos["G1L"], 15, -1.05, 0.8, 0);
  wm.setServerTime(1.02);
  wm.setTeamSide("left");
  for (const char* n : {"G1L", "G2L"})
    wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.Localize();
  ASSERT_TRUE(wm.localed);
  expectVec(wm.flagGlobalPos["G1L"], -15, 1.05, 0.8, 0);
  expectVec(wm.getMyPos(), cam.x, cam.y, cam.z, 1e-9);
  EXPECT_NEAR(wm.getMyAngle(), cam.yaw, 1e-9);
}

TEST(Localize, NothingChangesWithoutAFreshPair) {
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"}, 9);
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-11, 2, 0.04)));
  wm.setOppPlayerPos(3, reading(cam, salt::Vector3f(-12, 0, 0.5)));
  wm.Localize();
  ASSERT_TRUE(wm.localed);
  salt::Vector3f ball = wm.getBallPos(), vel = wm.getBallVel();
  salt::Vector3f me = wm.getMyPos(), foe = wm.getOppPos(3);
  double angle = wm.getMyAngle();

  // Next cycle: a new ball and player reading but only one landmark.
  wm.setServerTime(10.02);
  wm.setFlagPos("G1L", reading(cam, landmark("G1L", true)));
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-5, -5, 0.04)));
  wm.setOppPlayerPos(3, reading(cam, salt::Vector3f(0, 0, 0.5)));
  wm.setJointAngle("hj1", 45);
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  EXPECT_EQ(wm.ballLastSeen, wm.serverTime);
  expectVec(wm.getBallPos(), ball.x, ball.y, ball.z, 0);
  expectVec(wm.getBallVel(), vel.x, vel.y, vel.z, 0);
  expectVec(wm.getMyPos(), me.x, me.y, me.z, 0);
  expectVec(wm.getOppPos(3), foe.x, foe.y, foe.z, 0);
  EXPECT_EQ(wm.getMyAngle(), angle);
}

TEST(Localize, PlayersOutOfViewStayWhereTheyWereSeen) {
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
  wm.setOppPlayerPos(3, reading(cam, salt::Vector3f(-9, 3.5, 0.5)));
  wm.setOurPlayerPos(4, reading(cam, salt::Vector3f(-8, 2, 0.5)));
  wm.Localize();
  expectVec(wm.getOppPos(3), -9, 3.5, 0.5, 1e-9);

  // The robot walks 4 m on and sees the posts again, but neither player:
  // both keep their field positions instead of moving along with it.
  Pose moved{-6, 1, 0.51, 10, 0};
  wm.setServerTime(10.5);
  for (const char* n : {"G1L", "G2L"}) wm.setFlagPos(n, reading(moved, landmark(n, true)));
  wm.Localize();
  ASSERT_TRUE(wm.localed);
  EXPECT_NEAR(wm.getMyPos().x, -6, 1e-6);
  expectVec(wm.getOppPos(3), -9, 3.5, 0.5, 1e-6);
  expectVec(wm.getOurPos(4), -8, 2, 0.5, 1e-6);

  // Seen again from there: the new reading counts.
  wm.setServerTime(10.56);
  for (const char* n : {"G1L", "G2L"}) wm.setFlagPos(n, reading(moved, landmark(n, true)));
  wm.setOppPlayerPos(3, reading(moved, salt::Vector3f(-5, 1.5, 0.5)));
  wm.Localize();
  expectVec(wm.getOppPos(3), -5, 1.5, 0.5, 1e-6);
  expectVec(wm.getOurPos(4), -8, 2, 0.5, 1e-6);
}

TEST(Localize, BallVelocityIsTheDisplacementBetweenSightings) {
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-8, 1, 0.04)));
  wm.Localize();
  // The first sighting moves it from the origin.
  expectVec(wm.getBallVel(), -8, 1, 0.04, 1e-9);
  // Three cycles later, seen again: the whole displacement, not per time.
  wm.setServerTime(10.06);
  for (const char* n : {"G1L", "G2L"})
    wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-7, 2, 0.04)));
  wm.Localize();
  expectVec(wm.getBallPos(), -7, 2, 0.04, 1e-9);
  expectVec(wm.getBallVel(), 1, 1, 0, 1e-9);
  EXPECT_NEAR(wm.getBallAng(), 45, 1e-6);
  // Seen again where it was: no movement, direction 0.
  wm.setServerTime(10.08);
  for (const char* n : {"G1L", "G2L"})
    wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-7, 2, 0.04)));
  wm.Localize();
  EXPECT_NEAR(wm.getBallVel().x, 0, 1e-9);
  // Moved by (1, 2): the direction is atan2(y, x), 63.4 degrees.
  wm.setServerTime(10.09);
  for (const char* n : {"G1L", "G2L"})
    wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-6, 4, 0.04)));
  wm.Localize();
  expectVec(wm.getBallVel(), 1, 2, 0, 1e-9);
  EXPECT_NEAR(wm.getBallAng(), std::atan2(2.0, 1.0) * 180 / kPi, 1e-6);
  // A localized cycle without a ball reading leaves the ball alone.
  wm.setBallPos(salt::Vector3f(1, 1, 1));
  wm.setServerTime(10.10);
  for (const char* n : {"G1L", "G2L"})
    wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.Localize();
  EXPECT_TRUE(wm.localed);
  expectVec(wm.getBallPos(), 1, 1, 1, 0);
}

TEST(Localize, NoisyPairGivesTheNearestTriangleNotNaN) {
  // Distances that no real triangle has: the two posts read 5 m and 8 m
  // although they are 2.1 m apart, and a post 1 m but its flag 20 m away.
  struct Case {
    std::string a, b;
    double da, db;
  };
  const std::vector<Case> cases = {
      {"G1L", "G2L", 5, 8},      // cosine below -1
      {"G1L", "G2L", 8, 5},      // cosine above 1
      {"G1L", "F1L", 1, 20},     // at the flag, below -1
      {"G2R", "F2R", 20, 1},     // above 1
      {"G1L", "G2L", 0, 2.1},    // a zero distance: 0/0
      {"G1R", "F1R", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + c.b);
    WorldModel wm;
    wm.setMyNum(9);
    wm.setTeamSide("left");
    wm.setServerTime(4);
    Polar pa{}, pb{};
    pa.dist = c.da;
    pa.theta = 10;
    pb.dist = c.db;
    pb.theta = -10;
    wm.setFlagPos(c.a, pa);
    wm.setFlagPos(c.b, pb);
    Polar ball{};
    ball.dist = 2;
    wm.setBallPolarPos(ball);
    Polar foe{};
    foe.dist = 3;
    wm.setOppPlayerPos(2, foe);
    wm.setOurPlayerPos(5, foe);
    wm.Localize();
    ASSERT_TRUE(wm.localed);
    EXPECT_TRUE(finite(wm.getMyPos()));
    EXPECT_TRUE(std::isfinite(wm.getMyAngle()));
    EXPECT_TRUE(std::isfinite(wm.myPhi));
    for (double v : wm.camMatrix.m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_TRUE(finite(wm.getBallPos()));
    EXPECT_TRUE(finite(wm.getBallVel()));
    EXPECT_TRUE(std::isfinite(wm.getBallAng()));
    EXPECT_TRUE(finite(wm.getOppPos(2)));
    EXPECT_TRUE(finite(wm.getOurPos(5)));
  }
  // Posts at 5 and 8 m: the nearest triangle is flat, with the camera on
  // the goal line beyond the first post, 5 m from it.
  WorldModel wm;
  wm.setTeamSide("left");
  wm.setServerTime(4);
  Polar pa{}, pb{};
  pa.dist = 5;
  pb.dist = 8;
  wm.setFlagPos("G1L", pa);
  wm.setFlagPos("G2L", pb);
  wm.Localize();
  expectVec(wm.getMyPos(), -15 + 0.29, 1.05 + 5, 0.51, 1e-9);
}

TEST(Localize, RealMessagesBeforeKickOff) {
  // A left player at its kick-off place sees the right goal; the ball lies
  // on the centre spot.
  WorldModel wm;
  wm.setOurName("Test");
  wm.setMyNum(9);
  Parser parser(&wm);
  std::string first = testsupport::fixture("left-first-unum.txt");
  parser.Parse(first);
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  std::string vision = testsupport::fixture("left-vision-beforekickoff.txt");
  parser.Parse(vision);
  wm.Localize();
  ASSERT_TRUE(wm.localed);
  salt::Vector3f me = wm.getMyPos();
  EXPECT_NEAR(me.x, -1.5, 0.2);
  EXPECT_NEAR(me.y, 0, 0.2);
  EXPECT_NEAR(wm.getMyAngle(), 0, 2);
  salt::Vector3f ball = wm.getBallPos();
  EXPECT_NEAR(ball.x, 0, 0.2);
  EXPECT_NEAR(ball.y, 0, 0.2);
  EXPECT_NEAR(ball.z, 0.04, 0.1);
  // The opponent stands about 3 m ahead, its head about camera high.
  salt::Vector3f foe = wm.getOppPos(9);
  EXPECT_NEAR(foe.x, me.x + 3, 0.2);
  EXPECT_NEAR(foe.z, me.z, 0.1);
  // Our own arm is next to our own camera.
  salt::Vector3f arm = wm.getOurPos(9, "rlowerarm");
  EXPECT_NEAR(std::hypot(arm.x - me.x, arm.y - me.y), 0.184 * std::cos(23.603 * kPi / 180), 0.02);
}

TEST(SeeEnoughFlag, PairsSeenRecentlyAndTogether) {
  WorldModel wm;
  // Never-seen landmarks carry time 0: right after start that counts.
  wm.setServerTime(0.04);
  EXPECT_TRUE(wm.seeEnoughFlag());
  wm.setServerTime(0.5);
  EXPECT_FALSE(wm.seeEnoughFlag());
  Polar p{};
  p.dist = 3;
  wm.setServerTime(1.0);
  wm.setFlagPos("G1L", p);
  wm.setServerTime(1.02);
  wm.setFlagPos("F1L", p);
  EXPECT_FALSE(wm.seeEnoughFlag()) << "seen, but not together";
  wm.setFlagPos("G2L", p);
  wm.setServerTime(1.04);
  EXPECT_FALSE(wm.seeEnoughFlag()) << "G1L seen 0.04 ago, G2L 0.02 ago";
  wm.setFlagPos("G1L", p);
  wm.setFlagPos("G2L", p);
  EXPECT_TRUE(wm.seeEnoughFlag());
  wm.setServerTime(1.08);
  EXPECT_TRUE(wm.seeEnoughFlag());
  wm.setServerTime(1.2);
  EXPECT_FALSE(wm.seeEnoughFlag());
  wm.setFlagPos("G2R", p);
  wm.setFlagPos("F2R", p);
  EXPECT_TRUE(wm.seeEnoughFlag());
  // Seen "later" than now, the clock having been set back: not recently.
  wm.setServerTime(1.19);
  EXPECT_FALSE(wm.seeEnoughFlag());
  wm.setServerTime(0.5);
  EXPECT_FALSE(wm.seeEnoughFlag());
}

// Only a goal post with the other post or with the corner flag on its own
// side is a pair; every other two landmarks seen together are not enough.
TEST(SeeEnoughFlag, ExactlyTheSixPairs) {
  const std::set<std::pair<std::string, std::string>> pairs = {
      {"G1L", "G2L"}, {"G1R", "G2R"}, {"F1R", "G1R"},
      {"F2R", "G2R"}, {"F1L", "G1L"}, {"F2L", "G2L"}};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = i + 1; j < 8; ++j) {
      const std::string a = kAll[i], b = kAll[j];  // kAll is sorted
      WorldModel wm;
      Polar p{};
      p.dist = 3;
      wm.setServerTime(5);
      wm.setFlagPos(a, p);
      wm.setFlagPos(b, p);
      EXPECT_EQ(wm.seeEnoughFlag(), pairs.count({a, b}) == 1) << a << " with " << b;
    }
  }
}

// ---- absurd readings ----

TEST(LocalizeBadReadings, AbsurdLandmarksKeepThePreviousEstimate) {
  // A left-side player localized from two posts, with the ball in view.
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
  wm.setBallPolarPos(reading(cam, salt::Vector3f(-8, 1, 0.04)));
  wm.Localize();
  ASSERT_TRUE(wm.localed);
  const salt::Vector3f pose = wm.getMyPos();
  const double heading = wm.getMyAngle();
  const salt::Vector3f ball = wm.getBallPos();

  // The next message: post and flag at 1e200 m, the ball too. This gave an
  // infinite own position, a NaN bearing to the ball and an infinite ball
  // velocity on the next cycle.
  Parser parser(&wm);
  std::string absurd =
      "(time (now 10.020))(See (G1L (pol 1e200 0 0)) (F1L (pol 1e200 0 0)) "
      "(B (pol 1e200 0 0)))";
  parser.Parse(absurd);
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  expectVec(wm.getMyPos(), pose.x, pose.y, pose.z, 0);
  EXPECT_EQ(wm.getMyAngle(), heading);
  expectVec(wm.getBallPos(), ball.x, ball.y, ball.z, 0);
  EXPECT_TRUE(std::isfinite(wm.getMyAngleToBall()));

  // Then a clean cycle: the ball moved 1 m, and its velocity says so.
  std::string clean = "(time (now 10.040))(See";
  for (const char* n : {"G1L", "G2L"}) {
    Polar p = reading(cam, landmark(n, true));
    clean += std::string(" (") + n + " (pol " + std::to_string(p.dist) + " " +
             std::to_string(p.theta) + " " + std::to_string(p.phi) + "))";
  }
  Polar b = reading(cam, salt::Vector3f(-7, 1, 0.04));
  clean += " (B (pol " + std::to_string(b.dist) + " " + std::to_string(b.theta) + " " +
           std::to_string(b.phi) + ")))";
  parser.Parse(clean);
  wm.Localize();
  EXPECT_TRUE(wm.localed);
  EXPECT_TRUE(finite(wm.getMyPos()));
  EXPECT_TRUE(finite(wm.getBallVel()));
  expectVec(wm.getBallVel(), 1, 0, 0, 1e-3);
  expectVec(wm.getMyPos(), -10, 3, 0.51, 1e-3);
}

TEST(LocalizeBadReadings, FartherThanTheFieldAllowsOrOverflowing) {
  // Each message holds an otherwise usable pair; none of them may move the
  // estimate.
  const std::vector<std::string> texts = {
      "(See (G1L (pol 1e999 0 0)) (G2L (pol 1e999 0 0)))",  // reads as the largest double
      "(See (G1L (pol 70 0 0)) (G2L (pol 71 0 0)))",        // beyond the field and its margin
      "(See (G1L (pol 5 1e300 0)) (G2L (pol 5 0 1e300)))",  // angles no camera reads
      "(See (G1L (pol -5 0 0)) (G2L (pol -6 0 0)))",
      "(See (P (team X) (id 3) (head (pol 1e200 0 0))) (G1R (pol 1e200 5 0)) (F1R (pol 3 0 0)))",
  };
  Pose cam{-10, 3, 0.51, 30, 0};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
    wm.Localize();
    Parser parser(&wm);
    std::string m = "(time (now 10.020))" + text;
    parser.Parse(m);
    wm.Localize();
    EXPECT_FALSE(wm.localed);
    expectVec(wm.getMyPos(), -10, 3, 0.51, 1e-9);
    EXPECT_TRUE(wm.oppRel.empty());
  }
}

TEST(LocalizeBadReadings, ASolutionThatIsNotFiniteIsNotTaken) {
  // Readings written past the setters (the fields are plain data): the
  // pose solved from them is NaN, and the previous estimate stays.
  Pose cam{-10, 3, 0.51, 30, 0};
  WorldModel wm = seen(cam, "left", {"G1L", "G2L"});
  wm.Localize();
  wm.setServerTime(10.02);
  for (const char* n : {"G1L", "G2L"}) wm.setFlagPos(n, reading(cam, landmark(n, true)));
  wm.flagPolar["G1L"].theta = std::numeric_limits<double>::quiet_NaN();
  wm.Localize();
  EXPECT_FALSE(wm.localed);
  expectVec(wm.getMyPos(), -10, 3, 0.51, 1e-9);
  EXPECT_NEAR(wm.getMyAngle(), 30, 1e-9);
}

// A camera behind a goal line reads the same distances to the two landmarks
// of that line as its mirror image in front of it (our keeper, standing in
// its own goal, believed itself on its line). The distance of a landmark of
// the other goal line tells them apart; without one, the side of the last estimate stands.
TEST(Localize, BehindTheGoalLineIsNotMirroredIntoTheField) {
  struct Case {
    const char* what;
    Pose cam;
    std::string side;
    std::vector<std::string> fresh;  // the solved pair first
    double tol;  // the post-and-flag solver is an approximation
  };
  const std::vector<Case> cases = {
      {"right keeper in its goal, far flag seen", {-15.45, 0.3, 0.51, 0, 0}, "right", {"G2R", "F2R", "F2L"}, 0.15},
      {"other corner, far post seen", {-15.4, -0.5, 0.51, 10, 0}, "right", {"G1R", "F1R", "G1L"}, 0.15},
      {"left keeper in its goal", {-15.45, 0.3, 0.51, 0, 0}, "left", {"G1L", "F1L", "F1R"}, 0.15},
      {"both posts, a far post", {-15.3, 0.2, 0.51, 170, 0}, "right", {"G1R", "G2R", "G1L"}, 1e-6},
      {"in front of its line: unchanged", {-14.5, 0.6, 0.51, 0, 0}, "right", {"G2R", "F2R", "F2L"}, 0.15},
      {"far goal, in the field: unchanged", {-14.5, 0.3, 0.51, 0, 0}, "right", {"G2L", "F2L", "F2R"}, 0.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WorldModel wm = seen(c.cam, c.side, c.fresh);
    wm.Localize();
    ASSERT_TRUE(wm.localed);
    EXPECT_NEAR(wm.getMyPos().x, c.cam.x, c.tol);
    EXPECT_NEAR(wm.getMyPos().y, c.cam.y, c.tol);
    EXPECT_NEAR(wm.getMyAngle(), c.cam.yaw, 2.0);
  }
}

TEST(Localize, WithTheTwoLandmarksAloneTheLastSideStands) {
  const Pose behind{-15.45, 0.3, 0.51, 0, 0}, front{-14.55, 0.3, 0.51, 0, 0};
  for (const Pose& cam : {behind, front}) {
    SCOPED_TRACE(cam.x);
    WorldModel wm = seen(cam, "right", {"G2R", "F2R", "F2L"});
    wm.Localize();
    ASSERT_NEAR(wm.getMyPos().x, cam.x, 0.15);
    // the next cycle sees the near pair only
    wm.setServerTime(11);
    for (const char* n : {"G2R", "F2R"}) wm.setFlagPos(n, reading(cam, landmark(n, false)));
    wm.Localize();
    ASSERT_TRUE(wm.localed);
    EXPECT_NEAR(wm.getMyPos().x, cam.x, 0.15);
  }
}
