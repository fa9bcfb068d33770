#pragma once
// The embedded browser's side of the marketplace: one persistent profile in
// the program folder (browser/), so a login lasts across openings of the
// login window and across starts; its cookies, added and removed, are
// forwarded to the core's cookie store; the marketplace hosts reach the
// addresses services.ini maps them to (connect_to), and the configured
// ca_file is trusted for exactly those hosts. Every other certificate
// error stays refused.
//
// Made by main() (or a test) on the window thread after the QApplication;
// prepareBrowserEngine must run before the first browser object exists.
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <filesystem>
#include <string>

#include "net/services.h"

class QWebEnginePage;
class QWebEngineProfile;

namespace lanshan::app {

class CookieSink;

// Chromium's host-resolver rules for the connect_to entries
// ("HOST:PORT:TO_HOST:TO_PORT", an empty HOST for every host): one
// "MAP host:port to_host:to_port" each, joined by ", ". Entries that are
// not of that form are left out.
QString hostResolverRules(const NetworkSettings& network);

// True when a connect_to entry covers host:port.
bool mappedByConnectTo(const NetworkSettings& network, const QString& host, int port);

// True when `chain` (leaf first) verifies up to a certificate of the PEM
// file `caFile` and the leaf is valid for `host`.
bool chainTrustedBy(const QList<QSslCertificate>& chain, const std::string& caFile, const QString& host);

// Adds the host rules to QTWEBENGINE_CHROMIUM_FLAGS (keeping what is there).
void prepareBrowserEngine(const NetworkSettings& network);

class BrowserSession final : public QObject {
  Q_OBJECT
 public:
  BrowserSession(const std::filesystem::path& programFolder, const NetworkSettings& network, CookieSink& sink,
                 QObject* parent = nullptr);
  ~BrowserSession() override;

  // A page on the session's profile, owned by `parent`; nullptr in a build
  // without the browser engine.
  QWebEnginePage* newPage(QObject* parent);

  // Hands every stored cookie to the sink (at start, so the core's requests
  // carry a login of an earlier start).
  void forwardStoredCookies();

 private:
  NetworkSettings network_;
  QWebEngineProfile* profile_ = nullptr;
};

}  // namespace lanshan::app
