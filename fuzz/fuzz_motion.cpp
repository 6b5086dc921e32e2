// The motion-file loaders on arbitrary files: the input becomes the content
// of every motion file in a scratch ACT/ folder, a Skill reads them all, and
// each motion is then played for a few seconds (the players read their row
// and column counts from the loaded tables).
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "skills/Skill.h"
#include "world/WorldModel.h"

namespace {

const char* const kFiles[] = {"standupB", "standupF", "standingK", "hfr",
                              "hfl",      "zero",     "zero-eh",   "standing",
                              "standing2", "standingBack", "dive"};

char gScratch[] = "/tmp/orvane-fuzz-motion-XXXXXX";

void removeScratch() {
  for (const char* name : kFiles) ::unlink((std::string(gScratch) + "/ACT/" + name + ".txt").c_str());
  ::rmdir((std::string(gScratch) + "/ACT").c_str());
  ::rmdir(gScratch);
}

// A scratch folder with an ACT/ inside, removed when the run ends.
std::string scratch() {
  if (!::mkdtemp(gScratch) || ::mkdir((std::string(gScratch) + "/ACT").c_str(), 0755) != 0) {
    std::fprintf(stderr, "cannot make a scratch folder\n");
    std::abort();
  }
  std::atexit(removeScratch);
  return gScratch;
}

template <typename Play>
void playFor(int cycles, Play play) {
  bool done = false;
  double time = 0;
  for (int i = 0; i < cycles && !done; ++i) play(done, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = scratch();
  for (const char* name : kFiles) {
    std::FILE* f = std::fopen((dir + "/ACT/" + name + ".txt").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  WorldModel wm;
  Skill skill(&wm, dir);
  const int cycles = 25;  // half a second of each: enough to reach the first keyframes
  playFor(cycles, [&](bool& d, double& t) { skill.Standing(d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.sefr(d, t, false); });
  playFor(cycles, [&](bool& d, double& t) { skill.sefr(d, t, true); });
  playFor(cycles, [&](bool& d, double& t) { skill.DP(SIDE_RIGHT, d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.DP(SIDE_LEFT, d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.standUp(SIDE_FRONT, d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.standUp(SIDE_BACK, d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.dive(SIDE_LEFT, d, t); });
  playFor(cycles, [&](bool& d, double& t) { skill.dive(SIDE_RIGHT, d, t); });
  return 0;
}
