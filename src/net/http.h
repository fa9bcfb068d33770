#pragma once
// The two request runners, the second engine and the shared cookie store.
//
// One HttpClient lives for the whole program and is shared by every thread:
// it owns the libcurl share handle that keeps the cookie store, DNS, TLS
// sessions and connections, and the network settings (host mapping, extra CA).
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "net/address.h"  // hostOf, pathOf, portOf, cookieDomainOf
#include "net/net_texts.h"  // kFetchTimeoutText
#include "net/outcome.h"
#include "net/services.h"
#include "text/text.h"

namespace lanshan {

// The most body bytes an exchange takes (the exchange ends TooLarge past
// it), and the most that anything inflated from an answer may grow to.
// Nothing the system reads comes near this; a peer that streams without end
// must not be able to exhaust memory before its deadline.
inline constexpr std::size_t kLargestBody = 256u * 1024u * 1024u;

// Where an exchange may lead. An address that a page gave (a picture, a
// description) is PublicOnly: a connection to a loopback, private or
// link-local peer is refused unless connect_to maps the address's host and
// port (net/local_network.h), for redirects too, and the exchange ends
// LocalNetworkRefused with nothing sent.
enum class Reach { Anywhere, PublicOnly };

struct HttpRequest {
  Text address;
  Text method = "GET";  // "GET" or "POST"
  Bytes postData;
  Text extraHeaders;        // "Name: value\r\n" lines
  int timeoutSeconds = 0;   // 0: the runner's default
  Reach reach = Reach::Anywhere;
};

// Tripped by a run that is being stopped: every transfer that watches it
// ends at once with empty bytes.
class CancelToken {
 public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Called repeatedly while fetchUrl waits, on the waiting thread, so a caller
// on a window thread can keep its events flowing.
using WaitPump = std::function<void()>;

// Receives what the second engine must tell the user ("系统不支持本操作").
using UserNotice = std::function<void(const Text& message)>;

class HttpClient {
 public:
  explicit HttpClient(NetworkSettings network = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Pages read by the listing and a few download steps. 60 s default;
  // on time-out the body is kFetchTimeoutText. A cancelled or failed exchange
  // (refused, unreachable, untrusted certificate, cut-off body) gives empty
  // bytes; an HTTP error status still gives the body. `pump` is called every
  // few dozen milliseconds while the exchange runs, on the calling thread.
  Bytes fetchUrl(const HttpRequest& request, const CancelToken* cancel = nullptr, const WaitPump& pump = {},
                 ExchangeOutcome* outcome = nullptr);

  // Everything else the download reads. 90 s default; on time-out, failure,
  // an https address or a method other than GET/POST, empty bytes, and in
  // the last two cases nothing is sent.
  Bytes downloadUrl(const HttpRequest& request, const CancelToken* cancel = nullptr,
                    ExchangeOutcome* outcome = nullptr);

  // The second engine: its own header sets, 15 s per phase, no automatic
  // cookies. comRequest sends the stored cookies of the site's domain and
  // stores the cookies of the reply under that domain; comDownload sends none.
  Bytes comRequest(const Text& address, const CancelToken* cancel = nullptr, ExchangeOutcome* outcome = nullptr);
  Bytes comDownload(const Text& address, const CancelToken* cancel = nullptr, ExchangeOutcome* outcome = nullptr,
                    Reach reach = Reach::Anywhere);

  // Cookie store access. readStoredCookies gives "a=1; b=2" for the cookies
  // the store would send to "http://" + hostOf(address) + "/": the host's own
  // and its parent domains', path "/", not expired, not secure-only.
  // storeCookies keeps each name=value of "a=1; b=2;" for hostOf(address)
  // and the hosts under it, path "/", for this program run.
  Text readStoredCookies(const Text& address);
  void storeCookies(const Text& address, const Text& cookies);
  // Keeps one cookie given as a Netscape cookie-file line (domain,
  // subdomains, path, secure, expiry, name, value; "#HttpOnly_" before the
  // domain), all its attributes included. False for anything else.
  bool importCookieLine(const Text& line);

  void setUserNotice(UserNotice notice);

  // Every runner above also tells how its exchange ended through its last
  // argument when one is given (see net/outcome.h).

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The cookie text of the second engine's bridge: the old cookies with the
// new ones merged in by name (net/cookie_text.cpp).
Text mergeCookies(const Text& oldCookies, const Text& newCookies);

}  // namespace lanshan
