// One player cycle on arbitrary message text: parse, localize, decide.
// Input: the first byte picks the player number (0 to 11, so every role and
// "no role" are reached); the rest is the message, cut at its first zero
// byte and refused above 6000 bytes, as the connection delivers it. Each
// input starts from a fresh world model; the decision object, whose
// construction reads the motion files from ACT/, is made once, so run from
// the repository root.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decision/MainDecide.h"
#include "perception/Parser.h"
#include "world/WorldModel.h"

namespace {

const char* const kJoints[] = {"he1",  "he2",  "lle1", "rle1", "lle2", "rle2", "lle3", "rle3",
                               "lle4", "rle4", "lle5", "rle5", "lle6", "rle6", "lae1", "rae1",
                               "lae2", "rae2", "lae3", "rae3", "lae4", "rae4"};

// Every joint commanded exactly once: a promise decide() makes about its
// text whatever the input.
bool eachJointOnce(const std::string& out) {
  for (const char* j : kJoints) {
    const std::string key = std::string("(") + j + " ";
    size_t first = out.find(key);
    if (first == std::string::npos || out.find(key, first + 1) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WorldModel* wm = new WorldModel();
  static Decide* decide = new Decide(wm);
  static Parser* parser = new Parser(wm);
  if (size < 1) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text = text.substr(0, text.find('\0'));
  if (text.size() > 6000) return 0;

  *wm = WorldModel();
  wm->setOurName("Orvane3D");
  wm->setMyNum(data[0] % 12);
  parser->Parse(text);
  wm->Localize();
  const std::string out = decide->decide();
  if (!eachJointOnce(out)) {
    std::fprintf(stderr, "decide() did not command each joint once: %s\n", out.c_str());
    std::abort();
  }
  // Nor a number the server cannot read.
  if (out.find("inf") != std::string::npos || out.find("nan") != std::string::npos) {
    std::fprintf(stderr, "decide() wrote a number that is not finite: %s\n", out.c_str());
    std::abort();
  }
  return 0;
}
