#pragma once
#include <map>
#include <string>

#include "world/WorldModel.h"

// Reads one perception message from the server and hands every value the
// agent uses to the world model. It does not build a tree: the parentheses
// are flattened to spaces and each perceptor is found by its tag.
class Parser {
 public:
  explicit Parser(WorldModel* model);

  // Flattens `message` in place, then calls the world model's setters.
  // Never fails: malformed input reads as zeros or is passed over.
  void Parse(std::string& message);

 private:
  WorldModel* wm;
  std::map<std::string, PlayMode> playModes;
};
