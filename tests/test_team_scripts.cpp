// The team scripts: scripts/start-team.sh starts the chosen players against a
// server (here the scripted game server), writes their logs and pid file and
// refuses a second team; scripts/stop-team.sh stops exactly those players.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/GameServer.h"
#include "support/paths.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Gone, or a zombie waiting to be collected.
bool running(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  size_t p = stat.rfind(") ");
  return p != std::string::npos && stat.compare(p + 2, 1, "Z") != 0;
}

struct PidLine {
  pid_t pid;
  int num;
  std::string binary;
};

std::vector<PidLine> pidLines(const std::string& text) {
  std::vector<PidLine> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    PidLine p{};
    words >> p.pid >> p.num;
    std::getline(words >> std::ws, p.binary);
    out.push_back(p);
  }
  return out;
}

class TeamScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Players outlive the start script; as their subreaper we collect them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    char tmpl[] = "/tmp/orvane-team-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
    logDir = dir + "/logs";
    pidFile = dir + "/team.pid";
    ::setenv("ORVANE_AGENT", testpaths::agentBinary(), 1);
    ::setenv("ORVANE_LOG_DIR", logDir.c_str(), 1);
    ::setenv("ORVANE_PID_FILE", pidFile.c_str(), 1);
    ::setenv("ORVANE_START_DELAY", "0.05", 1);
    ::setenv("ORVANE_CHECK_DELAY", "0.2", 1);
  }

  void TearDown() override {
    for (const auto& p : pidLines(readFile(pidFile))) ::kill(p.pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::system(("rm -rf '" + dir + "'").c_str());
  }

  // Runs a script from the repository with the given arguments.
  testsupport::AgentResult script(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> words = {std::string(testpaths::sourceDir()) + "/scripts/" + name};
    words.insert(words.end(), args.begin(), args.end());
    testsupport::AgentProcess p(words, "bash", testpaths::sourceDir(), "/bin/bash");
    return p.wait();
  }

  std::unique_ptr<testsupport::AgentProcess> startScript(const std::vector<std::string>& args) {
    std::vector<std::string> words = {std::string(testpaths::sourceDir()) + "/scripts/start-team.sh"};
    words.insert(words.end(), args.begin(), args.end());
    return std::make_unique<testsupport::AgentProcess>(words, "bash", testpaths::sourceDir(),
                                                       "/bin/bash");
  }

  std::string dir, logDir, pidFile;
};

TEST_F(TeamScripts, StartPlayersRefuseASecondTeamAndStopExactlyThem) {
  e2e::GameServer server;
  auto start = startScript({"--host", "127.0.0.1", "--port", std::to_string(server.port()),
                            "--team", "ScriptTeam", "--players", "2-3,9"});
  std::string error;
  ASSERT_TRUE(server.admit(3, testsupport::kDefaultTimeoutMs, error)) << error;
  testsupport::AgentResult started = start->wait();
  ASSERT_TRUE(started.exitedWith(0)) << started.out << started.err;

  // The three players registered with the right numbers and team, and play.
  for (int n : {2, 3, 9}) EXPECT_GE(server.find("ScriptTeam", n), 0) << "player " << n;
  ASSERT_TRUE(server.play({{"BeforeKickOff", 10}}, error)) << error;
  for (size_t i = 0; i < server.connections(); ++i)
    EXPECT_EQ(server.connection(i).replies.size(), 10u);

  // One log per player; the pid file names each player with its binary.
  const std::string pids = readFile(pidFile);
  auto lines = pidLines(pids);
  ASSERT_EQ(lines.size(), 3u) << pids;
  std::set<int> nums;
  for (const auto& l : lines) {
    nums.insert(l.num);
    EXPECT_TRUE(running(l.pid)) << "player " << l.num;
    EXPECT_EQ(l.binary, testpaths::agentBinary());
    EXPECT_TRUE(exists(logDir + "/player-" + std::to_string(l.num) + ".log")) << l.num;
  }
  EXPECT_EQ(nums, (std::set<int>{2, 3, 9}));

  // A second team over the running one is refused, and nothing changes.
  testsupport::AgentResult second =
      script("start-team.sh", {"--port", std::to_string(server.port()), "--players", "5"});
  EXPECT_TRUE(second.exited && second.exitStatus != 0);
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
  EXPECT_EQ(readFile(pidFile), pids);

  // Stopping touches only the listed players: neither a process outside the
  // file nor one whose listed id now belongs to another program.
  testsupport::AgentProcess outside({"30"}, "", "", "/bin/sleep");
  testsupport::AgentProcess reused({"30"}, "", "", "/bin/sleep");
  {
    std::ofstream f(pidFile, std::ios::app);
    f << reused.pid() << " 4 " << testpaths::agentBinary() << "\n";
  }
  testsupport::AgentResult stopped = script("stop-team.sh", {});
  EXPECT_TRUE(stopped.exitedWith(0)) << stopped.out << stopped.err;
  EXPECT_NE(stopped.out.find("stopped 3 player(s)"), std::string::npos) << stopped.out;
  for (const auto& l : lines) EXPECT_FALSE(running(l.pid)) << "player " << l.num;
  EXPECT_TRUE(running(outside.pid()));
  EXPECT_TRUE(running(reused.pid()));
  EXPECT_FALSE(exists(pidFile));
}

