// The seller's rules on the settings page: what it shows and saves through
// the options file, what it refuses, and the word lists' editor with the
// bounds loading keeps.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>

#include "app/settings_page.h"
#include "fakes.h"
#include "options/ini_file.h"
#include "options/options_file.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"
#include "ui/qt_text.h"
#include "ui/word_lists_window.h"

using namespace lanshan;
using namespace lanshan::testing;

namespace {

// Turns UTF-8 literals into the QString form the widgets and the prompter's messages are compared
// in. Text handed to the stores uses the `_gbk` literals instead.
QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// The page's own options in memory, the seller's rules and word lists in
// the files of a folder, through the core as the program stores them.
class FolderStore final : public MemorySettingsStore {
 public:
  // The scripted answer accepts the page's own settings, so a save gets past them to the seller's
  // rules and ends with the message the tests look for.
  explicit FolderStore(std::filesystem::path folder) : folder_(std::move(folder)) {
    answer = {true, "已经保存！"_gbk, "提示"_gbk};
  }
  // Reads the folder on every call and caches nothing, so a second page on the same store shows
  // only what really reached the file.
  SellerOptions sellerOptions() override { return loadSellerOptions(folder_); }
  std::string saveSellerOptions(const SellerOptions& options) override {
    // The `lanshan::` is needed: inside the class the bare name finds this one-argument member,
    // which hides the free function, and the call with a folder would not compile.
    const FileWriteResult written = lanshan::saveSellerOptions(folder_, options);
    // An empty string means the write succeeded; any other text is the reason for the failure,
    // which the page shows to the user.
    return written.ok ? std::string() : written.error;
  }
  WordListTexts wordListTexts() override {
    // Hands over the raw bytes of both files, unparsed, since the editor shows the text as it
    // stands. A list file that does not exist yet shows as an empty editor.
    return {loadFileBytes(folder_ / kTitleReplaceFile), loadFileBytes(folder_ / kBannedWordsFile), {}};
  }
  std::string saveWordLists(const WordLists& lists) override {
    const FileWriteResult written = lanshan::saveWordLists(folder_, lists);
    return written.ok ? std::string() : written.error;
  }

