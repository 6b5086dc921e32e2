// Resident memory of a running player: the built player plays the scripted
// game (full teams on the field) against the scripted game server, then its
// VmRSS and VmHWM are read from /proc. One player per role.
//   agent_rss [NUM ...]     (default: 1 2 6 9)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/GameServer.h"

namespace {

std::string statusLine(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
  return " ?";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> nums;
  for (int i = 1; i < argc; ++i) nums.push_back(std::atoi(argv[i]));
  if (nums.empty()) nums = {1, 2, 6, 9};
  int failures = 0;
  for (int num : nums) {
    e2e::GameServer server;
    testsupport::AgentProcess agent(
        {"--port", std::to_string(server.port()), "--num", std::to_string(num)});
    std::string error;
    bool ok = server.admit(1, testsupport::kDefaultTimeoutMs, error);
    if (ok) {
      for (int n = 1; n <= 11; ++n) {
        if (n != num) server.scene().addBody("Orvane3D", n, true, e2e::Scene::homePose(n));
        server.scene().addBody("Rivals", n, false, e2e::Scene::homePose(n));
      }
      ok = server.play(e2e::standardGame(), error);
    }
    if (!ok) {
      std::fprintf(stderr, "player %d: %s\n", num, error.c_str());
      ++failures;
      continue;
    }
    std::printf("player %2d after %d cycles: VmRSS%s, VmHWM%s\n", num, server.tick(),
                statusLine(agent.pid(), "VmRSS").c_str(), statusLine(agent.pid(), "VmHWM").c_str());
  }
  return failures == 0 ? 0 : 1;
}
