// Address splitting and cookie text rules of the runners and the cookie bridge.
#include <gtest/gtest.h>

#include "net/http.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(AddressParts, HostPathAndPort) {
  struct Case {
    const char* address;
    const char* host;
    const char* path;
    int port;
  };
  const Case cases[] = {
      {"http://Item.Taobao.com/item.htm?id=1", "item.taobao.com", "/item.htm?id=1", 80},
      {"a.b.c/item.htm?id=1", "a.b.c", "/item.htm?id=1", 80},
      {"http://a.b.c", "a.b.c", "/", 80},
      {"http://a.b.c:8080/x/y", "a.b.c", "/x/y", 8080},
      {"HTTP://a.b.c:82", "http", "//a.b.c:82", 82},  // the scheme is removed in exact case only
      {"localhost:81/x", "localhost", "/x", 81},
      // "https://" inside the query is removed from the host search as well
      {"http://a.b/x?u=https://c.d/", "a.b", "/x?u=https://c.d/", 80},
      // a colon after the first "/" is no port
      {"http://a.b/x?p=a:9", "a.b", "/x?p=a:9", 80},
      {"http://a.b:99999/", "a.b", "/", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hostOf(c.address), c.host) << c.address;
    EXPECT_EQ(pathOf(c.address), c.path) << c.address;
    EXPECT_EQ(portOf(c.address), c.port) << c.address;
  }
}

// The structure of an address as libcurl's parser reads it.
TEST(AddressParts, LibcurlReadsTheStructure) {
  const SplitAddress full = splitAddress("HTTPS://User@Shop.Example:8443/a/b?c=1#top");
  ASSERT_EQ(full.problem, AddressProblem::None);
  EXPECT_EQ(full.parts.scheme, "https");
  EXPECT_EQ(full.parts.userInfo, "User");
  EXPECT_EQ(full.parts.host, "shop.example");
  EXPECT_EQ(full.parts.port, 8443);
  EXPECT_EQ(full.parts.path, "/a/b");
  EXPECT_EQ(full.parts.query, "c=1");

  const SplitAddress bare = splitAddress("item.taobao.com");
  ASSERT_EQ(bare.problem, AddressProblem::None);
  EXPECT_EQ(bare.parts.scheme, "http");
  EXPECT_EQ(bare.parts.port, 0);
  EXPECT_EQ(bare.parts.path, "/");

  // GBK bytes and blanks are read as they go out: percent-encoded.
  const SplitAddress pasted = splitAddress("http://item.taobao.com/search?q=" + "年"_gbk + " a");
  ASSERT_EQ(pasted.problem, AddressProblem::None);
  EXPECT_EQ(pasted.parts.query, "q=%C4%EA%20a");

  EXPECT_EQ(splitAddress("http://a.b:99999/").problem, AddressProblem::BadPort);
  EXPECT_EQ(splitAddress("http://a.b:x/").problem, AddressProblem::BadPort);
  EXPECT_EQ(splitAddress("http:// /").problem, AddressProblem::NotAnAddress);
}

TEST(AddressParts, AnExplicitPortIsFoundOrRefused) {
  const std::pair<const char*, int> cases[] = {
      {"https://item.taobao.com:8443/x", 8443}, {"http://item.taobao.com/x", 0},
      {"http://a.b/x?u=http://c.d:81/", 0},     {"http://a.b:99999/", -1},
      {"http://a.b:port/", -1},
  };
  for (const auto& [address, port] : cases) EXPECT_EQ(explicitPortOf(address), port) << address;
}

TEST(AddressParts, TheAddressHandedToLibcurl) {
  EXPECT_EQ(composeAddress(false, "item.taobao.com", 0, "/x y?q=" + "年"_gbk),
            "http://item.taobao.com/x%20y?q=%C4%EA");
  EXPECT_EQ(composeAddress(true, "item.taobao.com", 8443, "/"), "https://item.taobao.com:8443/");
  for (const char* host : {"", "evil@item.taobao.com", "a b", "a:1", "a/b"}) {
    EXPECT_EQ(composeAddress(false, host, 0, "/"), "") << host;
  }
}

TEST(AddressParts, CookieDomain) {
  struct Case {
    const char* address;
    const char* domain;
  };
  const Case cases[] = {
      {"https://a.b.c:443/item.htm", "b.c"},
      {"localhost/x", "localhost"},
      {"http://Item.Taobao.COM/item.htm?id=1", "taobao.com"},
      {"taobao.com", "taobao.com"},
      {"http://x/?r=https://a.b.c", "x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cookieDomainOf(c.address), c.domain) << c.address;
}

TEST(CookieText, Merge) {
  struct Case {
    const char* oldCookies;
    const char* newCookies;
    const char* merged;
  };
  const Case cases[] = {
      {"a=1; b=2", "b=3", "a=1; b=3;"},
      {"uid=7", "id=5", "uid=7; id=5;"},  // a name inside another name is no match
      {"a=1; b=", "", "a=1;"},            // a cookie without value is dropped
      {"", "", ""},
      {"", "x=1; y=2; ", "x=1; y=2;"},
      {"a=1; B=2", "b=3; c=4", "a=1; b=3; c=4;"},  // names match trimmed and without regard to case
      {"a=1", "a=", ""},
      {"a=1;;b=2", "", "a=1; b=2;"},
      {"t=x=y", "", "t=x=y;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergeCookies(c.oldCookies, c.newCookies), c.merged) << c.oldCookies << " + " << c.newCookies;
  }
}

}  // namespace
}  // namespace lanshan
