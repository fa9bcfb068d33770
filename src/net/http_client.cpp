// The request runners, the second engine and the process-wide cookie store,
// on libcurl.
//
// Every exchange runs on the calling thread inside a curl multi handle that
// is polled in short steps, so the deadline, a tripped CancelToken and the
// caller's WaitPump are all seen within a poll step and no thread ever has to
// be stopped from outside. Removing an unfinished transfer from its multi
// handle closes its connection.
//
// Shared state:
// - cookieShare: cookies, DNS and TLS sessions of the two runners; the
//   cookie store every exchange of fetchUrl and downloadUrl reads and
//   writes, and that readStoredCookies/storeCookies reach.
// - engineShare: DNS and TLS sessions only, for the second engine, which
//   must not pick up cookies by itself (an easy handle attached to a share
//   with cookie data uses them automatically).
// - idle multi handles: a multi handle keeps its finished connections, so a
//   pool of them gives connection reuse. A connection cache inside a share
//   handle is not safe across threads in libcurl, the pool is: each multi
//   handle serves one thread at a time, and at most as many exist as
//   exchanges have ever run at once.
//
// An exchange of Reach::PublicOnly carries the client's LocalNetworkGuard:
// libcurl asks it before opening each socket (the first address and every
// redirect's) and once more before sending on a connection, which may be
// one that another exchange opened and left for reuse.
//
// The extra CA file (ca_file) joins the system's trust through OpenSSL's
// store. On Windows libcurl speaks Schannel, which has no such store to add
// to and trusts nothing but a bundle once one is set: there the file's
// certificates, followed by the system's root certificates, are handed over
// as the CA bundle (net/system_roots.h).
#ifdef _WIN32
#include <curl/curl.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/settings_file.h"
#include "net/http.h"
#include "net/local_network.h"
#include "net/system_roots.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFetchAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; .NET CLR "
    "3.5.21022)";
constexpr const char* kDownloadAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kComRequestAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)";
// What the second engine sends when the caller sets no agent of its own.
constexpr const char* kEngineDefaultAgent = "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";

constexpr const char* kFetchAccept =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr const char* kDownloadAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr const char* kComRequestAccept =
    "image/jpeg, application/x-ms-application, image/gif, application/xaml+xml, image/pjpeg, "
    "application/x-ms-xbap, application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*";
constexpr const char* kComDownloadAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, application/vnd.ms-excel, "
    "application/vnd.ms-powerpoint, application/msword, */*";
constexpr const char* kFormType = "application/x-www-form-urlencoded";

constexpr long kPollStepMs = 50;

// ---------------------------------------------------------------- text



// A header value built from an address must stay one header line.
Text withoutControlBytes(std::string_view text) {
  Text out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  return out;
}

// ---------------------------------------------------------------- curl lists

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

bool append(Slist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  list.release();
  list.reset(grown);
  return true;
}

bool hasHeaderLine(const std::vector<Text>& lines, std::string_view name) {
  for (const Text& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon != Text::npos && lowerAscii(trim(line.substr(0, colon))) == lowerAscii(name)) return true;
  }
  return false;
}

// The completed header text becomes one list entry per "\r\n"-separated
// line. libcurl adds headers of its own (Accept, Expect, Content-Type of a
// POST) when the list has none of that name; an empty "Name:" entry keeps
// it from doing so, so only the lines the exchange is meant to carry go out.
Slist headerList(const Text& headerText) {
  std::vector<Text> lines;
  for (const Text& line : splitText(headerText, "\r\n")) {
    Text clean = withoutControlBytes(line);
    if (!trim(clean).empty()) lines.push_back(std::move(clean));
  }
  Slist list;
  for (const Text& line : lines) {
    if (!append(list, line)) return nullptr;
  }
  for (const char* name : {"Accept", "Expect", "Content-Type"}) {
    if (!hasHeaderLine(lines, name) && !append(list, std::string(name) + ":")) return nullptr;
  }
  return list;
}

// ---------------------------------------------------------------- transfer