TEST_F(TeamScripts, SaysSoInOneLineWhenNoServerAnswers) {
  const unsigned short port = testsupport::unusedLoopbackPort();
  testsupport::AgentResult r = script("start-team.sh", {"--port", std::to_string(port)});
  EXPECT_TRUE(r.exited && r.exitStatus != 0);
  EXPECT_EQ(r.err, "start-team.sh: no simulation server answers on 127.0.0.1:" +
                       std::to_string(port) + "; start the server first (or give --host/--port)\n");
  EXPECT_FALSE(exists(pidFile));
}

TEST_F(TeamScripts, RejectsBadOptionsBeforeStartingAnything) {
  e2e::GameServer server;  // a server that answers, so only the options can fail
  const std::string port = std::to_string(server.port());
  const std::vector<std::vector<std::string>> bad = {
      {"--players", "0"},       {"--players", "12"},   {"--players", "3-1"},
      {"--players", "two"},     {"--players", ""},     {"--port", "0"},
      {"--port", "70000"},      {"--port", "abc"},     {"--team", "two words"},
      {"--team", "a(b"},        {"--players"},         {"--colour", "red"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> all = {"--port", port};
    all.insert(all.end(), args.begin(), args.end());
    testsupport::AgentResult r = script("start-team.sh", all);
    std::string shown;
    for (const auto& a : args) shown += "'" + a + "' ";
    EXPECT_TRUE(r.exited && r.exitStatus == 2) << shown << "status " << r.exitStatus << r.err;
    EXPECT_FALSE(r.err.empty()) << shown;
    EXPECT_FALSE(exists(pidFile)) << shown;
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(TeamScripts, AStalePidFileDoesNotBlockAStart) {
  // A pid file whose player has ended (an earlier run that was killed).
  pid_t dead;
  {
    testsupport::AgentProcess gone({}, "", "", "/bin/true");
    dead = gone.pid();
    gone.wait();
  }
  {
    std::ofstream f(pidFile);
    f << dead << " 7 " << testpaths::agentBinary() << "\n";
  }
  e2e::GameServer server;
  auto start = startScript({"--port", std::to_string(server.port()), "--players", "7"});
  std::string error;
  ASSERT_TRUE(server.admit(1, testsupport::kDefaultTimeoutMs, error)) << error;
  testsupport::AgentResult r = start->wait();
  EXPECT_TRUE(r.exitedWith(0)) << r.out << r.err;
  auto lines = pidLines(readFile(pidFile));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].pid, dead);
  EXPECT_EQ(lines[0].num, 7);
  EXPECT_GE(server.find("Orvane3D", 7), 0) << "the default team name";
}

TEST_F(TeamScripts, ReportsAPlayerThatEndsAtOnce) {
  e2e::GameServer server;
  ::setenv("ORVANE_AGENT", "/bin/false", 1);
  testsupport::AgentResult r =
      script("start-team.sh", {"--port", std::to_string(server.port()), "--players", "4"});
  ::setenv("ORVANE_AGENT", testpaths::agentBinary(), 1);
  EXPECT_TRUE(r.exited && r.exitStatus != 0);
  EXPECT_NE(r.err.find("player 4 (pid "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stopped right after its start"), std::string::npos) << r.err;
}

TEST_F(TeamScripts, StopWithoutATeamIsHarmless) {
  testsupport::AgentResult r = script("stop-team.sh", {});
  EXPECT_TRUE(r.exitedWith(0)) << r.err;
  EXPECT_NE(r.out.find("no team is running"), std::string::npos) << r.out;
}

// ---- names the player refuses, players the server refuses ----

TEST_F(TeamScripts, ScriptAndPlayerRefuseTheSameTeamNames) {
  // Nothing listens on the port: a name the script lets through ends at the
  // server check (status 1), one it refuses at the options (status 2). The
  // player refuses a name with status 1 before it connects, and otherwise
  // ends because the server cannot be reached (status 0).
  const std::string port = std::to_string(testsupport::unusedLoopbackPort());
  const std::vector<std::pair<std::string, bool>> names = {
      {"Orvane3D", true}, {"a-b_c.d", true}, {"x;y'z", true}, {"\xc3\x98rvane", true},
      {"right", true},    {"two words", false}, {"a(b", false}, {"a)(b", false},
      {"say\"hi", false}, {"tab\tname", false}, {"line\nbreak", false}, {"", false},
  };
  for (const auto& n : names) {
    SCOPED_TRACE("'" + n.first + "'");
    testsupport::AgentResult s = script("start-team.sh", {"--port", port, "--team", n.first});
    testsupport::AgentResult p = testsupport::runAgent({"--port", port, "--name", n.first});
    if (n.second) {
      EXPECT_TRUE(s.exitedWith(1)) << s.err;
      EXPECT_NE(s.err.find("no simulation server answers"), std::string::npos) << s.err;
      EXPECT_TRUE(p.exitedWith(0)) << p.err;
      EXPECT_NE(p.out.find("could not be reached"), std::string::npos) << p.out;
    } else {
      EXPECT_TRUE(s.exitedWith(2)) << s.err;
      EXPECT_TRUE(p.exitedWith(1)) << p.err;
      EXPECT_NE(p.err.find("cannot be used"), std::string::npos) << p.err;
    }
    EXPECT_FALSE(exists(pidFile));
  }
}

TEST_F(TeamScripts, ShowsTheLineOfAPlayerTheServerDidNotAccept) {
  // The server takes player 8 but never assigns it: the player ends after
  // fifty messages, and the script, checking its players after the start,
  // shows the player's own line.
  ::setenv("ORVANE_CHECK_DELAY", "4", 1);
  e2e::GameServer server;
  auto start = startScript({"--port", std::to_string(server.port()), "--team", "Crowd",
                            "--players", "8"});
  std::string error;
  ASSERT_TRUE(server.admit(1, testsupport::kDefaultTimeoutMs, error)) << error;
  server.connection(0).announced = true;  // never assign
  ASSERT_TRUE(server.play({{"BeforeKickOff", 49}}, error)) << error;
  EXPECT_FALSE(server.cycle(error)) << "the player answered its fiftieth message";
  testsupport::AgentResult r = start->wait();
  EXPECT_TRUE(r.exitedWith(1)) << r.out << r.err;
  EXPECT_NE(r.err.find("start-team.sh: player 8 (pid "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("player 8 of team Crowd was not accepted: no side and number from the "
                       "server in its first 50 messages (1 s); the server's log may say why"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("see " + logDir + "/player-8.log"), std::string::npos) << r.err;
}

}  // namespace
