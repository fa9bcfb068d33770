// The process-wide cookie store: kept by every runner exchange, shared by
// all threads, and bridged by hand for the second engine.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "get_request.h"
#include "local_servers.h"
#include "net/http.h"

namespace lanshan {
namespace {

using nettest::RawRequest;
using nettest::RawResponse;
using nettest::RawServer;

using nettest::get;

// Runs an HttpClient against a RawServer that sets whatever cookies the address asks for, then
// compares the client's store and the Cookie line that went over the wire. The fixture leads port
// 80 of every host name to that server, so domain rules can be tried with real-looking names.
// headerLine picks the line out of the last recorded request, and cookieSet makes the comparison
// independent of order. The final test needs no server and feeds cookie-file lines straight into
// the store.
std::string headerLine(const std::string& head, const std::string& name) {
  // Searching with the preceding line break finds the name only at the start of a line; the two
  // bytes are then skipped. The match is case-sensitive.
  std::size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += 2;
  return head.substr(at, head.find("\r\n", at) - at);
}

// The cookies of a Cookie line in name order: the client sorts them its own way.
std::set<std::string> cookieSet(const std::string& line) {
  std::set<std::string> cookies;
  // Without a colon, npos + 1 wraps to 0 and the whole text is taken, so an empty line gives an
  // empty set.
  std::string rest = line.substr(line.find(':') + 1);
  for (std::size_t from = 0; from < rest.size();) {
    std::size_t end = rest.find(';', from);
    if (end == std::string::npos) end = rest.size();
    std::string cookie = rest.substr(from, end - from);
    // For a piece of blanks alone the search gives npos and the erase empties it, so a trailing ";
    // " adds no cookie.
    cookie.erase(0, cookie.find_first_not_of(' '));
    if (!cookie.empty()) cookies.insert(cookie);
    from = end + 1;
  }
  return cookies;
}

// /set?<name>=<value>&... answers with those cookies (attributes follow a
// "|" each); everything else answers plainly.
RawResponse cookieSetter(const RawRequest& request) {
  const std::string target = request.target();
  if (target.rfind("/set?", 0) == 0) {
    std::string lines;
    // Starts behind the five characters of "/set?".
    for (std::size_t from = 5; from < target.size();) {
      std::size_t end = target.find('&', from);
      if (end == std::string::npos) end = target.size();
      std::string cookie = target.substr(from, end - from);
      // "p=1|Path=/sub" becomes "p=1; Path=/sub". The replacement holds no bar, so the loop ends.
      for (std::size_t bar; (bar = cookie.find('|')) != std::string::npos;) cookie.replace(bar, 1, "; ");
      lines += "Set-Cookie: " + cookie + "\r\n";
      from = end + 1;
    }
    return nettest::reply("set", lines);
  }
  return nettest::reply("page");
}

class Cookies : public ::testing::Test {
 protected:
  Cookies() : server_(cookieSetter), client_(nettest::plainHostsTo(server_.port())) {}

  // Needs at least one request so far. RawServer records a request before answering it, so the
  // head of a finished exchange is already there.
  std::string lastHead() { return server_.requests().back().head; }