struct Transfer {
  Bytes body;
  Text headerBlock;  // header lines of the last response only
  bool tooLarge = false;
  // The second engine ends an exchange whose peer stays silent this long
  // once connected; zero for the runners, which have only their deadline.
  std::chrono::milliseconds silenceLimit{0};
  bool connected = false;  // connecting has its own limit
  Clock::time_point lastActivity = Clock::now();
  // How the exchange ended; nothing was sent until run() says otherwise.
  ExchangeOutcome outcome{ExchangeEnd::RefusedBeforeSending, 0};
  // Set for an exchange that may not lead into the local network.
  const LocalNetworkGuard* guard = nullptr;
  CURL* easy = nullptr;
  bool localRefused = false;  // the guard refused a connection
};

// Gives the caller the transfer's outcome however the runner returns.
class OutcomeReport {
 public:
  OutcomeReport(ExchangeOutcome* target, const Transfer& transfer) : target_(target), transfer_(transfer) {}
  ~OutcomeReport() {
    if (target_ != nullptr) *target_ = transfer_.outcome;
  }
  OutcomeReport(const OutcomeReport&) = delete;
  OutcomeReport& operator=(const OutcomeReport&) = delete;

 private:
  ExchangeOutcome* target_;
  const Transfer& transfer_;
};

ExchangeEnd endOfFailedTransfer(CURLcode code, const Transfer& transfer) {
  if (transfer.localRefused) return ExchangeEnd::LocalNetworkRefused;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ExchangeEnd::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return ExchangeEnd::CertificateUntrusted;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
      return ExchangeEnd::Unreachable;
    case CURLE_URL_MALFORMAT:
      // libcurl refused the address itself; nothing went out.
      return ExchangeEnd::RefusedBeforeSending;
    case CURLE_WRITE_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
      return transfer.tooLarge ? ExchangeEnd::TooLarge : ExchangeEnd::CutOff;
    default:
      return ExchangeEnd::CutOff;
  }
}

// The guard's verdict on a peer for the address being fetched (libcurl's
// effective address: the redirect target once one is followed).
bool guardAllows(const Transfer& transfer, const char* peerIp) {
  char* url = nullptr;
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
  return peerIp != nullptr && transfer.guard->allows(url == nullptr ? "" : url, peerIp);
}

// Called once the connection stands, just before the request goes out:
// from here on the silence of the peer is counted. A guarded exchange is
// checked once more here, since a connection that another exchange opened
// may be reused without being opened again.
int onConnected(void* user, char* peerIp, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->guard != nullptr && !guardAllows(*transfer, peerIp)) {
    transfer->localRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  transfer->connected = true;
  transfer->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Every connection of a guarded exchange, the first and each redirect's,
// is asked of the guard before it is opened, with the peer the address
// resolved to after any connect_to mapping.
curl_socket_t openGuardedSocket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && transfer->guard != nullptr) {
    char ip[INET6_ADDRSTRLEN] = "";
    const void* raw = nullptr;
    if (address->family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    if (address->family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    if (raw == nullptr || inet_ntop(address->family, raw, ip, sizeof ip) == nullptr || !guardAllows(*transfer, ip)) {
      transfer->localRefused = true;
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (transfer->body.size() + length > kLargestBody) {
    transfer->tooLarge = true;
    return 0;
  }
  // Nothing may be thrown back through libcurl; running out of memory ends
  // the exchange as a failed one.
  try {
    transfer->body.append(data, length);
  } catch (...) {
    return 0;
  }
  transfer->lastActivity = Clock::now();
  return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  // A redirect or an interim reply is followed by the next status line;
  // only the headers of the final reply count.
  if (line.rfind("HTTP/", 0) == 0) transfer->headerBlock.clear();
  try {
    if (transfer->headerBlock.size() + length <= kLargestBody) transfer->headerBlock.append(line);
  } catch (...) {
    return 0;
  }
  transfer->lastActivity = Clock::now();
  return length;
}

enum class Outcome { Done, Failed, TimedOut, Cancelled };

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

#ifndef _WIN32
CURLcode addExtraAuthorities(CURL*, void* sslContext, void* user) {
  auto* authorities = static_cast<std::vector<X509*>*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (store == nullptr) return CURLE_SSL_CERTPROBLEM;
  for (X509* authority : *authorities) {
    // Adding a certificate that is already present is not an error worth
    // failing the exchange for; the store keeps one copy.
    X509_STORE_add_cert(store, authority);
  }
  return CURLE_OK;
}
#endif

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  (*static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user))[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
  (*static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user))[data].unlock();
}

#ifdef _WIN32
// The extra CA file's PEM text, read as every settings file is: a file that
// is no regular file or too large trusts nothing more (services.ini's reader
// has already said so).
std::string readAuthorities(const std::string& file) {
  if (file.empty()) return {};
  SettingsFileRead read = readSettingsFile(pathFromUtf8(file), kLargestCaFile);
  if (!read.ok()) return {};
  std::string bundle = std::move(read.bytes);
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  return bundle + systemRootsPem();
}
#else
// The extra CA file, read as every settings file is: a file that is no
// regular file or too large trusts nothing more (services.ini's reader has
// already said so).
std::vector<X509*> readAuthorities(const std::string& file) {
  std::vector<X509*> authorities;
  if (file.empty()) return authorities;
  const SettingsFileRead read = readSettingsFile(file, kLargestCaFile);
  if (!read.ok()) return authorities;
  BIO* bio = BIO_new_mem_buf(read.bytes.data(), static_cast<int>(read.bytes.size()));
  if (bio == nullptr) return authorities;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) authorities.push_back(cert);
  BIO_free(bio);
  ERR_clear_error();  // the end of the text is reported as an error
  return authorities;
}
#endif

