// The cookie difference an engine without change reports needs: each
// reading of the whole store against the one before it, told to the sink
// as cookies arrived and removed; late answers, a watcher that is gone and
// an oversized store.
#include "app/cookie_watcher.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "fakes.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {

// "domain path name=value expires [secure]", the fields split by blanks.
app::BrowserCookie cookieOf(const QString& line) {
  // The first three fields are required, as at() gives no fallback; expiry and "secure" may be
  // left off. The split keeps empty parts, so two blanks in a row would shift each later field by
  // one.
  const QStringList fields = line.split(QLatin1Char(' '));
  app::BrowserCookie cookie;
  cookie.domain = fields.at(0).toStdString();
  cookie.path = fields.at(1).toStdString();
  const QString pair = fields.at(2);
  cookie.name = pair.section(QLatin1Char('='), 0, 0).toStdString();
  // An open-ended section runs to the end of the text, so a value that itself holds '=' stays
  // whole: "a=b=c" gives the name "a" and the value "b=c".
  cookie.value = pair.section(QLatin1Char('='), 1).toStdString();
  // No expiry means 0, and toLongLong also gives 0 for text that is not a number.
  cookie.expires = fields.size() > 3 ? fields.at(3).toLongLong() : 0;
  cookie.secure = fields.size() > 4 && fields.at(4) == QLatin1String("secure");
  return cookie;
}

// Keeps the order of the lines; the row with one cookie twice in a reading depends on it, since
// there the last one counts.
std::vector<app::BrowserCookie> cookiesOf(const QStringList& lines) {
  std::vector<app::BrowserCookie> out;
  for (const QString& line : lines) out.push_back(cookieOf(line));
  return out;
}

// Domain, path, expiry and the secure flag are left out, so two cookies that differ just in those
// read the same in a comparison.
QStringList namesOf(const std::vector<app::BrowserCookie>& cookies) {
  QStringList out;
  for (const app::BrowserCookie& cookie : cookies) {
    out << QString::fromStdString(cookie.name + "=" + cookie.value);
  }
  return out;
}

// A store that answers when the test says so, as an engine's asynchronous
// call does.
class HeldSource final : public app::CookieSource {
 public:
  // Keeps the callback and returns at once. Its index in `waiting` is the order of the calls,
  // which lets a test answer the second reading before the first.
  void readCookies(std::function<void(std::vector<app::BrowserCookie>)> listed) override {
    waiting.push_back(std::move(listed));
  }
  // The callback stays in the list after it has run, so later indexes do not move. at() throws
  // when fewer readings were asked for than the test expects.
  void answer(std::size_t which, const QStringList& lines) { waiting.at(which)(cookiesOf(lines)); }
  std::vector<std::function<void(std::vector<app::BrowserCookie>)>> waiting;
};

}  // namespace

// The table test calls cookieDifference on two plain lists; the others run a CookieWatcher between
// a HeldSource and a KeptCookies and choose when each answer comes.
class CookieWatcherTest : public QObject {
  Q_OBJECT

