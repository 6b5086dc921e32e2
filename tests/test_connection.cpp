// The server connection against a real loopback peer: framing in both
// directions, refused lengths, and how failures surface.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "agent/ConnectionManager.h"
#include "support/ScriptedServer.h"

// Largest single allocation since the last reset, so a test can prove that an
// announced length is never allocated.
static std::atomic<std::size_t> largestAllocation{0};

void* operator new(std::size_t size) {
  std::size_t seen = largestAllocation.load();
  while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// GCC cannot see that these pair with the malloc above once both are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace {

using testsupport::frame;
using testsupport::lengthPrefix;
using testsupport::ScriptedConnection;
using testsupport::ScriptedServer;

// Bytes 0..255 repeated, so misplaced or lost bytes show.
std::string pattern(std::size_t size, int seed = 0) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>('A' + (i * 7 + seed) % 26);
  return text;
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(connection.Connect(ConnectionManager::ResolveAddress("127.0.0.1", server.port())));
    peer = server.accept();
    ASSERT_TRUE(peer);
  }

  // The peer writes bytes from another thread, so writes larger than the
  // socket buffers cannot stall the test while the connection reads.
  void serve(const std::string& bytes, bool closeAfter = false) {
    writer = std::thread([this, bytes, closeAfter] {
      written = peer->sendRaw(bytes);
      if (closeAfter) peer->close();
    });
  }
  void TearDown() override {
    if (writer.joinable()) {
      writer.join();
      EXPECT_TRUE(written);
    }
  }

  ScriptedServer server;
  ConnectionManager connection;
  std::unique_ptr<ScriptedConnection> peer;
  std::thread writer;
  std::atomic<bool> written{false};
};

TEST_F(ConnectionTest, SendFramesEveryMessageExactly) {
  const std::string big = pattern(3 * ConnectionManager::StreamBufferSize + 17);
  const std::string withZero("ab\0cd", 5);
  connection.Send("");
  connection.Send("(init (unum 9)(teamname Orvane3D))");
  connection.Send(withZero);
  connection.Send(big);
  const std::string expected = std::string(4, '\0') +
                               frame("(init (unum 9)(teamname Orvane3D))") +
                               frame(withZero) + frame(big);
  auto bytes = peer->receiveRaw(expected.size());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, expected);
}

TEST_F(ConnectionTest, SendLeavesEachMessageBeforeReturning) {
  // The peer answers only after it has the whole message, so an unflushed
  // tail would leave both sides waiting.
  const std::string big = pattern(20000, 3);
  connection.Send(big);
  ASSERT_EQ(peer->receiveFrame(), big);
  ASSERT_TRUE(peer->sendFrame("ack"));
  EXPECT_EQ(connection.Receive(), "ack");
}

struct ReceiveCase {
  const char* name;
  std::string wire;                    // what the peer sends
  std::vector<std::string> expected;   // what successive Receive calls return
};
void PrintTo(const ReceiveCase& c, std::ostream* out) { *out << c.name; }

class ReceiveFraming : public ConnectionTest,
                       public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveFraming, ReturnsEachMessageInStep) {
  serve(GetParam().wire);
  for (const std::string& want : GetParam().expected) EXPECT_EQ(connection.Receive(), want);
}

std::vector<ReceiveCase> receiveCases() {
  const std::string at6000 = pattern(6000, 1);
  const std::string over = pattern(6001, 2);
  const std::string huge = pattern(100000, 5);
  std::string fiveFrames;
  std::vector<std::string> five;
  for (int i = 0; i < 5; ++i) {
    five.push_back(pattern(5000, i));
    fiveFrames += frame(five.back());
  }
  return {
      {"EmptyMessage", frame("") + frame("next"), {"", "next"}},
      {"LimitIsAccepted", frame(at6000) + frame("next"), {at6000, "next"}},
      {"OverLimitIsRefusedAndSkipped", frame(over) + frame("next"), {"", "next"}},
      {"FarOverLimitIsSkippedAcrossBuffers", frame(huge) + frame("next"), {"", "next"}},
      {"TwoRefusedInARow", frame(over) + frame(huge) + frame("x"), {"", "", "x"}},
      {"ZeroByteCutsTheText", frame(std::string("(time\0junk)", 11)) + frame("next"),
       {"(time", "next"}},
      {"LeadingZeroByteGivesEmpty", frame(std::string("\0abc", 4)) + frame("next"),
       {"", "next"}},
      {"FramesSpanningBufferRefills", fiveFrames, five},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ReceiveFraming, ::testing::ValuesIn(receiveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectionTest, ReceiveNeverWaitsForTheNextMessage) {
  // Like the simulation server, the peer sends the next message only after
  // the answer to the last one: Receive has to return as soon as its own
  // frame is complete. A peer left without an answer closes, so a Receive
  // that waits for more fails instead of hanging.
  struct Step {
    std::string sent;
    std::string received;
  };
  const std::vector<Step> steps = {
      {"", ""},
      {"(time (now 1.0))", "(time (now 1.0))"},
      {pattern(6000), pattern(6000)},
      {pattern(6001), ""},
      {pattern(ConnectionManager::StreamBufferSize - 4), ""},  // frame fills one buffer
      {pattern(ConnectionManager::StreamBufferSize), ""},
      {pattern(100000), ""},
      {std::string("a\0b", 3), "a"},
  };
  writer = std::thread([this, &steps] {
    for (const Step& step : steps) {
      if (!peer->sendFrame(step.sent) || !peer->receiveFrame()) {
        peer->close();
        return;
      }
    }
    written = true;
  });
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    std::string got;
    ASSERT_NO_THROW(got = connection.Receive());
    EXPECT_EQ(got, steps[i].received);
    connection.Send("(he1 0)");
  }
}

TEST_F(ConnectionTest, LengthWithHighBitIsRefusedWithoutAllocatingIt) {
  // 2^31 announced, far more than the hard frame limit: the run ends at
  // once, without reading the payload, and nothing near the announced size
  // was ever allocated.
  largestAllocation = 0;
  serve(lengthPrefix(0x80000000ul) + pattern(50000), true);
  try {
    connection.Receive();
    FAIL() << "Receive returned although the announced payload never came";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "the server announced a message of 2147483648 bytes, more than the limit of "
                 "1048576; it is no simulation server, or its stream is out of step");
  }
  EXPECT_LT(largestAllocation.load(), 1u << 20);
}