  // Must stay declared before client_, whose settings are built from this server's port.
  RawServer server_;
  HttpClient client_;
};

TEST_F(Cookies, ReplyCookiesAreSentByLaterExchangesOnAnyThread) {
  ASSERT_EQ(client_.fetchUrl(get("item.taobao.com/set?a=1&b=2")), "set");
  EXPECT_EQ(client_.readStoredCookies("http://item.taobao.com/x"), "a=1; b=2");

  std::thread other([this] { client_.downloadUrl(get("item.taobao.com/next")); });
  // The join puts the other thread's request on record before lastHead reads it.
  other.join();
  EXPECT_EQ(cookieSet(headerLine(lastHead(), "Cookie")), (std::set<std::string>{"a=1", "b=2"}));

  // Only a is set again: its value is replaced and b stays.
  client_.fetchUrl(get("item.taobao.com/set?a=3"));
  client_.fetchUrl(get("item.taobao.com/again"));
  EXPECT_EQ(cookieSet(headerLine(lastHead(), "Cookie")), (std::set<std::string>{"a=3", "b=2"}));
}

TEST_F(Cookies, StoreAndReadFollowDomainAndPath) {
  // The blank piece and "junk", which has no "=", are not stored. b=x=y splits at its first "="
  // and keeps "x=y" as its value.
  client_.storeCookies("https://TAOBAO.com/", "a=1; b=x=y; ; junk;");
  client_.fetchUrl(get("item.taobao.com/set?p=1|Path=/sub"));
  struct Case {
    const char* address;
    const char* cookies;
  };
  // nottaobao.com ends in the same letters but not at a dot, and taobao.com.example.net merely
  // begins with the domain, so neither gets a cookie.
  const Case cases[] = {
      {"taobao.com", "a=1; b=x=y"},
      {"http://item.taobao.com/item.htm", "a=1; b=x=y"},  // path-limited p stays out
      {"nottaobao.com", ""},
      {"taobao.com.example.net", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(client_.readStoredCookies(c.address), c.cookies) << c.address;

  client_.fetchUrl(get("item.taobao.com/"));
  EXPECT_EQ(cookieSet(headerLine(lastHead(), "Cookie")), (std::set<std::string>{"a=1", "b=x=y"}));
}

TEST_F(Cookies, SecondEngineBridgesDomainCookiesByHand) {
  // As the login window leaves them: cookies of the marketplace's domain.
  client_.storeCookies("taobao.com", "t=1");
  // A cookie of the item host alone is not the domain's and is not bridged.
  client_.fetchUrl(get("item.taobao.com/set?h=1"));

  client_.comRequest("item.taobao.com/set?sid=9|Path=/|HttpOnly&bare=2");
  const std::string head = lastHead();
  EXPECT_EQ(headerLine(head, "Cookie"), "Cookie: t=1;");
  EXPECT_LT(head.find("Cookie: "), head.find("Referer: "));

  // Attributes are not part of the pairs. The reply came from item.taobao.com, yet its cookies are
  // kept for the whole domain, which is why shop.taobao.com gets them next.
  EXPECT_EQ(client_.readStoredCookies("taobao.com"), "t=1; sid=9; bare=2");
  client_.fetchUrl(get("shop.taobao.com/"));
  EXPECT_EQ(cookieSet(headerLine(lastHead(), "Cookie")), (std::set<std::string>{"t=1", "sid=9", "bare=2"}));

  // The picture download of the second engine sends no Cookie line, although the store holds three
  // for this domain.
  client_.comDownload("http://item.taobao.com/p.jpg");
  EXPECT_EQ(headerLine(lastHead(), "Cookie"), "");
}

TEST_F(Cookies, ConcurrentExchangesKeepEveryCookie) {
  std::vector<std::thread> workers;
  for (int w = 0; w < 5; ++w) {
    workers.emplace_back([this, w] {
      for (int i = 0; i < 10; ++i) {
        // Each worker has its own ten names: w = 3, i = 4 sets c34=4. Together they cover c0 to
        // c49 without a clash.
        client_.fetchUrl(get("item.taobao.com/set?c" + std::to_string(w * 10 + i) + "=" + std::to_string(i)));
        client_.readStoredCookies("item.taobao.com");
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const Text cookies = client_.readStoredCookies("item.taobao.com");
  for (int n = 0; n < 50; ++n) {
    // The "; " in front and the "=" behind keep c1 from being found inside c10 or c21.
    EXPECT_NE(("; " + cookies + ";").find("; c" + std::to_string(n) + "="), std::string::npos) << n;
  }
}

// The login window hands over whole cookies: a secure one stays secure and
// never reaches a plain-http request through the bridge.
TEST(CookieStore, WholeCookieLinesKeepTheirAttributes) {
  HttpClient client;
  // Tab-separated cookie-file fields: domain, subdomains included, path, secure, expiry (0 for a
  // session cookie), name, value.
  EXPECT_TRUE(client.importCookieLine(".login.test\tTRUE\t/\tTRUE\t0\tcookie2\tsecret"));
  EXPECT_TRUE(client.importCookieLine("#HttpOnly_.login.test\tTRUE\t/\tFALSE\t0\t_tb_token_\tt1"));
  EXPECT_TRUE(client.importCookieLine(".login.test\tTRUE\t/\tFALSE\t0\t_nk_\talice"));
  const Text plain = client.readStoredCookies("http://www.login.test/");
  EXPECT_EQ(plain.find("cookie2"), Text::npos) << plain;  // secure: never over plain http
  EXPECT_NE(plain.find("_nk_=alice"), Text::npos) << plain;
  EXPECT_NE(plain.find("_tb_token_=t1"), Text::npos) << plain;

  // Refused are an empty line, too few fields, a line break within the value and an eighth field.
  for (const char* broken : {"", "a\tb", ".login.test\tTRUE\t/\tFALSE\t0\tx\ty\r\nSet: z",
                             ".login.test\tTRUE\t/\tFALSE\t0\tx\ty\textra"}) {
    EXPECT_FALSE(client.importCookieLine(broken)) << broken;
  }
}

}  // namespace
}  // namespace lanshan