 private slots:
  // `before` and `now` are lines for cookieOf, `arrived` and `removed` are "name=value" as namesOf
  // writes them. The lists are compared in order, so a row also fixes the order in which cookies
  // are told.
  void differenceBetweenTwoReadings_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QStringList>("arrived");
    QTest::addColumn<QStringList>("removed");
    const QString session = QStringLiteral(".taobao.com / _tb_token_=abc 0");
    const QString nick = QStringLiteral(".taobao.com / _nk_=seller 1900000000");
    QTest::newRow("first reading: everything arrives")
        << QStringList{} << QStringList{session, nick} << QStringList{"_tb_token_=abc", "_nk_=seller"} << QStringList{};
    QTest::newRow("nothing changed") << QStringList{session, nick} << QStringList{session, nick} << QStringList{}
                                     << QStringList{};
    // Domain, path and name are unchanged, so the old value is replaced and not reported as
    // removed.
    QTest::newRow("a new value arrives again") << QStringList{session} << QStringList{".taobao.com / _tb_token_=xyz 0"}
                                               << QStringList{"_tb_token_=xyz"} << QStringList{};
    // namesOf shows no expiry, so the arrival looks the same as the cookie before it; that it is
    // listed at all is what the row checks.
    QTest::newRow("a new expiry arrives again")
        << QStringList{nick} << QStringList{".taobao.com / _nk_=seller 1900000999"} << QStringList{"_nk_=seller"}
        << QStringList{};
    QTest::newRow("becoming secure arrives again")
        << QStringList{nick} << QStringList{".taobao.com / _nk_=seller 1900000000 secure"} << QStringList{"_nk_=seller"}
        << QStringList{};
    QTest::newRow("a logout removes") << QStringList{session, nick} << QStringList{nick} << QStringList{}
                                      << QStringList{"_tb_token_=abc"};
    QTest::newRow("the same name on another path is another cookie")
        << QStringList{session} << QStringList{session, ".taobao.com /member _tb_token_=m 0"}
        << QStringList{"_tb_token_=m"} << QStringList{};
    // Both lists hold the same text but mean different cookies: the one for login.taobao.com
    // arrives and the one for .taobao.com is removed.
    QTest::newRow("the same name for another host is another cookie")
        << QStringList{session} << QStringList{"login.taobao.com / _tb_token_=abc 0"} << QStringList{"_tb_token_=abc"}
        << QStringList{"_tb_token_=abc"};
    // Case is ignored when deciding whether a cookie is still there, but a changed spelling is
    // enough to tell it again.
    QTest::newRow("letter case of the domain: told again, never removed")
        << QStringList{session} << QStringList{".TAOBAO.com / _tb_token_=abc 0"} << QStringList{"_tb_token_=abc"}
        << QStringList{};
    QTest::newRow("twice in one reading: the last counts, once")
        << QStringList{} << QStringList{".taobao.com / a=1 0", ".taobao.com / a=2 0"} << QStringList{"a=2"}
        << QStringList{};
  }

  void differenceBetweenTwoReadings() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, now);
    QFETCH(QStringList, arrived);
    QFETCH(QStringList, removed);
    const app::CookieChanges changes = app::cookieDifference(cookiesOf(before), cookiesOf(now));
    QCOMPARE(namesOf(changes.arrived), arrived);
    QCOMPARE(namesOf(changes.removed), removed);
  }

  // Follows three readings: the first has nothing before it, so t=1 and cna=x arrive; the second
  // brings t=2 and _nk_ while the unchanged cna stays unmentioned; the third lacks t and _nk_,
  // which are removed with the last values seen.
  void eachReadingIsToldToTheSinkAgainstThePreviousOne() {
    HeldSource source;
    KeptCookies sink;
    app::CookieWatcher watcher(source, sink);
    std::vector<app::CookieChanges> told;
    const auto keep = [&told](const app::CookieChanges& changes) { told.push_back(changes); };

    watcher.reread(keep);  // the login page has loaded
    source.answer(0, {".taobao.com / t=1 0", ".taobao.com / cna=x 0"});
    watcher.reread(keep);  // after the login
    source.answer(1, {".taobao.com / t=2 0", ".taobao.com / cna=x 0", ".taobao.com / _nk_=seller 0"});
    watcher.reread(keep);  // the window closes after a logout
    source.answer(2, {".taobao.com / cna=x 0"});

    // The sink only appends, so t=1 is still listed after t=2 replaced it, and removed cookies
    // stay here too.
    QCOMPARE(namesOf(sink.cookies), (QStringList{"t=1", "cna=x", "t=2", "_nk_=seller"}));
    QCOMPARE(namesOf(sink.removed), (QStringList{"t=2", "_nk_=seller"}));
    QCOMPARE(told.size(), std::size_t{3});
    QCOMPARE(namesOf(told[2].removed), (QStringList{"t=2", "_nk_=seller"}));
    QVERIFY(told[2].arrived.empty());
  }

  // Two readings are open at once and the second is answered first. The late first answer must not
  // reach the sink, or t=old would overwrite the newer value; its callback still runs, with
  // `stale` set, so whoever waits for it is not left hanging.
  void anAnswerOvertakenByALaterOneIsDropped() {
    HeldSource source;
    KeptCookies sink;
    app::CookieWatcher watcher(source, sink);
    std::vector<app::CookieChanges> told;
    watcher.reread([&told](const app::CookieChanges& changes) { told.push_back(changes); });
    watcher.reread([&told](const app::CookieChanges& changes) { told.push_back(changes); });
    source.answer(1, {".taobao.com / t=new 0"});
    source.answer(0, {".taobao.com / t=old 0", ".taobao.com / gone=1 0"});
    QCOMPARE(namesOf(sink.cookies), QStringList{"t=new"});
    QVERIFY(sink.removed.empty());
    QCOMPARE(told.size(), std::size_t{2});
    // `told` is in the order of the answers, not of the calls: entry 0 belongs to the second
    // reread.
    QVERIFY(!told[0].stale);
    QVERIFY(told[1].stale);

    // The next reading is measured against the newer one.
    watcher.reread();
    // Had the dropped answer become the base, t=new would arrive a second time and the sink would
    // hold two cookies.
    source.answer(2, {".taobao.com / t=new 0"});
    QCOMPARE(sink.cookies.size(), std::size_t{1});
  }

  void anAnswerAfterTheWatcherIsGoneIsIgnored() {
    HeldSource source;
    KeptCookies sink;
    bool told = false;
    {
      // The inner scope ends the watcher while the source still holds its callback, so that
      // callback must not touch the watcher or the sink when it is called below.
      app::CookieWatcher watcher(source, sink);
      watcher.reread([&told](const app::CookieChanges&) { told = true; });
    }
    source.answer(0, {".taobao.com / t=1 0"});
    QVERIFY(!told);
    QVERIFY(sink.cookies.empty());
  }

  void anOversizedStoreIsCut() {
    HeldSource source;
    KeptCookies sink;
    app::CookieWatcher watcher(source, sink);
    std::size_t leftOut = 0;
    watcher.reread([&leftOut](const app::CookieChanges& changes) { leftOut = changes.leftOut; });
    QStringList many;
    for (std::size_t i = 0; i < app::kMostCookies + 5; ++i) {
      // The number in the name makes each cookie distinct; equal ones would be merged as one
      // cookie and the limit would not be reached.
      many << QStringLiteral(".taobao.com / c%1=v 0").arg(i);
    }
    source.answer(0, many);
    // Five more than the limit were offered, so five are counted as left out and exactly
    // kMostCookies reach the sink.
    QCOMPARE(leftOut, std::size_t{5});
    QCOMPARE(sink.cookies.size(), app::kMostCookies);
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  CookieWatcherTest test;
  // qExec returns the number of failed tests, which becomes the exit status, so zero means that
  // all passed.
  return QTest::qExec(&test, argc, argv);
}
#include "cookie_watcher.moc"
