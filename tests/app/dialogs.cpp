// The settings page's binding, the page-range dialog, the multi-address
// window, Qt's own dialogs in Chinese, the colour sliders' palette and the
// program's icon.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/credential_keeper.h"
#include "app/settings_page.h"
#include "fakes.h"
#include "text/gbk_literal.h"
#include "ui/app_icon.h"
#include "ui/multi_address_window.h"
#include "ui/page_range_dialog.h"
#include "ui/palette_skin.h"
#include "ui/qt_text.h"
#include "ui/translations.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {
QString q(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// The pages and dialogs are built directly, without the main window. Settings come from a
// MemorySettingsStore and message boxes end in a ScriptedPrompter, so no settings file is touched
// and no test waits for a person.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the other slots. The translations have to be installed by then,
  // because the standard buttons and menus take their texts when they are created.
  void initTestCase() { QVERIFY(ui::installChineseTranslations(*QCoreApplication::instance())); }

  // The buttons and menus Qt draws itself speak the program's language.
  void qtOwnTextsAreChinese() {
    QMessageBox box(QMessageBox::Information, q("提示"), q("已经保存！"), QMessageBox::Ok);
    box.show();
    // A button text may carry '&' for its shortcut key, which would spoil the comparison, so it is
    // taken out first.
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), q("确定"));

    QFileDialog save(nullptr, QString(), QString(), q("宝贝列表文件(*.txt)"));
    // The platform's own file dialog has no Qt button box to look into, so Qt's widget version is
    // asked for before the dialog is shown.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.show();
    QStringList buttons;
    for (QPushButton* button : save.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
      buttons << button->text().remove(QLatin1Char('&'));
    }
    QVERIFY2(buttons.join(' ').contains(q("保存")), qPrintable(buttons.join(' ')));
    QVERIFY2(buttons.join(' ').contains(q("取消")), qPrintable(buttons.join(' ')));
    QVERIFY(!buttons.join(' ').contains(QStringLiteral("Save")));
    QFileDialog open(nullptr);
    open.setOption(QFileDialog::DontUseNativeDialog);
    open.show();
    QVERIFY(
        !open.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text().contains(QStringLiteral("Open")));

    QLineEdit box2;
    // createStandardContextMenu leaves the menu to the caller, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(box2.createStandardContextMenu());
    QStringList entries;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) entries << action->text();
    }
    const QString all = entries.join(' ');
    QVERIFY2(all.contains(q("撤消")) && all.contains(q("剪切")) && all.contains(q("粘贴")), qPrintable(all));
  }

  // A fall value the page does not know leaves the failure box without an
  // item, so saving asks for one instead of storing "保持不变".
  void unknownFailureModeLeavesNoItem() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.loaded.page.failureItem = 0;  // what the options file gives for fall=9
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    // Items are counted from 1 while the box counts from 0, so item 0 goes with index -1, no
    // selection, and reads back as 0.
    QCOMPARE(page.controls().failure->currentIndex(), -1);
    QCOMPARE(page.model().failureItem, 0);
    store.loaded.page.failureItem = 3;  // a known value still shows
    // The same page is loaded a second time, which shows that an empty selection does not stick.
    page.loadOptions();
    QCOMPARE(page.controls().failure->currentText(), q("重新下载 仍失败删除"));
  }

  // The credential source is shown, saved with "保存配置" when it changed, and
  // a refused write says why.
  void credentialSourceIsSavedWithTheSettings() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    // loadOptions puts this text into the field, and saveOptions compares with it to decide
    // whether the source has to be written.
    store.source = "credentials.txt";
    app::SettingsPage page(store, prompter);
    int saved = 0;
    connect(&page, &app::SettingsPage::credentialSourceSaved, this, [&saved] { ++saved; });
    page.loadOptions();
    QCOMPARE(page.controls().credentialSource->text(), QStringLiteral("credentials.txt"));
    page.saveOptions();  // unchanged: not written again
    QCOMPARE(saved, 0);
    // The blanks at both ends must be gone in the store, as the comparison below shows.
    page.controls().credentialSource->setText(QStringLiteral("  https://keys.example/list  "));
    page.saveOptions();
    QCOMPARE(store.source, Text("https://keys.example/list"));
    QCOMPARE(saved, 1);
    // From here the store refuses the write. The signal must stay silent, so `saved` remains 1,
    // and the reason goes into the last message; back() is used because the earlier saves have
    // left messages of their own.
    store.sourceRefusal = "Permission denied";
    page.controls().credentialSource->setText(QStringLiteral("other.txt"));
    page.saveOptions();
    QCOMPARE(saved, 1);
    QVERIFY(prompter.messages.back().text.contains(QStringLiteral("Permission denied")));
    QVERIFY(prompter.messages.back().text.contains(q("接口凭据来源保存失败")));
  }

  // Each way of lacking credentials names what is missing and where to set it.
  void credentialProblemsNameTheFix_data() {
    // The status travels as an int, so the enum needs no meta type of its own in the test table;
    // the test casts it back.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("names");
    QTest::newRow("no source") << int(CredentialLoadStatus::NoSource) << q("还没有设置接口凭据来源");
    QTest::newRow("unreadable") << int(CredentialLoadStatus::Unreadable) << q("读取失败：文件不存在");
    QTest::newRow("too few") << int(CredentialLoadStatus::TooFew) << q("少于两个");
  }
  void credentialProblemsNameTheFix() {
    QFETCH(int, status);
    QFETCH(QString, names);
    CredentialLoad load;
    load.status = static_cast<CredentialLoadStatus>(status);
    // The cause is GBK text and the problem is a QString, so the function has to convert it. It is
    // set for each row, but only the unreadable one expects to see it.
    load.cause = "文件不存在"_gbk;
    const QString problem = app::credentialProblem(load);
    QVERIFY2(problem.contains(names), qPrintable(problem));
    QVERIFY(problem.contains(q("“下载配置”")) && problem.contains(q("接口凭据来源")));
    // The cause is still set here: the status alone decides, and Loaded gives an empty text.
    load.status = CredentialLoadStatus::Loaded;
    QVERIFY(app::credentialProblem(load).isEmpty());
  }

  // The range question says how many pages there are and can offer a range.
  void pageRangeSaysThePageCountAndOffersARange_data() {
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // `offered` is the page the range starts from, with 0 for no offer. With 40 pages, 1 gives 1
    // to 35, a full range; 36 would run to 70 and is cut to 36 to 40; 41 lies past the end, so
    // both boxes stay empty.
    QTest::newRow("none") << 0 << QString() << QString();
    QTest::newRow("from the start") << 1 << "1"
                                    << "35";
    QTest::newRow("the next range") << 36 << "36"
                                    << "40";
    QTest::newRow("past the end") << 41 << QString() << QString();
  }
  void pageRangeSaysThePageCountAndOffersARange() {
    QFETCH(int, offered);
    QFETCH(QString, first);
    QFETCH(QString, last);
    ui::PageRangeDialog dialog(40, nullptr, offered);
    QVERIFY(dialog.pageCountLine()->text().contains(q("共 40 页")));
    QCOMPARE(dialog.firstBox()->text(), first);
    QCOMPARE(dialog.lastBox()->text(), last);
    // Rows without an offer stop here, since confirming empty boxes is refused.
    if (!first.isEmpty()) {
      dialog.open();
      dialog.confirm();  // an offered range is one the dialog accepts
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
  }

  // Greys, most of a window, change with the hue and saturation sliders.
  void slidersColourTheGreys() {
    QPalette grey;
    grey.setColor(QPalette::Window, QColor(200, 200, 200));
    grey.setColor(QPalette::Highlight, QColor(0, 0, 255));
    // Sliders at zero must give back the same colours, grey and blue alike, or merely applying the
    // palette would recolour the window.
    const QPalette same = ui::shiftedPalette(grey, 0, 0, 0);
    QCOMPARE(same.color(QPalette::Window).rgb(), QColor(200, 200, 200).rgb());
    QCOMPARE(same.color(QPalette::Highlight).rgb(), QColor(0, 0, 255).rgb());
    // A pure grey has saturation 0 and no hue of its own, so turning its hue would do nothing. The
    // expected result shows a base hue of 210 for greys: 210 + 120 = 330.
    const QColor tinted = ui::shiftedPalette(grey, 120, 40, 0).color(QPalette::Window);
    QVERIFY(tinted.hsvSaturation() > 80);
    QCOMPARE(tinted.hsvHue(), (210 + 120) % 360);
    // The last slider is a percentage of the full value 255: -50 takes away 127, the fraction
    // dropped, and 200 becomes 73.
    QCOMPARE(ui::shiftedPalette(grey, 0, 0, -50).color(QPalette::Window).value(), 200 - 127);
  }

  // The sample points are fractions of the size, so they hit the same part of the drawing each
  // time; at 16 the tree is read at (8, 9) and the ground at (1, 8).
  void theIconIsDrawnAtEverySize() {
    const QIcon icon = ui::appIcon();
    for (int size : {16, 32, 64, 256}) {
      const QImage image = icon.pixmap(size, size).toImage();
      QCOMPARE(image.width(), size);
      // Blue ground, white tree in the middle, round corners left clear.
      QVERIFY(image.pixelColor(size / 2, size * 6 / 10).lightness() > 200);
      QVERIFY(image.pixelColor(size / 10, size / 2).blue() > 120);
      // The limit leaves room for a smoothed edge, which may put a faint trace of colour into the
      // corner pixel at small sizes.
      QVERIFY(image.pixelColor(0, 0).alpha() < 64);
    }
  }

  void settingsPageShowsWhatIsLoaded() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.loaded.page.downloadChecked = false;
    store.loaded.page.failureItem = 2;
    store.loaded.page.hyperlinkMode = HyperlinkMode::Replace;
    store.loaded.page.linkBox = "http://mine/"_gbk;
    // This flag and sssx are the two that tick options 4 and 7; option 1 stays clear because its
    // flag was not set.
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

  // Qt does not let the checked button of an exclusive group be unchecked by setChecked(false), so
  // clearing all three takes more than unchecking each. "Remove" is checked beforehand to make the
  // load prove it.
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
    // With no button checked the model reads None again, so an unknown value does not turn into
    // one of the three choices on the way back.
    QCOMPARE(page.model().hyperlinkMode, HyperlinkMode::None);
  }

  // The title and message of a row are handed to the store as its answer. The page is expected to
  // show them unchanged, whether the save succeeded or not.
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
    // Set after loadOptions, which would otherwise overwrite both controls with the stored values.
    page.controls().linkReplace->setChecked(true);
    page.controls().option5->setChecked(true);
    // A real click, so the connection from the button to the saving is tested along with it.
    QTest::mouseClick(page.controls().save, Qt::LeftButton);
    QCOMPARE(store.saved.size(), std::size_t{1});
    QCOMPARE(store.saved[0].hyperlinkMode, HyperlinkMode::Replace);
    QVERIFY(store.saved[0].zdyzbb);
    // Exactly one box: the credential source was not changed, so saving it adds no message.
    QCOMPARE(prompter.messages.size(), std::size_t{1});
    QCOMPARE(prompter.messages[0].title, title);
    QCOMPARE(prompter.messages[0].text, message);
  }

  // All rows are for 40 pages. `bad` answers text that is not a number or lies out of bounds,
  // `wide` a reversed range or one too long. The difference may be 35 at most: 1 to 36 passes, 1
  // to 37 does not.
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
    // The first page has to be below the page count, while the last may equal it: 40 to 40 is
    // refused although 5 to 40 passes.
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
    // open() shows the dialog and returns at once, so the test can go on to fill the boxes; exec()
    // would block here.
    dialog.open();
    dialog.firstBox()->setText(first);
    dialog.lastBox()->setText(last);
    dialog.confirm();
    if (refusal.isEmpty()) {
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QVERIFY(!dialog.isVisible());
      // isHidden() reads the line's own state. isVisible() would be false anyway once the dialog
      // around it has closed, and so would prove nothing.
      QVERIFY(dialog.errorLine()->isHidden());
    } else {
      // A refused range keeps the dialog open with the reason in it, so the input can be
      // corrected.
      QVERIFY(dialog.isVisible());
      QVERIFY(!dialog.errorLine()->isHidden());
      QCOMPARE(dialog.errorLine()->text(), refusal);
    }
  }

  // The question can be given up every way a window is: it is then
  // rejected, and the listing adds nothing.
  void pageRangeDialogCanBeCancelled_data() {
    QTest::addColumn<int>("how");  // 0 取消, 1 the close box, 2 Escape
    QTest::newRow("取消") << 0;
    QTest::newRow("close box") << 1;
    QTest::newRow("Escape") << 2;
  }
  void pageRangeDialogCanBeCancelled() {
    QFETCH(int, how);
    ui::PageRangeDialog dialog(40);
    QCOMPARE(dialog.cancelButton()->text(), q("取消"));
    dialog.open();
    if (how == 0) QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    if (how == 1) dialog.close();
    if (how == 2) QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    // Rejected is also the result a dialog has before it is answered, so the visibility check
    // above is what shows that the dialog really closed.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void multiAddressCountsAndCleans() {
    // The blanks at both ends go and the CRLF becomes a single line break, which leaves two lines.
    ui::MultiAddressWindow window(QString::fromUtf8("  http://a\r\nhttp://b  "));
    QCOMPARE(window.windowTitle(), q("请按照提示输入"));
    QCOMPARE(window.editBox()->toPlainText(), QStringLiteral("http://a\nhttp://b"));
    QCOMPARE(window.countLabel()->text(), q("当前共：[2]行"));
    // Split at the line breaks this gives five pieces. The empty one after the last break is not
    // counted, the blank ones in between are, so the label says 4. An empty text counts as 0, not
    // 1.
    window.editBox()->setPlainText(QStringLiteral("http://a\n\n  \nhttp://b\n"));
    QCOMPARE(window.countLabel()->text(), q("当前共：[4]行"));
    window.editBox()->setPlainText(QString());
    QCOMPARE(window.countLabel()->text(), q("当前共：[0]行"));

    window.editBox()->setPlainText(QStringLiteral("http://a\n\n  \nhttp://b\n"));
    QString saved;
    connect(&window, &ui::MultiAddressWindow::saved, this, [&saved](const QString& text) { saved = text; });
    // Saving drops the empty and the blank line and joins the rest with CRLF, without one at the
    // end; the count above covers the text as typed, not as saved.
    window.save();
    QCOMPARE(saved, QStringLiteral("http://a\r\nhttp://b"));
  }

  // Of two empty lines at the start one survives, so the saved text begins with a CRLF. Empty
  // lines between addresses are dropped altogether.
  void multiAddressKeepsOneLeadingEmptyLine() {
    ui::MultiAddressWindow window(QString{});
    window.editBox()->setPlainText(QStringLiteral("\n\nhttp://a"));
    // A start value that no save would give, so a signal that never came is told apart from an
    // empty text.
    QString saved = QStringLiteral("unset");
    connect(&window, &ui::MultiAddressWindow::saved, this, [&saved](const QString& text) { saved = text; });
    window.save();
    QCOMPARE(saved, QStringLiteral("\r\nhttp://a"));
  }
};

// The widgets need a QApplication, which this main creates before the tests run.
QTEST_MAIN(DialogsTest)

#include "dialogs.moc"
