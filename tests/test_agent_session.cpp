// The built agent against a scripted server: the start-up exchange, one
// framed reply per perception message, and the single line it prints when the
// connection ends. Reply contents belong to the decision tests; here only the
// framing and the rhythm count.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/ScriptedServer.h"
#include "support/expect.h"
#include "support/paths.h"

namespace {

using testsupport::AgentProcess;
using testsupport::AgentResult;
using testsupport::fixture;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

std::string lastLine(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "(no complete last line)";
  std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     text.size() - 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string describe(const AgentResult& result) {
  return "exited " + std::to_string(result.exited) + " status " +
         std::to_string(result.exitStatus) + " signal " + std::to_string(result.signal) +
         " timed out " + std::to_string(result.timedOut) + "\nstdout:\n" + result.out +
         "\nstderr:\n" + result.err;
}

// Runs the start-up exchange; the agent is then waiting for its first cycle.
void registerAgent(ScriptedConnection& peer, const std::string& init) {
  ASSERT_EQ(peer.receiveFrame(), "(scene rsg/agent/nao/nao.rsg)");
  ASSERT_TRUE(peer.sendFrame(fixture("left-first.txt")));
  ASSERT_EQ(peer.receiveFrame(), init);
}

class Session : public ::testing::TestWithParam<int> {};

// One player per role: every perception message gets exactly one framed
// reply, and the end of the stream ends the agent with one line, status 0.
TEST_P(Session, AnswersEveryMessageOnceUntilTheServerCloses) {
  const int number = GetParam();
  ScriptedServer server;
  AgentProcess agent({"--port", std::to_string(server.port()), "--num", std::to_string(number),
                      "--name", "Test"});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  registerAgent(*peer,
                "(init (unum " + std::to_string(number) + ")(teamname Test))");

  const std::vector<std::string> messages = {
      fixture("left-first-unum.txt"), fixture("left-novision-beforekickoff.txt"),
      fixture("left-vision-beforekickoff.txt"), fixture("left-vision-ball-players-playon.txt"),
      fixture("left-hear-self-playon.txt")};
  const int cycles = 40;
  for (int cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_TRUE(peer->sendFrame(messages[cycle % messages.size()])) << "cycle " << cycle;
    ASSERT_TRUE(peer->receiveFrame()) << "no reply in cycle " << cycle << "\n"
                                      << describe(agent.wait(0));
  }
  // The agent reads the end of the stream while the server can still see
  // whether anything else was sent.
  peer->shutdownWrite();
  EXPECT_TRUE(peer->readUntilClosed());
  EXPECT_EQ(peer->received().size(), 2u + cycles) << "frames beyond one reply per message";

  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(lastLine(result.out), "the server closed the connection") << describe(result);
}

INSTANTIATE_TEST_SUITE_P(Roles, Session, ::testing::Values(1, 3, 6, 9),
                         [](const auto& info) { return "Player" + std::to_string(info.param); });

TEST(SessionFraming, RefusedMessageKeepsTheAgentInStep) {
  ScriptedServer server;
  AgentProcess agent({"--port", std::to_string(server.port())});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  registerAgent(*peer, "(init (unum 9)(teamname Orvane3D))");
  // Too long to be accepted: answered like an empty message, and the next
  // frame is still read from its start.
  ASSERT_TRUE(peer->sendFrame(std::string(7000, ' ')));
  ASSERT_TRUE(peer->receiveFrame());
  ASSERT_TRUE(peer->sendFrame(fixture("left-first-unum.txt")));
  ASSERT_TRUE(peer->receiveFrame());
  peer->shutdownWrite();
  EXPECT_TRUE(peer->readUntilClosed());
  EXPECT_EQ(peer->received().size(), 4u);
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(lastLine(result.out), "the server closed the connection");
}

TEST(SessionEnd, ServerClosingRightAfterTheSceneAnswer) {
  // The start-up read fails as well as any read of the cycle. The init
  // message waits for the answer to the scene request, so nothing but the
  // scene request ever leaves.
  ScriptedServer server;
  AgentProcess agent({"--port", std::to_string(server.port())});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  ASSERT_EQ(peer->receiveFrame(), "(scene rsg/agent/nao/nao.rsg)");
  peer->shutdownWrite();
  EXPECT_TRUE(peer->readUntilClosed());
  EXPECT_EQ(peer->received().size(), 1u) << "sent more than the scene request";
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(result.out, "the server closed the connection\n");
}

TEST(SessionEnd, ResetEndsWithTheReason) {
  ScriptedServer server;
  AgentProcess agent({"--port", std::to_string(server.port())});
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  registerAgent(*peer, "(init (unum 9)(teamname Orvane3D))");
  peer->reset();
  AgentResult result = agent.wait();
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(result.out, "reading from the server failed: Connection reset by peer\n");
}

TEST(SessionEnd, UnreachableServerIsNamed) {
  const unsigned short port = testsupport::unusedLoopbackPort();
  AgentResult result = testsupport::runAgent({"--port", std::to_string(port)});
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(result.out, "the server at 127.0.0.1:" + std::to_string(port) +
                            " could not be reached: Connection refused\n");
}

TEST(SessionEnd, UnresolvableHostIsNamed) {
  // Too long a label for a DNS query: the lookup fails without the network.
  const std::string host = std::string(70, 'b') + ".invalid";
  ScriptedServer server;
  AgentResult result = testsupport::runAgent({"--ip", host, "--port", std::to_string(server.port())});
  EXPECT_TRUE(result.exitedWith(0)) << describe(result);
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "not exactly one line: " << result.out;
  EXPECT_NE(result.out.find("\"" + host + "\""), std::string::npos) << result.out;
  EXPECT_FALSE(server.accept(0));
}

}  // namespace