std::once_flag curlStarted;

}  // namespace

struct HttpClient::Impl {
  NetworkSettings network;
  LocalNetworkGuard localGuard;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> cookieLocks;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> engineLocks;
  CURLSH* cookieShare = nullptr;
  CURLSH* engineShare = nullptr;
#ifdef _WIN32
  std::string extraAuthorities;  // PEM text
#else
  std::vector<X509*> extraAuthorities;
#endif
  Slist connectTo;

  std::mutex poolMutex;
  std::vector<CURLM*> idleMultis;

  std::mutex noticeMutex;
  UserNotice notice;

  explicit Impl(NetworkSettings settings) : network(std::move(settings)), localGuard(network.connectTo) {
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    cookieShare = newShare(cookieLocks, true);
    engineShare = newShare(engineLocks, false);
    extraAuthorities = readAuthorities(network.caFile);
    for (const std::string& entry : network.connectTo) append(connectTo, entry);
  }

  ~Impl() {
    for (CURLM* multi : idleMultis) curl_multi_cleanup(multi);
    if (cookieShare != nullptr) curl_share_cleanup(cookieShare);
    if (engineShare != nullptr) curl_share_cleanup(engineShare);
#ifndef _WIN32
    for (X509* authority : extraAuthorities) X509_free(authority);
#endif
  }

  static CURLSH* newShare(std::array<std::mutex, CURL_LOCK_DATA_LAST>& locks, bool withCookies) {
    CURLSH* share = curl_share_init();
    if (share == nullptr) return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &locks);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (withCookies) curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    return share;
  }

  // Multi handles are pooled whether or not connections are reused: each
  // keeps the parsed trust store as well, which costs far more to rebuild
  // than a TLS handshake. With reuse off the transfers themselves forbid
  // keeping their connections.
  CURLM* takeMulti() {
    {
      std::lock_guard<std::mutex> lock(poolMutex);
      if (!idleMultis.empty()) {
        CURLM* multi = idleMultis.back();
        idleMultis.pop_back();
        return multi;
      }
    }
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
    return multi;
  }

  void giveBackMulti(CURLM* multi) {
    std::lock_guard<std::mutex> lock(poolMutex);
    idleMultis.push_back(multi);
  }

  // A handle with what every exchange has in common: direct connection (no
  // proxy from the environment), HTTP/1.1, http and https only, peers
  // verified, the host mapping, the body collected into `transfer`.
  Easy newEasy(const std::string& url, CURLSH* share, Transfer& transfer) {
    Easy easy(curl_easy_init());
    if (!easy || share == nullptr) return nullptr;
    CURL* e = easy.get();
    bool ok = curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_SHARE, share);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system bundle alone: it holds the same authorities as the hashed
    // folder, and only then does libcurl keep the parsed store between
    // connections instead of reading the bundle again for each one.
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    if (!extraAuthorities.empty()) {
#ifdef _WIN32
      curl_blob authorities{extraAuthorities.data(), extraAuthorities.size(), CURL_BLOB_COPY};
      curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &authorities);
