#pragma once
#include <netinet/in.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

// The agent's one TCP connection to the simulation server. Every message, in
// both directions, is a 4-byte big-endian payload length followed by the
// payload. The socket sits behind two buffered byte streams: reads raise an
// exception of the standard family when they fail, writes fail silently.
class ConnectionManager {
 public:
  // Payloads announced longer than this are refused by Receive.
  static const unsigned MaxReceiveLength = 6000;
  // A frame announced longer than this ends the run: no simulation server
  // sends one (real messages stay below MaxReceiveLength), and skipping it
  // could mean reading up to 4 GiB before the stream is back in step.
  static constexpr unsigned long MaxFrameLength = 1ul << 20;
  // How long Receive waits for the next bytes from the server, by default,
  // before it gives up: the server sends every 20 ms of simulated time.
  static constexpr int DefaultReceiveTimeoutMs = 10000;
  // The same for a server in sync mode: it sends nothing while it waits for
  // its slowest player (one still starting, on a busy machine), so a long
  // silence there is no sign of a dead server.
  static constexpr int SyncReceiveTimeoutMs = 60000;
  // How long Send waits for the server to take the next bytes, by default,
  // before it gives up: a server that never reads would otherwise hold the
  // player in a write for ever.
  static constexpr int DefaultSendTimeoutMs = 10000;
  // Buffer size of each socket stream.
  static const unsigned StreamBufferSize = 8192;

  // Opens the socket (not yet connected). When that fails nothing is raised:
  // every later operation fails instead.
  ConnectionManager();
  virtual ~ConnectionManager();
  ConnectionManager(const ConnectionManager&) = delete;
  ConnectionManager& operator=(const ConnectionManager&) = delete;

  // Turns host text (a name or a dotted IPv4 address) and port into an IPv4
  // address with gethostbyname, using the first address found. A host that
  // cannot be resolved raises std::system_error carrying the resolver's
  // error code; its description names the host.
  static sockaddr_in ResolveAddress(const std::string& host, unsigned short port);

  // True when the socket is now connected to address. On failure the reason
  // is kept, so that the first failed read can say the server could not be
  // reached. Raises nothing.
  bool Connect(const sockaddr_in& address);

  // Writes the framed message and flushes it, also when it is empty. After a
  // failed write the output stream stays failed and later messages are
  // dropped; nothing is raised (the next read tells why), except when the
  // server took no byte for the send timeout: then std::runtime_error, once,
  // whose description says so.
  void Send(std::string message);

  // Blocks until one whole framed message has arrived and returns its text up
  // to the first zero byte. A message announced longer than MaxReceiveLength
  // gives the empty string; its payload is read and dropped, so the next call
  // starts at the next frame. A failed read, the end of the stream, a frame
  // announced longer than MaxFrameLength, or no byte at all from the server
  // for the receive timeout raises an exception of the standard family
  // (std::system_error or std::runtime_error) whose description says what
  // went wrong.
  std::string Receive();

  // The longest Receive waits for the next bytes, in milliseconds;
  // DefaultReceiveTimeoutMs unless set. 0 or less: no limit.
  void setReceiveTimeout(int milliseconds);
  int receiveTimeout() const;

  // The longest Send waits for room to write, in milliseconds;
  // DefaultSendTimeoutMs unless set. 0 or less: no limit.
  void setSendTimeout(int milliseconds);
  int sendTimeout() const;

  // Closes the socket.
  void Disconnect();

 private:
  class InputBuffer;
  class OutputBuffer;

  // Reads exactly size bytes, or throws the exception described at Receive.
  void readExactly(char* data, std::streamsize size);
  void skipExactly(unsigned long size);
  [[noreturn]] void throwReadFailure();

  int socketFd;
  std::unique_ptr<InputBuffer> inBuffer;
  std::istream input;
  std::unique_ptr<OutputBuffer> outBuffer;
  std::ostream output;

  // Set by a failed Connect: where we tried to go and why it failed.
  std::string failedPeer;
  int connectErrno = 0;
};
