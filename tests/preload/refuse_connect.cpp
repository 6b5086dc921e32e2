// Preloaded into the player by a test: every connect fails as refused before
// anything reaches the network, so the player names the address it meant to
// reach without a peer on that address.
#include <sys/socket.h>

#include <cerrno>

extern "C" int connect(int, const struct sockaddr*, socklen_t) {
  errno = ECONNREFUSED;
  return -1;
}
