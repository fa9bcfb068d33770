/*
 * Answers HTTP and HTTPS requests on the loopback address as if it were the marketplace's hosts,
 * out of a corpus made from a seed, and spoils chosen answers on purpose. start() writes the
 * certificates, binds both ports, starts one listening thread per server and writes a settings
 * file that points a client here. Requests then go through Impl::handle(), which settles the
 * fault, has route() build a Reply by host name, applies the rewrite rules and sends the result.
 * Server threads and the public Sandbox calls share the rules, counters and logs under one mutex,
 * while the corpus is read without it. stop() has to wake waiting requests before it joins the
 * threads, and the destructor calls it.
 */
#include "sandbox.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <httplib.h>

#include "certificates.h"
#include "media.h"
#include "pages.h"

namespace lanshan::sandbox {
namespace {

// The version that /credentials reports when the request names none in its "version" parameter.
constexpr int kNewestVersion = 359;

// An answer before it is sent: route() and its helpers fill it and handle() copies it to the
// response. The headers are a list of pairs because a login sends three Set-Cookie lines under one
// name.
struct Reply {
  int status = 200;
  std::string contentType = "text/html; charset=GBK";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The flag only picks the declared charset. The body is sent as it is, so the caller must pass
// bytes already in that charset.
Reply html(std::string body, bool utf8 = false) {
  Reply r;
  r.body = std::move(body);
  r.contentType = utf8 ? "text/html; charset=utf-8" : "text/html; charset=GBK";
  return r;
}

// Used for every body that is not an HTML page, pictures and archives included; the caller then
// passes the matching type.
Reply plain(std::string body, const char* type = "text/plain; charset=utf-8") {
  Reply r;
  r.body = std::move(body);
  r.contentType = type;
  return r;
}

Reply notFound() {
  Reply r = html(notFoundPage());
  r.status = 404;
  return r;
}

// tolower is undefined for negative values other than EOF, so the lambda takes each byte as
// unsigned char; GBK or UTF-8 bytes would otherwise be negative where char is signed.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The length test has to come first: with a shorter s the subtraction would wrap around and substr
// would throw.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A parameter that is absent and one that is present but empty both give "", so callers cannot
// tell them apart.
std::string param(const httplib::Request& req, const char* name) {
  return req.has_param(name) ? req.get_param_value(name) : std::string();
}

// Form fields of a url-encoded body, without decoding (the values the
// tool posts are digits and hex).
std::map<std::string, std::string> formFields(const std::string& body) {
  // A field without '=' is dropped, and a repeated name keeps its last value. For "a=1&b=2" the
  // first round takes 0 to 3, the second 4 to 7, and pos becomes 8, past the size of 7, which ends
  // the loop.
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  while (pos <= body.size()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string::npos) amp = body.size();
    const std::string field = body.substr(pos, amp - pos);
    const std::size_t eq = field.find('=');
    if (eq != std::string::npos) out[field.substr(0, eq)] = field.substr(eq + 1);
    pos = amp + 1;
  }
  return out;
}

// Ports are stored in network byte order, hence ntohs. A socket of another family, such as a Unix
// socket, gives -1.
int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  return -1;
}

// The socket of the connection a request arrived on, found by its two
// ports; -1 when it cannot be found. Needed for the faults that act on
// the connection itself (reset, noticing that a stalled client left).
// Linux lists the process's sockets in /proc/self/fd. Windows keeps no
// such list, but its socket handles are small kernel handle values, so
// there they are tried in turn; a reset then only closes the answer.
int connectionSocket(const httplib::Request& req) {
#ifdef _WIN32
  // Windows handle values are multiples of four, so this step misses none below 65536. A socket
  // with a higher handle is not found and the result is -1.
  for (unsigned handle = 4; handle < (1U << 16); handle += 4) {
    const SOCKET candidate = static_cast<SOCKET>(handle);
    sockaddr_storage local{}, peer{};
    int localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) return static_cast<int>(handle);
  }
  return -1;
#else
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    // Skips the standard streams, and with them the "." and ".." entries, which atoi turns into 0.
    if (fd <= 2) continue;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    // A listening socket has no peer, so this call fails for it and the two listeners drop out
    // here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
    // Local must be compared with local and peer with peer: a client living in the same process
    // owns a socket with the same two ports the other way round, and that one must not be picked.
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
#endif
}

// Asks without waiting and takes nothing from the stream, so it can be called repeatedly. An
// unknown socket (-1) counts as still connected.
bool clientLeft(int fd) {
  if (fd < 0) return false;
#ifdef _WIN32
  // Readable with nothing to read (an orderly close) or failing (a reset).
  const SOCKET socket = static_cast<SOCKET>(static_cast<unsigned>(fd));
  WSAPOLLFD p{socket, POLLRDNORM, 0};
  if (WSAPoll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
  char next = 0;
  // MSG_PEEK leaves the byte in place for the server's own reading; 0 means an orderly close and a
  // negative result an error.
  return recv(socket, &next, 1, MSG_PEEK) <= 0;
#else
  // POLLRDHUP reports that the peer has closed its sending side. POLLHUP and POLLERR are reported
  // without being asked for, which is why only the check below names them.
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
#endif
}

// Week of the year of a local date: days since 1 January plus the weekday
// number of 1 January (Sunday 1 .. Saturday 7) less one, divided by seven
// and rounded up. Weeks run Monday to Sunday; a 1 January that is a Sunday
// is week 0 on its own.
int weekNumber(std::time_t at) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &at);
#else
  localtime_r(&at, &local);
