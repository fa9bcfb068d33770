// What each runner puts on the wire, and what it gives back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "get_request.h"
#include "local_servers.h"
#include "net/http.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

using nettest::RawRequest;
using nettest::RawResponse;
using nettest::RawServer;

constexpr const char* kFetchAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)\r\n";
constexpr const char* kFetchAccept =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr const char* kDownloadAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
constexpr const char* kDownloadAccept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// Plain-http marketplace hosts all lead to one recording server.
class Requests : public ::testing::Test {
 protected:
  Requests()
      : server_([](const RawRequest&) { return nettest::reply("page"); }),
        client_(nettest::plainHostsTo(server_.port())) {}

  std::string lastHead() {
    auto requests = server_.requests();
    return requests.empty() ? std::string() : requests.back().head;
  }

  RawServer server_;
  HttpClient client_;
};

using nettest::get;

HttpRequest post(const char* address, const char* body, const char* method = "POST") {
  HttpRequest request;
  request.address = address;
  request.method = method;
  request.postData = body;
  return request;
}

TEST_F(Requests, HeadsOfEachRunner) {
  using Send = std::function<Bytes(HttpClient&)>;
  struct Case {
    const char* name;
    Send send;
    std::string head;
    std::string body = "";
  };
  const std::string host = "Host: item.taobao.com\r\n";
  const Case cases[] = {
      {"fetch without scheme", [](HttpClient& c) { return c.fetchUrl(get("  item.taobao.com/item.htm?id=1 ")); },
       "GET /item.htm?id=1 HTTP/1.1\r\n" + host + kFetchAgent + kFetchAccept +
           "Referer: http://item.taobao.com/item.htm?id=1\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"fetch keeps the caller's Referer",
       [](HttpClient& c) {
         return c.fetchUrl(nettest::getWithHeaders("http://item.taobao.com/", "Referer: http://shop.taobao.com/\r\n"));
       },
       "GET / HTTP/1.1\r\n" + host + kFetchAgent + "Referer: http://shop.taobao.com/\r\n" + kFetchAccept +
           "Accept-Language: zh-cn\r\n\r\n"},
      {"fetch: Accept-Language also stands for Accept",
       [](HttpClient& c) {
         return c.fetchUrl(nettest::getWithHeaders("http://item.taobao.com/x", "Accept-Language: en\r\n"));
       },
       "GET /x HTTP/1.1\r\n" + host + kFetchAgent + "Accept-Language: en\r\nReferer: http://item.taobao.com/x\r\n\r\n"},
      {"fetch ends an unfinished last line before a default one",
       [](HttpClient& c) { return c.fetchUrl(nettest::getWithHeaders("http://item.taobao.com/x", "X-Token: 1")); },
       "GET /x HTTP/1.1\r\n" + host + kFetchAgent + "X-Token: 1\r\n" + kFetchAccept +
           "Referer: http://item.taobao.com/x\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"fetch with the detail-skip request's lines, the last without its line break",
       [](HttpClient& c) {
         return c.fetchUrl(nettest::getWithHeaders("http://item.taobao.com/x",
                                                   "Accept: */*\r\nReferer: http://r/\r\nPragma: no-cache"));
       },
       "GET /x HTTP/1.1\r\n" + host + kFetchAgent +
           "Accept: */*\r\nReferer: http://r/\r\nPragma: no-cache\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"download ends an unfinished last line before a default one",
       [](HttpClient& c) {
         return c.downloadUrl(nettest::getWithHeaders("http://item.taobao.com/x", "Accept: */*\r\nPragma: no-cache"));
       },
       "GET /x HTTP/1.1\r\n" + host + kDownloadAgent +
           "Accept: */*\r\nPragma: no-cache\r\nReferer: http://item.taobao.com/x\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"fetch with the caller's agent",
       [](HttpClient& c) {
         return c.fetchUrl(nettest::getWithHeaders("http://item.taobao.com/x", "User-Agent: Probe/1\r\n"));
       },
       "GET /x HTTP/1.1\r\n" + host + "User-Agent: Probe/1\r\n" + kFetchAccept +
           "Referer: http://item.taobao.com/x\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"fetch POST", [](HttpClient& c) { return c.fetchUrl(post("item.taobao.com/api", "a=1&b=2")); },
       "POST /api HTTP/1.1\r\n" + host + kFetchAgent + kFetchAccept +
           "Referer: http://item.taobao.com/api\r\nAccept-Language: zh-cn\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\n",
       "a=1&b=2"},
      {"download without scheme", [](HttpClient& c) { return c.downloadUrl(get("item.taobao.com/a.jpg")); },
       "GET /a.jpg HTTP/1.1\r\n" + host + kDownloadAgent + kDownloadAccept +
           "Referer: item.taobao.com/a.jpg\r\nAccept-Language: zh-cn\r\n\r\n"},
      {"download: Accept-Language does not stand for Accept",
       [](HttpClient& c) {
         return c.downloadUrl(nettest::getWithHeaders("http://item.taobao.com:80/x", "Accept-Language: en\r\n"));
       },
       "GET /x HTTP/1.1\r\n" + host + kDownloadAgent + "Accept-Language: en\r\n" + kDownloadAccept +
           "Referer: http://item.taobao.com:80/x\r\n\r\n"},
      {"download POST",
       [](HttpClient& c) { return c.downloadUrl(post("http://item.taobao.com/item_get", "_id=1&m=2", "post")); },
       "POST /item_get HTTP/1.1\r\n" + host + kDownloadAgent + kDownloadAccept +
           "Referer: http://item.taobao.com/item_get\r\nAccept-Language: zh-cn\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\n",
       "_id=1&m=2"},
      {"second engine page", [](HttpClient& c) { return c.comRequest("item.taobao.com/item.htm?id=2"); },
       "GET /item.htm?id=2 HTTP/1.1\r\n" + host +
           "Referer: http://item.taobao.com/item.htm?id=2\r\nAccept-Language: zh-cn\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1)\r\n"
           "Accept: image/jpeg, application/x-ms-application, image/gif, application/xaml+xml, image/pjpeg, "
           "application/x-ms-xbap, application/x-shockwave-flash, application/vnd.ms-excel, "
           "application/vnd.ms-powerpoint, application/msword, */*\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n\r\n"},
      {"second engine picture", [](HttpClient& c) { return c.comDownload("http://item.taobao.com/p.jpg"); },
       "GET /p.jpg HTTP/1.1\r\n" + host +
           "User-Agent: Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)\r\n"
           "Referrer: http://item.taobao.com/p.jpg\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
           "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n"
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.send(client_), "page") << c.name;
    EXPECT_EQ(lastHead(), c.head) << c.name;
    EXPECT_EQ(server_.requests().back().body, c.body) << c.name;
  }
}

