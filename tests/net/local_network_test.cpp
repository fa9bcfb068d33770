// The local-network guard: which peers are local, what the settings map,
// and every connection of a page's address, redirects included.
#include "net/local_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "local_servers.h"
#include "net/http.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// Tests the guard in three steps: the check of a bare address, the verdict on a page address
// together with its connected peer, and whole exchanges through three runners.
// isLocalNetworkAddress judges numeric addresses and answers false for names, which leaves those
// to the peer check. LocalNetworkGuard lets a host name reach a local peer where a connect-to
// entry maps it, but refuses a local address written into the URL even if an entry matches. The
// exchange test counts hits on a second server to show that refused requests do not arrive.
TEST(LocalNetwork, WhichAddressesAreLocal) {
  struct Case {
    const char* ip;
    bool local;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"10.0.0.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.255.255", false},
      {"192.168.1.1", true},
      {"192.169.1.1", false},
      {"169.254.169.254", true},
      {"0.0.0.0", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"8.8.8.8", false},
      {"140.205.94.189", false},
      {"::1", true},
      {"[::1]", true},
      {"::", true},
      {"fe80::1", true},
      {"fd12:3456::1", true},
      {"fc00::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"2400:3200::1", false},
      {"localhost", false},
      {"img.alicdn.com", false},
      {"", false},
      {"127.1", false},  // no dotted-quad: a name as far as this check goes; the peer it resolves to is checked
  };
  for (const Case& c : cases) EXPECT_EQ(isLocalNetworkAddress(c.ip), c.local) << c.ip;
}

TEST(LocalNetwork, WhatTheSettingsMapAndWhatMayBeReached) {
  // Each entry reads host:port:target host:target port. An empty host stands for every host, and
  // an IPv6 host needs its brackets.
  const LocalNetworkGuard guard(
      {":80:127.0.0.1:18080", "img.alicdn.com:443:127.0.0.1:18443", "[fd00::5]:81:127.0.0.1:1"});
  struct Case {
    const char* url;
    const char* peer;
    bool allowed;
  };
  const Case cases[] = {
      {"http://img.alicdn.com/a.jpg", "127.0.0.1", true},   // every host on port 80 goes to the sandbox
      {"https://img.alicdn.com/a.jpg", "127.0.0.1", true},  // mapped by name and port
      {"https://other.test/a.jpg", "127.0.0.1", false},     // port 443 is mapped for one host only
      {"http://other.test:8080/a.jpg", "127.0.0.1", false},
      {"http://other.test:8080/a.jpg", "10.1.2.3", false},
      {"http://other.test:8080/a.jpg", "203.0.113.7", true},
      {"http://127.0.0.1/a.jpg", "127.0.0.1", false},  // written into the page: never a marketplace host
      {"http://10.0.0.8/a.jpg", "127.0.0.1", false},
      {"http://[::1]:8080/a.jpg", "::1", false},
      {"http://[fd00::5]:81/a.jpg", "127.0.0.1", false},
      {"http://IMG.ALICDN.COM:443/a.jpg", "127.0.0.1", true},  // names in any case
      {"not an address", "203.0.113.7", false},
  };
  for (const Case& c : cases) EXPECT_EQ(guard.allows(c.url, c.peer), c.allowed) << c.url << " " << c.peer;
  EXPECT_TRUE(guard.maps("anything.test", 80));
  EXPECT_FALSE(guard.maps("anything.test", 81));
  // Being mapped is not enough: allows refuses this same host and port above, because the address
  // is a local one written out.
  EXPECT_TRUE(guard.maps("[fd00::5]", 81));
}