#else
      curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, addExtraAuthorities);
      curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &extraAuthorities);
#endif
    }
    if (connectTo) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo.get());
    if (!network.reuseConnections) {
      curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    if (!ok) return nullptr;
    return easy;
  }

  // Runs one transfer on this thread until it ends, the deadline passes or
  // the token is tripped. The pump is called between poll steps; it never
  // moves the deadline.
  Outcome run(CURL* easy, Transfer& transfer, Clock::time_point deadline, const CancelToken* cancel,
              const WaitPump& pump) {
    if (cancel != nullptr && cancel->cancelled()) {
      transfer.outcome = {ExchangeEnd::Cancelled, 0};
      return Outcome::Cancelled;
    }
    transfer.outcome = {ExchangeEnd::Unreachable, 0};
    CURLM* multi = takeMulti();
    if (multi == nullptr) return Outcome::Failed;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
      giveBackMulti(multi);
      return Outcome::Failed;
    }
    Outcome outcome = Outcome::Failed;
    while (true) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      bool finished = false;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          finished = true;
          const CURLcode code = message->data.result;
          outcome = code == CURLE_OK ? Outcome::Done : Outcome::Failed;
          if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            transfer.outcome = {ExchangeEnd::Done, status};
          } else {
            transfer.outcome = {endOfFailedTransfer(code, transfer), 0};
          }
        }
      }
      if (finished) break;
      if (cancel != nullptr && cancel->cancelled()) {
        outcome = Outcome::Cancelled;
        transfer.outcome = {ExchangeEnd::Cancelled, 0};
        break;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        outcome = Outcome::TimedOut;
        transfer.outcome = {ExchangeEnd::TimedOut, 0};
        break;
      }
      if (transfer.connected && transfer.silenceLimit.count() > 0 &&
          now - transfer.lastActivity >= transfer.silenceLimit) {
        transfer.outcome = {ExchangeEnd::TimedOut, 0};
        break;
      }
      if (pump) {
        // The pump is the caller's (window events); whatever it throws must
        // not leave this transfer attached to its multi handle.
        try {
          pump();
        } catch (...) {
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const int step = static_cast<int>(std::max<long long>(0, std::min<long long>(left, kPollStepMs)));
      if (curl_multi_poll(multi, nullptr, 0, step, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, easy);
    giveBackMulti(multi);
    return outcome;
  }

  // Puts the transfer's connections under the local-network guard.
  void guard(CURL* easy, Transfer& transfer, Reach reach) {
    if (reach != Reach::PublicOnly) return;
    transfer.guard = &localGuard;
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openGuardedSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  }

  // A handle for reaching the cookie store outside an exchange.
  Easy cookieHandle() {
    Easy easy(curl_easy_init());
    if (!easy || cookieShare == nullptr) return nullptr;
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, cookieShare);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
    return easy;
  }
};

HttpClient::HttpClient(NetworkSettings network) : impl_(std::make_unique<Impl>(std::move(network))) {}

HttpClient::~HttpClient() = default;

void HttpClient::setUserNotice(UserNotice notice) {
  std::lock_guard<std::mutex> lock(impl_->noticeMutex);
  impl_->notice = std::move(notice);
}

namespace {

Clock::time_point deadlineAfter(int timeoutSeconds, int defaultSeconds) {
  const int seconds = timeoutSeconds > 0 ? timeoutSeconds : defaultSeconds;
  return Clock::now() + std::chrono::seconds(seconds);
}

void setPost(CURL* easy, const Bytes& body) {
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
}

}  // namespace

namespace {

// Appends a default header line. A caller's text may end without CR LF
// after its last line; the line break goes in first, or the default line
// would be glued to that last header's value.
void addDefaultLine(Text& headers, std::string_view line) {
  if (!headers.empty() && !headers.ends_with("\r\n")) headers += "\r\n";
  headers += line;
}

}  // namespace