#endif
  // Steps back from today's weekday to that of 1 January. The difference can be negative, so 7 is
  // added before the second modulo: Monday 6 January has tm_wday 1 and tm_yday 5, -4 becomes 3,
  // and the year began on a Wednesday.
  const int firstWeekday = ((local.tm_wday - local.tm_yday % 7) % 7 + 7) % 7;  // 0 Sunday
  // tm_yday counts from 0 and the weekday from 0 for Sunday, which together equal the sum
  // described above. In a year that begins on a Wednesday, Sunday 5 January gives 4 + 3 = 7 and
  // week 1, and Monday 6 January gives 8 and week 2.
  const int n = local.tm_yday + firstWeekday;
  return n / 7 + (n % 7 != 0 ? 1 : 0);
}

// Week numbers the archive service accepts as the name key: this week and,
// around midnight, its neighbours.
std::vector<int> acceptedWeeks() {
  const std::time_t now = std::time(nullptr);
  std::vector<int> weeks;
  // Today comes first, so its week is tried first as a key. Usually the three days give one or two
  // different weeks; a 1 January that is a Sunday after a 365-day year gives 0, 53 and 1.
  for (int dayShift : {0, -1, 1}) {
    const int w = weekNumber(now + dayShift * 86'400);
    if (std::find(weeks.begin(), weeks.end(), w) == weeks.end()) weeks.push_back(w);
  }
  return weeks;
}

std::string brokenGzip(const std::string& good) {
  // A real gzip header followed by bytes that are not a deflate stream.
  std::string out = good.substr(0, std::min<std::size_t>(10, good.size()));
  // The values run from 0xFF down to 0x42 and stay within a byte. Read as the start of a deflate
  // block, 0xFF carries the reserved block type, which a decoder must refuse.
  for (int i = 0; i < 64; ++i) out += static_cast<char>(0xFF - i * 3);
  return out;
}

// Begins with the signature of a zip entry but has no central directory, so it looks like an
// archive at its start and still cannot be opened as one.
std::string brokenZip() {
  std::string out = "PK\x03\x04";
  for (int i = 0; i < 40; ++i) out += static_cast<char>(0x20 + i);
  return out;
}

}  // namespace

// Everything behind Sandbox. It stays at one heap address, so the references to it held by the
// handlers and the listening threads remain valid until stop() has joined those threads.
struct Sandbox::Impl {
  SandboxOptions options;
  Corpus corpus;
  std::unique_ptr<httplib::Server> http;
  std::unique_ptr<httplib::SSLServer> https;
  // Both must be joined before this object goes away, since destroying a joinable std::thread ends
  // the process.
  std::thread httpThread, httpsThread;
  // 0 until start() has bound the servers; afterwards the real ports, also when the options asked
  // for 0.
  int httpPort = 0, httpsPort = 0;
  bool running = false;

  // Guards the fields below it against the server threads, which read or change them while the
  // owner adds rules or reads logs. It is not recursive, so a method that holds it must not call
  // ruleFor(), drawFault() or another method that takes it.
  mutable std::mutex mutex;
  // Signalled by stop(), so that pause() and stall() end at once and do not hold up the join.
  std::condition_variable wake;
  bool stopping = false;
  std::vector<FaultRule> rules;
  std::vector<RewriteRule> rewrites;
  std::vector<ServedPage> served;
  int randomFaultPercent = 0;
  // Seeded from the options, so requests that arrive in the same order draw the same faults again.
  // With several threads that order can differ between runs.
  std::mt19937_64 randomFaults;
  std::map<std::string, long> drawnFaults;
  std::vector<std::string> log;
  std::size_t requestsServed = 0;
  // The query strings received at /qmtx_api/mem.php, in order of arrival.
  std::vector<std::string> notes;

  // The options member is declared first and so is filled first; the other initialisers read that
  // member, because the parameter has already been moved from.
  explicit Impl(SandboxOptions o)
      : options(std::move(o)),
        corpus(options.seed, options.shops, options.itemsPerShop),
        randomFaultPercent(std::clamp(options.randomFaultPercent, 0, 100)),
        randomFaults(options.seed) {}

  // The random fault of this request, as an "lsfault" value, or "". Each
  // server thread answers one request at a time, so the draw is kept for
  // the request on its thread.
  static std::string& drawnFault() {
#ifdef _WIN32
    // mingw-w64 runs the destructors of thread_local objects after it has
    // freed their storage, which crashes every thread that ends: there the
    // string is made once per server thread and left.
    static thread_local std::string* fault = new std::string;
    return *fault;
#else
    // Keeps its value after the request ends, so handle() must assign it for each request before
    // anything calls askedFault().
    static thread_local std::string fault;
    return fault;
#endif
  }

  // What a request asks for: its own "lsfault", else the fault drawn for it.
  static std::string askedFault(const httplib::Request& req) {
    // Route helpers call this as well, for words such as "refusal", "gzip", "zip" and "evil" that
    // change what an answer contains and not how it is delivered.
    std::string asked = param(req, "lsfault");
    return asked.empty() ? drawnFault() : asked;
  }

  // One draw for a request that has no fault of its own: with the set
  // chance, one of the faults that the request's kind of answer can show.
  std::string drawFault(const httplib::Request& req, const std::string& host) {
    // The credential source always answers: a soak is about items, and
    // without credentials no run starts at all.
    if (host == kMakerHost && req.path == "/credentials") return {};
    std::lock_guard lock(mutex);
    // The remainder is 0 to 99, so 25 lets the values 0 to 24 through and 100 lets all of them
    // through. At 0 percent the test stops early and the generator does not advance.
    if (randomFaultPercent <= 0 || static_cast<int>(randomFaults() % 100) >= randomFaultPercent) return {};
    // These four act on delivery and suit any answer. The kinds added below only make sense where
    // the code that builds the answer looks at them.
    std::vector<std::string> kinds = {"stall", "reset", "truncate", "latency"};
    const bool itemPage = host == "item.taobao.com" || host == "detail.tmall.com" || host == "item.tmall.com" ||
                          (host == kMakerHost && (req.path == "/item_get" || req.path == "/item_page"));
    if (itemPage) kinds.emplace_back("charset");
    if (endsWith(host, "alicdn.com")) kinds.emplace_back("placeholder");
    if (host == kMakerHost && req.path == "/qmtx_api/down.php") kinds.emplace_back("zip");
    if (host == kMakerHost && req.path == "/cat2.aspx") kinds.emplace_back("gzip");
    // A second draw shares the chance out about evenly: an item page has five kinds, so at 25
    // percent each comes up for roughly 5 percent of the requests.
    const std::string& kind = kinds[randomFaults() % kinds.size()];
    ++drawnFaults[kind];
    return kind;
  }