 private:
  std::filesystem::path folder_;
};

// The seller's text boxes, by the number the tables use.
QLineEdit* sellerBox(const app::SettingsPage& page, int box) {
  const auto& c = page.controls();
  // This order must match the `box` column of the table and the `values` array in
  // boxesTakeWhatTheFileKeeps, or a row would type into one box and check another. The index is
  // not range-checked; rows use 0 to 3.
  QLineEdit* boxes[] = {c.markup, c.add, c.lowest, c.skipDays};
  return boxes[box];
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode keeps CR LF exactly as given. The stream is a temporary, so the file is flushed
  // and closed at the end of this statement, before a test reads it.
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace

// QTest runs each private slot as a test, and a slot ending in `_data` supplies the rows for the
// slot it is named after. Every test builds its own store, prompter and page, so none depends on
// the order they run in.
class SellerSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  // Defaults shown, changed, saved into [SELLER], and shown again by a page
  // loaded from the file; the run takes what was saved.
  void rulesRoundTripThroughTheOptionsFile() {
    // The folder starts without an options file, so the checks that follow see the defaults.
    ScratchFolder home("seller-page");
    FolderStore store(home.path());
    ScriptedPrompter prompter;
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    const auto& c = page.controls();
    QVERIFY(!c.priceRules->isChecked());
    QCOMPARE(c.markup->text(), QStringLiteral("0.00"));
    QCOMPARE(c.rounding->currentText(), q("不取整"));
    QVERIFY(c.bannedRemove->isChecked());
    QVERIFY(c.titleCap->isChecked());
    QVERIFY(c.skipNever->isChecked());
    QCOMPARE(c.skipDays->text(), QStringLiteral("30"));
    QCOMPARE(c.pricePreview->text(), q("例：原价 100.00 元 → 100.00 元"));

    c.priceRules->setChecked(true);
    c.markup->setText(QStringLiteral("12.5"));
    // The spaces are deliberate: the box accepts them around an amount, and the value is kept as
    // -300 fen and shown again as "-3.00".
    c.add->setText(QStringLiteral(" -3 "));
    // Index 3 is the x.99 choice. The same number is written to the file, so reordering the combo
    // box's entries would change the meaning of files already saved.
    c.rounding->setCurrentIndex(3);
    // Well below the example's 109.99, so the floor does not alter the preview checked below.
    c.lowest->setText(QStringLiteral("9.9"));
    c.titleRules->setChecked(true);
    c.bannedSkip->setChecked(true);
    c.titleCap->setChecked(false);
    c.skipWithin->setChecked(true);
    c.skipDays->setText(QStringLiteral("7"));
    // 100 * 1.125 - 3 = 109.50, up to 109.99.
    QCOMPARE(c.pricePreview->text(), q("例：原价 100.00 元 → 109.99 元"));
    QTest::mouseClick(c.save, Qt::LeftButton);
    QCOMPARE(prompter.messages.size(), std::size_t{1});
    QCOMPARE(prompter.messages[0].text, q("已经保存！"));

    const SellerOptions saved = loadSellerOptions(home.path());
    QVERIFY(saved.price.enabled);
    // Percentages are held in hundredths, so 12.5 becomes 1250, just as amounts in yuan are held
    // in fen.
    QCOMPARE(saved.price.markupHundredths, std::int64_t{1250});
    QCOMPARE(saved.price.addFen, std::int64_t{-300});
    QCOMPARE(saved.price.rounding, PriceRounding::NinetyNine);
    QCOMPARE(saved.price.lowestFen, std::int64_t{990});
    QVERIFY(saved.title.enabled);
    QCOMPARE(saved.title.banned, BannedWordAction::SkipItem);
    QVERIFY(!saved.title.capLength);
    QCOMPARE(saved.history.skip, CopiedItemSkip::WithinDays);
    QCOMPARE(saved.history.days, 7);
    // Besides the file, the page's held options must change on saving, because a run takes its
    // rules from them.
    QCOMPARE(page.held().seller.price.markupHundredths, std::int64_t{1250});
    QCOMPARE(page.held().seller.history.skip, CopiedItemSkip::WithinDays);
    // Reads the raw section without the options loader, to pin the stored form: "12.5" is written
    // with two decimals, and the rounding as its number.
    const IniFile ini(loadFileBytes(optionsFilePath(home.path())));
    QCOMPARE(ini.read("SELLER", "markup"), Text("12.50"));
    QCOMPARE(ini.read("SELLER", "rounding"), Text("3"));

    app::SettingsPage again(store, prompter);
    again.loadOptions();
    const auto& d = again.controls();
    QVERIFY(d.priceRules->isChecked());
    QCOMPARE(d.markup->text(), QStringLiteral("12.50"));
    QCOMPARE(d.add->text(), QStringLiteral("-3.00"));
    QCOMPARE(d.rounding->currentText(), q("x.99 元"));
    QCOMPARE(d.lowest->text(), QStringLiteral("9.90"));
    QVERIFY(d.titleRules->isChecked() && d.bannedSkip->isChecked() && !d.titleCap->isChecked());
    QVERIFY(d.skipWithin->isChecked());
    QCOMPARE(d.skipDays->text(), QStringLiteral("7"));
  }

  // What a box may hold is what the options file keeps; anything else is
  // refused with the box named, nothing is saved (not even the page's
  // other settings) and the box keeps what was typed.
  void boxesTakeWhatTheFileKeeps_data() {
    QTest::addColumn<int>("box");  // 0 markup, 1 add, 2 lowest, 3 days
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");  // empty: accepted
    // For a refused row this is the default, 0 for the price boxes and 30 for the days, because
    // nothing was written and loading falls back to it.
    QTest::addColumn<qint64>("kept");      // hundredths, or days
    const QString markup = q("加价的百分比要填 -99.99 到 1000 之间的数");
    const QString add = q("再加的金额要填以元为单位的数");
    const QString lowest = q("最低价要填以元为单位的数");
    const QString days = q("跳过的天数要填 1 到 36500 之间的整数");
    QTest::newRow("markup lowest") << 0 << "-99.99" << QString() << qint64{-9999};
    QTest::newRow("markup highest") << 0 << "1000" << QString() << qint64{100000};
    // An empty price box counts as zero, while an empty days box is refused, as the last row
    // shows.
    QTest::newRow("markup empty is none") << 0 << "" << QString() << qint64{0};
    // 1000.01 would be 100001 hundredths, one past the highest value kept, 100000.
    QTest::newRow("markup past the highest") << 0 << "1000.01" << markup << qint64{0};
    QTest::newRow("markup below -99.99") << 0 << "-100" << markup << qint64{0};
    // A third decimal is refused, not rounded, since hundredths could not hold it.
    QTest::newRow("markup three decimals") << 0 << "1.234" << markup << qint64{0};
    QTest::newRow("markup with a sign of percent") << 0 << "15%" << markup << qint64{0};
    QTest::newRow("add negative") << 1 << "-2.5" << QString() << qint64{-250};
    // A hundred million yuan is 10,000,000,000 fen, more than 32 bits can hold, so the amounts
    // need 64-bit integers.
    QTest::newRow("add a hundred million") << 1 << "100000000" << QString() << qint64{10000000000};
    QTest::newRow("add past a hundred million") << 1 << "100000000.01" << add << qint64{0};
    QTest::newRow("add a word") << 1 << q("五元") << add << qint64{0};
    QTest::newRow("lowest empty is none") << 2 << "" << QString() << qint64{0};
    QTest::newRow("lowest negative") << 2 << "-1" << lowest << qint64{0};
    QTest::newRow("lowest a comma") << 2 << "9,90" << lowest << qint64{0};
    QTest::newRow("days at the longest") << 3 << "36500" << QString() << qint64{36500};
    QTest::newRow("days none") << 3 << "0" << days << qint64{30};
    QTest::newRow("days past the longest") << 3 << "36501" << days << qint64{30};
    QTest::newRow("days a half") << 3 << "1.5" << days << qint64{30};
    QTest::newRow("days empty") << 3 << "" << days << qint64{30};
  }
  void boxesTakeWhatTheFileKeeps() {
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(qint64, kept);
    ScratchFolder home("seller-page");
    FolderStore store(home.path());
    ScriptedPrompter prompter;
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    // Only the text changes: the price rules stay unticked and skipping stays at never. The boxes
    // are therefore checked and saved even while the rules that use them are off.
    sellerBox(page, box)->setText(typed);
    QTest::mouseClick(page.controls().save, Qt::LeftButton);
    QCOMPARE(prompter.messages.size(), std::size_t{1});
    const SellerOptions saved = loadSellerOptions(home.path());
    // Same order as sellerBox, so `values[box]` is the saved counterpart of the box typed into.
    const qint64 values[] = {saved.price.markupHundredths, saved.price.addFen, saved.price.lowestFen,
                             saved.history.days};
    if (refusal.isEmpty()) {
      QCOMPARE(prompter.messages[0].text, q("已经保存！"));
      QCOMPARE(store.saved.size(), std::size_t{1});
    } else {
      QCOMPARE(prompter.messages[0].title, q("信息："));
      QVERIFY2(prompter.messages[0].text.startsWith(refusal), qPrintable(prompter.messages[0].text));
      // The store's record of the page's own settings must stay empty too, which shows that the
      // seller's boxes are checked before anything is saved.
      QVERIFY(store.saved.empty());
      QVERIFY(!std::filesystem::exists(optionsFilePath(home.path())));
      QCOMPARE(sellerBox(page, box)->text(), typed);
      // The example follows the price boxes only while they hold amounts.
      QCOMPARE(page.controls().pricePreview->text().isEmpty(), box < 3);
    }
    QCOMPARE(values[box], kept);
  }

  // A section that cannot be written is said, and the run keeps the rules
  // saved before; a refusal of the page's own settings stops before it.
  void aSectionNotWrittenIsSaid() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.answer = {true, "已经保存！"_gbk, "提示"_gbk};
    // A non-empty refusal stands for a failed write; the page puts its own words in front of this
    // reason.
    store.sellerRefusal = "disk full";
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    page.controls().priceRules->setChecked(true);
    page.saveOptions();
    QCOMPARE(prompter.messages.back().text, q("铺货规则保存失败：disk full"));
    // The box on the page is still ticked, but the held options follow only a successful save.
    QVERIFY(!page.held().seller.price.enabled);

    // With this refusal cleared, a seller's save would now succeed. The rules staying off in the
    // store therefore shows that the page's own refusal ended the save before reaching them.
    store.sellerRefusal.clear();
    store.answer = {false, "请填写待替换链接！"_gbk, "信息："_gbk};
    page.saveOptions();
    QCOMPARE(prompter.messages.back().text, q("请填写待替换链接！"));
    QVERIFY(!store.seller.price.enabled);
    QVERIFY(!page.held().seller.price.enabled);
  }

