#include "app/cookie_bridge.h"

#include <QDateTime>

namespace lanshan::app {
namespace {

Text bytesOf(const QByteArray& bytes) { return Text(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

bool storable(const Text& field) { return field.find_first_of("\t\r\n;") == Text::npos; }

}  // namespace

BrowserCookie browserCookieOf(const QNetworkCookie& cookie, const Text& originHost) {
  BrowserCookie out;
  out.domain = cookie.domain().isEmpty() ? originHost : bytesOf(cookie.domain().toUtf8());
  out.path = cookie.path().isEmpty() ? Text("/") : bytesOf(cookie.path().toUtf8());
  out.name = bytesOf(cookie.name());
  out.value = bytesOf(cookie.value());
  out.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
  out.secure = cookie.isSecure();
  out.httpOnly = cookie.isHttpOnly();
  return out;
}

Text netscapeCookieLine(const BrowserCookie& cookie) {
  if (cookie.domain.empty() || cookie.name.empty() || !storable(cookie.domain) || !storable(cookie.path) ||
      !storable(cookie.name) || !storable(cookie.value)) {
    return {};
  }
  const bool domainCookie = cookie.domain.front() == '.';
  Text line = cookie.httpOnly ? "#HttpOnly_" : "";
  line += cookie.domain + "\t" + (domainCookie ? "TRUE" : "FALSE") + "\t" + cookie.path + "\t" +
          (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" + cookie.name + "\t" +
          cookie.value;
  return line;
}

void HttpClientCookieSink::cookieArrived(const BrowserCookie& cookie) {
  // Domain, path, expiry, secure and HttpOnly travel with the cookie, so a
  // secure session cookie is never sent over plain http.
  const Text line = netscapeCookieLine(cookie);
  if (!line.empty()) client_.importCookieLine(line);
}

void HttpClientCookieSink::cookieRemoved(const BrowserCookie& cookie) {
  BrowserCookie expired = cookie;
  if (expired.value.empty()) expired.value.assign(1, '-');  // a line needs all seven fields
  expired.expires = 1;  // long past: the store drops it (0 would mean a session cookie)
  const Text line = netscapeCookieLine(expired);
  if (!line.empty()) client_.importCookieLine(line);
}

}  // namespace lanshan::app