  // Waits, but never past stop().
  void pause(int ms) {
    std::unique_lock lock(mutex);
    // The wait releases the mutex, so other requests go on meanwhile. If stopping is already set
    // it returns without waiting.
    wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  // Holds the request until the client gives up or the server stops.
  void stall(const httplib::Request& req) {
    const int fd = connectionSocket(req);
    std::unique_lock lock(mutex);
    // Polls the socket because nothing signals the condition variable when a client leaves. The
    // mutex is released during each 20 ms wait. When the socket was not found, only stop() ends
    // the loop.
    while (!stopping && !clientLeft(fd)) {
      wake.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  void reset(const httplib::Request& req) {
#ifdef _WIN32
    (void)req;  // no way to reset a socket that another owner keeps: the answer only closes
#else
    const int fd = connectionSocket(req);
    // Without the socket nothing is reset, and the client receives the plain status 500 that
    // handle() sets next.
    if (fd < 0) return;
    // Disconnecting a connected TCP socket sends a reset and leaves the
    // descriptor to its owner, whose next write then fails.
    sockaddr unspec{};
    unspec.sa_family = AF_UNSPEC;
    connect(fd, &unspec, sizeof unspec);
#endif
  }

  // The fault asked for or drawn goes before the fault rules, and the item's own fault is left to
  // handle(). latencyMs is set on every path but matters only when the result is Latency.
  std::optional<Fault> faultOf(const httplib::Request& req, const std::string& host, int& latencyMs) {
    latencyMs = Corpus::kFaultLatencyMs;
    const std::string asked = askedFault(req);
    if (!asked.empty()) {
      if (asked.rfind("latency", 0) == 0) {
        const auto colon = asked.find(':');
        // "latency:250" waits 250 ms and a bare "latency" keeps the default. Negative numbers and
        // text that is not a number become 0.
        if (colon != std::string::npos) latencyMs = std::max(0, std::atoi(asked.c_str() + colon + 1));
        return Fault::Latency;
      }
      // A word that faultFromName() does not know falls through to the rules, so it does not keep
      // a rule from applying.
      if (auto f = faultFromName(asked)) return f;
    }
    if (const std::optional<FaultRule> rule = ruleFor(req, host)) {
      latencyMs = rule->latencyMs;
      return rule->fault;
    }
    return std::nullopt;
  }

  // The first fault rule that picks the request.
  std::optional<FaultRule> ruleFor(const httplib::Request& req, const std::string& host) {
    // Returns a copy, because the list may change as soon as the lock is released. An empty host
    // fits every host and an empty "contains" fits every target; the target includes the query
    // string.
    std::lock_guard lock(mutex);
    for (const FaultRule& r : rules) {
      if ((r.host.empty() || r.host == host) && req.target.find(r.contains) != std::string::npos) return r;
    }
    return std::nullopt;
  }

  // Every rewrite rule of the item applied to an answer about it.
  void rewrite(const std::string& itemId, std::string& body) {
    // The rules are copied under the lock and applied after it, so a long body does not block
    // other requests. They run in the order they were added, each on the result of the one before,
    // and compare bytes, so their text must be in the answer's charset.
    std::vector<RewriteRule> picked;
    {
      std::lock_guard lock(mutex);
      for (const RewriteRule& r : rewrites) {
        // An empty "from" would match at every position and the loop below would never end.
        if (r.itemId == itemId && !r.from.empty()) picked.push_back(r);
      }
    }
    for (const RewriteRule& r : picked) {
      // The search goes on behind the inserted text. Replacing "a" by "aa" would otherwise find
      // its own result again and never finish.
      for (std::size_t at = body.find(r.from); at != std::string::npos; at = body.find(r.from, at + r.to.size())) {
        body.replace(at, r.from.size(), r.to);
      }
    }
  }

  // The item a request is about, for the item's own fault.
  std::optional<Item> requestItem(const httplib::Request& req) {
    // The first of these that is not empty decides, even if the corpus has no such item; the form
    // body and the path are looked at only when none is given.
    for (const char* key : {"id", "itemId", "num_iid"}) {
      const std::string v = param(req, key);
      if (!v.empty()) return corpus.findItem(v);
    }
    const auto fields = formFields(req.body);
    if (auto it = fields.find("_id"); it != fields.end()) return corpus.findItem(it->second);
    if (req.path.rfind("/i6/", 0) == 0) {
      // The prefix has four characters, so "/i6/123/x" leaves "123/x" and then "123". Without a
      // further slash the whole rest is the id.
      const std::string rest = req.path.substr(4);
      return corpus.findItem(rest.substr(0, rest.find('/')));
    }
    return std::nullopt;
  }

  // Runs on a server thread for each GET or POST on either port. The order matters: count and log
  // first, then settle the fault, then build, rewrite and send the answer.
  void handle(const httplib::Request& req, httplib::Response& res, bool tls) {
    std::string host = lower(req.get_header_value("Host"));
    // Host names are compared without a port, so "item.taobao.com:80" loses its ending. A host
    // with ']' is an IPv6 literal, whose last colon may belong to the address, and is left whole.
    if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
      host.resize(colon);
    }
    {
      std::lock_guard lock(mutex);
      // Counted before any fault acts, so stalled and reset requests appear in the count and the
      // log too.
      ++requestsServed;
      if (options.keepRequestLog) log.push_back(req.method + (tls ? " https://" : " http://") + host + req.target);
    }
    if (options.latencyMs > 0) pause(options.latencyMs);

    int latencyMs = 0;
    const std::optional<Item> item = requestItem(req);
    // A fault set by the request, its item or a rule rules out a random one, so a deliberately
    // chosen fault is not mixed with chance and is not counted as drawn.
    const bool ownFault =
        !param(req, "lsfault").empty() || (item && item->fault != Fault::None) || ruleFor(req, host).has_value();
    // Assigned even when there is no fault, because the string still holds the draw of the
    // previous request on this thread.
    drawnFault() = ownFault ? std::string() : drawFault(req, host);
    std::optional<Fault> fault = faultOf(req, host, latencyMs);
    // The item's own fault comes last, after the request's word and the rules.
    if (!fault && item && item->fault != Fault::None) fault = item->fault;
    // Only a random draw gets here with this word. The picture goes out as a successful answer,
    // without asking whether the corpus knows the address.
    if (drawnFault() == "placeholder") {
      res.set_content(pictureBytes(PictureKind::Placeholder, req.path), "image/gif");
      return;
    }

    switch (fault.value_or(Fault::None)) {
      // Only this case goes on to a normal answer; the stall and the reset below leave the method.
      // WrongCharset and Truncate pass through the default and take effect further down.
      case Fault::Latency: pause(latencyMs); break;
      case Fault::Stall:
        stall(req);
        // Reaches a client only when stop() ended the wait; otherwise the client has already gone.
        res.status = 503;
        return;
      case Fault::Reset:
        reset(req);
        res.status = 500;
        return;
      default: break;
    }

    Reply reply = route(req, host, fault.value_or(Fault::None) == Fault::WrongCharset);
    // Must come before the truncation, so that both the promised length and the half that is sent
    // belong to the rewritten body.
    if (item) rewrite(item->id, reply.body);
    res.status = reply.status;
    // httplib's set_header adds and does not replace, so repeated Set-Cookie headers all go out.
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);

    if (fault.value_or(Fault::None) == Fault::Truncate && !reply.body.empty()) {
      // Promise the whole body, send half of it, then close.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      res.set_content_provider(
          body->size(), reply.contentType,
          [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // For a body of 1000 bytes the first call sends 500. The next call comes with offset
            // 500, and returning false makes httplib give up the connection short of the announced
            // length.
            if (offset > 0) return false;
            sink.write(body->data(), body->size() / 2);
            return true;
          });
      return;
    }
    res.set_content(std::move(reply.body), reply.contentType.c_str());
  }

