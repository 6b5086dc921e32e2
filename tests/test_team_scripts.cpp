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
#include <algorithm>
#include <fstream>
#include <map>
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

// ---- robot types: today's rules for the line-up ----

TEST_F(TeamScripts, ALineUpIsCheckedAgainstTodaysRulesBeforeAnyoneStarts) {
  e2e::GameServer server;  // a server that answers, so only the line-up can fail
  const std::string port = std::to_string(server.port());
  struct Case {
    std::vector<std::string> args;
    std::string broken;  // the rule named in the refusal
  };
  const std::vector<Case> bad = {
      // More than 7 of one type (the plain model eight times).
      {{"--types", "0,0,0,0,0,0,0,0,1,2,3"}, "8 robots of type 0 (at most 7 of one type)"},
      {{"--types", "4,4,4,4,4,4,4,4,4,4,4"}, "11 robots of type 4 (at most 7 of one type)"},
      // Fewer than 3 types.
      {{"--types", "0,0,0,0,0,0,1,1,1,1,1"}, "2 type(s) (at least 3)"},
      // The two most used types more than 9 together.
      {{"--types", "0,0,0,0,0,0,1,1,1,1,2"}, "the two most used types have 10 robots"},
      {{"--types", "3,3,3,3,3,1,1,1,1,1,2"}, "the two most used types have 10 robots"},
      // Several at once: every broken rule is named.
      {{"--types", "2,2,2,2,2,2,2,2,2,2,2"}, "11 robots of type 2 (at most 7 of one type); 1 "
                                             "type(s) (at least 3)"},
      // Not a line-up of eleven types 0-4.
      {{"--types", "0,1,2"}, "not eleven numbers 0-4"},
      {{"--types", "0,1,2,3,4,0,1,2,3,4,5"}, "not eleven numbers 0-4"},
      {{"--types", "0,1,2,3,4,0,1,2,3,4,0,1"}, "not eleven numbers 0-4"},
      {{"--types", "0 1,2,3,4,0,1,2,3,4,0"}, "not eleven numbers 0-4"},
      {{"--types", ""}, "not eleven numbers 0-4"},
      {{"--types"}, "needs a value"},
      {{"--mixed", "--types", "0,0,0,1,1,1,2,2,2,3,3"}, "give one line-up"},
      {{"--types", "0,0,0,1,1,1,2,2,2,3,3", "--mixed"}, "give one line-up"},
      // A partial start is checked as the whole team it belongs to.
      {{"--players", "9", "--types", "0,0,0,0,0,0,0,0,1,2,3"}, "8 robots of type 0"},
  };
  for (const Case& c : bad) {
    std::vector<std::string> all = {"--port", port};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    testsupport::AgentResult r = script("start-team.sh", all);
    EXPECT_TRUE(r.exitedWith(2)) << shown << "status " << r.exitStatus << r.err;
    EXPECT_NE(r.err.find(c.broken), std::string::npos) << shown << r.err;
    EXPECT_FALSE(exists(pidFile)) << shown;
  }
  EXPECT_EQ(server.connections(), 0u);
}

TEST_F(TeamScripts, LegalLineUpsStartEachPlayerWithItsType) {
  struct Case {
    std::vector<std::string> args;
    std::string players;
    std::vector<int> types;  // of the players started, ascending numbers
  };
  // Three legal line-ups at the rules' edges, and --mixed.
  const std::vector<Case> good = {
      {{"--types", "0,0,0,0,0,0,0,1,1,2,2"}, "1,7-9,11", {0, 0, 1, 1, 2}},
      {{"--types", "1,2,3,4,0,1,2,3,4,0,1"}, "1-5", {1, 2, 3, 4, 0}},
      {{"--types", "4,4,4,4,4,3,3,3,3,0,0"}, "5-6,10", {4, 3, 0}},
      {{"--mixed"}, "1-11", {}},
  };
  for (const Case& c : good) {
    std::string shown;
    for (const auto& a : c.args) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    e2e::GameServer server;
    std::vector<std::string> all = {"--port", std::to_string(server.port()), "--players",
                                    c.players};
    all.insert(all.end(), c.args.begin(), c.args.end());
    auto start = startScript(all);
    std::string error;
    const int count = c.players == "1-11" ? 11 : (int)c.types.size();
    ASSERT_TRUE(server.admit(count, testsupport::kDefaultTimeoutMs, error)) << error;
    testsupport::AgentResult r = start->wait();
    EXPECT_TRUE(r.exitedWith(0)) << r.out << r.err;
    auto lines = pidLines(readFile(pidFile));
    ASSERT_EQ(lines.size(), (size_t)count);
    std::map<int, int> typeOf;  // by player number, as the server saw the scene
    for (const auto& l : lines) {
      const int i = server.find("Orvane3D", l.num);
      ASSERT_GE(i, 0) << "player " << l.num;
      typeOf[l.num] = server.connection(i).type;
    }
    if (c.args[0] == "--mixed") {
      // Whatever --mixed chooses, the server sees a legal team.
      std::map<int, int> perType;
      for (const auto& t : typeOf) ++perType[t.second];
      std::vector<int> sizes;
      for (const auto& p : perType) sizes.push_back(p.second);
      std::sort(sizes.rbegin(), sizes.rend());
      ASSERT_GE(sizes.size(), 3u);
      EXPECT_LE(sizes[0], 7);
      EXPECT_LE(sizes[0] + sizes[1], 9);
      EXPECT_NE(r.out.find("with robot types "), std::string::npos) << r.out;
    } else {
      std::vector<int> got;
      for (const auto& t : typeOf) got.push_back(t.second);
      EXPECT_EQ(got, c.types);
    }
    script("stop-team.sh", {});
  }
}

TEST_F(TeamScripts, TheClassicTeamIsThePlainModel) {
  e2e::GameServer server;
  auto start = startScript({"--port", std::to_string(server.port()), "--players", "1,8"});
  std::string error;
  ASSERT_TRUE(server.admit(2, testsupport::kDefaultTimeoutMs, error)) << error;
  testsupport::AgentResult r = start->wait();
  EXPECT_TRUE(r.exitedWith(0)) << r.out << r.err;
  for (size_t i = 0; i < server.connections(); ++i) EXPECT_EQ(server.connection(i).type, 0);
  EXPECT_EQ(r.out.find("robot types"), std::string::npos) << r.out;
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
