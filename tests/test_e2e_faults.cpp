// End-to-end faults: the real player binary against the scripted game server
// when the server goes away, sends an oversized frame, or sends garbage.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/AgentProcess.h"
#include "support/GameServer.h"

namespace {

using e2e::GameServer;

// How long a player may take to end after the server has closed: a second,
// with room for the slower sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kExitMs = 3000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kExitMs = 3000;
#else
constexpr int kExitMs = 1000;
#endif
#else
constexpr int kExitMs = 1000;
#endif

struct Match {
  GameServer server;
  std::unique_ptr<testsupport::AgentProcess> process;
  bool admitted = false;
  std::string error;

  explicit Match(int num) {
    process = std::make_unique<testsupport::AgentProcess>(std::vector<std::string>{
        "--port", std::to_string(server.port()), "--num", std::to_string(num)});
    admitted = server.admit(1, testsupport::kDefaultTimeoutMs, error);
  }
  const std::vector<e2e::Reply>& replies() { return server.connection(0).replies; }
};

void expectWellFormedFrom(const std::vector<e2e::Reply>& replies, size_t first,
                          const std::string& what) {
  for (size_t i = first; i < replies.size(); ++i) {
    std::string fault = e2e::checkReply(replies[i].text);
    EXPECT_EQ(fault, "") << what << ", reply " << i << ": " << replies[i].text.substr(0, 300);
  }
}

// Lines of standard output other than the players' own chatter ("closest :
// N" and "sideturn").
std::vector<std::string> unexpectedLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("closest : ", 0) != 0 && line != "sideturn") lines.push_back(line);
  return lines;
}

class ServerCloses : public ::testing::TestWithParam<int> {};

TEST_P(ServerCloses, MidGameThePlayerPrintsOneLineAndExitsWithZero) {
  Match m(GetParam());
  ASSERT_TRUE(m.admitted) << m.error;
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 40}, {"PlayOn", 40}}, error)) << error;
  m.server.close(0);
  testsupport::AgentResult r = m.process->wait(kExitMs);
  EXPECT_FALSE(r.timedOut) << "still running " << kExitMs << " ms after the server closed";
  EXPECT_TRUE(r.exitedWith(0)) << "status " << r.exitStatus << ", signal " << r.signal
                               << "\nstderr: " << r.err;
  auto lines = unexpectedLines(r.out);
  ASSERT_EQ(lines.size(), 1u) << "output:\n" << r.out;
  EXPECT_FALSE(lines[0].empty());
}

// The goalkeeper prints nothing else; an attacker prints its closest lines.
INSTANTIATE_TEST_SUITE_P(GoalkeeperAndAttacker, ServerCloses, ::testing::Values(1, 9));

TEST(OversizedFrame, IsSkippedAndTheNextMessagesAreAnswered) {
  Match m(2);
  ASSERT_TRUE(m.admitted) << m.error;
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 30}}, error)) << error;

  // A perception message padded past the 6000-byte limit: its content must
  // not be read (it would set PlayOn), and the stream must stay in step.
  std::string big = "(time (now 99.000))(GS (t 5.000) (pm PlayOn))";
  while (big.size() <= 7000) big += "(HJ (n hj1) (ax 45.000))";
  ASSERT_TRUE(m.server.sendFrame(0, big, error)) << error;
  ASSERT_TRUE(m.server.readReply(0, error)) << "no answer to the oversized frame: " << error;
  const size_t afterBig = m.replies().size();

  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 40}}, error))
      << "the messages after the oversized frame: " << error;
  EXPECT_EQ(m.replies().size(), afterBig + 40);
  expectWellFormedFrom(m.replies(), 0, "around an oversized frame");
}

// A server that keeps sending but never reads: the player's replies fill the
// socket buffers, and a write without a limit would block for ever. The
// player gives up after 10 s without progress, says so and exits with 0.
TEST(ServerNeverReads, ThePlayerEndsWithALineAfterTenSeconds) {
  Match m(9);
  ASSERT_TRUE(m.admitted) << m.error;
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 20}}, error)) << error;
  const std::string real = m.server.scene().perception(0, true, false, "");
  const auto start = std::chrono::steady_clock::now();
  // Until the player has gone: then the write fails.
  while (m.server.sendFrame(0, real, error) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
  }
  testsupport::AgentResult r = m.process->wait(kExitMs + 12000);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(r.timedOut) << "still running after " << took << " s";
  EXPECT_TRUE(r.exitedWith(0)) << "status " << r.exitStatus << ", signal " << r.signal
                               << "\nstderr: " << r.err;
  auto lines = unexpectedLines(r.out);
  ASSERT_EQ(lines.size(), 1u) << "output:\n" << r.out;
  EXPECT_EQ(lines[0], "the server has taken nothing from us for 10 s; it has stopped reading");
  // 10 s without progress, plus the time the socket buffers take to fill:
  // under the sanitizers on a busy machine that came to 26.5 s.
  EXPECT_LT(took, 40.0);
}