  // The first served page that fits the request (see ServedPage).
  std::optional<Reply> servedReply(const std::string& host, const std::string& path,
                                   const std::function<std::string(const std::string&)>& paramOf) {
    std::lock_guard lock(mutex);
    for (const ServedPage& page : served) {
      // The request's host arrives here in lower case and without a port, so a served page has to
      // be registered in that form to fit.
      if (page.host != host) continue;
      const std::size_t question = page.target.find('?');
      // Request paths arrive decoded; a target may name its path either way.
      if (httplib::detail::decode_url(page.target.substr(0, question), false) != path) continue;
      bool fits = true;
      if (question != std::string::npos) {
        // Each parameter in the page's target must have the same value in the request, while
        // further request parameters are ignored: "/item.htm?id=5" also fits a request with
        // "id=5&x=1".
        for (const auto& [name, value] : formFields(page.target.substr(question + 1))) {
          if (paramOf(name) != value) fits = false;
        }
      }
      if (!fits) continue;
      Reply r;
      r.body = page.body;
      r.contentType = page.contentType;
      return r;
    }
    return std::nullopt;
  }

  // A served item page of the item, on any of the item-page hosts.
  std::optional<Reply> servedItemPage(const std::string& id) {
    for (const char* host : {"item.taobao.com", "detail.tmall.com", "item.tmall.com"}) {
      // The request came in under another host and path, so the lookup pretends to be an item-page
      // request that has only an id. A served page whose target demands a value for another
      // parameter does not fit.
      auto reply = servedReply(host, "/item.htm", [&id](const std::string& name) {
        return name == "id" ? id : std::string();
      });
      if (reply) return reply;
    }
    return std::nullopt;
  }

  Reply route(const httplib::Request& req, const std::string& host, bool wrongCharset) {
    // Served pages are tried before everything else, so they can replace any answer of any host.
    if (auto reply = servedReply(host, req.path, [&req](const std::string& name) { return param(req, name.c_str()); })) {
      return *reply;
    }
    if (host == "item.taobao.com" || host == "detail.tmall.com" || host == "item.tmall.com") {
      return itemPageReply(param(req, "id"), wrongCharset);
    }
    if (const Shop* shop = corpus.shopByHost(host)) return shopReply(req, *shop);
    if (host == "detailskip.taobao.com") {
      const auto item = corpus.findItem(param(req, "itemId"));
      if (req.path.find("sib.htm") == std::string::npos || !item) {
        return plain("{\"code\":{\"code\":1,\"message\":\"NOT_FOUND\"}}", "application/json");
      }
      return plain(detailSkipAnswer(*item), "application/json;charset=GBK");
    }
    if (host == "hws.m.taobao.com") return mobileReply(req);
    if (host == "dsc.taobao.com") {
      const auto item = requestItem(req);
      if (!item) return notFound();
      return plain(tmallDescriptionAnswer(*item), "application/javascript;charset=GBK");
    }
    if (host == "gw.api.taobao.com") return apiReply(req);
    if (host == "open.taobao.com") return propertyToolReply(req);
    if (host == "login.taobao.com") return loginReply(req);
    if (endsWith(host, "alicdn.com")) return pictureReply(host, req.path);
    if (host == kMakerHost) return makerReply(req, wrongCharset);
    return notFound();
  }

