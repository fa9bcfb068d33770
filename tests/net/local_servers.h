#pragma once
// Local peers for the network tests.
//
// RawServer speaks plain HTTP/1.1 by hand so that a test sees the request
// exactly as it went over the wire (header order included) and can answer
// with any bytes, hold a connection open, or watch it being closed.
// SilentListener accepts connections at the TCP level and never answers.
// ClosingServer answers each request with fixed bytes and hangs up at once,
// politely (FIN) or with a reset (RST).
// TlsServer is cpp-httplib's TLS server with a certificate from a throw-away CA.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "certificates.h"
#include "net/services.h"
#include "support/scratch_folder.h"
#include "support/sockets.h"

namespace nettest {

struct RawRequest {
  std::string head;  // request line and header lines, blank line included
  std::string body;
  std::string target() const { return head.substr(head.find(' ') + 1, head.find(" HTTP/") - head.find(' ') - 1); }
};

struct RawResponse {
  std::string bytes;
  bool holdOpen = false;  // send the bytes, then keep the connection open without answering further
};

inline RawResponse reply(const std::string& body, const std::string& headerLines = "",
                         const std::string& status = "200 OK") {
  return {"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headerLines +
          "\r\n" + body};
}

inline int listeningSocket(int backlog) {
  int fd = lanshan::testing::newTcpSocket();
  int yes = 1;
  lanshan::testing::setSocketOption(fd, SOL_SOCKET, SO_REUSEADDR, yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  return fd;
}

inline int portOfSocket(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

class RawServer {
 public:
  using Handler = std::function<RawResponse(const RawRequest&)>;

  explicit RawServer(Handler handler) : handler_(std::move(handler)), listener_(listeningSocket(64)) {
    port_ = portOfSocket(listener_);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~RawServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    lanshan::testing::closeSocket(listener_);
  }

  int port() const { return port_; }
  std::vector<RawRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }
  // Held connections whose client went away.
  int closedByClient() const { return closedByClient_; }

 private:
  bool waitReadable(int fd) {
    while (!stop_) {
      if (lanshan::testing::socketReadable(fd, 20)) return true;
    }
    return false;
  }

  void acceptLoop() {
    while (waitReadable(listener_)) {
      int client = lanshan::testing::acceptSocket(listener_);
      if (client < 0) continue;
      ++connections_;
      workers_.emplace_back([this, client] {
        serve(client);
        lanshan::testing::closeSocket(client);
      });
    }
  }

  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    while (true) {
      std::size_t end;
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(fd)) return;
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      RawRequest request;
      request.head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      std::size_t length = 0;
      std::size_t at = request.head.find("\r\nContent-Length: ");
      if (at != std::string::npos) length = std::stoul(request.head.substr(at + 18));
      while (buffer.size() < length) {
        if (!waitReadable(fd)) return;
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      request.body = buffer.substr(0, length);
      buffer.erase(0, length);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      RawResponse response = handler_(request);
      ::send(fd, response.bytes.data(), response.bytes.size(), lanshan::testing::kSendNoSignal);
      if (response.holdOpen) {
        while (waitReadable(fd)) {
          if (::recv(fd, chunk, sizeof chunk, 0) <= 0) {
            ++closedByClient_;
            return;
          }
        }
        return;
      }
    }
  }

  Handler handler_;
  int listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedByClient_{0};
  std::thread acceptor_;
  std::list<std::thread> workers_;  // only the acceptor thread adds to it
  mutable std::mutex mutex_;
  std::vector<RawRequest> requests_;
};

// Completes TCP handshakes through its backlog and never reads or answers.
class SilentListener {
 public:
  SilentListener() : fd_(listeningSocket(16)) {}
  ~SilentListener() { lanshan::testing::closeSocket(fd_); }
  int port() const { return portOfSocket(fd_); }

 private:
  int fd_;
};

// Reads one request head per connection, sends `bytes` and closes the
// connection: a body shorter than its Content-Length arrives cut off.
class ClosingServer {
 public:
  ClosingServer(std::string bytes, bool reset) : bytes_(std::move(bytes)), reset_(reset), fd_(listeningSocket(16)) {
    port_ = portOfSocket(fd_);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClosingServer() {
    stop_ = true;
    thread_.join();
    lanshan::testing::closeSocket(fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      if (!lanshan::testing::socketReadable(fd_, 20)) continue;
      const int client = lanshan::testing::acceptSocket(fd_);
      if (client < 0) continue;
      std::string head;
      char chunk[4096];
      while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        if (!lanshan::testing::socketReadable(client, 20)) continue;
        const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        head.append(chunk, static_cast<std::size_t>(got));
      }
      ::send(client, bytes_.data(), bytes_.size(), lanshan::testing::kSendNoSignal);
      if (reset_) {
        linger abortive{1, 0};
        lanshan::testing::setSocketOption(client, SOL_SOCKET, SO_LINGER, abortive);
      }
      lanshan::testing::closeSocket(client);
    }
  }

  std::string bytes_;
  bool reset_;
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on which nothing listens.
inline int refusingPort() {
  int fd = listeningSocket(1);
  int port = portOfSocket(fd);
  lanshan::testing::closeSocket(fd);
  return port;
}

// Writes the certificate files of one throw-away CA into a fresh folder.
struct CertificateFiles {
  lanshan::testing::ScratchFolder folder{"net"};
  std::filesystem::path ca = folder / "ca.pem";
  std::filesystem::path cert = folder / "server.pem";
  std::filesystem::path key = folder / "server.key";

  explicit CertificateFiles(const std::vector<std::string>& hostNames) {
    auto set = lanshan::sandbox::makeCertificates(hostNames);
    lanshan::sandbox::writeFile(ca, set.caPem);
    lanshan::sandbox::writeFile(cert, set.serverCertPem);
    lanshan::sandbox::writeFile(key, set.serverKeyPem);
  }
};

class TlsServer {
 public:
  TlsServer(const CertificateFiles& files, httplib::Server::Handler handler)
      : server_(files.cert.string().c_str(), files.key.string().c_str()) {
    server_.Get(".*", handler);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

inline std::string portMap(int fromPort, int toPort) {
  std::string entry = ":";
  entry += std::to_string(fromPort);
  entry += ":127.0.0.1:";
  entry += std::to_string(toPort);
  return entry;
}

// Settings under which every plain-http host name leads to a local port.
inline lanshan::NetworkSettings plainHostsTo(int port) {
  lanshan::NetworkSettings network;
  network.connectTo = {portMap(80, port)};
  return network;
}

}  // namespace nettest
