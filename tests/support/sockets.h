#pragma once
// Plain TCP sockets for the test servers, the same calls on POSIX and on
// Windows (Winsock, started by httplib.h's own initialiser, which every
// user of this header also includes). A socket is held as an int either way;
// -1 is "none". Used from the servers' own threads; owns nothing.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>

namespace lanshan::testing {

#ifdef _WIN32
constexpr int kSendNoSignal = 0;  // Windows raises no signal on a closed peer
#else
constexpr int kSendNoSignal = MSG_NOSIGNAL;
#endif

inline void closeSocket(int fd) {
#ifdef _WIN32
  ::closesocket(static_cast<SOCKET>(fd));
#else
  ::close(fd);
#endif
}

// Whether `fd` has something to read (or was closed) within `milliseconds`.
inline bool socketReadable(int fd, int milliseconds) {
#ifdef _WIN32
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(fd);
  entry.events = POLLRDNORM;
  return ::WSAPoll(&entry, 1, milliseconds) > 0;
#else
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, milliseconds) > 0;
#endif
}

template <typename T>
int setSocketOption(int fd, int level, int name, const T& value) {
#ifdef _WIN32
  return ::setsockopt(static_cast<SOCKET>(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
#else
  return ::setsockopt(fd, level, name, &value, sizeof value);
#endif
}

inline int acceptSocket(int listener) { return static_cast<int>(::accept(listener, nullptr, nullptr)); }

inline int newTcpSocket() { return static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0)); }

}  // namespace lanshan::testing
