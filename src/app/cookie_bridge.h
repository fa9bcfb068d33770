#pragma once
// Carries the login window's cookies into the core's cookie store, so that
// requests made after a login in the embedded browser send the session, and
// requests after a logout no longer do.
//
// The browser engine keeps its own store; every cookie it accepts is handed
// to a CookieSink on the window thread. The sink writes it into the shared
// HttpClient. Each cookie is also described as a Netscape cookie-file line
// (domain, subdomains, path, secure, expiry, name, value, with the
// "#HttpOnly_" prefix), the form libcurl's cookie engine reads, for a store
// that keeps all of a cookie's attributes.
#include <QNetworkCookie>
#include <cstdint>

#include "net/http.h"
#include "text/text.h"

namespace lanshan::app {

struct BrowserCookie {
  Text domain;  // ".taobao.com" for a domain cookie, the host for a host-only one
  Text path = "/";
  Text name;
  Text value;
  std::int64_t expires = 0;  // Unix seconds; 0 for a session cookie
  bool secure = false;
  bool httpOnly = false;
};

// The cookie as the browser engine reports it; `originHost` stands in for
// an empty domain (a host-only cookie).
BrowserCookie browserCookieOf(const QNetworkCookie& cookie, const Text& originHost = {});

// The Netscape cookie-file line of a cookie; empty when a field holds a tab,
// a line break or a ';' (such a line could not be read back as one cookie).
Text netscapeCookieLine(const BrowserCookie& cookie);

class CookieSink {
 public:
  virtual ~CookieSink() = default;
  virtual void cookieArrived(const BrowserCookie& cookie) = 0;
  // The browser dropped the cookie (a logout, an expiry).
  virtual void cookieRemoved(const BrowserCookie& cookie) = 0;
};

// Writes each arriving cookie into the shared HttpClient with all its
// attributes.
class HttpClientCookieSink final : public CookieSink {
 public:
  explicit HttpClientCookieSink(HttpClient& client) : client_(client) {}
  void cookieArrived(const BrowserCookie& cookie) override;
  // Written again as expired, which takes it out of the store.
  void cookieRemoved(const BrowserCookie& cookie) override;

 private:
  HttpClient& client_;
};

}  // namespace lanshan::app