  // Each list's text is refused by the rule loading applies, with its
  // lines named; what passes comes out as the entries loading gives.
  void listTextsAreCheckedAsLoadingReadsThem_data() {
    QTest::addColumn<QString>("replacements");
    QTest::addColumn<QString>("banned");
    QTest::addColumn<QStringList>("faults");  // each a start of a fault line, in order
    QString thousands;
    // 2001 entries, one more than a list may hold; the next loop stops exactly at the bound.
    for (int i = 0; i < 2001; ++i) thousands += QStringLiteral("w%1\n").arg(i);
    QString atTheBound;
    for (int i = 0; i < 2000; ++i) atTheBound += QStringLiteral("w%1\n").arg(i);
    QString large;
    // Each line has 150 letters, a number and "=b", about 313,000 bytes in all against 262,144.
    // The count stays at 2000 and each word under 200 bytes, so only the size rule can refuse it.
    for (int i = 0; i < 2000; ++i) large += QString(150, QLatin1Char('a')) + QStringLiteral("%1=b\n").arg(i);
    const QString longest(100, QChar(0x597D));  // 好: 200 bytes in GBK
    // "包邮=" is valid: an empty replacement takes the word out of the title. Blank lines, lines of
    // spaces and "#" lines are not entries and give no fault.
    QTest::newRow("entries, blanks and comments")
        << q("# 说明\n\n原单=正品\r\n包邮=\n") << q("假货\n  \n") << QStringList{};
    QTest::newRow("no word=replacement") << q("原单=正品\n原单\n=正品\n") << QString()
                                         << QStringList{q("替换词第 2 行：不是“原词=新词”"), q("替换词第 3 行：")};
    QTest::newRow("a word of 200 bytes") << QString() << longest << QStringList{};
    // One more character makes 101, or 202 bytes: the limit counts GBK bytes, not characters.
    QTest::newRow("a word past 200 bytes")
        << QString() << q("好") + longest << QStringList{q("禁用词第 1 行：词超过 200 字节")};
    QTest::newRow("2000 entries") << QString() << atTheBound << QStringList{};
    QTest::newRow("past 2000 entries, named once")
        << QString() << thousands << QStringList{q("禁用词第 2001 行起：超过 2000 个词条")};
    // Both texts are checked in one pass, with the replacements' faults ahead of the banned
    // words', so the user sees everything at once.
    QTest::newRow("a character GBK cannot hold")
        << q("泰=ก\n") << q("ok\n😀\n") << QStringList{q("替换词第 1 行：“ก”"), q("禁用词第 2 行：")};
    QString largeOnceWritten;
    // 129 letters, "=" and LF make 131 bytes, and 2000 lines make 262,000, just under 262,144.
    // With CR LF it is 132 bytes a line and 264,000 in all, so the size must be measured as the
    // file will be written.
    for (int i = 0; i < 2000; ++i) largeOnceWritten += QString(129, QLatin1Char('a')) + QStringLiteral("=\n");
    QTest::newRow("a text past 256 KB") << large << QString() << QStringList{q("替换词：超过 256 KB")};
    QTest::newRow("a file past 256 KB once written with CR LF")
        << QString() << largeOnceWritten << QStringList{q("禁用词：超过 256 KB")};
  }
  void listTextsAreCheckedAsLoadingReadsThem() {
    QFETCH(QString, replacements);
    QFETCH(QString, banned);
    QFETCH(QStringList, faults);
    WordLists lists;
    const QStringList got = ui::wordListRefusals(replacements, banned, lists);
    // The exact count comes first: it catches extra faults and keeps `got[i]` in range in the loop
    // below.
    QCOMPARE(got.size(), faults.size());
    for (int i = 0; i < faults.size(); ++i) QVERIFY2(got[i].startsWith(faults[i]), qPrintable(got[i]));
    if (faults.isEmpty()) {
      // Runs the same texts through the parser used for loading, so the editor and the loader
      // cannot drift apart on what an entry is.
      const WordLists loaded = parseWordLists(ui::fromQ(replacements), ui::fromQ(banned));
      QVERIFY(lists.replacements == loaded.replacements);
      QVERIFY(lists.banned == loaded.banned);
    } else {
      // One fault in either text leaves both lists empty, so a caller cannot save half of them.
      QVERIFY(lists.replacements.empty() && lists.banned.empty());
    }
  }

