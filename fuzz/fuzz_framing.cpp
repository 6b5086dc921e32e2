// The connection's receive framing on arbitrary bytes. The bytes are what a
// server sends down a real loopback connection before closing it; every
// message that ConnectionManager::Receive returns is compared with a plain
// reading of the framing rules (4-byte big-endian length, payload cut at
// its first zero byte, a length above 6000 giving the empty string with its
// payload skipped), and the end of the bytes must end the reading with an
// exception of the standard family. A length above the 1 MiB hard limit,
// which also ends the reading with such an exception, can only stand where
// the inputs (at most 16384 bytes) end inside the payload anyway.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "agent/ConnectionManager.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "framing: %s\n", what);
  std::abort();
}

int listener(unsigned short& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    fail("cannot listen on 127.0.0.1");
  port = ntohs(a.sin_port);
  // Non-blocking, so that connections left over from a failed connect can be
  // drained without waiting.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Closes every connection waiting on the listener: a connect that reported
// failure (interrupted by the fuzzer's timer) may still have completed, and
// its socket must not be taken for the next input's.
void drain(int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
  }
}

// The messages the rules give for these bytes, in order; the reading after
// the last one fails.
std::vector<std::string> expectedMessages(const uint8_t* d, size_t n) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p + 4 <= n) {
    uint32_t len = (uint32_t(d[p]) << 24) | (uint32_t(d[p + 1]) << 16) | (uint32_t(d[p + 2]) << 8) | d[p + 3];
    p += 4;
    if (len > n - p) break;  // the stream ends inside the payload
    if (len > 6000) {
      out.push_back("");
    } else {
      std::string m(reinterpret_cast<const char*>(d + p), len);
      out.push_back(m.substr(0, m.find('\0')));
    }
    p += len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static unsigned short port = 0;
  static int listenFd = listener(port);
  if (size > 16384) return 0;  // stays within the loopback buffers: no writer thread needed

  drain(listenFd);
  ConnectionManager connection;
  // Hundreds of thousands of loopback connections a minute now and then see
  // a connect interrupted by the fuzzer's timer or a port still in use; that
  // input is skipped. Only a listener that cannot be reached at all is an error.
  static int failedConnects = 0;
  if (!connection.Connect(ConnectionManager::ResolveAddress("127.0.0.1", port))) {
    if (++failedConnects >= 100) fail("cannot connect to the loopback listener");
    return 0;
  }
  failedConnects = 0;
  pollfd ready{listenFd, POLLIN, 0};
  if (::poll(&ready, 1, 5000) != 1) fail("the connection never reached the listener");
  int server = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (server < 0) fail("accept failed");
  ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) & ~O_NONBLOCK);
  size_t sent = 0;
  while (sent < size) {
    ssize_t k = ::send(server, data + sent, size - sent, MSG_NOSIGNAL);
    if (k <= 0) fail("send failed");
    sent += static_cast<size_t>(k);
  }
  ::shutdown(server, SHUT_WR);

  const std::vector<std::string> expected = expectedMessages(data, size);
  for (const std::string& want : expected) {
    std::string got;
    try {
      got = connection.Receive();
    } catch (const std::exception&) {
      fail("Receive failed before the end of the bytes");
    }
    if (got != want) fail("Receive returned another message than the framing gives");
  }
  bool ended = false;
  try {
    connection.Receive();
  } catch (const std::exception&) {
    ended = true;
  }
  if (!ended) fail("Receive returned a message after the end of the bytes");

  // An abortive close leaves no TIME_WAIT behind, so the ports last a long run.
  linger off{1, 0};
  ::setsockopt(server, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  ::close(server);
  return 0;
}
