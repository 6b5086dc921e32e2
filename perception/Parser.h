#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "world/WorldModel.h"

// Reads one perception message from the server and hands every value the
// agent uses to the world model. It does not build a tree: one pass notes
// where each top-level expression and each entry of the vision expression
// starts, the parentheses are flattened to spaces, and each perceptor is
// read by position from its own expression.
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

  // One S-expression of a message, found by its place: `tag` is its first
  // token, `begin` where that token starts, `end` its closing parenthesis
  // (or the end of the text when it is not closed).
  struct Span {
    std::string_view tag;
    std::size_t begin;
    std::size_t end;
  };

 private:
  void parseMessage(std::string& message);

  WorldModel* wm;
  std::size_t work = 0;
  std::map<std::string, PlayMode> playModes;
  // Whether a play mode of the table has come yet.
  bool playModeKnown = false;
  // The expressions of the current message; kept to reuse their room.
  std::vector<Span> top, seen;
};