// A marketplace host mapped to a local server whose answers redirect; the
// seller's own service listens on another local port.
TEST(LocalNetwork, EveryRunnerRefusesAPageAddressAndItsRedirectsIntoTheLocalNetwork) {
  // Atomic because the handler counts on the server's threads while the test reads it here.
  std::atomic<int> sellerHits{0};
  nettest::RawServer seller([&sellerHits](const nettest::RawRequest&) {
    ++sellerHits;
    return nettest::reply("seller secret");
  });
  // The marketplace handler holds this string by reference, so it must be declared before that
  // server and outlive it.
  const std::string sellerPort = std::to_string(seller.port());
  nettest::RawServer marketplace([&sellerPort](const nettest::RawRequest& request) {
    const std::string target = request.target();
    const auto redirect = [](const std::string& to) {
      return nettest::reply("", "Location: " + to + "\r\n", "302 Found");
    };
    // The seller's port is not 80, so the mapping does not apply and the client would connect to
    // the seller directly.
    if (target == "/to-loopback") return redirect("http://127.0.0.1:" + sellerPort + "/secret");
    if (target == "/to-localhost") return redirect("http://localhost:" + sellerPort + "/secret");
    // Port 80 again, so this redirect leads back to the marketplace server: a loopback peer, but a
    // mapped one.
    if (target == "/to-marketplace") return redirect("http://img.alicdn.com/picture");
    return nettest::reply("picture");
  });
  HttpClient client(nettest::plainHostsTo(marketplace.port()));

  using Runner = std::function<Bytes(const Text&, Reach, ExchangeOutcome*)>;
  // The runners take their arguments in different forms; these wrappers give them one signature so
  // that each case runs through all three.
  const std::pair<const char*, Runner> runners[] = {
      {"fetchUrl",
       [&](const Text& address, Reach reach, ExchangeOutcome* outcome) {
         HttpRequest request;
         request.address = address;
         request.reach = reach;
         return client.fetchUrl(request, nullptr, {}, outcome);
       }},
      {"downloadUrl",
       [&](const Text& address, Reach reach, ExchangeOutcome* outcome) {
         HttpRequest request;
         request.address = address;
         request.reach = reach;
         return client.downloadUrl(request, nullptr, outcome);
       }},
      {"comDownload", [&](const Text& address, Reach reach,
                          ExchangeOutcome* outcome) { return client.comDownload(address, nullptr, outcome, reach); }},
  };
  struct Case {
    std::string address;
    Reach reach;
    bool refused;
    const char* body;  // when not refused
  };
  // /to-loopback appears twice on purpose: PublicOnly refuses the redirect, Anywhere follows it to
  // the seller.
  const Case cases[] = {
      {"http://img.alicdn.com/picture", Reach::PublicOnly, false, "picture"},
      {"http://img.alicdn.com/to-marketplace", Reach::PublicOnly, false, "picture"},
      {"http://127.0.0.1:" + sellerPort + "/secret", Reach::PublicOnly, true, ""},
      {"http://localhost:" + sellerPort + "/secret", Reach::PublicOnly, true, ""},
      {"http://img.alicdn.com/to-loopback", Reach::PublicOnly, true, ""},
      {"http://img.alicdn.com/to-localhost", Reach::PublicOnly, true, ""},
      // The settings' own addresses may lead anywhere.
      {"http://img.alicdn.com/to-loopback", Reach::Anywhere, false, "seller secret"},
  };
  for (const auto& [name, runner] : runners) {
    for (const Case& c : cases) {
      // The Anywhere case raises the counter once per runner, so each case compares with its own
      // start and not with zero.
      const int hitsBefore = sellerHits.load();
      ExchangeOutcome outcome;
      const Bytes body = runner(c.address, c.reach, &outcome);
      if (c.refused) {
        EXPECT_EQ(outcome.end, ExchangeEnd::LocalNetworkRefused) << name << " " << c.address;
        EXPECT_EQ(body, "") << name << " " << c.address;
        // An empty body alone could also mean a discarded answer; the unchanged count shows that
        // no request got to the seller.
        EXPECT_EQ(sellerHits.load(), hitsBefore) << name << " " << c.address;
        EXPECT_EQ(describeOutcome(outcome), "地址指向本机或内部网络，已拒绝"_gbk) << name;
      } else {
        EXPECT_TRUE(outcome.succeeded()) << name << " " << c.address << " " << static_cast<int>(outcome.end);
        EXPECT_EQ(body, c.body) << name << " " << c.address;
      }
    }
  }
}

}  // namespace
}  // namespace lanshan