TEST_F(Requests, RefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    std::function<Bytes(HttpClient&)> send;
  };
  const Case cases[] = {
      {"blank address", [](HttpClient& c) { return c.fetchUrl(get(" 　 "_gbk.c_str())); }},
      {"download PUT", [](HttpClient& c) { return c.downloadUrl(post("http://item.taobao.com/x", "a=1", "PUT")); }},
      {"download https", [](HttpClient& c) { return c.downloadUrl(get("https://item.taobao.com/x")); }},
      {"host with user info", [](HttpClient& c) { return c.fetchUrl(get("http://evil@item.taobao.com/x")); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(client_), "") << c.name;
  EXPECT_TRUE(server_.requests().empty());
}

TEST(Replies, BodiesComeBackAsReceived) {
  const std::string binary("\x1F\x8B\x00\x01\xFF", 5);
  RawServer server([&binary](const RawRequest& request) -> RawResponse {
    const std::string target = request.target();
    if (target == "/missing") return nettest::reply("no such page", "", "404 Not Found");
    if (target == "/packed") return nettest::reply(binary, "Content-Encoding: gzip\r\n");
    if (target == "/moved") return nettest::reply("", "Location: http://shop.taobao.com/final\r\n", "302 Found");
    if (target == "/final") return nettest::reply("final");
    return nettest::reply("target " + target);
  });
  HttpClient client(nettest::plainHostsTo(server.port()));
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/missing")), "no such page");
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/packed")), binary);
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/packed")), binary);
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/moved")), "final");
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/moved")), "final");
  EXPECT_EQ(client.comRequest("item.taobao.com/moved"), "final");
  // An address in the query names no host.
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/r?u=http://x.y/")), "target /r?u=http://x.y/");
  // Blanks and GBK bytes of a pasted address go out percent-encoded ("年").
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/search?q=年 a"_gbk.c_str())), "target /search?q=%C4%EA%20a");
  for (const RawRequest& request : server.requests()) {
    EXPECT_EQ(request.head.find("Accept-Encoding"), std::string::npos);
  }
}

TEST(Connections, ReusedUnlessTurnedOff) {
  for (bool reuse : {true, false}) {
    RawServer server([](const RawRequest&) { return nettest::reply("page"); });
    NetworkSettings network = nettest::plainHostsTo(server.port());
    network.reuseConnections = reuse;
    HttpClient client(network);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(client.fetchUrl(get("item.taobao.com/a")), "page");
      EXPECT_EQ(client.downloadUrl(get("item.taobao.com/b")), "page");
    }
    EXPECT_EQ(server.connections(), reuse ? 1 : 4) << (reuse ? "reuse" : "no reuse");
  }
}

}  // namespace
}  // namespace lanshan
