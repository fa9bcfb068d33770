// 200 sequential small requests to a local server, with and without
// connection reuse, over plain http and over TLS.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "certificates.h"
#include "net/http.h"

namespace {

// Each benchmark starts one httplib server on a loopback port and hands that port to runRequests,
// which fetches a 512-byte page 200 times per iteration through one HttpClient. The server, and
// for TLS its certificate files, are function-local statics, so they are set up once, before the
// timed loop, and shared by the runs with and without reuse.
constexpr int kRequests = 200;

template <typename Server>
class Peer {
 public:
  template <typename... Args>
  explicit Peer(Args&&... args) : server_(std::forward<Args>(args)...) {
    // The limit must stay above the number of requests one client sends, at most 5 x 200 = 1000
    // here; otherwise the server would close the connection part-way and the reuse figure would
    // include reconnects.
    server_.set_keep_alive_max_count(100000);
    // The reply goes out in two writes; without this, a reused connection
    // waits for the client's delayed acknowledgement on every request.
    server_.set_tcp_nodelay(true);
    server_.Get("/item.htm", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(512, 'x'), "text/html");
    });
    // Binding comes before the thread starts, so port_ is set by the time the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Peer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct TlsFiles {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("lanshan-bench-" + std::to_string(::getpid()));
  TlsFiles() {
    std::filesystem::create_directories(folder);
    auto set = lanshan::sandbox::makeCertificates({"*.taobao.com"});
    lanshan::sandbox::writeFile(folder / "ca.pem", set.caPem);
    lanshan::sandbox::writeFile(folder / "cert.pem", set.serverCertPem);
    lanshan::sandbox::writeFile(folder / "key.pem", set.serverKeyPem);
  }
  ~TlsFiles() { std::filesystem::remove_all(folder); }
};

void runRequests(benchmark::State& state, int port, bool secure, const std::string& caFile) {
  lanshan::NetworkSettings network;
  std::string entry = secure ? ":443" : ":80";
  entry += ":127.0.0.1:";
  entry += std::to_string(port);
  network.connectTo = {entry};
  network.caFile = caFile;
  network.reuseConnections = state.range(0) != 0;
  lanshan::HttpClient client(network);
  lanshan::HttpRequest request;
  request.address = secure ? "https://item.taobao.com/item.htm?id=1" : "http://item.taobao.com/item.htm?id=1";
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      if (client.fetchUrl(request).size() != 512) state.SkipWithError("request failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

void PlainRequests(benchmark::State& state) {
  static Peer<httplib::Server> peer;
  runRequests(state, peer.port(), false, "");
}

void TlsRequests(benchmark::State& state) {
  static TlsFiles files;
  // Declared after the files, so that the peer is built once they exist and, as statics are
  // destroyed in reverse order, stops before their folder is removed.
  static Peer<httplib::SSLServer> peer((files.folder / "cert.pem").c_str(), (files.folder / "key.pem").c_str());
  runRequests(state, peer.port(), true, (files.folder / "ca.pem").string());
}

}  // namespace

BENCHMARK(PlainRequests)->ArgName("reuse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(TlsRequests)->ArgName("reuse")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
