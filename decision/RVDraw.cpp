#include "decision/RVDraw.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

RVDraw* RVDraw::ins = nullptr;

RVDraw* RVDraw::instance() {
  if (ins == nullptr) ins = new RVDraw("127.0.0.1", "32769");
  return ins;
}

RVDraw::RVDraw(const char* host, const char* service) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;

  int rv = getaddrinfo(host, service, &hints, &servinfo);
  if (rv != 0) {
    std::fprintf(stderr, "getaddrinfo: %s\n", gai_strerror(rv));
    servinfo = nullptr;
  }

  for (struct addrinfo* p = servinfo; p != nullptr; p = p->ai_next) {
    sockfd = socket(p->ai_family, p->ai_socktype, p->ai_protocol);
    if (sockfd == -1) {
      std::perror("socket");
      continue;
    }
    dest = p;
    break;
  }

  // The message is historical: the client never binds, it only sends.
  if (dest == nullptr) std::fprintf(stderr, "failed to bind socket\n");
}

RVDraw::~RVDraw() {
  if (sockfd != -1) close(sockfd);
  if (servinfo != nullptr) freeaddrinfo(servinfo);
}

std::string RVDraw::destination() const {
  if (dest == nullptr) return "";
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  if (getnameinfo(dest->ai_addr, dest->ai_addrlen, host, sizeof host, serv, sizeof serv,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "";
  return std::string(host) + ":" + serv;
}

namespace {

// A number field is the first six characters of "%6f" of the single-precision
// value. That is "%.6f" (what to_chars writes in fixed form with precision
// 6, at a fraction of printf's cost) right-aligned in six columns: a finite
// value gives at least eight characters, only "inf" and "nan" (signed or
// not) are shorter and get spaces in front.
void appendNumber(std::string& out, float v) {
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v),
                                               std::chars_format::fixed, 6);
  const std::size_t len = static_cast<std::size_t>(r.ptr - buf);
  if (len < 6) out.append(6 - len, ' ');
  out.append(buf, len < 6 ? len : 6);
}

}  // namespace

std::string RVDraw::pointPacket(float x, float y, float z, float size,
                                unsigned char r, unsigned char g,
                                unsigned char b, const std::string& setName) {
  std::string pkt;
  pkt.reserve(30 + setName.size());
  pkt.push_back(static_cast<char>(1));  // draw a shape
  pkt.push_back(static_cast<char>(2));  // the shape is a point
  appendNumber(pkt, x);
  appendNumber(pkt, y);
  appendNumber(pkt, z);
  appendNumber(pkt, size);
  pkt.push_back(static_cast<char>(r));
  pkt.push_back(static_cast<char>(g));
  pkt.push_back(static_cast<char>(b));
  pkt.append(setName);
  pkt.push_back('\0');
  return pkt;
}

std::string RVDraw::swapPacket(const std::string& setName) {
  std::string pkt;
  pkt.reserve(3 + setName.size());
  pkt.push_back('\0');
  pkt.push_back('\0');  // show the set
  pkt.append(setName);
  pkt.push_back('\0');
  return pkt;
}

bool RVDraw::sendPacket(const std::string& packet) {
  if (dest == nullptr) return false;
  // A lost datagram is of no concern to the agent.
  (void)sendto(sockfd, packet.data(), packet.size(), 0, dest->ai_addr,
               dest->ai_addrlen);
  return true;
}

bool RVDraw::sendPoint(float x, float y, float z, float size, unsigned char r,
                       unsigned char g, unsigned char b,
                       const std::string& setName) {
  return sendPacket(pointPacket(x, y, z, size, r, g, b, setName));
}

bool RVDraw::sendSwap(const std::string& setName) {
  return sendPacket(swapPacket(setName));
}