  // The editor shows the files, saves through the list writer, and keeps
  // what was typed when it refuses.
  void theEditorSavesTheListsOrKeepsWhatWasTyped() {
    ScratchFolder home("seller-lists");
    writeFile(home.path() / kTitleReplaceFile, "原单=正品\r\n"_gbk);
    FolderStore store(home.path());
    ScriptedPrompter prompter;
    app::SettingsPage page(store, prompter);
    page.loadOptions();
    QTest::mouseClick(page.controls().editWordLists, Qt::LeftButton);
    auto* window = page.findChild<ui::WordListsWindow*>();
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), q("标题替换词和禁用词"));
    // The editor gives its lines back with a bare LF, so the CR of the file is dropped from the
    // expected text.
    QCOMPARE(window->replacementsEditor()->toPlainText(), q("原单=正品\r\n").remove(QLatin1Char('\r')));
    QVERIFY(window->bannedEditor()->toPlainText().isEmpty());

    const QString bad = q("原单=正品\n只有原词\n");
    window->replacementsEditor()->setPlainText(bad);
    // This list is valid on its own, yet it must not be written while the other is refused: the
    // two are saved together or not at all.
    window->bannedEditor()->setPlainText(q("假货\n"));
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    QVERIFY(prompter.messages.back().text.contains(q("替换词第 2 行：不是“原词=新词”")));
    QCOMPARE(window->replacementsEditor()->toPlainText(), bad);
    QVERIFY(window->isVisible());
    QVERIFY(!std::filesystem::exists(home.path() / kBannedWordsFile));

    // Only the replacements are corrected. The banned word typed before the refusal is still in
    // its editor and is saved by this second click.
    window->replacementsEditor()->setPlainText(q("原单=正品\n包邮=\n"));
    QTest::mouseClick(window->saveButton(), Qt::LeftButton);
    QCOMPARE(prompter.messages.back().text, q("替换词和禁用词已经保存！"));
    const WordLists loaded = loadWordLists(home.path());
    QVERIFY(loaded.problems.empty());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QVERIFY((loaded.replacements == std::vector<std::pair<Text, Text>>{{"原单"_gbk, "正品"_gbk}, {"包邮"_gbk, ""}}));
    QVERIFY(loaded.banned == std::vector<Text>{"假货"_gbk});
  }

  // A list file that cannot be read is not opened for editing, so saving
  // can never replace what it holds.
  void anUnreadableListIsNotOpened() {
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    store.words.error = "banned_words.txt larger than 262144 bytes";
    app::SettingsPage page(store, prompter);
    // Calls the page directly, without loading options or clicking, as the refusal depends only on
    // the error the store returns with the texts.
    page.openWordLists();
    QVERIFY(page.findChild<ui::WordListsWindow*>() == nullptr);
    QVERIFY(prompter.messages.back().text.startsWith(q("词表文件读不出")));
    QVERIFY(store.savedLists.empty());
  }
};

// Supplies `main` with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(SellerSettingsTest)
#include "seller_settings.moc"
