#pragma once
#include <string>

struct addrinfo;

// Sends drawing commands over UDP to a field visualizer on this machine. It
// only sends: nothing in the agent depends on a visualizer being there, and a
// failed send is never noticed by the cycle.
class RVDraw {
 public:
  // The one process-wide client, created on first use and never destroyed.
  static RVDraw* instance();

  // A client for another destination; the agent itself uses instance().
  RVDraw(const char* host, const char* service);
  ~RVDraw();
  RVDraw(const RVDraw&) = delete;
  RVDraw& operator=(const RVDraw&) = delete;

  // Draws a point into the named set. Returns whether a datagram was handed to
  // the socket (false only when the client has no destination); the result of
  // the send itself is not looked at.
  bool sendPoint(float x, float y, float z, float size, unsigned char r,
                 unsigned char g, unsigned char b, const std::string& setName);
  // Makes the visualizer show what has been drawn into the set since the
  // previous swap. Same result as sendPoint.
  bool sendSwap(const std::string& setName);

  bool hasDestination() const { return dest != nullptr; }
  // The destination as numeric "address:port", empty without one.
  std::string destination() const;

  // The datagrams, exposed so that their layout can be checked on its own.
  static std::string pointPacket(float x, float y, float z, float size,
                                 unsigned char r, unsigned char g,
                                 unsigned char b, const std::string& setName);
  static std::string swapPacket(const std::string& setName);

 private:
  bool sendPacket(const std::string& packet);

  static RVDraw* ins;

  int sockfd = -1;
  struct addrinfo* servinfo = nullptr;  // everything the lookup returned
  struct addrinfo* dest = nullptr;      // the entry the socket was made for
};
