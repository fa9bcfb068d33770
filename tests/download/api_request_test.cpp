// The signed open-API address, and the three ways an item's data is fetched,
// as they go over the wire.
#include <gtest/gtest.h>

#include <memory>

#include "run/worker_context.h"
#include "steps/item_data.h"
#include "net/local_servers.h"
#include "options/download_options.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/digest.h"

namespace lanshan {
namespace {

// The offset is eight hours in seconds, so this is 09:04:01 local time and 01:04:01 in UTC. The
// expected timestamps below hold the local reading, so an address written in UTC would fail them.
const Instant kAt = instantOf(2016, 3, 5, 9, 4, 1, 0, 8 * 3600);
const Text kSecret = "0123456789abcdef0123456789abcdef";

// The cast to unsigned char is needed because std::toupper is undefined for the negative values a
// plain char can hold.
Text upper(Text text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Key and secret have defaults so that a test can vary one of them and keep the rest of the
// request the same. The three empty arguments add no parameter to the address.
Text itemRequest(const FixedClock& clock, const Text& key = "12345611", const Text& secret = kSecret) {
  return buildApiRequestUrl("http://gw.api.taobao.com", key, AppSecret(secret), "", "", "", "taobao.item.get",
                            {{"fields", Text(kItemFields)}, {"num_iid", "521"}}, clock);
}

TEST(ApiRequest, SortedSignedAndNotPercentEncoded) {
  const FixedClock clock(kAt);
  const Text fields(kItemFields);
  // The signed text is the secret, then each name directly followed by its value in order of the
  // names, then the secret again. There is no "=" or "&" in it: app_key=12345611 is signed as
  // app_key12345611.
  const Text signedText = kSecret + "app_key12345611fields" + fields +
                          "formatxmlmethodtaobao.item.getnum_iid521sign_methodmd5timestamp2016-03-05 09:04:01v2.0" +
                          kSecret;
  // The sign stands outside the sorted order, after v, because it is made from all the others. The
  // blank in the timestamp is still a plain blank here.
  EXPECT_EQ(itemRequest(clock), "http://gw.api.taobao.com/router/rest?app_key=12345611&fields=" + fields +
                                    "&format=xml&method=taobao.item.get&num_iid=521&sign_method=md5"
                                    "&timestamp=2016-03-05 09:04:01&v=2.0&sign=" +
                                    upper(md5Hex(signedText)));
}

TEST(ApiRequest, SignFollowsEveryCharacterAndTheTime) {
  FixedClock clock(kAt);
  const Text first = itemRequest(clock);
  EXPECT_EQ(first.find("session"), Text::npos);
  // The key is itself part of the address, so this compares whole addresses. The secret is not, so
  // the next check looks at the last 32 characters, the hex digits of the MD5 sign.
  EXPECT_NE(itemRequest(clock, "12345612"), first);
  EXPECT_NE(itemRequest(clock, "12345611", "1" + kSecret.substr(1)).substr(first.size() - 32),
            first.substr(first.size() - 32));
  clock.advanceMillis(1000);
  // One second later the timestamp alone would make the addresses differ, so only the sign is
  // compared.
  EXPECT_NE(itemRequest(clock).substr(itemRequest(clock).size() - 32), first.substr(first.size() - 32));
}

TEST(ApiRequest, EmptyKeyOrSecretGivesNoAddress) {
  const FixedClock clock(kAt);
  EXPECT_EQ(itemRequest(clock, ""), "");
  EXPECT_EQ(itemRequest(clock, "12345611", ""), "");
}

TEST(FetchPath, LastTwoCharactersOfTheKey) {
  // 21000019 and 21000098 each share just one of their last two digits with 99, which shows that
  // both must match. A key of a single character falls back to the open API.
  EXPECT_EQ(fetchPathOf("21000099"), FetchPath::ItemProxy);
  EXPECT_EQ(fetchPathOf("21000088"), FetchPath::ItemService);
  EXPECT_EQ(fetchPathOf("21000019"), FetchPath::OpenApi);
  EXPECT_EQ(fetchPathOf("21000098"), FetchPath::OpenApi);
  EXPECT_EQ(fetchPathOf("9"), FetchPath::OpenApi);
}

TEST(FetchPath, ProxyChecksumChangesWithIdAndSecret) {
  const Bytes body = itemProxyBody("521", AppSecret(kSecret));
  EXPECT_EQ(body, "_id=521&m=" + md5Hex("521" + kSecret));
  EXPECT_NE(itemProxyBody("522", AppSecret(kSecret)), body);
  // The first 10 characters, "_id=521&m=", are cut off so that only the checksums are compared.
  EXPECT_NE(itemProxyBody("521", AppSecret("x" + kSecret)).substr(10), body.substr(10));
}

// One worker of a run whose every host is the given local port.
struct OneWorker {
  explicit OneWorker(NetworkSettings network, ServiceSettings settings = {})
      : services(std::move(settings)), http(std::move(network)) {}
  // Members are built in the order they are declared, so run must stay below what it is given and
  // worker below run. The run refers to these members and does not copy the services: a test may
  // change them later and the worker sees it.
  ServiceSettings services;
  HttpClient http;
  FixedLiveSettings live;
  FixedClock clock{kAt};
  RecordingLog log;
  RunShared run{http, services, live, clock, log, {}, {}, {}, 1};
  WorkerContext worker{run, 1};
};

TEST(FetchPath, EachPathOnTheWire) {
  nettest::RawServer server([](const nettest::RawRequest&) { return nettest::reply("answer"); });
  NetworkSettings network;
  // Connections to port 80 of any host go to the local server, while the request keeps its own
  // host name, as the last check of the Host header shows.
  network.connectTo = {":80:127.0.0.1:" + std::to_string(server.port())};
  ServiceSettings services;
  services.item_proxy = "http://api.lanshan.test";
  services.item_service = "http://api.lanshan.test/item_page?id=";
  OneWorker one(network, services);

  // The keys end in 99, 88 and 11, so the calls take the proxy, the item service and the open API
  // in turn. The checks on requests[0] to requests[2] rely on this order.
  EXPECT_EQ(fetchItemData("521", {"21000099", AppSecret(kSecret)}, one.worker).body, "answer");
  EXPECT_EQ(fetchItemData("521", {"21000088", AppSecret(kSecret)}, one.worker).body, "answer");
  EXPECT_EQ(fetchItemData("521", {"21000011", AppSecret(kSecret)}, one.worker).body, "answer");
  // An id that is not a number goes nowhere.
  EXPECT_EQ(fetchItemData("521&m=0", {"21000099", AppSecret(kSecret)}, one.worker).outcome.end,
            ExchangeEnd::RefusedBeforeSending);

  // A service that is not configured is not asked.
  one.services.item_service.clear();
  EXPECT_EQ(fetchItemData("521", {"21000088", AppSecret(kSecret)}, one.worker).outcome.end,
            ExchangeEnd::RefusedBeforeSending);

  const auto requests = server.requests();
  // Five calls were made, but the two refused ones must not have reached the server.
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_TRUE(requests[0].head.starts_with("POST /item_get HTTP/1.1\r\n")) << requests[0].head;
  EXPECT_EQ(requests[0].body, "_id=521&m=" + md5Hex("521" + kSecret));
  EXPECT_TRUE(requests[1].head.starts_with("GET /item_page?id=521 HTTP/1.1\r\n")) << requests[1].head;
  // The blank of the timestamp and the last one of the fields travel encoded; nothing else changes.
  Text expected = itemRequest(one.clock, "21000011");
  // The request line holds only the path and query, so scheme and host are cut off.
  expected = expected.substr(expected.find("/router"));
  Text wire;
  // The sign was made over plain blanks, so encoding them comes after signing and leaves the sign
  // as it is.
  for (char c : expected) wire += c == ' ' ? Text("%20") : Text(1, c);
  EXPECT_EQ(requests[2].target(), wire);
  EXPECT_NE(requests[2].head.find("Host: gw.api.taobao.com"), std::string::npos);
}

TEST(FetchPath, TheMarketplaceAcceptsTheSignature) {
  testing::ScratchFolder home("download-api");
  sandbox::Sandbox marketplace(sandbox::SandboxOptions{home.path(), 3, 1, 3});
  ASSERT_TRUE(marketplace.start());
  // The settings come from the home folder given to the marketplace, and are read once it has
  // started.
  const ServiceSettings services = loadServiceSettings(home.path());
  OneWorker one(services.network, services);
  const sandbox::Item item = marketplace.corpus().item(0, 1);
  for (const sandbox::Credential& c : marketplace.corpus().allCredentials()) {
    const Answer answer = fetchItemData(item.id, {c.appKey, AppSecret(c.appSecret)}, one.worker);
    EXPECT_TRUE(answer.outcome.succeeded()) << c.appKey;
    // A finished exchange does not prove that the signature was accepted, since a refusal is an
    // answer too. The item's title in the decoded text does.
    const Text text = decodePage(answer.body);
    EXPECT_NE(text.find(item.title), Text::npos) << c.appKey << ": " << text.substr(0, 200);
  }
}

}  // namespace
}  // namespace lanshan