Bytes HttpClient::fetchUrl(const HttpRequest& request, const CancelToken* cancel, const WaitPump& pump,
                           ExchangeOutcome* outcome) {
  Transfer transfer;
  const OutcomeReport report(outcome, transfer);
  Text address = trim(request.address);
  if (address.empty()) return {};
  if (startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://")) {
    // The address splitting removes schemes in lower case only; a pasted
    // "HTTP://" would otherwise be taken for the host.
    const std::size_t schemeEnd = address.find("://");
    address = lowerAscii(address.substr(0, schemeEnd)) + address.substr(schemeEnd);
  } else {
    address = "http://" + address;
  }
  const bool post = lowerAscii(request.method) == "post";
  const auto deadline = deadlineAfter(request.timeoutSeconds, impl_->network.pageTimeoutSeconds);

  const Text host = hostOf(address);
  if (!isPlainHost(host)) return {};
  // "https://" anywhere, even in the query, makes the exchange a secure one.
  const bool secure = containsNoCase(address, "https://");
  // A port written into the address is used, never silently replaced by the
  // default; one that no TCP port can have refuses the address.
  const int given = explicitPortOf(address);
  if (given < 0) return {};
  const int port = given > 0 ? given : secure ? 443 : portOf(address);

  Text agent = kFetchAgent;
  if (containsNoCase(request.extraHeaders, "User-Agent:")) {
    agent = trim(textBetween(request.extraHeaders, "User-Agent:", "\r\n"));
  }
  // Each default line is glued to the end of the text when its name occurs
  // nowhere in it; the test is a plain substring test, so "Accept-Language"
  // also stands for "Accept".
  Text headers = request.extraHeaders;
  if (!containsNoCase(headers, "Accept")) addDefaultLine(headers, kFetchAccept);
  if (!containsNoCase(headers, "Referer")) addDefaultLine(headers, "Referer: " + withoutControlBytes(address) + "\r\n");
  if (!containsNoCase(headers, "Accept-Language")) addDefaultLine(headers, "Accept-Language: zh-cn\r\n");
  const bool withBody = post && !request.postData.empty();
  if (withBody) {
    if (!containsNoCase(headers, "Content-Type")) addDefaultLine(headers, "Content-Type: " + std::string(kFormType) + "\r\n");
    if (!containsNoCase(headers, "Content-Length")) {
      addDefaultLine(headers, "Content-Length: " + std::to_string(request.postData.size()) + "\r\n");
    }
  }

  const Text url = composeAddress(secure, host, port, pathOf(address));
  if (url.empty()) return {};
  Slist list = headerList(headers);
  Easy easy = impl_->newEasy(url, impl_->cookieShare, transfer);
  if (!easy || !list) return {};
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
  if (post) setPost(easy.get(), request.postData);
  impl_->guard(easy.get(), transfer, request.reach);

  switch (impl_->run(easy.get(), transfer, deadline, cancel, pump)) {
    case Outcome::Done:
      return std::move(transfer.body);
    case Outcome::TimedOut:
      return kFetchTimeoutText;
    case Outcome::Failed:
    case Outcome::Cancelled:
      break;
  }
  return {};
}

Bytes HttpClient::downloadUrl(const HttpRequest& request, const CancelToken* cancel, ExchangeOutcome* outcome) {
  Transfer transfer;
  const OutcomeReport report(outcome, transfer);
  const Text method = lowerAscii(request.method);
  if (!method.empty() && method != "get" && method != "post") return {};
  const bool post = method == "post";
  const Text& address = request.address;
  // This runner speaks plain http only; a secure address cannot be fetched.
  if (startsWithNoCase(address, "https://")) return {};
  const auto deadline = deadlineAfter(request.timeoutSeconds, impl_->network.downloadTimeoutSeconds);

  const DownloadTarget target = downloadTargetOf(address);
  if (!isPlainHost(target.host)) return {};

  // Here the test is for the whole prefix "Name: ", so "Accept-Language: "
  // does not stand for "Accept: ".
  Text headers = request.extraHeaders;
  if (!containsNoCase(headers, "Accept: ")) addDefaultLine(headers, kDownloadAccept);
  if (!containsNoCase(headers, "Referer: ")) addDefaultLine(headers, "Referer: " + withoutControlBytes(address) + "\r\n");
  if (!containsNoCase(headers, "Accept-Language: ")) addDefaultLine(headers, "Accept-Language: zh-cn\r\n");
  if (post && !request.postData.empty()) {
    if (!containsNoCase(headers, "Content-Type: ")) addDefaultLine(headers, "Content-Type: " + std::string(kFormType) + "\r\n");
    addDefaultLine(headers, "Content-Length: " + std::to_string(request.postData.size()) + "\r\n");
  }

  const Text url = composeAddress(false, target.host, target.port, target.path);
  if (url.empty()) return {};
  Slist list = headerList(headers);
  Easy easy = impl_->newEasy(url, impl_->cookieShare, transfer);
  if (!easy || !list) return {};
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, kDownloadAgent);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
  // A redirect may not lead this runner to a secure address either.
  curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http");
  if (post) setPost(easy.get(), request.postData);
  impl_->guard(easy.get(), transfer, request.reach);

  if (impl_->run(easy.get(), transfer, deadline, cancel, {}) != Outcome::Done) return {};
  return std::move(transfer.body);
}

