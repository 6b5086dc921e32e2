#pragma once
// A small loopback stand-in for the simulation server, driven step by step by
// a test. It listens on 127.0.0.1 with a port the OS picks, accepts agents,
// and speaks the server's framing: a 4-byte big-endian payload length, then
// the payload. Every blocking step waits at most a timeout, so a test fails
// instead of hanging when the agent misbehaves.
//
// Typical use:
//   testsupport::ScriptedServer server;
//   // start the agent with "--port", std::to_string(server.port())
//   auto agent = server.accept();
//   ASSERT_TRUE(agent);
//   EXPECT_EQ(agent->receiveFrame(), "(scene rsg/agent/nao/nao.rsg)");
//   agent->sendFrame("(time (now 0.0))");
//   ...
//   agent->shutdownWrite();           // the agent sees the end of the stream
//   EXPECT_TRUE(agent->readUntilClosed());
//   EXPECT_EQ(agent->received().size(), 3u);
//
// All sockets are close-on-exec, so a spawned agent never holds the server's
// end of a connection. Writes never raise SIGPIPE. Objects of these classes
// are not shared between threads; one connection may be driven from another
// thread than the one that accepted it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// How long a blocking step waits by default, in milliseconds. Generous: it
// only bounds a failing test, it measures nothing.
constexpr int kDefaultTimeoutMs = 20000;

// The 4-byte big-endian length prefix followed by payload.
std::string frame(const std::string& payload);
// Only the 4-byte big-endian prefix for the given length.
std::string lengthPrefix(unsigned long length);

// The server's end of one accepted connection. Closes it when destroyed.
class ScriptedConnection {
 public:
  explicit ScriptedConnection(int fd);
  ~ScriptedConnection();
  ScriptedConnection(const ScriptedConnection&) = delete;
  ScriptedConnection& operator=(const ScriptedConnection&) = delete;

  // Sends payload as one frame. False when it could not be written in time
  // or the connection failed.
  bool sendFrame(const std::string& payload, int timeoutMs = kDefaultTimeoutMs);
  // Sends bytes exactly as given (hand-made prefixes, split frames).
  bool sendRaw(const std::string& bytes, int timeoutMs = kDefaultTimeoutMs);

  // Reads one whole frame and records its payload in received(). Empty when
  // no whole frame arrived in time or the agent closed the connection first.
  std::optional<std::string> receiveFrame(int timeoutMs = kDefaultTimeoutMs);
  // Reads exactly count raw bytes (not recorded as a frame); empty when they
  // did not arrive in time.
  std::optional<std::string> receiveRaw(std::size_t count,
                                        int timeoutMs = kDefaultTimeoutMs);

  // Reads until the agent closes its end, recording every whole frame that
  // arrives. True when the close (end of stream or reset) came in time and
  // no partial frame was left over.
  bool readUntilClosed(int timeoutMs = kDefaultTimeoutMs);

  // Ends the server's sending side (the agent reads end of stream) while the
  // server can still read what the agent sends.
  void shutdownWrite();
  // Closes the connection in order (the agent reads end of stream).
  void close();
  // Closes the connection abortively: the agent's next read or write sees a
  // reset.
  void reset();

  // Payloads of every frame received so far, in order.
  const std::vector<std::string>& received() const { return frames; }

 private:
  // Fills pending until it holds count bytes; false on timeout, close or error.
  bool fill(std::size_t count, int timeoutMs, bool* closed = nullptr);

  int fd;
  std::string pending;  // bytes read but not yet taken
  std::vector<std::string> frames;
};

// The listening side. Stops listening when destroyed; connections it handed
// out live on independently.
class ScriptedServer {
 public:
  // Listens on 127.0.0.1, port 0. Throws std::runtime_error on failure.
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // The port the OS picked.
  unsigned short port() const { return boundPort; }

  // Waits for the next agent to connect; null when none came in time. A
  // timeout of 0 only takes a connection that is already waiting.
  std::unique_ptr<ScriptedConnection> accept(int timeoutMs = kDefaultTimeoutMs);

  // Stops listening; later connection attempts to the port are refused.
  void stopListening();

 private:
  int listenFd;
  unsigned short boundPort;
};

// A port on 127.0.0.1 on which nothing listens right now: picked by the OS,
// then released.
unsigned short unusedLoopbackPort();

}  // namespace testsupport
