// The debug drawing client: packet layouts byte for byte, its destination,
// delivery to a listener, and a client without a destination.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "decision/RVDraw.h"

namespace {

// Takes ints so that values such as 255 and embedded zeros can be listed directly. Each is
// narrowed to one char and appended, so a zero byte becomes part of the string instead of ending
// it.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(static_cast<char>(c));
  return s;
}

// The attacker's own-position mark at (-3.25, 0.5, 0.38).
std::string expectedPoint() {
  // Two header bytes, four six-character numbers, three colour bytes, the ten-character name and
  // its closing zero: 2 + 24 + 3 + 10 + 1 = 40 bytes.
  return bytes({1, 2}) + "-3.250" + "0.5000" + "0.3800" + "8.0000" +
         bytes({0, 255, 0}) + "vector3f.2" + bytes({0});
}

std::string expectedSwap() { return bytes({0, 0}) + "vector3f.2" + bytes({0}); }

TEST(RVDrawPacket, PointPacketLayout) {
  std::string p = RVDraw::pointPacket(-3.25f, 0.5f, 0.38f, 8.0f, 0, 255, 0, "vector3f.2");
  ASSERT_EQ(p.size(), 40u);
  EXPECT_EQ(p, expectedPoint());
}

TEST(RVDrawPacket, NumberFieldsAreFirstSixCharactersOfSinglePrecision) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {1.5f, "1.5000"},   {-12.25f, "-12.25"}, {8.0f, "8.0000"},
      {0.38f, "0.3800"},  {123456.0f, "123456"}, {-0.001f, "-0.001"},
  };
  for (const Case& c : cases) {
    // With an empty name only the closing zero follows the colours, so the size is 2 + 24 + 3 + 1
    // = 30. The first number starts at offset 2, after the header.
    std::string p = RVDraw::pointPacket(c.v, 0, 0, 0, 0, 0, 0, "");
    ASSERT_EQ(p.size(), 30u);
    EXPECT_EQ(p.substr(2, 6), c.text) << "value " << c.v;
  }
}

TEST(RVDrawPacket, NumberFieldsOfOddValuesAsPrintfWritesThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // These values stress the fixed width. Infinity is padded on the left to "   inf", 0.9999999f
  // rounds up to "1.0000", and -1e-7f keeps its sign as "-0.000".
  const float cases[] = {inf,        -inf,       nan,        std::copysign(nan, -1.0f),
                         -0.0f,      1e-7f,      -1e-7f,     123456.7f,
                         -99999.9f,  999999.9f,  0.9999999f, -0.0000005f,
                         FLT_MAX,    -FLT_MAX,   FLT_TRUE_MIN};
  for (float v : cases) {
    // FLT_MAX prints 39 digits before the point and six after it, so the buffer must be far wider
    // than the six characters that are kept.
    char buf[128];
    std::snprintf(buf, sizeof buf, "%6f", static_cast<double>(v));
    const std::string want = std::string(buf).substr(0, 6);
    std::string p = RVDraw::pointPacket(v, v, v, v, 0, 0, 0, "");
    ASSERT_EQ(p.size(), 30u) << buf;
    for (std::size_t field = 0; field < 4; ++field)
      EXPECT_EQ(p.substr(2 + 6 * field, 6), want) << buf << " field " << field;
  }
}

TEST(RVDrawPacket, SwapPacketLayout) {
  std::string s = RVDraw::swapPacket("vector3f.2");
  ASSERT_EQ(s.size(), 13u);
  EXPECT_EQ(s, expectedSwap());
  // An empty name still gets its closing zero after the two header bytes.
  EXPECT_EQ(RVDraw::swapPacket(""), bytes({0, 0, 0}));
}

TEST(RVDrawClient, InstanceIsOneObject) {
  RVDraw* a = RVDraw::instance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, RVDraw::instance());
  EXPECT_TRUE(a->hasDestination());
  // The visualizer's place on this machine.
  EXPECT_EQ(a->destination(), "127.0.0.1:32769");
}

TEST(RVDrawClient, WithoutDestinationSendsAreSkipped) {
  // An unknown service name fails the lookup without any name server query.
  ::testing::internal::CaptureStderr();
  // The lookup runs in the constructor, so capturing has to start before the client is built.
  RVDraw client("127.0.0.1", "no-such-drawing-service");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The resolver's complaint, then the report that no socket was made.
  EXPECT_EQ(err.rfind("getaddrinfo: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  const std::string tail = "\nfailed to bind socket\n";
  // A shorter text would make the unsigned subtraction below wrap and substr throw, so stop here
  // instead.
  ASSERT_GE(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
  EXPECT_FALSE(client.hasDestination());
  EXPECT_EQ(client.destination(), "");
  EXPECT_FALSE(client.sendPoint(1, 2, 3, 8, 0, 255, 0, "vector3f.2"));
  EXPECT_FALSE(client.sendSwap("vector3f.2"));
}

// Receives one datagram, waiting a bounded while for it.
std::string receiveOne(int fd) {
  // poll gives 1 when a datagram is waiting and 0 after five seconds. The bracketed texts then
  // show up in the failed comparison instead of the test hanging.
  struct pollfd pfd = {fd, POLLIN, 0};
  if (poll(&pfd, 1, 5000) != 1) return "<nothing received>";
  char buf[256];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  if (n < 0) return "<receive failed>";
  // The length is passed because packets contain zero bytes; a swap packet starts with one and
  // would otherwise read as empty.
  return std::string(buf, static_cast<size_t>(n));
}

TEST(RVDrawClient, PacketsReachTheListener) {
  // A listener on a port the system picks stands in for the visualizer.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  socklen_t len = sizeof addr;
  // Binding to port 0 leaves the choice to the system, so the real number has to be read back, in
  // network byte order, before the client can be given it.
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  {
    // The listener is already bound, so both datagrams queue in its socket buffer. That lets a
    // single thread send first and receive after the client is gone.
    RVDraw draw("127.0.0.1", port.c_str());
    ASSERT_EQ(draw.destination(), "127.0.0.1:" + port);
    EXPECT_TRUE(draw.sendPoint(-3.25f, 0.5f, 0.38f, 8.0f, 0, 255, 0, "vector3f.2"));
    EXPECT_TRUE(draw.sendSwap("vector3f.2"));
  }

  // Each recv takes exactly one datagram, so the point and the swap arrive as separate packets,
  // compared in sending order.
  EXPECT_EQ(receiveOne(fd), expectedPoint());
  EXPECT_EQ(receiveOne(fd), expectedSwap());
  close(fd);
}

}  // namespace
