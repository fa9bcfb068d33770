// The desktop program as a process: a program folder with nothing in it
// (no services.ini, no credentials) starts and stays up, and a second copy
// on the same folder hands over to the first and ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "support/scratch_folder.h"

using namespace lanshan::testing;

namespace {

QString programPath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/lanshan"); }

void prepare(QProcess& process, const ScratchFolder& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
  process.setProcessEnvironment(environment);
  process.setProgram(programPath());
  process.setArguments({QStringLiteral("--home"), QString::fromStdString(home.path().string())});
  process.setProcessChannelMode(QProcess::MergedChannels);
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithoutSettingsAndRunsOnce() {
    if (!QFileInfo::exists(programPath())) QSKIP("the desktop program was not built");
    ScratchFolder home("app-program");
    QProcess first;
    prepare(first, home);
    first.start();
    QVERIFY(first.waitForStarted(10000));
    // Up until the options file exists, and still up a moment later: no
    // credentials no longer end the program at its splash window.
    const auto options = home.path() / "options" / "options.ini";
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(options), 20000);
    // It says what is missing and goes on.
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += first.readAll()).contains("还没有设置接口凭据来源"), 20000);
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);

    QProcess second;
    prepare(second, home);
    second.start();
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000)) {
      first.kill();
      first.waitForFinished(5000);
    }
  }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "program.moc"