namespace {

// The second engine's limits: connecting and every silence of the peer are
// bounded by the phase time, the whole exchange by the total.
void setEngineLimits(CURL* easy, Transfer& transfer, const NetworkSettings& network) {
  const long phase = std::max(1, network.secondEnginePhaseSeconds);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, phase * 1000L);
  transfer.silenceLimit = std::chrono::seconds(phase);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
}

Text engineAddress(const Text& address) {
  return encodeAddressBytes(trim(address));
}

}  // namespace

Bytes HttpClient::comRequest(const Text& address, const CancelToken* cancel, ExchangeOutcome* outcome) {
  Transfer transfer;
  const OutcomeReport report(outcome, transfer);
  Text target = trim(address);
  if (!startsWithNoCase(target, "http")) target = "http://" + target;
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, impl_->network.secondEngineTotalSeconds));

  const Text domain = cookieDomainOf(target);
  Text cookies = mergeCookies(readStoredCookies(domain), "");

  Text headers;
  if (!cookies.empty()) headers += "Cookie: " + cookies + "\r\n";
  headers += "Referer: " + withoutControlBytes(target) + "\r\nAccept-Language: zh-cn\r\nUser-Agent: " +
             kComRequestAgent + "\r\nAccept: " + kComRequestAccept + "\r\nContent-Type: " + kFormType;

  Slist list = headerList(headers);
  Easy easy = impl_->newEasy(engineAddress(target), impl_->engineShare, transfer);
  if (!easy || !list) return {};
  curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, kEngineDefaultAgent);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
  setEngineLimits(easy.get(), transfer, impl_->network);

  if (impl_->run(easy.get(), transfer, deadline, cancel, {}) != Outcome::Done) return {};

  // The engine keeps no cookies, so what the reply sets is carried into the
  // store by hand, under the site's domain.
  Text fresh;
  for (const Text& line : splitText(transfer.headerBlock, "\r\n")) {
    if (!containsNoCase(line, "Set-Cookie")) continue;
    // The cookie is what follows "Set-Cookie:" up to the first ";", or up to
    // the line end for a cookie sent without attributes.
    Text cookie;
    const long at = findText(line, "Set-Cookie:", 1, true);
    if (at != -1) {
      cookie = line.substr(static_cast<std::size_t>(at - 1) + 11);
      cookie = cookie.substr(0, cookie.find(';'));
    }
    fresh += trim(cookie) + "; ";
  }
  cookies = mergeCookies(cookies, fresh);
  storeCookies(domain, cookies);
  return std::move(transfer.body);
}

Bytes HttpClient::comDownload(const Text& address, const CancelToken* cancel, ExchangeOutcome* outcome, Reach reach) {
  Transfer transfer;
  const OutcomeReport report(outcome, transfer);
  const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, impl_->network.secondEngineTotalSeconds));
  // "Referrer" is spelled so on purpose: it is the name this engine sends.
  const Text headers = "Referrer: " + withoutControlBytes(address) + "\r\nAccept: " + kComDownloadAccept +
                       "\r\nAccept-Language: zh-cn\r\nContent-Type: " + kFormType;
  Slist list = headerList(headers);
  Easy easy = impl_->newEasy(engineAddress(address), impl_->engineShare, transfer);
  if (!easy || !list) {
    UserNotice notice;
    {
      std::lock_guard<std::mutex> lock(impl_->noticeMutex);
      notice = impl_->notice;
    }
    if (notice) notice(kNoEngineText);
    return {};
  }
  curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, kEngineDefaultAgent);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, list.get());
  setEngineLimits(easy.get(), transfer, impl_->network);
  impl_->guard(easy.get(), transfer, reach);

  if (impl_->run(easy.get(), transfer, deadline, cancel, {}) != Outcome::Done) return {};
  return std::move(transfer.body);
}