TEST_F(ConnectionTest, EndOfStreamRaises) {
  struct Case {
    const char* name;
    std::string wire;
  };
  const Case cases[] = {{"between frames", ""},
                        {"inside the prefix", std::string("\0\0", 2)},
                        {"inside the payload", lengthPrefix(10) + "abc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    ConnectionManager connection;
    ASSERT_TRUE(connection.Connect(ConnectionManager::ResolveAddress("127.0.0.1", server.port())));
    auto peer = server.accept();
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->sendRaw(frame("first") + c.wire));
    peer->close();
    EXPECT_EQ(connection.Receive(), "first");
    try {
      connection.Receive();
      FAIL() << "no exception at the end of the stream";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "the server closed the connection");
    }
  }
}

TEST_F(ConnectionTest, ResetRaisesWithTheReason) {
  peer->reset();
  try {
    connection.Receive();
    FAIL() << "no exception after a reset";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ECONNRESET, std::system_category()));
    EXPECT_EQ(std::string(error.what()),
              "reading from the server failed: " + std::system_category().message(ECONNRESET));
  }
}

TEST_F(ConnectionTest, WritingAfterTheServerIsGoneFailsQuietly) {
  // The reset has surely arrived once Receive has seen it; a write now gets
  // EPIPE, which must not end the process with SIGPIPE.
  peer->reset();
  EXPECT_THROW(connection.Receive(), std::system_error);
  connection.Send("(he1 0.00)");
  connection.Send("");
  EXPECT_THROW(connection.Receive(), std::exception);
}

TEST(Connection, UnreachableServerIsNamedAtTheFirstRead) {
  const unsigned short port = testsupport::unusedLoopbackPort();
  ConnectionManager connection;
  EXPECT_FALSE(connection.Connect(ConnectionManager::ResolveAddress("127.0.0.1", port)));
  connection.Send("(scene rsg/agent/nao/nao.rsg)");
  try {
    connection.Receive();
    FAIL() << "Receive returned on a connection that never came up";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::error_code(ECONNREFUSED, std::system_category()));
    EXPECT_EQ(std::string(error.what()), "the server at 127.0.0.1:" + std::to_string(port) +
                                             " could not be reached: " +
                                             std::system_category().message(ECONNREFUSED));
  }
}

TEST(Connection, ResolvesDottedAddressesAndNames) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    sockaddr_in address = ConnectionManager::ResolveAddress(host, 3100);
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x7f000001u);
    EXPECT_EQ(ntohs(address.sin_port), 3100);
  }
  EXPECT_EQ(ntohs(ConnectionManager::ResolveAddress("10.1.2.3", 65535).sin_port), 65535);
  EXPECT_EQ(ntohl(ConnectionManager::ResolveAddress("10.1.2.3", 1).sin_addr.s_addr), 0x0a010203u);
}

TEST(Connection, UnresolvableHostRaisesNamingIt) {
  // A label longer than 63 characters cannot be put into a DNS query, so the
  // lookup fails locally without asking any name server.
  const std::string host = std::string(70, 'a') + ".invalid";
  try {
    ConnectionManager::ResolveAddress(host, 3100);
    FAIL() << "resolved " << host;
  } catch (const std::system_error& error) {
    EXPECT_STREQ(error.code().category().name(), "resolver");
    EXPECT_NE(std::string(error.what()).find("\"" + host + "\""), std::string::npos)
        << error.what();
  }
}

// ---- a frame no server sends, a server that goes silent ----

