#include "agent/ConnectionManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <vector>

namespace {

// Resolver failures come as h_errno codes, which have their own texts.
class ResolverCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "resolver"; }
  std::string message(int code) const override { return hstrerror(code); }
};

const std::error_category& resolverCategory() {
  static const ResolverCategory category;
  return category;
}

}  // namespace

// Reading side of the socket: refills an 8192-byte buffer with recv. A failed
// recv, the end of the stream or nothing to read for timeoutMs ends the
// input; the reason is kept so that the exception can tell it.
class ConnectionManager::InputBuffer : public std::streambuf {
 public:
  explicit InputBuffer(const int& fd) : fd(fd) {}

  int lastErrno = 0;
  bool endOfStream = false;
  bool timedOut = false;
  int timeoutMs = DefaultReceiveTimeoutMs;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (buffer.empty()) buffer.resize(StreamBufferSize);
    if (!waitForBytes()) {
      timedOut = true;
      return traits_type::eof();
    }
    ssize_t got;
    do {
      got = recv(fd, buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      lastErrno = errno;
      return traits_type::eof();
    }
    if (got == 0) {
      endOfStream = true;
      return traits_type::eof();
    }
    setg(buffer.data(), buffer.data(), buffer.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  // False when nothing has arrived within timeoutMs. Anything else (bytes,
  // the end of the stream, an error) is left for recv to tell.
  bool waitForBytes() {
    if (timeoutMs <= 0 || fd < 0) return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{fd, POLLIN, 0};
      const int n = poll(&ready, 1, left > 0 ? static_cast<int>(left) : 0);
      if (n > 0) return true;
      if (n == 0) return false;
      if (errno != EINTR) return true;
    }
  }

  const int& fd;
  std::vector<char> buffer;
};

// Writing side of the socket: collects bytes in an 8192-byte buffer and hands
// them to send when it is full and on flush. After a failed send, or when
// the server has taken no byte for timeoutMs, everything written later is
// dropped.
class ConnectionManager::OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(const int& fd) : fd(fd) {}

  bool timedOut = false;
  int timeoutMs = DefaultSendTimeoutMs;

 protected:
  int_type overflow(int_type c) override {
    if (failed) return traits_type::eof();
    if (buffer.empty()) {
      buffer.resize(StreamBufferSize);
      setp(buffer.data(), buffer.data() + buffer.size());
    } else if (!drain()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return failed || !drain() ? -1 : 0; }

 private:
  // Sends the collected bytes in full. Each send takes what fits without
  // blocking, so a server that stops reading cannot hold the player in send:
  // between sends it waits at most timeoutMs for room.
  bool drain() {
    const char* next = pbase();
    const char* end = pptr();
    while (next < end) {
      if (!waitForRoom()) {
        timedOut = true;
        failed = true;
        break;
      }
      // MSG_NOSIGNAL: a closed peer must fail the write, not kill the process.
      ssize_t sent = send(fd, next, end - next, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        failed = true;
        break;
      }
      next += sent;
    }
    setp(buffer.data(), buffer.data() + buffer.size());
    return !failed;
  }

  // False when the socket has had no room for timeoutMs. Anything else
  // (room, an error, a closed peer) is left for send to tell.
  bool waitForRoom() {
    if (fd < 0) return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int wait = -1;
      if (timeoutMs > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        wait = left > 0 ? static_cast<int>(left) : 0;
      }
      pollfd ready{fd, POLLOUT, 0};
      const int n = poll(&ready, 1, wait);
      if (n > 0) return true;
      if (n == 0) return false;
      if (errno != EINTR) return true;
    }
  }

  const int& fd;
  std::vector<char> buffer;
  bool failed = false;
};

ConnectionManager::ConnectionManager()
    : socketFd(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)),
      inBuffer(new InputBuffer(socketFd)),
      input(inBuffer.get()),
      outBuffer(new OutputBuffer(socketFd)),
      output(outBuffer.get()) {
  if (socketFd >= 0) fcntl(socketFd, F_SETFD, FD_CLOEXEC);
  input.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
}

ConnectionManager::~ConnectionManager() { Disconnect(); }

sockaddr_in ConnectionManager::ResolveAddress(const std::string& host,
                                              unsigned short port) {
  hostent* entry = gethostbyname(host.c_str());
  if (entry == nullptr || entry->h_addrtype != AF_INET ||
      entry->h_addr_list[0] == nullptr) {
    int code = entry == nullptr ? h_errno : NO_ADDRESS;
    throw std::system_error(code, resolverCategory(),
                            "cannot resolve the server host \"" + host + "\"");
  }
  sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::memcpy(&address.sin_addr, entry->h_addr_list[0], sizeof address.sin_addr);
  return address;
}

