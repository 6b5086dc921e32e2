#pragma once
#include <cstddef>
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
  // Never fails: malformed input reads as zeros or is passed over. The team
  // side is taken only from the (team left|right) of the game state.
  void Parse(std::string& message);

  // How many characters the last Parse examined (searched through or read
  // over, the flattening included). It grows linearly with the message
  // size, whatever the message holds: a measure of the work, for tests.
  std::size_t lastWork() const { return work; }

 private:
  void parseMessage(std::string& message);

  WorldModel* wm;
  std::size_t work = 0;
  std::map<std::string, PlayMode> playModes;
};
