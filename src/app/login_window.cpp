#include "app/login_window.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>
#else
#include <QTextBrowser>
#endif

#include "app/browser_session.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

using ui::u8;

LoginWindow::LoginWindow(const QString& loginPage, CookieSink& sink, BrowserSession* session, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(u8(ui::texts::kLoginTitle));
  setModal(true);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(596, 471);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
#ifdef LANSHAN_HAVE_WEBENGINE
  auto* view = new QWebEngineView(this);
  view_ = view;
  if (session != nullptr) {
    view->setPage(session->newPage(view));
  } else {
    // A profile of its own: nothing of the login is written to disk by the
    // browser, and only its cookies are handed on.
    auto* profile = new QWebEngineProfile;
    profile_ = profile;
    const Text host = ui::fromQ(QUrl(loginPage).host());
    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            [&sink, host](const QNetworkCookie& cookie) { sink.cookieArrived(browserCookieOf(cookie, host)); });
    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
            [&sink, host](const QNetworkCookie& cookie) { sink.cookieRemoved(browserCookieOf(cookie, host)); });
    view->setPage(new QWebEnginePage(profile, view));
  }
  view->setMinimumSize(596, 384);
  layout->addWidget(view, 1);
  view->load(QUrl(loginPage));
#else
  (void)sink;
  (void)session;
  auto* view = new QTextBrowser(this);
  view->setOpenExternalLinks(true);
  view->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(loginPage.toHtmlEscaped()));
  view->setMinimumSize(596, 384);
  layout->addWidget(view, 1);
#endif
  QString note = u8(ui::texts::kLoginNote);
  note.remove(QLatin1Char('\r'));
  auto* label = new QLabel(note);
  label->setContentsMargins(8, 4, 8, 0);
  layout->addWidget(label);
}

LoginWindow::~LoginWindow() {
  delete view_;
  delete profile_;
}

}  // namespace lanshan::app