bool ConnectionManager::Connect(const sockaddr_in& address) {
  if (socketFd < 0) return false;
  if (connect(socketFd, reinterpret_cast<const sockaddr*>(&address),
              sizeof address) == 0) {
    connectErrno = 0;
    failedPeer.clear();
    return true;
  }
  connectErrno = errno;
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  failedPeer = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  return false;
}

void ConnectionManager::Send(std::string message) {
  const unsigned long length = message.size();
  const char head[4] = {static_cast<char>((length >> 24) & 0xff),
                        static_cast<char>((length >> 16) & 0xff),
                        static_cast<char>((length >> 8) & 0xff),
                        static_cast<char>(length & 0xff)};
  const bool timedOutBefore = outBuffer->timedOut;
  output.write(head, sizeof head);
  output.write(message.data(), static_cast<std::streamsize>(message.size()));
  output.flush();
  if (outBuffer->timedOut && !timedOutBefore) {
    // The server keeps sending but no longer reads: answering it is over.
    const int ms = outBuffer->timeoutMs;
    throw std::runtime_error("the server has taken nothing from us for " +
                             (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                             : std::to_string(ms) + " ms") +
                             "; it has stopped reading");
  }
}

std::string ConnectionManager::Receive() {
  unsigned char head[4];
  readExactly(reinterpret_cast<char*>(head), sizeof head);
  const unsigned long length = (static_cast<unsigned long>(head[0]) << 24) |
                               (static_cast<unsigned long>(head[1]) << 16) |
                               (static_cast<unsigned long>(head[2]) << 8) |
                               static_cast<unsigned long>(head[3]);
  if (length > MaxFrameLength)
    throw std::runtime_error("the server announced a message of " + std::to_string(length) +
                             " bytes, more than the limit of " +
                             std::to_string(MaxFrameLength) +
                             "; it is no simulation server, or its stream is out of step");
  if (length > MaxReceiveLength) {
    // Drop the refused payload so the next frame is read from its start.
    skipExactly(length);
    return std::string();
  }
  std::string text(length, '\0');
  readExactly(&text[0], static_cast<std::streamsize>(length));
  text.resize(std::strlen(text.c_str()));
  return text;
}

void ConnectionManager::setReceiveTimeout(int milliseconds) {
  inBuffer->timeoutMs = milliseconds;
}

int ConnectionManager::receiveTimeout() const { return inBuffer->timeoutMs; }

void ConnectionManager::setSendTimeout(int milliseconds) { outBuffer->timeoutMs = milliseconds; }

int ConnectionManager::sendTimeout() const { return outBuffer->timeoutMs; }

void ConnectionManager::Disconnect() {
  if (socketFd >= 0) {
    close(socketFd);
    socketFd = -1;
  }
}

void ConnectionManager::readExactly(char* data, std::streamsize size) {
  try {
    input.read(data, size);
  } catch (const std::ios_base::failure&) {
    throwReadFailure();
  }
}

void ConnectionManager::skipExactly(unsigned long size) {
  // Bounded chunks: nothing of the announced size is ever allocated. Plain
  // reads, because istream::ignore peeks one byte past the end and would
  // wait for the server's next message, which never comes before our reply.
  char chunk[StreamBufferSize];
  while (size > 0) {
    const unsigned long step = size < sizeof chunk ? size : sizeof chunk;
    readExactly(chunk, static_cast<std::streamsize>(step));
    size -= step;
  }
}

void ConnectionManager::throwReadFailure() {
  if (connectErrno != 0)
    throw std::system_error(connectErrno, std::system_category(),
                            "the server at " + failedPeer + " could not be reached");
  if (inBuffer->lastErrno != 0)
    throw std::system_error(inBuffer->lastErrno, std::system_category(),
                            "reading from the server failed");
  if (inBuffer->endOfStream)
    throw std::runtime_error("the server closed the connection");
  if (inBuffer->timedOut) {
    const int ms = inBuffer->timeoutMs;
    throw std::runtime_error("nothing has come from the server for " +
                             (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                             : std::to_string(ms) + " ms") +
                             "; it has stopped sending");
  }
  throw std::runtime_error("reading from the server failed");
}
