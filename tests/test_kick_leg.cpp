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
