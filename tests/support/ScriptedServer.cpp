/*
 * Runs loopback TCP sockets without letting a send or receive block: each call turns its timeout
 * into a deadline, tries the socket with MSG_DONTWAIT and waits in poll for the time left.
 * Incoming bytes gather in pending through fill(), and the receive methods cut frames or raw bytes
 * off its front, so what one call leaves over is there for the next. A descriptor of -1 marks a
 * closed socket on both classes, which makes closing repeatable and lets destructors run after an
 * explicit close.
 */
#include "support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, never negative.
int remainingMs(Clock::time_point deadline) {
  // The clamp to zero matters because poll takes a negative timeout as "wait forever"; zero makes
  // it check once and return.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until fd is ready for events; false on timeout.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  // An interrupted poll is retried with the time still left, so signals cannot stretch the wait.
  // poll also reports hang-ups and errors as ready, so true only means that the next socket call
  // will have something to tell.
  for (;;) {
    pollfd entry{fd, events, 0};
    int ready = poll(&entry, 1, remainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Needs at least four bytes. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended where char is signed. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
unsigned long decodeLength(const std::string& bytes) {
  return (static_cast<unsigned long>(static_cast<unsigned char>(bytes[0])) << 24) |
         (static_cast<unsigned long>(static_cast<unsigned char>(bytes[1])) << 16) |
         (static_cast<unsigned long>(static_cast<unsigned char>(bytes[2])) << 8) |
         static_cast<unsigned long>(static_cast<unsigned char>(bytes[3]));
}

}  // namespace

// Keeps only the low 32 bits of the length; 300 becomes the bytes 0, 0, 1, 44.
std::string lengthPrefix(unsigned long length) {
  std::string prefix(4, '\0');
  prefix[0] = static_cast<char>((length >> 24) & 0xff);
  prefix[1] = static_cast<char>((length >> 16) & 0xff);
  prefix[2] = static_cast<char>((length >> 8) & 0xff);
  prefix[3] = static_cast<char>(length & 0xff);
  return prefix;
}

std::string frame(const std::string& payload) {
  return lengthPrefix(payload.size()) + payload;
}

// ---- ScriptedConnection ----

ScriptedConnection::ScriptedConnection(int fd) : fd(fd) {}

ScriptedConnection::~ScriptedConnection() { close(); }

bool ScriptedConnection::sendFrame(const std::string& payload, int timeoutMs) {
  return sendRaw(frame(payload), timeoutMs);
}

bool ScriptedConnection::sendRaw(const std::string& bytes, int timeoutMs) {
  if (fd < 0) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  // send may take only part of the bytes, so done marks where the next attempt starts. Empty input
  // succeeds without touching the socket.
  while (done < bytes.size()) {
    ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done,
                        MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return false;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// The count is a total including what pending already holds, and one recv may bring more than
// asked. On failure the bytes read so far stay in pending. closed is set only when the stream ends
// or fails, not on a timeout or when this side is already closed.
bool ScriptedConnection::fill(std::size_t count, int timeoutMs, bool* closed) {
  if (closed) *closed = false;
  if (fd < 0) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char chunk[65536];
  while (pending.size() < count) {
    if (!waitFor(fd, POLLIN, deadline)) return false;
    ssize_t got = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      pending.append(chunk, static_cast<std::size_t>(got));
    } else if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      // End of stream, or a reset/other failure: the agent's end is gone.
      if (closed) *closed = true;
      return false;
    }
  }
  return true;
}

std::optional<std::string> ScriptedConnection::receiveFrame(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!fill(4, timeoutMs)) return std::nullopt;
  const unsigned long length = decodeLength(pending);
  // Prefix and payload share one deadline. Nothing is removed before the whole frame is here, so a
  // call after a timeout starts again at the same prefix.
  if (!fill(4 + length, remainingMs(deadline))) return std::nullopt;
  std::string payload = pending.substr(4, length);
  pending.erase(0, 4 + length);
  frames.push_back(payload);
  return payload;
}

std::optional<std::string> ScriptedConnection::receiveRaw(std::size_t count, int timeoutMs) {
  if (!fill(count, timeoutMs)) return std::nullopt;
  std::string bytes = pending.substr(0, count);
  pending.erase(0, count);
  return bytes;
}

bool ScriptedConnection::readUntilClosed(int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Take every whole frame already here.
    while (pending.size() >= 4 && pending.size() >= 4 + decodeLength(pending)) {
      const unsigned long length = decodeLength(pending);
      frames.push_back(pending.substr(4, length));
      pending.erase(0, 4 + length);
    }
    bool closed = false;
    // Asking for one byte more than pending holds returns as soon as anything arrives. With 10
    // bytes whose prefix says 3, the loop above records one frame of 7 bytes and leaves 3; a close
    // now gives false.
    if (!fill(pending.size() + 1, remainingMs(deadline), &closed))
      return closed && pending.empty();
  }
}

void ScriptedConnection::shutdownWrite() {
  if (fd >= 0) shutdown(fd, SHUT_WR);
}

void ScriptedConnection::close() {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

void ScriptedConnection::reset() {
  if (fd < 0) return;
  // Linger on with a zero time turns the close into a reset.
  linger abortive{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  close();
}

// ---- ScriptedServer ----

ScriptedServer::ScriptedServer() : listenFd(-1), boundPort(0) {
  listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0) throw std::runtime_error("scripted server: socket failed");
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  // Port 0 lets the OS choose, so getsockname must follow bind to learn the number. A throwing
  // constructor gets no destructor call, hence the explicit close in the failure branch.
  if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd, 16) != 0 ||
      getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(listenFd);
    throw std::runtime_error(std::string("scripted server: cannot listen: ") +
                             std::strerror(errno));
  }
  boundPort = ntohs(address.sin_port);
}

ScriptedServer::~ScriptedServer() { stopListening(); }

std::unique_ptr<ScriptedConnection> ScriptedServer::accept(int timeoutMs) {
  if (listenFd < 0) return nullptr;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (!waitFor(listenFd, POLLIN, deadline)) return nullptr;
    // The close-on-exec flag is given again because an accepted socket does not inherit it from
    // the listener.
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::make_unique<ScriptedConnection>(fd);
    // A connection dropped before it was accepted is no failure; the loop waits for another under
    // the same deadline.
    if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) return nullptr;
  }
}

void ScriptedServer::stopListening() {
  if (listenFd >= 0) {
    ::close(listenFd);
    listenFd = -1;
  }
}

unsigned short unusedLoopbackPort() {
  // The port number is copied out before the destructor of probe closes the listener.
  ScriptedServer probe;
  return probe.port();
}

}  // namespace testsupport