// ---------------------------------------------------------------- cookie store

namespace {

struct StoredCookie {
  Text domain;
  bool tailMatch = false;
  Text path;
  bool secure = false;
  long long expires = 0;
  Text name;
  Text value;
};

// One line of libcurl's cookie listing, in the Netscape cookie-file layout.
bool parseCookieLine(std::string_view line, StoredCookie& cookie) {
  std::vector<std::string_view> fields;
  std::size_t from = 0;
  while (fields.size() < 6) {
    const std::size_t tab = line.find('\t', from);
    if (tab == std::string_view::npos) return false;
    fields.push_back(line.substr(from, tab - from));
    from = tab + 1;
  }
  fields.push_back(line.substr(from));
  std::string_view domain = fields[0];
  if (domain.rfind("#HttpOnly_", 0) == 0) domain.remove_prefix(10);
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  cookie.domain = lowerAscii(domain);
  cookie.tailMatch = fields[1] == "TRUE";
  cookie.path = Text(fields[2]);
  cookie.secure = fields[3] == "TRUE";
  cookie.expires = readInteger(fields[4]);
  cookie.name = Text(fields[5]);
  cookie.value = Text(fields[6]);
  return true;
}

bool domainMatches(const StoredCookie& cookie, const Text& host) {
  if (host == cookie.domain) return true;
  if (!cookie.tailMatch || host.size() <= cookie.domain.size()) return false;
  return host.compare(host.size() - cookie.domain.size(), Text::npos, cookie.domain) == 0 &&
         host[host.size() - cookie.domain.size() - 1] == '.';
}

// A cookie value must fit one field of the store's line and one header.
bool isStorable(const Text& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

// The cookies the store would send to "http://" + host + "/": the host's own
// and those of its parent domains, with path "/", not expired. Secure-only
// cookies are left out, as they would be for that plain-http address; the
// cookie bridge would otherwise put them on the wire in clear text.
Text HttpClient::readStoredCookies(const Text& address) {
  const Text host = hostOf(address);
  if (!isPlainHost(host)) return {};
  Easy easy = impl_->cookieHandle();
  if (!easy) return {};
  curl_slist* listing = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &listing) != CURLE_OK) return {};
  Slist owned(listing);
  const long long now = static_cast<long long>(std::time(nullptr));
  Text result;
  for (curl_slist* item = listing; item != nullptr; item = item->next) {
    StoredCookie cookie;
    if (!parseCookieLine(item->data, cookie) || !domainMatches(cookie, host)) continue;
    if (cookie.secure || (cookie.path != "/" && !cookie.path.empty())) continue;
    if (cookie.expires != 0 && cookie.expires < now) continue;
    if (!result.empty()) result += "; ";
    result += cookie.name + "=" + cookie.value;
  }
  return result;
}

// Each name=value goes into the store for the address's host and every host
// under it, path "/", for this program run.
void HttpClient::storeCookies(const Text& address, const Text& cookies) {
  const Text host = hostOf(address);
  if (!isPlainHost(host)) return;
  Easy easy = impl_->cookieHandle();
  if (!easy) return;
  for (const Text& segment : splitText(cookies, ";")) {
    const std::size_t equals = segment.find('=');
    if (equals == Text::npos) continue;
    const Text name = trim(segment.substr(0, equals));
    const Text value = trim(segment.substr(equals + 1));
    if (name.empty() || !isStorable(name) || !isStorable(value)) continue;
    const std::string line = host + "\tTRUE\t/\tFALSE\t0\t" + name + "\t" + value;
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
  }
}

bool HttpClient::importCookieLine(const Text& line) {
  // One cookie: seven tab-separated fields, nothing that could end the line.
  if (line.find_first_of("\r\n") != Text::npos || splitText(line, "\t").size() != 7) return false;
  Easy easy = impl_->cookieHandle();
  if (!easy) return false;
  return curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

}  // namespace lanshan
