// Secure exchanges: marketplace host names mapped to local TLS peers, with
// certificates always verified.
#include <gtest/gtest.h>

#include <string>

#include "get_request.h"
#include "local_servers.h"
#include "net/http.h"

namespace lanshan {
namespace {

using nettest::CertificateFiles;
using nettest::RawRequest;
using nettest::RawServer;
using nettest::TlsServer;

using nettest::get;

void answerWithTarget(const httplib::Request& request, httplib::Response& response) {
  if (request.path == "/login") {
    response.set_header("Set-Cookie", "only_secure=1; Secure; Path=/");
    response.headers.emplace("Set-Cookie", "session=2; Path=/");
  }
  if (request.path == "/cookies") return response.set_content(request.get_header_value("Cookie"), "text/plain");
  std::string target = request.path;
  if (!request.params.empty()) target = request.target;
  response.set_content("secure " + target, "text/plain");
}

class Tls : public ::testing::Test {
 protected:
  Tls()
      : files_({"*.taobao.com", "*.tmall.com"}),
        secure_(files_, answerWithTarget),
        plain_([](const RawRequest&) {
          return nettest::reply("", "Location: https://detail.tmall.com/final\r\n", "302 Found");
        }) {}

  NetworkSettings settings(bool trustCa) {
    NetworkSettings network;
    network.connectTo = {nettest::portMap(80, plain_.port()), nettest::portMap(443, secure_.port())};
    // Untrusted means another CA's file rather than none: Schannel under
    // Wine lets a peer of an unknown CA through when no CA file is set.
    network.caFile = trustCa ? files_.ca.string() : stranger_.ca.string();
    return network;
  }

  CertificateFiles files_;
  CertificateFiles stranger_{{"*.example.com"}};
  TlsServer secure_;
  RawServer plain_;
};

TEST_F(Tls, TrustedPeerIsReachedUnderItsMarketplaceName) {
  HttpClient client(settings(true));
  EXPECT_EQ(client.fetchUrl(get("https://item.taobao.com/item.htm")), "secure /item.htm");
  EXPECT_EQ(client.comRequest("https://item.taobao.com/item.htm"), "secure /item.htm");
  EXPECT_EQ(client.comDownload("https://img.taobao.com/p.jpg"), "secure /p.jpg");
}

// The store is read for a plain-http address; a secure-only cookie read
// there could be sent in clear text by the second engine.
TEST_F(Tls, SecureOnlyCookiesAreNotListed) {
  HttpClient client(settings(true));
  EXPECT_EQ(client.fetchUrl(get("https://login.taobao.com/login")), "secure /login");
  EXPECT_EQ(client.readStoredCookies("login.taobao.com"), "session=2");
  // Still kept, and sent where it belongs.
  const Bytes sent = client.fetchUrl(get("https://login.taobao.com/cookies"));
  EXPECT_NE(sent.find("only_secure=1"), std::string::npos) << sent;
}

TEST_F(Tls, HttpsInTheQueryMakesTheExchangeSecure) {
  HttpClient client(settings(true));
  EXPECT_EQ(client.fetchUrl(get("http://item.taobao.com/go?u=https://x")), "secure /go?u=https://x");
  EXPECT_TRUE(plain_.requests().empty());
}

TEST_F(Tls, RedirectToHttpsIsFollowedByFetchOnly) {
  HttpClient client(settings(true));
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/old")), "secure /final");
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/old")), "");
}

TEST_F(Tls, UntrustedOrMisnamedPeerIsRefused) {
  HttpClient untrusted(settings(false));
  EXPECT_EQ(untrusted.fetchUrl(get("https://item.taobao.com/x")), "");
  EXPECT_EQ(untrusted.comRequest("https://item.taobao.com/x"), "");

  // Trusted CA, but the certificate does not name the host.
  HttpClient client(settings(true));
  EXPECT_EQ(client.fetchUrl(get("https://www.example.com/x")), "");
}

}  // namespace
}  // namespace lanshan
