// The kicking foot and the line the body follows for it: the ball has to end
// up in front of the foot that kicks, not between the feet.
#include <gtest/gtest.h>

#include "decision/KickLeg.h"
#include "world/RobotType.h"

namespace {

const double kHw = 0.055;  // the plain model's hip half width

TEST(KickLeg, FootFromWhereTheBallLies) {
  struct Case {
    double lateral;  // ball left (+) of the body's centre line, m
    SideT current;
    SideT expected;
  } cases[] = {
      // No foot chosen yet: the side the ball is on; dead ahead goes left.
      {0.0, SIDE_BACK, SIDE_LEFT},
      {0.01, SIDE_BACK, SIDE_LEFT},
      {-0.01, SIDE_BACK, SIDE_RIGHT},
      // Lined up for the left foot the ball lies 5.5 cm left: keep it.
      {0.055, SIDE_LEFT, SIDE_LEFT},
      // A ball drifting across the centre line keeps the foot up to half a
      // hip width beyond it...
      {-0.02, SIDE_LEFT, SIDE_LEFT},
      {-0.0275, SIDE_LEFT, SIDE_LEFT},
      // ...and beyond that the other foot is the nearer one.
      {-0.03, SIDE_LEFT, SIDE_RIGHT},
      {-0.055, SIDE_LEFT, SIDE_RIGHT},
      {-0.055, SIDE_RIGHT, SIDE_RIGHT},
      {0.02, SIDE_RIGHT, SIDE_RIGHT},
      {0.03, SIDE_RIGHT, SIDE_LEFT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kickLegFor(c.lateral, c.current, kHw), c.expected)
        << "lateral " << c.lateral << " current " << c.current;
}

TEST(KickLeg, BodyLinesUpBesideTheBall) {
  struct Case {
    VecPosition ball;
    double aim;  // degrees
    SideT leg;
    double behind;
    VecPosition expected;
  } cases[] = {
      // Aiming along +x: the left foot's body stands right (-y) of the ball.
      {{0, 0}, 0, SIDE_LEFT, 0.2, {-0.2, -0.055}},
      {{0, 0}, 0, SIDE_RIGHT, 0.2, {-0.2, 0.055}},
      {{-4.6, 0}, 0, SIDE_LEFT, 0, {-4.6, -0.055}},
      // Aiming along +y the body's right is +x.
      {{1, 1}, 90, SIDE_LEFT, 0.2, {1.055, 0.8}},
      {{1, 1}, 90, SIDE_RIGHT, 0.2, {0.945, 0.8}},
      // Aiming along -x (the right side's view of the field).
      {{2, 0}, 180, SIDE_LEFT, 0.1, {2.1, 0.055}},
  };
  for (const Case& c : cases) {
    const VecPosition p = kickStandPoint(c.ball, c.aim, c.leg, kHw, c.behind);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9) << "aim " << c.aim << " leg " << c.leg;
    EXPECT_NEAR(p.y, c.expected.y, 1e-9) << "aim " << c.aim << " leg " << c.leg;
  }
}

TEST(KickLeg, OffsetFollowsTheRobotTypesHips) {
  // Type 3 stands wider: its feet, and so its line, are farther out.
  const double wide = robotType(3).hipHalfWidth;
  ASSERT_GT(wide, kHw);
  EXPECT_DOUBLE_EQ(kickLineOffset(SIDE_LEFT, wide), -wide);
  EXPECT_DOUBLE_EQ(kickLineOffset(SIDE_RIGHT, wide), wide);
}

}  // namespace

// The kick-off kicker's re-beam: averaged readings after the settle decide,
// once per beam, and only as often as allowed.
TEST(KickOffBeamCheck, BeamsAgainOnlyForAnAveragedReadingOutsideTheWindow) {
  const KickOffBeamCheck::Window w{0.14, 0.22, -0.03, 0.03};
  struct Case {
    const char* what;
    double fwd, lat;
    bool again;
  };
  const Case cases[] = {
      {"inside", 0.18, 0.0, false},
      {"on the window's edges", 0.14, 0.03, false},
      {"too far ahead", 0.25, 0.0, true},
      {"too near", 0.12, 0.0, true},
      {"right of the foot", 0.18, -0.045, true},
      {"left of the foot", 0.18, 0.04, true},
  };
  for (const Case& c : cases) {
    KickOffBeamCheck k;
    k.beamed(10.0);
    bool again = false;
    // Still settling: nothing is read however far off the ball lies.
    for (int i = 0; i < 24; ++i)
      EXPECT_FALSE(k.update(10.0 + 0.02 * i, true, 1.0, 1.0, w, 3, 0.5, 4)) << c.what;
    double now = 10.6;
    for (int i = 0; i < 4; ++i, now += 0.02) {
      ASSERT_FALSE(k.judged()) << c.what << ": judged before four sightings";
      again = k.update(now, true, c.fwd, c.lat, w, 3, 0.5, 4);
    }
    EXPECT_EQ(again, c.again) << c.what;
    EXPECT_TRUE(k.judged()) << c.what;
    EXPECT_NEAR(k.meanFwd(), c.fwd, 1e-9) << c.what;
    EXPECT_EQ(k.extraBeams(), c.again ? 1 : 0) << c.what;
    // Judged once: later readings of the same beam change nothing.
    EXPECT_FALSE(k.update(now, true, 1.0, 1.0, w, 3, 0.5, 4)) << c.what;
  }
}

TEST(KickOffBeamCheck, AveragesOnlySightingsAndStopsAtTheLimit) {
  const KickOffBeamCheck::Window w{0.14, 0.22, -0.03, 0.03};
  KickOffBeamCheck k;
  double now = 0;
  // Two sightings either side of the window average to its middle; cycles
  // without a sighting count for nothing.
  k.beamed(now);
  now = 1;
  EXPECT_FALSE(k.update(now, false, 5.0, 5.0, w, 2, 0.5, 2));
  EXPECT_FALSE(k.update(now + 0.02, true, 0.12, -0.05, w, 2, 0.5, 2));
  EXPECT_FALSE(k.judged());
  EXPECT_FALSE(k.update(now + 0.04, true, 0.24, 0.05, w, 2, 0.5, 2));
  EXPECT_TRUE(k.judged());
  EXPECT_NEAR(k.meanLat(), 0.0, 1e-9);

  // Off every time: two more beams, then the last one stands.
  int beams = 0;
  for (int round = 0; round < 4; ++round) {
    k.beamed(now);
    now += 1;
    const bool a = k.update(now, true, 0.3, 0.0, w, 2, 0.5, 2);
    const bool b = k.update(now + 0.02, true, 0.3, 0.0, w, 2, 0.5, 2);
    if (a || b) ++beams;
  }
  EXPECT_EQ(beams, 2);
  EXPECT_EQ(k.extraBeams(), 2);

  // A new stoppage starts the count again.
  k.reset();
  EXPECT_EQ(k.extraBeams(), 0);
  EXPECT_FALSE(k.judged());
}
