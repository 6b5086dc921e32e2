#pragma once
// The situation tests, home points and movement planners are members of
// Decide and are declared with it; bools.cpp holds their code.
#include "decision/MainDecide.h"
