#pragma once
// lanshan-sandbox: a local marketplace that answers every page and service
// the tool reads, over HTTP and HTTPS, under the real host names (the
// client maps them here through [network] connect_to of services.ini and
// trusts the sandbox's own CA). See sandbox/README.md for the faults a test
// can ask for.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "net/services.h"

namespace lanshan::sandbox {

struct SandboxOptions {
  std::filesystem::path home;  // gets options/services.ini and sandbox/ (CA, certificate)
  std::uint64_t seed = 1;
  int shops = 4;
  int itemsPerShop = 30;
  int latencyMs = 0;  // added before every answer
  int httpPort = 0;   // 0: any free port
  int httpsPort = 0;
  // Chance in percent that a request without a fault of its own gets a
  // random one (a soak): stall, reset, truncate or latency anywhere, plus a
  // wrong charset on item pages, the placeholder on picture hosts, a broken
  // archive or gzip answer on the dictionary services. Drawn from the seed.
  int randomFaultPercent = 0;
  // Answers served at once by each of the two servers. An open connection
  // holds its thread until it is closed or idle for a second, so a client
  // with many connections (pictures fetched several at a time by every
  // worker) needs more than the default to be served as a CDN would serve it.
  int serverThreads = 32;
  // Keep the text of every request (requestLog); a benchmark of long runs
  // counts them only (requestCount), so the log does not weigh in its figures.
  bool keepRequestLog = true;
};

// A fault for every request whose host equals `host` (empty: any host) and
// whose path-and-query contains `contains`.
struct FaultRule {
  std::string host;
  std::string contains;
  Fault fault = Fault::None;
  int latencyMs = Corpus::kFaultLatencyMs;  // for Fault::Latency
};

// Text of every answer about one item (its page from any source, its
// descriptions) changed: each `from` becomes `to`. A test makes an item's
// page name addresses of the seller's own network this way.
struct RewriteRule {
  std::string itemId;
  std::string from;
  std::string to;
};

// A page served as it is given, beside the corpus (which stays as it is): a
// page saved from the marketplace, or an answer written for it. A request
// gets it when its host is `host`, its path is the target's path and it
// carries every query parameter of the target with the same value (it may
// carry more: callbacks, time stamps). Served pages come before the corpus;
// the first that fits wins. An item page served on item.taobao.com,
// item.tmall.com or detail.tmall.com as "/item.htm?id=ID" is also what the
// maker's item proxy and item service answer for ID.
struct ServedPage {
  std::string host;    // "item.taobao.com"
  std::string target;  // "/item.htm?id=562283240178": the path percent-encoded or not, query values plain
  std::string body;    // the bytes sent
  std::string contentType = "text/html; charset=GBK";
};

// The host of the maker's own services (item proxy and service, property
// archive, category service, credential source).
inline constexpr const char* kMakerHost = "api.lanshan.test";

class Sandbox {
 public:
  explicit Sandbox(SandboxOptions options);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Makes the certificates, binds both ports on 127.0.0.1, serves on
  // background threads and writes options/services.ini. False when any of
  // it fails (nothing is left running then).
  bool start();
  // Ends every answer in progress, stalled ones included, and joins the
  // server threads. Safe to call twice.
  void stop();

  int httpPort() const;
  int httpsPort() const;
  const Corpus& corpus() const;
  lanshan::NetworkSettings networkSettings() const;
  std::filesystem::path home() const;
  std::filesystem::path caFile() const;

  void addFaultRule(FaultRule rule);
  void clearFaultRules();
  void addRewriteRule(RewriteRule rule);
  void clearRewriteRules();
  void addServedPage(ServedPage page);
  void clearServedPages();
  // See SandboxOptions::randomFaultPercent; 0 ends the random faults.
  void setRandomFaultPercent(int percent);
  // How many of each random fault ("stall", "reset", ...) were drawn so far.
  std::map<std::string, long> randomFaultsDrawn() const;

  // "METHOD scheme://host/path?query" of every request so far, in order of arrival.
  std::vector<std::string> requestLog() const;
  // Requests so far, logged or not.
  std::size_t requestCount() const;
  // Empties the log and sets the count back to 0.
  void clearRequestLog();
  // Query texts of the notifications received at /qmtx_api/mem.php.
  std::vector<std::string> notifications() const;

  // Host names the certificate covers.
  static std::vector<std::string> servedHostNames();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lanshan::sandbox
