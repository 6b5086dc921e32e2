#pragma once
// The role's members are declared with Decide, in MainDecide.h.
#include "decision/MainDecide.h"
