/*
 * Turns the connect_to entries into host rules for the browser engine and uses the same entries to
 * decide which certificate errors a page may pass. Both sides read an entry through
 * parseConnectTo, so one it refuses neither maps a host nor excuses a certificate. An error is
 * accepted only when mappedByConnectTo and chainTrustedBy both say yes. Cookies go one way, from
 * the profile's store signals to the sink. Without LANSHAN_HAVE_WEBENGINE there is no profile and
 * newPage gives nullptr, while the rule and chain functions still work.
 */
#include "app/browser_session.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QByteArray>
#include <QStringList>
#include <QUrl>
#include <cstdlib>
#include <memory>
#include <optional>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#endif

#include "app/cookie_bridge.h"
#include "text/path_text.h"

namespace lanshan::app {
namespace {

// Ports stay text so that an empty one can mean "every port" on the left side and "port unchanged"
// on the right.
struct ConnectTo {
  QString host;  // empty: every host
  QString port;  // empty: every port
  QString toHost;
  QString toPort;
};

// One field of "a:b:c:d", where a host may be an IPv6 address in brackets.
bool takeField(QString& rest, QString& field) {
  // The colons inside "[::1]" belong to the address, so the field runs to the closing bracket and
  // keeps both brackets.
  if (rest.startsWith(QLatin1Char('['))) {
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    if (close < 0) return false;
    field = rest.left(close + 1);
    rest = rest.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':'))) return false;
    rest = rest.mid(1);
    return true;
  }
  // With no colon left the field takes the whole rest, and the fields after it come out empty
  // instead of failing.
  const qsizetype colon = rest.indexOf(QLatin1Char(':'));
  field = colon < 0 ? rest : rest.left(colon);
  rest = colon < 0 ? QString() : rest.mid(colon + 1);
  return true;
}

std::optional<ConnectTo> parseConnectTo(const std::string& entry) {
  QString rest = QString::fromStdString(entry).trimmed();
  if (rest.count(QLatin1Char(':')) < 3 && !rest.contains(QLatin1Char('['))) return std::nullopt;
  ConnectTo c;
  if (!takeField(rest, c.host) || !takeField(rest, c.port) || !takeField(rest, c.toHost)) return std::nullopt;
  // The last field is all that remains, so a surplus colon lands in toPort ("2:3") and fails the
  // number check below.
  c.toPort = rest;
  // The fields end up in a comma-separated list inside a quoted flag, where a comma, a space or a
  // quote would change its meaning.
  static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:*");
  for (const QString* field : {&c.host, &c.port, &c.toHost, &c.toPort}) {
    for (QChar ch : *field) {
      if (!allowed.contains(ch)) return std::nullopt;  // nothing that could end a rule
    }
  }
  bool numeric = true;
  if (!c.port.isEmpty()) c.port.toInt(&numeric);
  if (!numeric) return std::nullopt;
  if (!c.toPort.isEmpty()) c.toPort.toInt(&numeric);
  // An entry with neither a target host nor a target port would move nothing.
  if (!numeric || (c.toHost.isEmpty() && c.toPort.isEmpty())) return std::nullopt;
  return c;
}

}  // namespace

QString hostResolverRules(const NetworkSettings& network) {
  QStringList rules;
  for (const std::string& entry : network.connectTo) {
    const std::optional<ConnectTo> c = parseConnectTo(entry);
    if (!c) continue;
    const QString from = (c->host.isEmpty() ? QStringLiteral("*") : c->host) +
                         (c->port.isEmpty() ? QString() : QStringLiteral(":") + c->port);
    // An empty target host keeps the host (only the port moves), which a
    // rule says by naming it; a rule for every host cannot, so it is left out.
    QString toHost = c->toHost;
    if (toHost.isEmpty()) {
      if (c->host.isEmpty()) continue;
      toHost = c->host;
    }
    // "shop.test:443::8443" becomes "MAP shop.test:443 shop.test:8443".
    rules << QStringLiteral("MAP %1 %2")
                 .arg(from, toHost + (c->toPort.isEmpty() ? QString() : QStringLiteral(":") + c->toPort));
  }
  return rules.join(QStringLiteral(", "));
}

bool mappedByConnectTo(const NetworkSettings& network, const QString& host, int port) {
  for (const std::string& entry : network.connectTo) {
    const std::optional<ConnectTo> c = parseConnectTo(entry);
    if (!c) continue;
    // Host names do not depend on case, so "SHOP.test" matches an entry for "shop.test".
    const bool hostMatches = c->host.isEmpty() || c->host.compare(host, Qt::CaseInsensitive) == 0;
    const bool portMatches = c->port.isEmpty() || c->port.toInt() == port;
    if (hostMatches && portMatches) return true;
  }
  return false;
}