  Reply itemPageReply(const std::string& id, bool wrongCharset) {
    const auto item = corpus.findItem(id);
    if (!item) return notFound();
    const bool utf8 = item->utf8Page || wrongCharset;
    Reply r = html(itemPage(corpus, *item, wrongCharset), utf8);
    // Overrides the UTF-8 type that html() has just set, so that the header makes the same false
    // claim as the page.
    if (wrongCharset) r.contentType = "text/html; charset=GBK";
    return r;
  }

  Reply shopReply(const httplib::Request& req, const Shop& shop) {
    // Pasted addresses name the shop once; the listing's own addresses
    // repeat the host as the first path segment.
    std::string path = req.path;
    const std::string prefix = "/" + shop.host;
    // The slash after the host is part of the test, so only a whole segment is removed:
    // "/<host>/search.htm" becomes "/search.htm".
    if (path.rfind(prefix + "/", 0) == 0) path = path.substr(prefix.size());
    // A missing or unreadable page number gives 0 from atoi and is raised to 1, as are negative
    // ones.
    const int page = std::max(1, std::atoi(param(req, "pageNum").c_str()));
    std::string category;
    // Later assignments win: a category in the path goes before catId, and catId before scid.
    if (!param(req, "scid").empty()) category = param(req, "scid");
    if (!param(req, "catId").empty()) category = param(req, "catId");
    if (path.rfind("/category-", 0) == 0) {
      const std::string rest = path.substr(10);
      // "/category-123-456.htm" and "/category-123.htm" both give "123".
      category = rest.substr(0, rest.find_first_of("-."));
    }
    if (path == "/search.htm" || path.rfind("/category-", 0) == 0) {
      return html(searchPage(corpus, shop, category, page), shop.utf8Pages);
    }
    if (path == "/" || path == "/index.htm" || path.empty()) return html(shopHomePage(shop), shop.utf8Pages);
    return notFound();
  }

  Reply mobileReply(const httplib::Request& req) {
    std::string path = req.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto item = corpus.findItem(param(req, "id"));
    // The item is checked before the path, so an unknown id gets this JSON error on every path of
    // the host.
    if (!item) return plain("{\"ret\":[\"ERRCODE_QUERY_DETAIL_FAIL::\"]}", "application/json");
    if (path == "/cache/wdetail/5.0") return plain(mobileDetailAnswer(*item), "application/json;charset=UTF-8");
    if (path == "/cache/wdesc/5.0") return plain(descriptionAnswer(*item), "application/json;charset=UTF-8");
    if (path == "/cache/mdesc/5.0") return plain(mobileDescriptionAnswer(*item), "application/json;charset=UTF-8");
    return notFound();
  }

  std::optional<Credential> credentialOf(const std::string& appKey) const {
    for (const Credential& c : corpus.allCredentials()) {
      if (c.appKey == appKey) return c;
    }
    return std::nullopt;
  }

  Reply apiReply(const httplib::Request& req) {
    auto xml = [](std::string body) { return plain(std::move(body), "text/xml;charset=UTF-8"); };
    if (req.path != "/router/rest") return notFound();
    // The key is looked up first because the check of the signature needs its secret. Signature,
    // method and item follow, and the first failure decides the error code.
    const auto credential = credentialOf(param(req, "app_key"));
    if (!credential) return xml(apiErrorAnswer(29, "Invalid app Key"));
    // Sign: secret, then every parameter but the sign as name and value in
    // name order, then the secret again; MD5 in upper-case hex.
    std::vector<std::pair<std::string, std::string>> sorted;
    for (const auto& [name, value] : req.params) {
      if (name != "sign") sorted.emplace_back(name, value);
    }
    // Pairs sort by name and then by value, so repeated names have a fixed order as well.
    std::sort(sorted.begin(), sorted.end());
    // With secret "S" and the parameters method=x and app_key=1 the text to hash is
    // "Sapp_key1methodxS".
    std::string signed_ = credential->appSecret;
    for (const auto& [name, value] : sorted) signed_ += name + value;
    signed_ += credential->appSecret;
    // The comparison is exact, so a correct sign written in lower-case hex is refused.
    if (md5Hex(signed_, true) != param(req, "sign")) return xml(apiErrorAnswer(25, "Invalid signature"));
    if (param(req, "method") != "taobao.item.get") return xml(apiErrorAnswer(22, "Invalid method"));
    const auto item = corpus.findItem(param(req, "num_iid"));
    if (!item) return xml(apiErrorAnswer(15, "Remote service error"));
    return xml(apiItemAnswer(*item));
  }

  Reply propertyToolReply(const httplib::Request& req) {
    if (req.path != "/apitools/ajax_props.do" || param(req, "act") != "props") return notFound();
    const CatalogCategory* category = corpus.catalogCategory(param(req, "cid"));
    // A category whose dictionary belongs to another service is refused here, which makes the
    // client look elsewhere. An unknown category is refused only on request and otherwise gets an
    // empty list.
    const bool refuse = askedFault(req) == "refusal" ||
                        (category != nullptr && category->source != DictionarySource::PropertyTool);
    if (refuse) return plain(dictionaryRefusal(), "application/json;charset=UTF-8");
    if (category == nullptr) return plain("{\"props\":[]}", "application/json;charset=UTF-8");
    return plain(dictionaryJson(*category), "application/json;charset=UTF-8");
  }