// Texts that are not perception messages, or are broken ones.
std::vector<std::string> garbage(const std::string& real) {
  std::vector<std::string> g = {
      "",
      ")))(((",
      "((((((((((((((((((((",
      "hello, server",
      real.substr(0, real.size() / 2),                     // cut in the middle of a number
      real.substr(real.size() / 3),                        // starts in the middle
      std::string("(time (now 3.0))\0(GS (pm PlayOn))", 33),  // a zero byte inside
      "(time (now))(GS (t) (pm))(HJ (n) (ax))(See (B (pol)) (G1L (pol 1)))(hear)(FRP (n lf))",
      "(time (now abc))(GS (t x) (pm PlayOn))(See (G1L (pol a b c)) (G2L (pol 1 2 3)))",
      "(See (P (team) (id) (head (pol)))(P (team Orvane3D) (id 99999999999) (rfoot (pol 1 2 3))))",
      "(hear 1.0 self 999)(hear 2.0 self 000)(hear)(hear 3.0)",
      "(GS (pm Goal_Left))(GS (pm KickOff_Right))(time (now -5))",
  };
  std::mt19937 rng(20240611);
  for (int i = 0; i < 20; ++i) {
    std::string s(1 + rng() % 3000, ' ');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    g.push_back(s);
  }
  // The real message with its brackets shuffled about.
  for (int i = 0; i < 10; ++i) {
    std::string s = real;
    for (int k = 0; k < 40; ++k) {
      size_t p = rng() % s.size();
      s[p] = "() \t0.-e9"[rng() % 9];
    }
    g.push_back(s);
  }
  return g;
}

TEST(GarbagePerception, ThePlayerKeepsAnswering) {
  Match m(9);
  ASSERT_TRUE(m.admitted) << m.error;
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 60}, {"PlayOn", 3}}, error)) << error;
  const std::string real = m.server.scene().perception(0, true, false, "");

  const auto texts = garbage(real);
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_TRUE(m.server.sendFrame(0, texts[i], error)) << error;
    ASSERT_TRUE(m.server.readReply(0, error)) << "no answer to garbage text " << i << ": " << error;
    EXPECT_EQ(e2e::checkReply(m.replies().back().text), "")
        << "the answer to garbage text " << i << ": " << m.replies().back().text.substr(0, 300);
    ASSERT_TRUE(m.server.play({{"PlayOn", 2}}, error)) << "after garbage text " << i << ": " << error;
  }
  expectWellFormedFrom(m.replies(), 0, "with garbage in between");
}

// ---- a player the server does not accept ----

std::string notAcceptedLine(int num, const std::string& team) {
  return "player " + std::to_string(num) + " of team " + team +
         " was not accepted: no side and number from the server in its first 50 messages "
         "(1 s); the server's log may say why (it takes at most seven robots of one type per "
         "team, and no third team name; under today's competition rules also at least three "
         "types, the two most used at most nine robots together)\n";
}

TEST(NotAccepted, WithoutAnAssignmentThePlayerEndsAfterFiftyMessages) {
  // The server takes the robot's messages but never puts (unum ...)
  // (team ...) into its game state, as for an eighth robot of one model.
  Match m(8);
  ASSERT_TRUE(m.admitted) << m.error;
  m.server.connection(0).announced = true;  // never announce
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 49}}, error)) << error;
  EXPECT_EQ(m.replies().size(), 49u);
  expectWellFormedFrom(m.replies(), 0, "before the fiftieth message");
  // The fiftieth message is not answered: the player ends.
  EXPECT_FALSE(m.server.cycle(error));
  testsupport::AgentResult r = m.process->wait(kExitMs);
  EXPECT_FALSE(r.timedOut) << "still running after fifty messages without an assignment";
  EXPECT_TRUE(r.exitedWith(1)) << "status " << r.exitStatus << ", signal " << r.signal;
  EXPECT_EQ(r.err, notAcceptedLine(8, "Orvane3D"));
  EXPECT_EQ(unexpectedLines(r.out), std::vector<std::string>()) << r.out;
}

TEST(NotAccepted, AnAssignmentInTheFiftiethMessageIsInTime) {
  Match m(9);
  ASSERT_TRUE(m.admitted) << m.error;
  m.server.connection(0).announced = true;
  std::string error;
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 49}}, error)) << error;
  m.server.connection(0).announced = false;  // the next message assigns
  ASSERT_TRUE(m.server.play({{"BeforeKickOff", 60}}, error)) << error;
  EXPECT_EQ(m.replies().size(), 109u);
  expectWellFormedFrom(m.replies(), 0, "with a late assignment");
  m.server.close(0);
  testsupport::AgentResult r = m.process->wait(kExitMs);
  EXPECT_TRUE(r.exitedWith(0)) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
