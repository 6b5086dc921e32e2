// The agent's command line, run as the built binary: usage text, unknown
// options, and how the options shape the registration with the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/ScriptedServer.h"
#include "support/paths.h"

namespace {

using testsupport::AgentProcess;
using testsupport::AgentResult;
using testsupport::ScriptedServer;

const char* const kScene = "(scene rsg/agent/nao/nao.rsg)";
const char* const kFirstMessage =
    "(time (now 1.620))(GS (sl 0) (sr 0) (t 0.000) (pm BeforeKickOff))";

// Stands for the scripted server's port in the argument tables.
const char* const kPort = "{PORT}";

std::vector<std::string> withPort(const std::vector<std::string>& args, unsigned short port,
                                  unsigned long add = 0) {
  std::vector<std::string> out;
  for (const std::string& arg : args) out.push_back(arg == kPort ? std::to_string(port + add) : arg);
  return out;
}

std::string usage(const std::string& program) {
  return "Usage :" + program +
         " [Options] \n"
         "    Options :\n"
         "    --ip : ip Of Host\n"
         "    --name : team name\n"
         "    --num : player Number\n"
         "    --port : Connecting port\n";
}

std::string unknown(const std::string& word) {
  return "Unkown Input :\" " + word + " \" ?\nUse --help Option To See Arguments\n";
}

// ---- the command line ends the process before any connection ----

struct EarlyExitCase {
  const char* name;
  std::vector<std::string> args;  // kPort stands for a listening server's port
  int status;
  std::string err;  // "USAGE" is replaced with the usage text
};
void PrintTo(const EarlyExitCase& c, std::ostream* out) { *out << c.name; }

class EarlyExit : public ::testing::TestWithParam<EarlyExitCase> {};

TEST_P(EarlyExit, WritesExactlyTheTextAndNeverConnects) {
  const EarlyExitCase& c = GetParam();
  const std::string program = "players/orvane-agent";
  ScriptedServer server;
  AgentResult result = testsupport::runAgent(withPort(c.args, server.port()), program);
  EXPECT_TRUE(result.exitedWith(c.status))
      << "exited " << result.exited << " status " << result.exitStatus << " signal "
      << result.signal << " timed out " << result.timedOut;
  EXPECT_EQ(result.err, c.err == "USAGE" ? usage(program) : c.err);
  EXPECT_EQ(result.out, "");
  // The agent has ended: a connection it made would be waiting by now.
  EXPECT_FALSE(server.accept(0)) << "the agent connected although the command line ended it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyExit,
    ::testing::Values(
        EarlyExitCase{"HelpAlone", {"--help"}, 0, "USAGE"},
        EarlyExitCase{"HelpValueIgnored", {"--help", "--bogus"}, 0, "USAGE"},
        EarlyExitCase{"HelpAfterOptions", {"--port", kPort, "--num", "5", "--help", "x"}, 0, "USAGE"},
        EarlyExitCase{"UnknownAfterNum", {"--port", kPort, "--num", "5", "--bogus", "x"}, 1,
                      unknown("--bogus")},
        EarlyExitCase{"UnknownBeforeHelp", {"--bogus", "--help"}, 1, unknown("--bogus")},
        EarlyExitCase{"UnknownAlone", {"--bogus"}, 1, unknown("--bogus")},
        EarlyExitCase{"OptionsAreCaseSensitive", {"--Help", "x"}, 1, unknown("--Help")},
        EarlyExitCase{"OptionsAreWholeWords", {"--nums", "5"}, 1, unknown("--nums")},
        EarlyExitCase{"NoValueForLastOption", {"--port", kPort, "--num"}, 1, unknown("--num")},
        EarlyExitCase{"NoValueForIp", {"--ip"}, 1, unknown("--ip")},
        EarlyExitCase{"ValueTakenAsOption", {"--port", kPort, "5", "--help"}, 1, unknown("5")},
        EarlyExitCase{"EmptyWord", {"", "x"}, 1, unknown("")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the options decide where the agent connects and how it registers ----

struct RegistrationCase {
  const char* name;
  std::vector<std::string> args;  // kPort stands for the scripted server's port
  std::string init;               // the init message the server must receive
  unsigned long portOffset = 0;   // added to the port in the arguments
};
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.name; }

class Registration : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(Registration, SendsSceneThenInitFromTheOptions) {
  const RegistrationCase& c = GetParam();
  ScriptedServer server;
  AgentProcess agent(withPort(c.args, server.port(), c.portOffset));
  auto peer = server.accept();
  ASSERT_TRUE(peer) << "the agent did not connect";
  EXPECT_EQ(peer->receiveFrame(), kScene);
  ASSERT_TRUE(peer->sendFrame(kFirstMessage));
  EXPECT_EQ(peer->receiveFrame(), c.init);
  peer->close();
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  EXPECT_EQ(result.out, "the server closed the connection\n");
  EXPECT_EQ(result.err.find("Usage"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Registration,
    ::testing::Values(
        RegistrationCase{"Defaults", {"--port", kPort}, "(init (unum 9)(teamname Orvane3D))"},
        RegistrationCase{"NumAndName",
                         {"--num", "5", "--name", "Blue", "--port", kPort},
                         "(init (unum 5)(teamname Blue))"},
        RegistrationCase{"NumNotANumber", {"--num", "abc", "--port", kPort},
                         "(init (unum 0)(teamname Orvane3D))"},
        RegistrationCase{"NumStopsAtNonDigit", {"--num", "7x", "--port", kPort},
                         "(init (unum 7)(teamname Orvane3D))"},
        RegistrationCase{"NumNegative", {"--num", "-3", "--port", kPort},
                         "(init (unum -3)(teamname Orvane3D))"},
        RegistrationCase{"LaterOptionWins", {"--num", "4", "--port", kPort, "--num", "11"},
                         "(init (unum 11)(teamname Orvane3D))"},
        RegistrationCase{"HelpAsNameValue", {"--name", "--help", "--port", kPort},
                         "(init (unum 9)(teamname --help))"},
        // Nothing listens on 127.0.0.2 at this port, so only the second
        // address can reach the server.
        RegistrationCase{"SecondIpWins", {"--ip", "127.0.0.2", "--ip", "127.0.0.1", "--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))"},
        RegistrationCase{"HostName", {"--ip", "localhost", "--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))"},
        // Only the low 16 bits of the port count.
        RegistrationCase{"PortLow16Bits", {"--port", kPort}, "(init (unum 9)(teamname Orvane3D))",
                         65536},
        RegistrationCase{"PortLow16BitsTwice", {"--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))", 2 * 65536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, PortThatIsNotANumberIsPortZero) {
  AgentResult result = testsupport::runAgent({"--port", "abc"});
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  EXPECT_EQ(result.out.rfind("the server at 127.0.0.1:0 could not be reached: ", 0), 0u)
      << result.out;
}

// Without --port the player connects to port 3100. Its connects are made to
// fail before they reach the network, and it names the address it tried.
TEST(CommandLine, DefaultServerAddressIsLoopbackPort3100) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanBefore = asan ? asan : "";
  // The sanitizer runtime would refuse to start behind a preloaded library.
  setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
  setenv("LD_PRELOAD", testpaths::refuseConnectLibrary(), 1);
  AgentResult result = testsupport::runAgent({"--num", "3"});
  unsetenv("LD_PRELOAD");
  if (asan)
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  EXPECT_EQ(result.out, "the server at 127.0.0.1:3100 could not be reached: Connection refused\n");
}

}  // namespace