  Reply loginReply(const httplib::Request& req) {
    if (req.path == "/" || req.path == "/member/login.htm") return html(loginPage());
    if (req.path == "/member/login.jhtml") {
      std::string name = param(req, "loginId");
      if (name.empty()) name = formFields(req.body)["loginId"];
      if (name.empty()) name = "sandbox";
      std::string safe;
      for (char c : name) {
        // Dropping everything but letters and digits keeps a ';' or a line break in the posted
        // name out of the Set-Cookie header: "a;b" becomes "ab".
        if (std::isalnum(static_cast<unsigned char>(c))) safe += c;
      }
      Reply r = plain("ok");
      r.status = 302;
      r.headers.emplace_back("Location", "https://login.taobao.com/member/status");
      // Depends only on the name and the seed, so the same login gets the same cookies again in a
      // later run.
      const std::string token = md5Hex(safe + std::to_string(options.seed)).substr(0, 16);
      r.headers.emplace_back("Set-Cookie", "cookie2=" + token + "; Domain=.taobao.com; Path=/; Secure; HttpOnly");
      r.headers.emplace_back("Set-Cookie", "_tb_token_=" + token.substr(0, 8) + "; Domain=.taobao.com; Path=/");
      r.headers.emplace_back("Set-Cookie", "_nk_=" + safe + "; Domain=.taobao.com; Path=/");
      return r;
    }
    if (req.path == "/member/logout.jhtml") {
      // The session's cookies end at once, as a marketplace logout does.
      Reply r = plain("ok");
      r.status = 302;
      r.headers.emplace_back("Location", "https://login.taobao.com/member/status");
      // A browser identifies a cookie by name, domain and path, so these must stay equal to the
      // ones set at login or the old cookies would remain.
      r.headers.emplace_back("Set-Cookie", "cookie2=; Domain=.taobao.com; Path=/; Max-Age=0; Secure; HttpOnly");
      r.headers.emplace_back("Set-Cookie", "_tb_token_=; Domain=.taobao.com; Path=/; Max-Age=0");
      r.headers.emplace_back("Set-Cookie", "_nk_=; Domain=.taobao.com; Path=/; Max-Age=0");
      return r;
    }
    if (req.path == "/member/status") {
      const std::string cookies = req.get_header_value("Cookie");
      const auto at = cookies.find("_nk_=");
      if (cookies.find("cookie2=") == std::string::npos || at == std::string::npos) return plain("not logged in");
      // The 5 is the length of "_nk_=". In "cookie2=ab; _nk_=joe" it stands at 12, so the name
      // starts at 17. With no ';' after it the count becomes huge and substr stops at the end of
      // the text.
      return plain("logged in as " + cookies.substr(at + 5, cookies.find(';', at) - at - 5));
    }
    return notFound();
  }

  Reply pictureReply(const std::string& host, const std::string& path) {
    // Thumbnails carry a size suffix after the picture's own extension.
    std::string address = "//" + host + path;
    for (const char* ext : {".jpg_", ".png_", ".gif_"}) {
      const auto at = address.find(ext);
      // Cuts behind the first extension, whose dot and letters take four characters:
      // "/a.jpg_60x60.jpg" is looked up as "/a.jpg".
      if (at != std::string::npos) address.resize(at + 4);
    }
    const auto picture = corpus.findPicture(address);
    if (!picture || picture->kind == PictureKind::NotFound) {
      Reply r = plain(pictureBytes(PictureKind::NotFound, address), "text/html");
      r.status = 404;
      return r;
    }
    // at() throws for a kind that has no row, so a new PictureKind needs one here. NotFound has
    // none because it was answered above.
    static const std::map<PictureKind, const char*> types = {{PictureKind::Jpeg, "image/jpeg"},
                                                               {PictureKind::Png, "image/png"},
                                                               {PictureKind::Gif, "image/gif"},
                                                               {PictureKind::Placeholder, "image/gif"}};
    return plain(pictureBytes(picture->kind, address), types.at(picture->kind));
  }

  Reply makerReply(const httplib::Request& req, bool wrongCharset) {
    const std::string& path = req.path;
    if (path == "/item_get") {
      const auto fields = formFields(req.body);
      const auto id = fields.find("_id");
      const auto m = fields.find("m");
      if (req.method != "POST" || id == fields.end() || m == fields.end()) return plain("bad request");
      // The checksum is the MD5 of the id followed directly by the proxy credential's secret, so
      // it holds for one id only.
      if (m->second != md5Hex(id->second + corpus.proxyCredential().appSecret)) {
        Reply r = plain("invalid checksum");
        r.status = 403;
        return r;
      }
      // Looks for a page registered under the marketplace's own hosts first, so that fetching
      // through this service shows the same replacement as fetching directly.
      if (auto served = servedItemPage(id->second)) return *served;
      return itemPageReply(id->second, wrongCharset);
    }
    if (path == "/item_page") {
      if (auto served = servedItemPage(param(req, "id"))) return *served;
      return itemPageReply(param(req, "id"), wrongCharset);
    }
    if (path == "/qmtx_api/down.php") return archiveReply(req);
    if (path == "/qmtx_api/mem.php") {
      std::lock_guard lock(mutex);
      // If the target has no '?', npos + 1 wraps to 0 and the whole target is noted.
      notes.push_back(req.target.substr(req.target.find('?') + 1));
      return plain("ok");
    }
    if (path == "/cat2.aspx") {
      const CatalogCategory* category = corpus.catalogCategory(param(req, "cid"));
      if (category == nullptr) return notFound();
      // This service packs the dictionary as GBK, while the property tool sends the same JSON as
      // UTF-8.
      const std::string good = gzipBytes(utf8ToGbk(dictionaryJson(*category)));
      const bool broken = askedFault(req) == "gzip" || category->source == DictionarySource::BrokenGzip;
      return plain(broken ? brokenGzip(good) : good, "application/octet-stream");
    }
    if (path == "/credentials") {
      const std::string set = param(req, "set");
      // Stays in force when "set" is missing or is none of the words below.
      std::vector<Credential> list = {corpus.proxyCredential(), corpus.serviceCredential()};
      if (set == "api") list = corpus.apiCredentials();
      if (set == "all") list = corpus.allCredentials();
      if (set == "one") list = {corpus.proxyCredential()};
      int version = kNewestVersion;
      // Lets a caller ask for an older or newer list; text that is not a number becomes 0.
      if (!param(req, "version").empty()) version = std::atoi(param(req, "version").c_str());
      return plain(credentialText(list, version));
    }
    if (path == "/help" || path == "/side" || path == "/failure-help" || path == "/upload-help") {
      return html("<html><head><meta charset=\"gbk\" /><title>Lanshan</title></head><body><p>" + path.substr(1) +
                  "</p></body></html>");
    }
    return notFound();
  }

