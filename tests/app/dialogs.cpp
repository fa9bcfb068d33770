// The settings page's binding, the page-range dialog and the multi-address
// window.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/settings_page.h"
#include "fakes.h"
#include "text/gbk_literal.h"
#include "ui/multi_address_window.h"
#include "ui/page_range_dialog.h"
#include "ui/qt_text.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsPageShowsWhatIsLoaded() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.loaded.page.downloadChecked = false;
    store.loaded.page.failureItem = 2;
    store.loaded.page.hyperlinkMode = HyperlinkMode::Replace;
    store.loaded.page.linkBox = "http://mine/"_gbk;
    store.loaded.page.qccx = true;
    store.loaded.page.sssx = true;
    store.loaded.page.ta4Checked = true;
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    const auto& c = page.controls();
    QVERIFY(!c.download->isChecked());
    QCOMPARE(c.failure->currentText(), q("删除图片"));
    QVERIFY(c.linkReplace->isChecked());
    QCOMPARE(c.linkBox->text(), QStringLiteral("http://mine/"));
    QVERIFY(c.option4->isChecked());
    QVERIFY(c.option7->isChecked());
    QVERIFY(!c.option1->isChecked());
    QVERIFY(c.ta4->isChecked());
    QVERIFY(!c.ta5->isChecked());
    // The page reads back exactly what it shows.
    const SettingsModel model = page.model();
    QCOMPARE(model.failureItem, 2);
    QCOMPARE(model.hyperlinkMode, HyperlinkMode::Replace);
    QCOMPARE(model.linkBox, Text("http://mine/"));
    QVERIFY(model.qccx && model.sssx && model.ta4Checked && !model.zly);
  }

  void anUnknownHyperlinkValueChecksNoRadioButton() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.loaded.page.hyperlinkMode = HyperlinkMode::None;
    app::SettingsPage page(store, prompter);
    page.controls().linkRemove->setChecked(true);
    page.loadOptions();
    QVERIFY(!page.controls().linkKeep->isChecked());
    QVERIFY(!page.controls().linkRemove->isChecked());
    QVERIFY(!page.controls().linkReplace->isChecked());
    QCOMPARE(page.model().hyperlinkMode, HyperlinkMode::None);
  }

  void saveShowsTheStoresAnswer_data() {
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("saved") << true << q("提示") << q("已经保存！");
    QTest::newRow("no failure mode") << false << q("信息：") << q("请设置图片下载失败处理方式");
    QTest::newRow("no link") << false << q("信息：") << q("请填写待替换链接！");
  }
  void saveShowsTheStoresAnswer() {
    QFETCH(bool, saved);
    QFETCH(QString, title);
    QFETCH(QString, message);
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.answer = {saved, ui::fromQ(message), ui::fromQ(title)};
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    page.controls().linkReplace->setChecked(true);
    page.controls().option5->setChecked(true);
    QTest::mouseClick(page.controls().save, Qt::LeftButton);
    QCOMPARE(store.saved.size(), std::size_t{1});
    QCOMPARE(store.saved[0].hyperlinkMode, HyperlinkMode::Replace);
    QVERIFY(store.saved[0].zdyzbb);
    QCOMPARE(prompter.messages.size(), std::size_t{1});
    QCOMPARE(prompter.messages[0].title, title);
    QCOMPARE(prompter.messages[0].text, message);
  }

  void pageRangeRules_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    const QString bad = q("起始页或结束页输入有误！请修改！");
    const QString wide = q("超始页大于结束页或间隔大于35页！请修改！");
    QTest::newRow("1-36") << "1" << "36" << QString();
    QTest::newRow("5-40") << "5" << "40" << QString();
    QTest::newRow("1-37") << "1" << "37" << wide;
    QTest::newRow("reversed") << "10" << "5" << wide;
    QTest::newRow("first is the page count") << "40" << "40" << bad;
    QTest::newRow("past the end") << "1" << "41" << bad;
    QTest::newRow("zero") << "0" << "3" << bad;
    QTest::newRow("words") << "abc" << "3" << bad;
    QTest::newRow("empty") << "" << "" << bad;
  }
  void pageRangeRules() {
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, refusal);
    ui::PageRangeDialog dialog(40);
    QCOMPARE(dialog.windowTitle(), q("待列出宝贝数量太多！"));
    QVERIFY(dialog.firstBox()->text().isEmpty() && dialog.lastBox()->text().isEmpty());
    dialog.open();
    dialog.firstBox()->setText(first);
    dialog.lastBox()->setText(last);
    dialog.confirm();
    if (refusal.isEmpty()) {
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QVERIFY(!dialog.isVisible());
      QVERIFY(dialog.errorLine()->isHidden());
    } else {
      QVERIFY(dialog.isVisible());
      QVERIFY(!dialog.errorLine()->isHidden());
      QCOMPARE(dialog.errorLine()->text(), refusal);
    }
  }

  void pageRangeDialogClosesOnlyWhenAccepted() {
    ui::PageRangeDialog dialog(40);
    dialog.open();
    dialog.close();
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    dialog.firstBox()->setText("1");
    dialog.lastBox()->setText("2");
    dialog.confirm();
    QVERIFY(!dialog.isVisible());
  }

  void multiAddressCountsAndCleans() {
    ui::MultiAddressWindow window(QString::fromUtf8("  http://a\r\nhttp://b  "));
    QCOMPARE(window.windowTitle(), q("请按照提示输入"));
    QCOMPARE(window.editBox()->toPlainText(), QStringLiteral("http://a\nhttp://b"));
    QCOMPARE(window.countLabel()->text(), q("当前共：[2]行"));
    window.editBox()->setPlainText(QStringLiteral("http://a\n\n  \nhttp://b\n"));
    QCOMPARE(window.countLabel()->text(), q("当前共：[4]行"));
    window.editBox()->setPlainText(QString());
    QCOMPARE(window.countLabel()->text(), q("当前共：[0]行"));

    window.editBox()->setPlainText(QStringLiteral("http://a\n\n  \nhttp://b\n"));
    QString saved;
    connect(&window, &ui::MultiAddressWindow::saved, this, [&saved](const QString& text) { saved = text; });
    window.save();
    QCOMPARE(saved, QStringLiteral("http://a\r\nhttp://b"));
  }

  void multiAddressKeepsOneLeadingEmptyLine() {
    ui::MultiAddressWindow window(QString{});
    window.editBox()->setPlainText(QStringLiteral("\n\nhttp://a"));
    QString saved = QStringLiteral("unset");
    connect(&window, &ui::MultiAddressWindow::saved, this, [&saved](const QString& text) { saved = text; });
    window.save();
    QCOMPARE(saved, QStringLiteral("\r\nhttp://a"));
  }
};

QTEST_MAIN(DialogsTest)
#include "dialogs.moc"
