// Every exchange ends by its deadline or when its run is stopped, and the
// peer's connection is closed when an exchange is cut off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "get_request.h"
#include "local_servers.h"
#include "net/http.h"

namespace lanshan {
namespace {

using nettest::RawRequest;
using nettest::RawResponse;
using nettest::RawServer;
using SteadyClock = std::chrono::steady_clock;

// Times exchanges against local peers that stall or refuse, and checks both what the caller gets
// and how soon. mappedTo leads port 80 of every host to such a peer and shortens the second
// engine's limits; stallInBody begins a body that never completes. A page fetch that runs out of
// time gives kFetchTimeoutText, while cut-off downloads and second-engine calls, refused
// connections and cancelled exchanges give empty bytes. The bounds leave slack for thread
// scheduling.
double secondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

using nettest::get;

NetworkSettings mappedTo(int port) {
  NetworkSettings network;
  network.connectTo = {nettest::portMap(80, port)};
  // The second engine's calls here pass no time limit of their own, so these settings are what
  // ends them.
  network.secondEnginePhaseSeconds = 1;
  network.secondEngineTotalSeconds = 2;
  return network;
}

// Headers and the first bytes of a body, then nothing more.
RawResponse stallInBody(const RawRequest&) {
  // Ten of the 1000 announced bytes arrive and the connection stays open, so the client sees
  // neither a complete body nor a close.
  return {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nfirst part", true};
}

TEST(Deadlines, FetchGivesTheTimeOutTextWhilePumping) {
  nettest::SilentListener silent;
  HttpClient client(mappedTo(silent.port()));
  int pumps = 0;
  // A pump that itself takes time must not stretch the wait.
  const WaitPump pump = [&pumps] {
    ++pumps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  const auto start = SteadyClock::now();
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/x", 1), nullptr, pump), kFetchTimeoutText);
  // The lower bound shows that the full second was waited, the upper one that the 20 ms sleeps in
  // the pump were not added on top.
  EXPECT_GE(secondsSince(start), 0.95);
  EXPECT_LT(secondsSince(start), 1.5);
  EXPECT_GT(pumps, 5);
}

// What the pump runs (another handler of the window thread) may itself fetch.
TEST(Deadlines, PumpMayFetchWhileTheOuterExchangeWaits) {
  // RawServer serves each connection on its own thread, so the held /slow does not block /quick.
  RawServer server([](const RawRequest& request) -> RawResponse {
    if (request.target() == "/slow") return stallInBody(request);
    return nettest::reply("inner");
  });
  HttpClient client(mappedTo(server.port()));
  Bytes inner;
  const WaitPump pump = [&] {
    // Fetches again only while inner is empty. The inner call gets no pump, so it cannot recurse.
    if (inner.empty()) inner = client.fetchUrl(get("item.taobao.com/quick"));
  };
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/slow", 1), nullptr, pump), kFetchTimeoutText);
  EXPECT_EQ(inner, "inner");
}

TEST(Deadlines, CutOffExchangesGiveEmptyBytesAndCloseTheConnection) {
  struct Case {
    const char* name;
    std::function<Bytes(HttpClient&)> send;
  };
  const Case cases[] = {
      {"download", [](HttpClient& c) { return c.downloadUrl(get("item.taobao.com/x", 1)); }},
      {"second engine page", [](HttpClient& c) { return c.comRequest("item.taobao.com/x"); }},
      {"second engine picture", [](HttpClient& c) { return c.comDownload("http://item.taobao.com/x"); }},
  };
  for (const Case& c : cases) {
    // A fresh server for each case keeps closedByClient at this case's own count.
    RawServer server(stallInBody);
    HttpClient client(mappedTo(server.port()));
    const auto start = SteadyClock::now();
    EXPECT_EQ(c.send(client), "") << c.name;
    EXPECT_LT(secondsSince(start), 3.0) << c.name;
    // The server notices the close on its own thread, a little after the client returns, so this
    // polls for up to 100 x 10 ms.
    for (int i = 0; i < 100 && server.closedByClient() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(server.closedByClient(), 1) << c.name;
  }
}

// A request that names no time-out gets the one of the settings.
TEST(Deadlines, DefaultTimeOutsComeFromTheSettings) {
  RawServer server(stallInBody);
  NetworkSettings network = mappedTo(server.port());
  network.pageTimeoutSeconds = 1;
  network.downloadTimeoutSeconds = 1;
  HttpClient client(network);
  const auto start = SteadyClock::now();
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/x")), kFetchTimeoutText);
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/x")), "");
  // Two stalled exchanges of one second each take about two; a longer built-in limit would break
  // the bound.
  EXPECT_LT(secondsSince(start), 3.0);
}

TEST(Deadlines, RefusedConnectionGivesEmptyBytesAtOnce) {
  HttpClient client(mappedTo(nettest::refusingPort()));
  const auto start = SteadyClock::now();
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/x")), "");
  EXPECT_EQ(client.downloadUrl(get("item.taobao.com/x")), "");
  EXPECT_EQ(client.comRequest("item.taobao.com/x"), "");
  // Covers all three calls together, so a refusal must not wait for any time-out.
  EXPECT_LT(secondsSince(start), 1.0);
}

TEST(Cancellation, TrippedTokenEndsEveryWatchingTransfer) {
  RawServer server(stallInBody);
  HttpClient client(mappedTo(server.port()));
  CancelToken token;
  // With 30 seconds allowed here and for the download, an end within half a second must come from
  // the token.
  auto fetched = std::async(std::launch::async, [&] { return client.fetchUrl(get("item.taobao.com/a", 30), &token); });
  auto downloaded =
      std::async(std::launch::async, [&] { return client.downloadUrl(get("item.taobao.com/b", 30), &token); });
  auto picture = std::async(std::launch::async, [&] { return client.comDownload("http://item.taobao.com/c", &token); });
  // Waits until the server has all three requests, so that cancel meets transfers under way and
  // not ones still to start.
  for (int i = 0; i < 200 && server.requests().size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(server.requests().size(), 3u);
  const auto start = SteadyClock::now();
  token.cancel();
  EXPECT_EQ(fetched.get(), "");
  EXPECT_EQ(downloaded.get(), "");
  EXPECT_EQ(picture.get(), "");
  EXPECT_LT(secondsSince(start), 0.5);

  // A token that is already tripped lets nothing out.
  EXPECT_EQ(client.fetchUrl(get("item.taobao.com/d"), &token), "");
  // Still three: the request for /d never reached the server.
  EXPECT_EQ(server.requests().size(), 3u);
}

}  // namespace
}  // namespace lanshan