  Reply archiveReply(const httplib::Request& req) {
    std::string enciphered;
    if (!decodeHex(param(req, "un"), enciphered) || enciphered.empty()) return notFound();
    std::optional<std::string> cid;
    for (int week : acceptedWeeks()) {
      // RC4 is its own inverse, so running it again with the same key restores the name. The key
      // is the week number in decimal, and a wrong week yields noise that the checks below reject.
      const std::string name = rc4(std::to_string(week), enciphered);
      if (!endsWith(name, ".txt.zip")) continue;
      // ".txt.zip" has eight characters, so "123.txt.zip" leaves "123", which must consist of
      // digits.
      const std::string c = name.substr(0, name.size() - 8);
      if (std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
        cid = c;
        break;
      }
    }
    if (!cid) return notFound();
    const CatalogCategory* category = corpus.catalogCategory(*cid);
    if (category == nullptr) return notFound();
    const std::string asked = askedFault(req);
    DictionarySource source = category->source;
    // What the request asks for replaces the category's own kind of source, so any known category
    // can show these faults.
    if (asked == "zip") source = DictionarySource::BrokenArchive;
    if (asked == "evil") source = DictionarySource::HostileArchive;
    const std::string entry = *cid + ".txt";
    std::string body;
    switch (source) {
      case DictionarySource::BrokenArchive: body = brokenZip(); break;
      case DictionarySource::HostileArchive:
        // The first entry's name leads out of the folder it is unpacked into, and the second is
        // the usual dictionary, so a client can be tested on refusing the one and handling the
        // other.
        body = zipArchive({{"../evil.txt", "outside"}, {entry, dictionaryJson(*category)}});
        break;
      case DictionarySource::CategoryService:
      // The archive opens normally but its entry is empty, so the client has to get the dictionary
      // from another service.
      case DictionarySource::BrokenGzip: body = zipArchive({{entry, ""}}); break;
      default: body = zipArchive({{entry, dictionaryJson(*category)}}); break;
    }
    return plain(body, "application/zip");
  }
};

