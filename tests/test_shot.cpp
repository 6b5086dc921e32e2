// Shots at the other goal: who is the keeper, which side of the mouth to
// aim at, and when the way to it is open.
#include <gtest/gtest.h>

#include <vector>

#include "decision/Shot.h"

namespace {

const ShotRules kRules;  // a 30 m field, a 2.1 m mouth

TEST(Shot, KeeperIsTheOpponentNearestTheGoalCentre) {
  struct Case {
    std::vector<VecPosition> opps;
    bool found;
    VecPosition keeper;
  } cases[] = {
      {{}, false, {}},
      {{{10, 0}, {12.5, 1}}, false, {}},  // none within 2 m of (15, 0)
      {{{11, 1.5}, {14.5, 0.3}}, true, {14.5, 0.3}},
      {{{13.6, 0.2}, {14.6, -0.4}, {12, 0}}, true, {14.6, -0.4}},
      {{{13.2, 0.5}}, true, {13.2, 0.5}},  // out of its goal, still the keeper
  };
  for (const Case& c : cases) {
    VecPosition k(-99, -99);
    ASSERT_EQ(findKeeper(c.opps, kRules, k), c.found) << c.opps.size() << " opponents";
    if (c.found) {
      EXPECT_DOUBLE_EQ(k.x, c.keeper.x);
      EXPECT_DOUBLE_EQ(k.y, c.keeper.y);
    }
  }
}

TEST(Shot, AimsAtTheSideTheKeeperLeavesOpen) {
  struct Case {
    double keeperY;
    int current, expected;
  } cases[] = {
      {0.3, 0, -1},    // keeper left of centre: aim right
      {-0.3, 0, 1},
      {0.0, 0, 1},
      // A side once chosen stays while the keeper wobbles about the centre...
      {0.1, 1, 1},
      {-0.1, -1, -1},
      {-0.8, 1, 1},
      // ...and changes once it is clearly over on that side.
      {0.2, 1, -1},
      {-0.2, -1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shotSide(c.keeperY, c.current, kRules), c.expected)
        << "keeper y " << c.keeperY << " current " << c.current;

  const VecPosition left = shotAim(1, kRules);
  EXPECT_DOUBLE_EQ(left.x, 15);
  EXPECT_NEAR(left.y, 0.55, 1e-12);  // half a metre inside the post
  EXPECT_NEAR(shotAim(-1, kRules).y, -0.55, 1e-12);
  EXPECT_DOUBLE_EQ(shotAim(0, kRules).y, 0);
}

TEST(Shot, RangeIsMeasuredToTheAimInFrontOfTheLine) {
  const VecPosition aim(15, 0.55);
  struct Case {
    VecPosition ball;
    bool in;
  } cases[] = {
      {{11.5, 0}, true},
      {{11.0, 0.55}, true},   // exactly 4 m
      {{10.9, 0.55}, false},
      {{12.5, 3.5}, true},    // from the side, 3.7 m
      {{12, 4}, false},
      {{15.1, 0.2}, false},   // over the line
  };
  for (const Case& c : cases)
    EXPECT_EQ(inShotRange(c.ball, aim, kRules), c.in) << c.ball.x << " " << c.ball.y;
}

TEST(Shot, OpenUnlessAnOpponentIsAtTheBallOrInThePath) {
  const VecPosition ball(12, 0);
  const VecPosition aim(15, 0.55);
  struct Case {
    std::vector<VecPosition> opps;
    bool open;
  } cases[] = {
      {{}, true},
      {{{14.5, -0.3}}, true},          // keeper off the path, 2.6 m away
      {{{14.5, 0.45}}, false},         // keeper on the path
      {{{12.8, 0.5}}, false},          // 0.94 m from the ball
      {{{11.5, -1.4}}, true},          // behind and beside, 1.49 m
      {{{11.2, 0}}, false},            // right behind the ball
      {{{16, 0.73}}, true},            // beyond the aim: off the path's end
      {{{13.5, 1.0}, {14.6, 0.5}}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shotOpen(ball, aim, c.opps, kRules), c.open) << c.opps.size() << " opponents";
}

// The ball's path along a heading crosses the goal line inside the mouth,
// kept `margin` (0.25 here) clear of each post: |y| <= 0.8 at x = 15.
TEST(Shot, PathIntoMouthAlongTheHeading) {
  struct Case {
    VecPosition ball;
    double heading;
    bool in;
  } cases[] = {
      {{13, 0}, 0, true},
      {{13, 0.79}, 0, true},       // straight on, just inside the margin
      {{13, 0.85}, 0, false},      // straight on, outside it (inside the post)
      {{13, -2}, 45, true},        // from beside the goal area: y = -2 + 2 tan 45 = 0
      {{13, -2}, 56.3, false},     // turned too far: y = -2 + 2 tan 56.3 = 1.0
      {{13, 1.5}, -30, true},      // y = 1.5 - 2 tan 30 = 0.35
      {{13, 1.5}, -10, false},     // y = 1.15, wide of the post
      {{14.5, 0.3}, 88, false},    // nearly sideways
      {{12, 0}, 180, false},       // away from the goal
      {{15.2, 0}, 0, false},       // over the line already
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathIntoMouth(c.ball, c.heading, kRules, 0.25), c.in)
        << c.ball.x << " " << c.ball.y << " heading " << c.heading;
}

}  // namespace
