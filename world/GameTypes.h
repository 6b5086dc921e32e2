#pragma once
// Small value types that the world model, the motion layer and the decision
// code all speak: kept apart so that none of them pulls in another's header.

// The server's play modes; the numbers are what the decision code compares.
enum PlayMode {
  PM_BEFORE_KICK_OFF = 0,
  PM_KICK_OFF_LEFT = 1,
  PM_KICK_OFF_RIGHT = 2,
  PM_PLAY_ON = 3,
  PM_KICK_IN_LEFT = 4,
  PM_KICK_IN_RIGHT = 5,
  PM_CORNER_KICK_LEFT = 6,
  PM_CORNER_KICK_RIGHT = 7,
  PM_GOAL_KICK_LEFT = 8,
  PM_GOAL_KICK_RIGHT = 9,
  PM_OFFSIDE_LEFT = 10,
  PM_OFFSIDE_RIGHT = 11,
  PM_GAME_OVER = 12,
  PM_GOAL_LEFT = 13,
  PM_GOAL_RIGHT = 14,
  PM_FREE_KICK_LEFT = 15,
  PM_FREE_KICK_RIGHT = 16,
  PM_UNKNOWN = 17
};

// Kick leg, side-fall direction and stand-up side; the numbers match
// WorldModel::feltType's fall directions.
enum SideT { SIDE_RIGHT = 0, SIDE_LEFT = 1, SIDE_BACK = 2, SIDE_FRONT = 3 };