// Only builds the corpus and the state; no port is open until start().
Sandbox::Sandbox(SandboxOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Sandbox::~Sandbox() { stop(); }

std::vector<std::string> Sandbox::servedHostNames() {
  // A wildcard in a certificate covers a single label: "*.taobao.com" does not match
  // "hws.m.taobao.com" or "gw.api.taobao.com", so the deeper levels have their own entries.
  return {"taobao.com", "*.taobao.com", "*.m.taobao.com", "*.api.taobao.com", "tmall.com",
          "*.tmall.com", "alicdn.com", "*.alicdn.com", kMakerHost};
}

// Returns false if a certificate, a port or a file cannot be had, and true at once if already
// running. Both servers must be bound before the settings file is written, because it contains
// their ports.
bool Sandbox::start() {
  Impl& d = *impl_;
  if (d.running) return true;
  std::error_code ec;
  const auto sandboxDir = d.options.home / "sandbox";
  const auto optionsDir = d.options.home / "options";
  // The error code is not looked at here: if a folder could not be made, writing the files into it
  // fails below.
  std::filesystem::create_directories(sandboxDir, ec);
  std::filesystem::create_directories(optionsDir, ec);

  const CertificateSet certs = makeCertificates(servedHostNames());
  if (certs.caPem.empty() || !writeFile(sandboxDir / "ca.pem", certs.caPem) ||
      !writeFile(sandboxDir / "server.pem", certs.serverCertPem) ||
      !writeFile(sandboxDir / "server-key.pem", certs.serverKeyPem)) {
    return false;
  }
  // Peers that vanish mid-answer (resets, clients that gave up) must not
  // end the process.
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif

  d.http = std::make_unique<httplib::Server>();
  // The server loads its certificate and key from disk, so both files have to be written by now.
  d.https = std::make_unique<httplib::SSLServer>((sandboxDir / "server.pem").string().c_str(),
                                                 (sandboxDir / "server-key.pem").string().c_str());
  if (!d.https->is_valid()) return false;
  // A previous stop() leaves this true, and pauses and stalls would then end at once. It is reset
  // before any server thread exists.
  d.stopping = false;

  auto setUp = [&d](httplib::Server& server, bool tls) {
    const auto threads = static_cast<std::size_t>(std::max(1, d.options.serverThreads));
    // httplib takes ownership of the pool it gets here. A stalled request occupies one of its
    // threads for the whole stall, so the thread count limits how many requests can hang while
    // others are still answered.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // Headers and body leave in separate writes; without this the body
    // waits for the peer's delayed acknowledgement on every answer.
    server.set_tcp_nodelay(true);
    // An idle connection keeps its pool thread, so it is let go after one second.
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5);
    // 1 << 20 is 1,048,576 bytes; httplib refuses larger request bodies before the handler sees
    // them.
    server.set_payload_max_length(1 << 20);
    auto handler = [&d, tls](const httplib::Request& req, httplib::Response& res) { d.handle(req, res, tls); };
    server.Get(".*", handler);
    server.Post(".*", handler);
  };
  setUp(*d.http, false);
  setUp(*d.https, true);

  // Port 0 lets the system choose a free port. Both variants give the bound port, or -1 on
  // failure, and listen on the loopback address only.
  auto bind = [](httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
  };
  d.httpPort = bind(*d.http, d.options.httpPort);
  d.httpsPort = bind(*d.https, d.options.httpsPort);
  if (d.httpPort <= 0 || d.httpsPort <= 0) {
    d.http.reset();
    d.https.reset();
    return false;
  }
  d.httpThread = std::thread([&d] { d.http->listen_after_bind(); });
  d.httpsThread = std::thread([&d] { d.https->listen_after_bind(); });
  // stop() only reaches a server that is already running.
  for (int i = 0; i < 2000 && !(d.http->is_running() && d.https->is_running()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  d.running = true;

  // The entries name the marketplace's hosts without a port; the connect_to line is what leads
  // them to the two ports bound above.
  const std::string ini =
      "[services]\n"
      "item_page_host=item.taobao.com\n"
      "tmall_item_host=detail.tmall.com\n"
      "detail_skip_host=detailskip.taobao.com\n"
      "mobile_detail_host=hws.m.taobao.com\n"
      "mobile_desc_host=hws.m.taobao.com\n"
      "api_gateway=http://gw.api.taobao.com\n"
      "open_platform_site=http://open.taobao.com\n"
      "login_page=https://login.taobao.com/\n"
      "item_proxy=http://" + std::string(kMakerHost) + "\n" +
      "item_service=http://" + kMakerHost + "/item_page?id=\n" +
      "property_service=http://" + kMakerHost + "\n" +
      "category_service=http://" + kMakerHost + "\n" +
      "credential_source=http://" + kMakerHost + "/credentials\n" +
      "help_page=http://" + kMakerHost + "/help\n" +
      "side_page=http://" + kMakerHost + "/side\n" +
      "failure_help_page=http://" + kMakerHost + "/failure-help\n" +
      "upload_help_page=http://" + kMakerHost + "/upload-help\n" +
      "\n[network]\n"
      "connect_to=" + networkSettings().connectTo[0] + " " + networkSettings().connectTo[1] + "\n" +
      "ca_file=" + caFile().string() + "\n";
  if (!writeFile(optionsDir / "services.ini", ini)) {
    // The servers are already running here, so they have to be ended before the failure is
    // reported.
    stop();
    return false;
  }
  return true;
}

// Can be called repeatedly, and also after a start() that failed: servers that do not exist and
// threads that are not joinable are skipped.
void Sandbox::stop() {
  Impl& d = *impl_;
  {
    std::lock_guard lock(d.mutex);
    // Set under the mutex, so a request that has just checked the flag and is about to wait cannot
    // miss the signal that follows.
    d.stopping = true;
  }
  // Must come before the joins: a listening thread ends only after its pool has finished, and a
  // stalled request would otherwise keep it waiting.
  d.wake.notify_all();
  if (d.http) d.http->stop();
  if (d.https) d.https->stop();
  if (d.httpThread.joinable()) d.httpThread.join();
  if (d.httpsThread.joinable()) d.httpsThread.join();
  d.running = false;
}

int Sandbox::httpPort() const { return impl_->httpPort; }
int Sandbox::httpsPort() const { return impl_->httpsPort; }
const Corpus& Sandbox::corpus() const { return impl_->corpus; }
std::filesystem::path Sandbox::home() const { return impl_->options.home; }
std::filesystem::path Sandbox::caFile() const { return impl_->options.home / "sandbox" / "ca.pem"; }

lanshan::NetworkSettings Sandbox::networkSettings() const {
  lanshan::NetworkSettings n;
  // Empty host: every host name on that port comes here.
  n.connectTo = {":80:127.0.0.1:" + std::to_string(impl_->httpPort),
                 ":443:127.0.0.1:" + std::to_string(impl_->httpsPort)};
  n.caFile = caFile().string();
  return n;
}

// The first rule that fits wins, so a narrow rule has to be added before a broad one.
void Sandbox::addFaultRule(FaultRule rule) {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.push_back(std::move(rule));
}

void Sandbox::clearFaultRules() {
  std::lock_guard lock(impl_->mutex);
  impl_->rules.clear();
}

void Sandbox::addRewriteRule(RewriteRule rule) {
  std::lock_guard lock(impl_->mutex);
  impl_->rewrites.push_back(std::move(rule));
}

void Sandbox::clearRewriteRules() {
  std::lock_guard lock(impl_->mutex);
  impl_->rewrites.clear();
}

// The first page that fits is sent, so a page added later for the same target stays hidden until
// the list is cleared.
void Sandbox::addServedPage(ServedPage page) {
  std::lock_guard lock(impl_->mutex);
  impl_->served.push_back(std::move(page));
}

void Sandbox::clearServedPages() {
  std::lock_guard lock(impl_->mutex);
  impl_->served.clear();
}

// Can be changed while the servers run and applies from the next draw. The counts of faults
// already drawn are kept.
void Sandbox::setRandomFaultPercent(int percent) {
  std::lock_guard lock(impl_->mutex);
  impl_->randomFaultPercent = std::clamp(percent, 0, 100);
}

// A copy taken under the lock; a kind that has not been drawn yet has no entry.
std::map<std::string, long> Sandbox::randomFaultsDrawn() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->drawnFaults;
}

std::size_t Sandbox::requestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requestsServed;
}

std::vector<std::string> Sandbox::requestLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

// Log and count are cleared under one lock, so no request can land between the two. Notifications
// and drawn-fault counts stay as they are.
void Sandbox::clearRequestLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
  impl_->requestsServed = 0;
}

std::vector<std::string> Sandbox::notifications() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->notes;
}

}  // namespace lanshan::sandbox