// Runs an OpenSSL verification of its own against a store that holds nothing but caFile, so the
// system's authorities do not count here. Every failure on the way gives false.
bool chainTrustedBy(const QList<QSslCertificate>& chain, const std::string& caFile, const QString& host) {
  // The host must not be empty: OpenSSL takes an empty name as "no name check", and the leaf would
  // then pass for any host.
  if (chain.isEmpty() || caFile.empty() || host.isEmpty()) return false;
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
  if (!store || X509_STORE_load_locations(store.get(), caFile.c_str(), nullptr) != 1) return false;
  const auto toX509 = [](const QSslCertificate& certificate) -> X509* {
    const QByteArray der = certificate.toDer();
    // d2i_X509 moves the pointer it is given, so it gets this separate one and not the array's
    // own.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_X509(nullptr, &bytes, der.size());
  };
  std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(chain.first()), X509_free);
  if (!leaf) return false;
  // The certificates after the leaf can help to build the path but are not trusted by themselves;
  // the path must still end in the store.
  std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> rest(
      sk_X509_new_null(), [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); });
  for (qsizetype i = 1; i < chain.size(); ++i) {
    if (X509* certificate = toX509(chain[i])) sk_X509_push(rest.get(), certificate);
  }
  // Declared after store, leaf and rest, so it is destroyed before them; it only points to them.
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
  if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), rest.get()) != 1) return false;
  // Owned by the context, so not freed here. The host set on it makes X509_verify_cert check the
  // leaf's name along with the path.
  X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
  const QByteArray name = host.toLatin1();
  if (X509_VERIFY_PARAM_set1_host(parameters, name.constData(), static_cast<std::size_t>(name.size())) != 1) {
    return false;
  }
  return X509_verify_cert(context.get()) == 1;
}

void prepareBrowserEngine(const NetworkSettings& network) {
  const QString rules = hostResolverRules(network);
  if (rules.isEmpty()) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.isEmpty()) flags += ' ';
  // The rules contain spaces, so the quotes keep them together as one flag value.
  flags += "--host-resolver-rules=\"" + rules.toLatin1() + "\"";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

BrowserSession::BrowserSession(const std::filesystem::path& programFolder, const NetworkSettings& network,
                               CookieSink& sink, QObject* parent)
    : QObject(parent), network_(network) {
#ifdef LANSHAN_HAVE_WEBENGINE
  // A profile with a name can keep its data on disk; one without a name is off the record.
  profile_ = new QWebEngineProfile(QStringLiteral("login"), this);
  const QString folder = QString::fromStdString(utf8OfPath(programFolder / "browser"));
  profile_->setPersistentStoragePath(folder);
  profile_->setCachePath(folder + QStringLiteral("/cache"));
  // Also stores cookies the site meant for one session only, so a login that rests on them
  // survives a restart.
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  QWebEngineCookieStore* store = profile_->cookieStore();
  // The sink is held by reference and must live as long as this session, whose end breaks both
  // connections.
  connect(store, &QWebEngineCookieStore::cookieAdded, this,
          [&sink](const QNetworkCookie& cookie) { sink.cookieArrived(browserCookieOf(cookie)); });
  connect(store, &QWebEngineCookieStore::cookieRemoved, this,
          [&sink](const QNetworkCookie& cookie) { sink.cookieRemoved(browserCookieOf(cookie)); });
#else
  (void)programFolder;
  (void)sink;
#endif
}

BrowserSession::~BrowserSession() = default;

// Qt wants a profile to outlive its pages, and this profile goes with the session, so `parent`
// must delete the page before that.
QWebEnginePage* BrowserSession::newPage(QObject* parent) {
#ifdef LANSHAN_HAVE_WEBENGINE
  auto* page = new QWebEnginePage(profile_, parent);
  const NetworkSettings network = network_;
  connect(page, &QWebEnginePage::certificateError, page, [network](const QWebEngineCertificateError& error) {
    // Accepting and rejecting are not const, so the answer is given through a copy of the signal's
    // argument.
    QWebEngineCertificateError answer = error;
    const QUrl url = error.url();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    // Only a host the settings send to a stand-in, and only with a chain of
    // the configured CA; everything else keeps the browser's refusal.
    if (mappedByConnectTo(network, url.host(), port) &&
        chainTrustedBy(error.certificateChain(), network.caFile, url.host())) {
      answer.acceptCertificate();
    } else {
      answer.rejectCertificate();
    }
  });
  return page;
#else
  (void)parent;
  return nullptr;
#endif
}

void BrowserSession::forwardStoredCookies() {
#ifdef LANSHAN_HAVE_WEBENGINE
  // Loading makes the store emit cookieAdded for each cookie, later and not within this call; the
  // constructor's connection passes them to the sink.
  profile_->cookieStore()->loadAllCookies();
#endif
}

}  // namespace lanshan::app