TEST_F(ConnectionTest, FrameOverTheHardLimitEndsTheRunWithoutReadingIt) {
  // 0xFFFFFFFF announced: skipping it would read 4 GiB. The peer sends a
  // little and then closes; the old skip read on and ended with "the server
  // closed the connection" (or, had the peer stayed, waited for ever).
  serve(lengthPrefix(0xFFFFFFFFul) + pattern(20000), true);
  try {
    connection.Receive();
    FAIL() << "Receive returned a message for a 4 GiB frame";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "the server announced a message of 4294967295 bytes, more than the limit of "
                 "1048576; it is no simulation server, or its stream is out of step");
  }
}

TEST_F(ConnectionTest, HardLimitIsFarAboveAnyMessageAndExact) {
  EXPECT_EQ(ConnectionManager::MaxFrameLength, 1048576ul);
  EXPECT_GT(ConnectionManager::MaxFrameLength, 100ul * ConnectionManager::MaxReceiveLength);
  // At the limit: refused like any long message, skipped, and in step.
  serve(frame(pattern(ConnectionManager::MaxFrameLength)) + frame("next") +
        lengthPrefix(ConnectionManager::MaxFrameLength + 1));
  EXPECT_EQ(connection.Receive(), "");
  EXPECT_EQ(connection.Receive(), "next");
  // One byte more ends the run.
  EXPECT_THROW(connection.Receive(), std::runtime_error);
}

TEST(ConnectionTimeout, DefaultIsTenSeconds) {
  EXPECT_EQ(ConnectionManager::DefaultReceiveTimeoutMs, 10000);
  ConnectionManager connection;
  EXPECT_EQ(connection.receiveTimeout(), 10000);
}

TEST_F(ConnectionTest, SilentServerEndsTheWaitWithALine) {
  // The peer stays connected and sends nothing: without a limit Receive
  // would block for ever.
  connection.setReceiveTimeout(200);
  try {
    connection.Receive();
    FAIL() << "Receive returned although nothing was sent";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "nothing has come from the server for 200 ms; it has stopped sending");
  }
}

TEST_F(ConnectionTest, SilenceInsideAFrameCountsToo) {
  connection.setReceiveTimeout(200);
  ASSERT_TRUE(peer->sendRaw(lengthPrefix(10) + "abc"));
  try {
    connection.Receive();
    FAIL() << "Receive returned a message that never arrived whole";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "nothing has come from the server for 200 ms; it has stopped sending");
  }
}

TEST_F(ConnectionTest, TheLimitIsOnEachWaitNotOnTheWholeMessage) {
  // Six pieces 300 ms apart: 1.8 s for the message, but no wait longer than
  // the 1.5 s limit.
  connection.setReceiveTimeout(1500);
  const std::string wire = frame("(time (now 1.000))(GS (pm PlayOn))");
  writer = std::thread([this, wire] {
    bool ok = true;
    for (std::size_t at = 0; at < wire.size() && ok; at += 6) {
      if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ok = peer->sendRaw(wire.substr(at, 6));
    }
    written = ok;
  });
  EXPECT_EQ(connection.Receive(), "(time (now 1.000))(GS (pm PlayOn))");
}

TEST(ConnectionTimeout, SendDefaultIsTenSeconds) {
  EXPECT_EQ(ConnectionManager::DefaultSendTimeoutMs, 10000);
  ConnectionManager connection;
  EXPECT_EQ(connection.sendTimeout(), 10000);
}

TEST_F(ConnectionTest, AServerThatNeverReadsEndsTheWriteWithALine) {
  // The peer never reads: once the socket buffers are full, a blocking
  // send would wait for ever. Each Send gives up after the limit instead,
  // and says so once.
  connection.setSendTimeout(300);
  const std::string big = pattern(1 << 20, 5);
  const auto start = std::chrono::steady_clock::now();
  std::string line;
  for (int i = 0; i < 200 && line.empty(); ++i) {
    try {
      connection.Send(big);
    } catch (const std::runtime_error& error) {
      line = error.what();
    }
  }
  EXPECT_EQ(line, "the server has taken nothing from us for 300 ms; it has stopped reading");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Later messages are dropped without waiting again.
  const auto later = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(connection.Send(big));
  EXPECT_LT(std::chrono::steady_clock::now() - later, std::chrono::milliseconds(250));
}

TEST_F(ConnectionTest, ASlowReaderIsWaitedFor) {
  // The peer takes its bytes late but within the limit each time: every
  // message arrives whole.
  connection.setSendTimeout(1500);
  const std::string big = pattern(8 << 20, 6);
  std::optional<std::string> got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    got = peer->receiveFrame();
  });
  EXPECT_NO_THROW(connection.Send(big));
  reader.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, big);
}

TEST(ConnectionTimeout, ZeroMeansNoLimit) {
  ScriptedServer server;
  ConnectionManager connection;
  connection.setReceiveTimeout(0);
  EXPECT_EQ(connection.receiveTimeout(), 0);
  ASSERT_TRUE(connection.Connect(ConnectionManager::ResolveAddress("127.0.0.1", server.port())));
  auto peer = server.accept();
  ASSERT_TRUE(peer);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer->sendFrame("late");
  });
  EXPECT_EQ(connection.Receive(), "late");
  late.join();
}

}  // namespace
