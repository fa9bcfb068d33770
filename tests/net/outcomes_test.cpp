// How each kind of exchange ended, as the runners tell it beside their bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "get_request.h"
#include "local_servers.h"
#include "net/http.h"
#include "text/charset.h"

namespace lanshan {
namespace {

using nettest::CertificateFiles;
using nettest::ClosingServer;
using nettest::RawRequest;
using nettest::RawServer;
using nettest::SilentListener;
using nettest::TlsServer;

using nettest::get;

std::string hostOnPort(int port) { return "http://127.0.0.1:" + std::to_string(port); }

TEST(Outcomes, EachWayAnExchangeEndsIsTold) {
  RawServer plain([](const RawRequest& request) {
    if (request.target() == "/missing") return nettest::reply("no such page", "", "404 Not Found");
    return nettest::reply("fine");
  });
  SilentListener silent;
  ClosingServer truncating("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", false);
  ClosingServer resetting("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", true);
  CertificateFiles files({"*.taobao.com"});
  TlsServer secure(files, [](const httplib::Request&, httplib::Response& response) {
    response.set_content("secure", "text/plain");
  });
  const int refusing = nettest::refusingPort();

  // The throw-away CA is not trusted here: another CA's file is (rather than
  // none, which Schannel under Wine takes as trusting any peer).
  const CertificateFiles stranger({"*.example.com"});
  NetworkSettings network;
  network.caFile = stranger.ca.string();
  network.connectTo = {nettest::portMap(443, secure.port())};
  HttpClient client(network);
  CancelToken cancelled;
  cancelled.cancel();

  struct Case {
    const char* name;
    std::function<Bytes(ExchangeOutcome*)> send;
    ExchangeEnd end;
    long status;
  };
  const Case cases[] = {
      {"answer", [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(plain.port()) + "/"), nullptr, {}, o); },
       ExchangeEnd::Done, 200},
      {"error status",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(plain.port()) + "/missing"), nullptr, {}, o); },
       ExchangeEnd::Done, 404},
      {"silent peer",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(silent.port()) + "/", 1), nullptr, {}, o); },
       ExchangeEnd::TimedOut, 0},
      {"cancelled",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(plain.port()) + "/"), &cancelled, {}, o); },
       ExchangeEnd::Cancelled, 0},
      {"refused connection",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(refusing) + "/"), nullptr, {}, o); },
       ExchangeEnd::Unreachable, 0},
      {"untrusted certificate",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get("https://item.taobao.com/x"), nullptr, {}, o); },
       ExchangeEnd::CertificateUntrusted, 0},
      {"truncated body",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(truncating.port()) + "/"), nullptr, {}, o); },
       ExchangeEnd::CutOff, 0},
      {"reset connection",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get(hostOnPort(resetting.port()) + "/"), nullptr, {}, o); },
       ExchangeEnd::CutOff, 0},
      {"user info in the host",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get("http://evil@item.taobao.com/x"), nullptr, {}, o); },
       ExchangeEnd::RefusedBeforeSending, 0},
      {"port no TCP port can have",
       [&](ExchangeOutcome* o) { return client.fetchUrl(get("http://127.0.0.1:99999/x"), nullptr, {}, o); },
       ExchangeEnd::RefusedBeforeSending, 0},
      {"download of a secure address",
       [&](ExchangeOutcome* o) { return client.downloadUrl(get("https://item.taobao.com/x"), nullptr, o); },
       ExchangeEnd::RefusedBeforeSending, 0},
      {"download cut off",
       [&](ExchangeOutcome* o) { return client.downloadUrl(get(hostOnPort(truncating.port()) + "/"), nullptr, o); },
       ExchangeEnd::CutOff, 0},
      {"second engine, refused connection",
       [&](ExchangeOutcome* o) { return client.comRequest(hostOnPort(refusing) + "/", nullptr, o); },
       ExchangeEnd::Unreachable, 0},
      {"second engine, untrusted certificate",
       [&](ExchangeOutcome* o) { return client.comDownload("https://img.taobao.com/p.jpg", nullptr, o); },
       ExchangeEnd::CertificateUntrusted, 0},
      {"second engine, error status",
       [&](ExchangeOutcome* o) { return client.comRequest(hostOnPort(plain.port()) + "/missing", nullptr, o); },
       ExchangeEnd::Done, 404},
  };
  for (const Case& c : cases) {
    ExchangeOutcome outcome{ExchangeEnd::Done, 999};
    const Bytes body = c.send(&outcome);
    EXPECT_EQ(outcome.end, c.end) << c.name;
    EXPECT_EQ(outcome.httpStatus, c.status) << c.name;
    const bool success = c.end == ExchangeEnd::Done && c.status < 400;
    EXPECT_EQ(outcome.succeeded(), success) << c.name;
    // Every failure has a plain cause; a success has none.
    EXPECT_EQ(describeOutcome(outcome).empty(), success) << c.name;
    if (c.end == ExchangeEnd::TimedOut) {
      EXPECT_EQ(body, kFetchTimeoutText) << c.name;
    }
  }
}

TEST(Outcomes, CausesNameTheFailureInPlainWords) {
  EXPECT_EQ(gbkToUtf8(describeOutcome({ExchangeEnd::Done, 503})), "网站返回错误状态 HTTP 503");
  EXPECT_EQ(gbkToUtf8(describeOutcome({ExchangeEnd::CertificateUntrusted, 0})), "网站证书不受信任，已拒绝连接");
  EXPECT_EQ(describeOutcome({ExchangeEnd::Done, 200}), "");
}

// A port written into a secure address is where the exchange goes.
TEST(Outcomes, AnExplicitPortIsKept) {
  CertificateFiles files({"*.taobao.com"});
  TlsServer secure(files, [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("secure " + request.path, "text/plain");
  });
  NetworkSettings network;
  network.caFile = files.ca.string();
  network.connectTo = {nettest::portMap(8443, secure.port())};
  HttpClient client(network);
  ExchangeOutcome outcome;
  EXPECT_EQ(client.fetchUrl(get("https://item.taobao.com:8443/x"), nullptr, {}, &outcome), "secure /x");
  EXPECT_TRUE(outcome.succeeded());
}

}  // namespace
}  // namespace lanshan
