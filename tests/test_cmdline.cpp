// The agent's command line, run as the built binary: usage text, unknown
// options, and how the options shape the registration with the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "skills/GaitParams.h"
#include "support/AgentProcess.h"
#include "support/ScriptedServer.h"
#include "support/paths.h"

namespace {

using testsupport::AgentProcess;
using testsupport::AgentResult;
using testsupport::ScriptedServer;

// The scene request expected first unless a case names another. RegistrationCase takes it as the
// default, and firstFrames and the silence test expect it as it stands.
const char* const kScene = "(scene rsg/agent/nao/nao.rsg)";
// Sent once the scene request has arrived; the agent's next frame must then be its init message.
// It carries neither number nor side, which come in the message after it.
const char* const kFirstMessage =
    "(time (now 1.620))(GS (sl 0) (sr 0) (t 0.000) (pm BeforeKickOff))";

// Stands for the scripted server's port in the argument tables.
const char* const kPort = "{PORT}";

// Copies args with the real port filled in, since the port is known only once a ScriptedServer
// exists. The sum is formed as unsigned long, so it doesn't wrap at 16 bits: port 40000 with add
// 65536 gives the word "105536".
std::vector<std::string> withPort(const std::vector<std::string>& args, unsigned short port,
                                  unsigned long add = 0) {
  std::vector<std::string> out;
  // An argument is replaced only when the whole word equals the placeholder; the comparison is by
  // content because arg is a std::string.
  for (const std::string& arg : args) out.push_back(arg == kPort ? std::to_string(port + add) : arg);
  return out;
}

// The whole help text, compared byte for byte, so a changed option line has to change here too.
// The program path is echoed as it was started, and the gait names come from GaitParams, so a new
// one needs no edit here.
std::string usage(const std::string& program) {
  return "Usage :" + program +
         " [Options] \n"
         "    Options :\n"
         "    --ip : ip Of Host\n"
         "    --name : team name\n"
         "    --num : player Number\n"
         "    --port : Connecting port\n"
         "    --sync : end every reply with (syn), for a server in sync mode (no value)\n"
         "    --trace-falls : print a line on each fall with what the robot did before (no value)\n"
         "    --trace-gait : print a line each walking cycle: game time, mode, stride, lift, ball (no value)\n"
         "    --type : robot type 0 to 4 (default 0, the plain model)\n"
         "    --param NAME=VALUE : set one gait number (repeatable): " +
         GaitParams::names() + "\n";
}

// The error for a word that isn't accepted as an option. An option that lacks its value gets the
// same text, with the option itself as the word.
std::string unknown(const std::string& word) {
  return "Unkown Input :\" " + word + " \" ?\nUse --help Option To See Arguments\n";
}

// Takes the word as the error line prints it, which differs from the argument for control
// characters: a real newline is passed in, and a backslash followed by n is expected back.
std::string badType(const std::string& shown) {
  return "robot type \"" + shown + "\" is not one of 0 to 4\nUse --help Option To See Arguments\n";
}

// ---- the command line ends the process before any connection ----

struct EarlyExitCase {
  // Becomes the end of the test's name, so it must be unique within the table and made of letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  std::vector<std::string> args;  // kPort stands for a listening server's port
  int status;
  // A marker stands in for the help text because that text depends on the program path, which the
  // test body holds.
  std::string err;  // "USAGE" is replaced with the usage text
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in
// failures instead of the object's bytes.
void PrintTo(const EarlyExitCase& c, std::ostream* out) { *out << c.name; }

class EarlyExit : public ::testing::TestWithParam<EarlyExitCase> {};

// Runs the agent to its end first and looks at the server afterwards. runAgent returns the exit
// state with both output streams, so a single run checks the status, the error text, an empty
// standard output and the absence of a connection.
TEST_P(EarlyExit, WritesExactlyTheTextAndNeverConnects) {
  const EarlyExitCase& c = GetParam();
  // Used twice: to start the agent and to build the expected help text, so the two must stay the
  // same string.
  const std::string program = "players/orvane-agent";
  // Listens before the agent starts, so a connection made too early would succeed and be noticed
  // rather than be refused.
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

// The cases pin a left-to-right reading that stops at the first word that ends the run. "--bogus
// --help" reports --bogus, while "--port P --num 5 --help x" prints the help with status 0. In
// "--port P 5 --help" the 5 stands where an option is due and is reported itself. --help needs no
// value, but a closing --num does and is refused.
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
        EarlyExitCase{"EmptyWord", {"", "x"}, 1, unknown("")},
        // A type must be one digit from 0 to 4; the check comes as the
        // option is met, before anything is sent.
        EarlyExitCase{"TypeTooHigh", {"--port", kPort, "--type", "5"}, 1, badType("5")},
        EarlyExitCase{"TypeNegative", {"--port", kPort, "--type", "-1"}, 1, badType("-1")},
        EarlyExitCase{"TypeTwoDigits", {"--port", kPort, "--type", "03"}, 1, badType("03")},
        EarlyExitCase{"TypeNotANumber", {"--port", kPort, "--type", "two"}, 1, badType("two")},
        EarlyExitCase{"TypeTrailing", {"--port", kPort, "--type", "1x"}, 1, badType("1x")},
        EarlyExitCase{"TypeEmpty", {"--port", kPort, "--type", ""}, 1, badType("")},
        EarlyExitCase{"TypeBlank", {"--port", kPort, "--type", " 1"}, 1, badType(" 1")},
        EarlyExitCase{"TypeControl", {"--port", kPort, "--type", "\n"}, 1, badType("\\n")},
        EarlyExitCase{"TypeGoodThenBad", {"--port", kPort, "--type", "2", "--type", "9"}, 1,
                      badType("9")},
        EarlyExitCase{"NoValueForType", {"--port", kPort, "--type"}, 1, unknown("--type")},
        EarlyExitCase{"ParamUnknownName",
                      {"--port", kPort, "--param", "stride=0.06", "--param", "speed=2"}, 1,
                      "--param: unknown name \"speed\" (known: " + GaitParams::names() + ")\n"},
        EarlyExitCase{"ParamNotFinite", {"--param", "lift=inf", "--port", kPort}, 1,
                      "--param lift: \"inf\" is not a finite number\n"},
        EarlyExitCase{"ParamNaN", {"--param", "lift=nan"}, 1,
                      "--param lift: \"nan\" is not a finite number\n"},
        EarlyExitCase{"ParamWithoutEquals", {"--param", "lift"}, 1,
                      "--param wants NAME=VALUE, got \"lift\"\n"},
        EarlyExitCase{"ParamWithoutValue", {"--port", kPort, "--param"}, 1, unknown("--param")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the options decide where the agent connects and how it registers ----

struct RegistrationCase {
  // Ends the test's name like the name in EarlyExitCase, under the same rules.
  const char* name;
  std::vector<std::string> args;  // kPort stands for the scripted server's port
  std::string init;               // the init message the server must receive
  // With 65536 the agent is given a port such as 105536, whose low 16 bits are 40000 again, so it
  // must still reach the server.
  unsigned long portOffset = 0;   // added to the port in the arguments
  // The rows are filled by position, so a row that sets the scene must also write out the port
  // offset, as the type cases do with 0.
  std::string scene = kScene;     // the scene request the server must receive first
};
void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.name; }

class Registration : public ::testing::TestWithParam<RegistrationCase> {};

// Plays the server in lock step: scene request in, first message out, init in. The init can't be
// expected earlier, because the agent sends it in answer to the first message.
TEST_P(Registration, SendsSceneThenInitFromTheOptions) {
  const RegistrationCase& c = GetParam();
  ScriptedServer server;
  // Starts the agent without waiting for it, unlike runAgent, because the test has to act as its
  // server while it runs.
  AgentProcess agent(withPort(c.args, server.port(), c.portOffset));
  auto peer = server.accept();
  // Stops the test here, since peer is dereferenced from the next line on.
  ASSERT_TRUE(peer) << "the agent did not connect";
  EXPECT_EQ(peer->receiveFrame(), c.scene);
  ASSERT_TRUE(peer->sendFrame(kFirstMessage));
  EXPECT_EQ(peer->receiveFrame(), c.init);
  // Must come before wait: the closed connection is what makes the agent end, with status 0 and
  // the line checked below.
  peer->close();
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  EXPECT_EQ(result.out, "the server closed the connection\n");
  EXPECT_EQ(result.err.find("Usage"), std::string::npos) << result.err;
}

// Numbers are read up to the first character that doesn't fit: "7x" registers as 7, "-3" as -3,
// and "abc" as 0. A repeated option replaces the earlier value, and the word after --name is its
// value even when it looks like an option.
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
        RegistrationCase{"GaitParams",
                         {"--param", "stride=0.06", "--port", kPort, "--param", "lean=-1.5"},
                         "(init (unum 9)(teamname Orvane3D))"},
        RegistrationCase{"HostName", {"--ip", "localhost", "--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))"},
        // Only the low 16 bits of the port count.
        RegistrationCase{"PortLow16Bits", {"--port", kPort}, "(init (unum 9)(teamname Orvane3D))",
                         65536},
        RegistrationCase{"PortLow16BitsTwice", {"--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))", 2 * 65536},
        // Type 0 is the plain model's own scene; the others the scene of
        // the types with the number.
        RegistrationCase{"TypeZero", {"--type", "0", "--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))"},
        RegistrationCase{"TypeOne", {"--type", "1", "--num", "8", "--port", kPort},
                         "(init (unum 8)(teamname Orvane3D))", 0,
                         "(scene rsg/agent/nao/nao_hetero.rsg 1)"},
        RegistrationCase{"TypeThree", {"--port", kPort, "--type", "3"},
                         "(init (unum 9)(teamname Orvane3D))", 0,
                         "(scene rsg/agent/nao/nao_hetero.rsg 3)"},
        RegistrationCase{"LaterTypeWins", {"--type", "4", "--port", kPort, "--type", "2"},
                         "(init (unum 9)(teamname Orvane3D))", 0,
                         "(scene rsg/agent/nao/nao_hetero.rsg 2)"},
        RegistrationCase{"TypeFourWithSync", {"--type", "4", "--sync", "--port", kPort},
                         "(init (unum 9)(teamname Orvane3D))(syn)", 0,
                         "(scene rsg/agent/nao/nao_hetero.rsg 4)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bad port isn't refused as a bad type is: the agent goes on, fails to connect and still ends
// with status 0.
TEST(CommandLine, PortThatIsNotANumberIsPortZero) {
  AgentResult result = testsupport::runAgent({"--port", "abc"});
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // reason after the colon is the system's and is left open.
  EXPECT_EQ(result.out.rfind("the server at 127.0.0.1:0 could not be reached: ", 0), 0u)
      << result.out;
}

// Without --port the player connects to port 3100. Its connects are made to
// fail before they reach the network, and it names the address it tried.
TEST(CommandLine, DefaultServerAddressIsLoopbackPort3100) {
  // Null means the variable was not set at all, which the restore below must tell apart from set
  // but empty.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Copied because the setenv below may invalidate the string that getenv returned.
  const std::string asanBefore = asan ? asan : "";
  // The sanitizer runtime would refuse to start behind a preloaded library.
  setenv("ASAN_OPTIONS", (asanBefore + ":verify_asan_link_order=0").c_str(), 1);
  // The dynamic loader reads this when a program starts, so it acts on the agent launched next and
  // not on this test process, which is already running.
  setenv("LD_PRELOAD", testpaths::refuseConnectLibrary(), 1);
  AgentResult result = testsupport::runAgent({"--num", "3"});
  // Undone before the checks: agents started by later tests in this process would otherwise have
  // their connects refused as well.
  unsetenv("LD_PRELOAD");
  if (asan)
    setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  EXPECT_EQ(result.out, "the server at 127.0.0.1:3100 could not be reached: Connection refused\n");
}

// ---- team names that would break the messages; the sync mode ----

TEST(CommandLineTeamName, NamesThatBreakTheMessagesAreRefused) {
  struct Case {
    std::string name;
    // Tab, newline and carriage return appear as two-character escapes and the form feed as \x0c,
    // while a double quote is shown as it is.
    std::string shown;  // as the error line shows it
  };
  const std::vector<Case> cases = {
      {"Blue Team", "Blue Team"}, {"a)(b", "a)(b"},   {"", ""},
      {"(", "("},                 {"x)", "x)"},       {"tab\tname", "tab\\tname"},
      {"two\nlines", "two\\nlines"}, {"say\"hi", "say\"hi"}, {" lead", " lead"},
      {"trail ", "trail "},       {"cr\r", "cr\\r"},  {"ff\f", "ff\\x0c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    // A new server for each name, so a connection caused by one name can't be counted against the
    // next.
    ScriptedServer server;
    AgentResult result =
        testsupport::runAgent({"--port", std::to_string(server.port()), "--name", c.name});
    EXPECT_TRUE(result.exitedWith(1)) << "status " << result.exitStatus << " " << result.err;
    EXPECT_EQ(result.err, "team name \"" + c.shown +
                              "\" cannot be used: it must not be empty or hold blanks, "
                              "parentheses or double quotes\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(server.accept(0)) << "the agent connected with a refused name";
  }
  // The name that counts is the last one given; an earlier bad one is
  // overridden, a later bad one refused.
  ScriptedServer server;
  // "Good" comes first and doesn't save the run, so the check must look at the name left after the
  // last --name. The test below covers the reverse order.
  AgentResult late = testsupport::runAgent(
      {"--name", "Good", "--port", std::to_string(server.port()), "--name", "Bad Name"});
  EXPECT_TRUE(late.exitedWith(1)) << late.err;
}

TEST(CommandLineTeamName, EveryOtherNameRegistersAsGiven) {
  // The names cover punctuation, bytes above 127 and a word the server's own messages use, GS.
  // "Bad Name" has a blank and belongs here only because a later option replaces it.
  for (const std::string name : {"Bad Name", "a-b_c.d", "x;y'z", "\xc3\x98rvane", "right", "GS"}) {
    SCOPED_TRACE(name);
    ScriptedServer server;
    // For "Bad Name" the arguments become --name "Bad Name" --name Good, and the init must carry
    // Good; the other names must come back unchanged.
    const bool overridden = name == "Bad Name";
    std::vector<std::string> args = {"--port", std::to_string(server.port()), "--name", name};
    if (overridden) args.insert(args.end(), {"--name", "Good"});
    AgentProcess agent(args);
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->receiveFrame(), kScene);
    ASSERT_TRUE(peer->sendFrame(kFirstMessage));
    EXPECT_EQ(peer->receiveFrame(),
              "(init (unum 9)(teamname " + std::string(overridden ? "Good" : name) + "))");
    peer->close();
    AgentResult result = agent.wait();
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
  }
}

// Runs the agent with args through the start-up and three cycles; returns
// the init message and the three replies.
std::vector<std::string> firstFrames(const std::vector<std::string>& args) {
  ScriptedServer server;
  std::vector<std::string> all = {"--port", std::to_string(server.port())};
  // The caller's options follow the port, so a caller passing its own --port would override the
  // one that leads to this server.
  all.insert(all.end(), args.begin(), args.end());
  AgentProcess agent(all);
  std::vector<std::string> frames;
  auto peer = server.accept();
  // An EXPECT with an explicit return, because GoogleTest's ASSERT macros can't be used in a
  // function that returns a value.
  EXPECT_TRUE(peer);
  if (!peer) return frames;
  EXPECT_EQ(peer->receiveFrame(), kScene);
  EXPECT_TRUE(peer->sendFrame(kFirstMessage));
  // Game time goes on in steps of 0.02 from the first message's 1.620. The first of these tells
  // the agent its number and side.
  const std::vector<std::string> cycle = {
      "(time (now 1.640))(GS (unum 9) (team left) (t 0.000) (pm BeforeKickOff))",
      "(time (now 1.660))(GS (t 0.000) (pm BeforeKickOff))",
      "(time (now 1.680))(GS (t 0.000) (pm BeforeKickOff))"};
  // Runs once more than there are messages, because a frame is read before each is sent. Pass 0
  // reads the init and sends cycle[0]; pass 3 reads the reply to cycle[2] and sends nothing, which
  // makes four frames.
  for (size_t i = 0; i <= cycle.size(); ++i) {
    auto got = peer->receiveFrame();
    EXPECT_TRUE(got) << "frame " << i;
    // Leaves the result short, so callers check for four frames before they index into it.
    if (!got) break;
    frames.push_back(*got);
    if (i < cycle.size()) {
      EXPECT_TRUE(peer->sendFrame(cycle[i]));
    }
  }
  peer->close();
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
  return frames;
}

// The length is compared first, as the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". For "(syn)", which can't overlap itself, this makes no difference.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(CommandLineSync, EveryReplyEndsWithSynOnlyWhenAsked) {
  // The flag alone, before and after an option with a value, and given twice. It must not swallow
  // the word that follows it, and doubling it must not double the ending.
  const std::vector<std::vector<std::string>> withSync = {
      {"--sync"}, {"--sync", "--num", "9"}, {"--num", "9", "--sync"}, {"--sync", "--sync"}};
  for (const auto& args : withSync) {
    SCOPED_TRACE(args.size());
    const std::vector<std::string> frames = firstFrames(args);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0], "(init (unum 9)(teamname Orvane3D))(syn)");
    for (size_t i = 1; i < frames.size(); ++i) {
      EXPECT_TRUE(endsWith(frames[i], "(syn)")) << frames[i];
      // Together with the ending checked above, this shows that the mark stands at the end and
      // nowhere else.
      EXPECT_EQ(count(frames[i], "(syn)"), 1u) << frames[i];
      // "(syn)" is 5 characters long, so a reply of just that length would hold no commands.
      EXPECT_GT(frames[i].size(), 5u) << "the cycle's commands come first";
    }
  }
  // Without it, and with "--sync" as the value of another option, nothing
  // is added.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--name", "--sync"}}) {
    const std::vector<std::string> frames = firstFrames(args);
    ASSERT_EQ(frames.size(), 4u);
    // With "--name --sync" the second word is used up as the team name, so it appears in the init
    // and the mode stays off.
    EXPECT_EQ(frames[0], "(init (unum 9)(teamname " +
                             std::string(args.empty() ? "Orvane3D" : "--sync") + "))");
    for (const std::string& f : frames) EXPECT_EQ(f.find("(syn)"), std::string::npos) << f;
  }
}

// A server in sync mode waits for its slowest player and sends nothing
// meanwhile: a player that took 10 s of silence for a dead server would end
// itself and stall the game for everyone. Takes 11 s.
TEST(CommandLineSync, ASilenceOfMoreThanTenSecondsIsWaitedOut) {
  ScriptedServer server;
  // --sync is what is under test here: the connection's default limit on a silent server is 10000
  // ms, which the pause below exceeds.
  AgentProcess agent({"--port", std::to_string(server.port()), "--sync"});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->receiveFrame(), kScene);
  ASSERT_TRUE(peer->sendFrame(kFirstMessage));
  ASSERT_TRUE(peer->receiveFrame());  // init
  ASSERT_TRUE(peer->sendFrame("(time (now 1.640))(GS (unum 9) (team left) (t 0.000) (pm BeforeKickOff))"));
  // The reply to a normal cycle is taken first, so the silence falls in the middle of play and the
  // next frame read can only answer the message sent after it.
  ASSERT_TRUE(peer->receiveFrame());
  std::this_thread::sleep_for(std::chrono::seconds(11));
  ASSERT_TRUE(peer->sendFrame("(time (now 1.660))(GS (t 0.000) (pm BeforeKickOff))"));
  auto reply = peer->receiveFrame();
  // Checked before the reply is dereferenced; an agent that ended during the pause leaves no frame
  // to read.
  ASSERT_TRUE(reply) << "the player gave up waiting";
  EXPECT_TRUE(endsWith(*reply, "(syn)"));
  peer->close();
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << result.err;
}

}  // namespace
