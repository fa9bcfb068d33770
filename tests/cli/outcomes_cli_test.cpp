// lanshan-cli list when things go wrong: the exit status, the lines on
// standard error and the output file before and after, case by case,
// against the local marketplace and a few small hostile peers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "itemlist/list_file.h"
#include "net/local_servers.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

// What check() puts in the output file before each run; finding it unchanged afterwards proves
// that a failed run did not touch the file.
constexpr const char* kKept = "keep\r\n";
// A marker and not file content: check() compares fileAfter with it by value, and then only asks
// that the file parses to at least one row.
const std::string kAnyList = "<a list of rows>";  // the file holds rows, whatever they are

// The last line of a text, its line end left off.
std::string lastLine(const std::string& text) {
  std::string body = text;
  while (!body.empty() && body.back() == '\n') body.pop_back();
  // Trailing line ends are gone by now, so "a\nb\n\n" gives "b". Text with no line end left is
  // returned whole, and empty text gives an empty string.
  return body.substr(body.rfind('\n') == std::string::npos ? 0 : body.rfind('\n') + 1);
}

class CliOutcomes : public ::testing::Test {
 protected:
  // One marketplace serves the whole suite. The scratch folder has to exist first, because the
  // sandbox gets its home inside it.
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("cli-outcomes");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{*home_ / "sandbox-home", 5, 2, 30});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    // The sandbox goes before the folder that holds its home.
    sandbox_.reset();
    home_.reset();
  }
  // Fault rules live in the shared sandbox, so they are cleared even after a test that stopped
  // early; otherwise the next test would meet them.
  void TearDown() override { sandbox_->clearFaultRules(); }

  static fs::path sandboxHome() { return *home_ / "sandbox-home"; }
  static std::string sandboxSettings() { return testing::slurp(sandboxHome() / "options" / "services.ini"); }

  // A program folder of its own with the given services.ini text (none: no file).
  fs::path homeWith(const std::string& name, const std::optional<std::string>& settings) {
    const fs::path home = *home_ / name;
    fs::create_directories(home / "options");
    // Without settings the options folder stays empty, which lets a test put something else under
    // the name services.ini.
    if (settings) sandbox::writeFile(home / "options" / "services.ini", *settings);
    return home;
  }

  struct Case {
    std::string name;
    fs::path home;
    std::vector<std::string> args;  // after "list"
    int status;
    std::vector<std::string> says;      // lines standard error must hold
    std::string lastSays;               // what its last line must hold
    std::optional<std::string> fileAfter = std::nullopt;  // the output file's bytes after; none: as before
    std::vector<std::string> neverSays = {};
  };

  // Runs "list" with -o on a file that already holds kKept, then compares status, standard error
  // and the file. The name becomes part of a folder name, so it must hold no slash, and it should
  // differ between cases.
  void check(const Case& c) {
    const fs::path scratch = *home_ / ("run-" + c.name);
    fs::create_directories(scratch);
    const fs::path output = scratch / "list.txt";
    sandbox::writeFile(output, kKept);
    std::vector<std::string> args{"--home", c.home.string(), "list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", output.string()});
    const auto run = runCli(args, scratch);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    for (const std::string& line : c.says) {
      EXPECT_NE(run.err.find(line), std::string::npos) << c.name << ": " << line << "\n" << run.err;
    }
    for (const std::string& line : c.neverSays) {
      EXPECT_EQ(run.err.find(line), std::string::npos) << c.name << ": " << line << "\n" << run.err;
    }
    // An empty lastSays is found in any line, so such a case leaves the last line unchecked.
    EXPECT_NE(lastLine(run.err).find(c.lastSays), std::string::npos) << c.name << "\n" << run.err;
    const std::string after = testing::slurp(output);
    // An empty optional never equals the marker, so it falls through to the byte comparison, where
    // value_or turns it into "still kKept".
    if (c.fileAfter == kAnyList) {
      EXPECT_FALSE(parseListFile(after).rows.empty()) << c.name;
    } else {
      EXPECT_EQ(after, c.fileAfter.value_or(kKept)) << c.name;
    }
  }

  // The list file of a shop's first `count` items.
  static std::string shopList(const sandbox::Shop& shop, std::size_t count) {
    // Rows follow the corpus order and carry title and price as the shop lists them. A shop with
    // fewer than count items gives a shorter list, not a failure.
    std::vector<ItemListRow> rows;
    for (const sandbox::Item& item : sandbox_->corpus().items(shop.index)) {
      if (rows.size() == count) break;
      rows.push_back({item.title, item.price, "http://item.taobao.com/item.htm?id=" + item.id, item.id});
    }
    return listFileText(rows);
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
};

std::unique_ptr<testing::ScratchFolder> CliOutcomes::home_;
std::unique_ptr<sandbox::Sandbox> CliOutcomes::sandbox_;

TEST_F(CliOutcomes, ShopsAndCategories) {
  const sandbox::Shop& shop = sandbox_->corpus().shops().front();
  // The cases below count on a second page to break and on a range of 1-2 in the messages.
  ASSERT_EQ(shop.pageCount, 2);
  const fs::path home = sandboxHome();

  // Page 2 is reset: its rows are missing, and the run says so.
  sandbox_->addFaultRule({shop.host, "pageNum=2", sandbox::Fault::Reset});
  check({"page reset in the middle", home, {"--shop", shop.address}, 3,
         {"正在读取宝贝列表 第：  2 /2 页", "线程：1  读取失败，第：  2 /2 页：连接中断，网页内容不完整",
          "宝贝列表完成 【共提取了：  20  个宝贝】", "有 1 页读取失败：第 2 页"},
         "page 2 of 1-2 could not be read; list them again with --pages 1-2",
         // The partial list is written: it is what was listed, and the status says it is partial.
         shopList(shop, 20)});
  // Without this the page 2 fault would still stand beside the one added next.
  sandbox_->clearFaultRules();

  // This matches the listing address itself and so hits the first page too. With no rows at all
  // the status is 1, not 3, and the output file keeps its old bytes.
  sandbox_->addFaultRule({shop.host, "search.htm", sandbox::Fault::Reset});
  check({"first page reset", home, {"--shop", shop.address}, 1,
         {"读取网页失败：连接中断，网页内容不完整，地址：https://" + shop.host, "店铺地址不正确，未识别到宝贝！"},
         "nothing listed: the first page of the shop could not be read (连接中断，网页内容不完整)"});
  sandbox_->clearFaultRules();

  check({"an item host is no shop, whatever its letter case", home,
         {"--shop", "HTTPS://ITEM.TAOBAO.COM/item.htm?id=1"}, 1, {"店铺地址不正确，未识别到宝贝！"},
         "nothing listed: no shop with items was recognised"});
  // Page 1 alone is a complete run here: status 0 and 20 rows, and no progress line for a second
  // page may appear.
  check({"a range given for a small shop applies", home, {"--shop", shop.address, "--pages", "1-1"}, 0,
         {"正在读取宝贝列表 第：  1 /1 页"}, "宝贝列表完成 【共提取了：  20  个宝贝】", shopList(shop, 20),
         {"第：  2 /"}});
  check({"a range the rules refuse", home, {"--shop", shop.address, "--pages", "2-2"}, 1, {},
         "起始页或结束页输入有误！请修改！"});
  check({"category with an upper-case scheme", home,
         {"--list", "HTTPS://" + shop.categories.front().scidAddress.substr(8)}, 0, {"宝贝列表完成"}, "宝贝列表完成",
         kAnyList});
}

TEST_F(CliOutcomes, SettingsProblemsAreSaidAtStart) {
  const sandbox::Shop& shop = sandbox_->corpus().shops().front();
  std::string settings = sandboxSettings();
  const std::size_t ca = settings.find("ca_file");
  ASSERT_NE(ca, std::string::npos);
  // Cuts the whole ca_file line, from its key to just past its line end, and keeps the settings
  // around it.
  const std::string withoutCa = settings.substr(0, ca) + settings.substr(settings.find('\n', ca) + 1);
  const fs::path untrusted = homeWith("untrusted", withoutCa);
  const fs::path missingCa = homeWith("missing-ca", withoutCa + "ca_file = nowhere/ca.pem\n");
  const fs::path folderIni = homeWith("folder-ini", std::nullopt);
  // A folder now stands where the settings file would be, which is why homeWith was given no text.
  fs::create_directories(folderIni / "options" / "services.ini");

  check({"untrusted certificate", untrusted, {"--shop", shop.address}, 1,
         {"读取网页失败：网站证书不受信任，已拒绝连接"}, "(网站证书不受信任，已拒绝连接)"});
  // The missing file is reported under the program folder, so the relative path was resolved
  // against it. The run still goes on and fails at the certificate.
  check({"ca_file missing", missingCa, {"--shop", shop.address}, 1,
         {"lanshan-cli: ca_file " + (missingCa / "nowhere/ca.pem").string() + " does not exist"},
         "网站证书不受信任"});
  // Nothing is fetched here: the address is refused before any request.
  check({"services.ini a folder", folderIni, {"--item", "javascript:x"}, 1,
         {"lanshan-cli: services.ini is a folder"}, "stopped at javascript:x: 地址不安全或无效，未发送请求"});
}

TEST_F(CliOutcomes, ItemAddresses) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Item good = corpus.item(0, 1);
  const sandbox::Item good2 = corpus.item(1, 2);
  const fs::path home = sandboxHome();
  const std::string bad = "javascript:x";

  check({"not an address", home, {"--item", bad}, 1, {"地址不正确，未识别到宝贝！"},
         "nothing listed: stopped at javascript:x: 地址不安全或无效，未发送请求"});
  // Reading stops at the second address: the first row is written, the third is only counted and
  // named, and the status is 3. A row made from an item page has the page title with its suffix
  // and an empty price.
  check({"good, bad, good: the third is named", home, {"--item", good.address, bad, good2.address}, 3,
         {"地址不正确，未识别到宝贝！"},
         "stopped at javascript:x: 地址不安全或无效，未发送请求; 1 address after it not read, the first being " +
             good2.address,
         listFileText({{good.title + "-淘宝网"_gbk, "", good.address, good.id}})});

  // No clearing is needed at the end; TearDown does it.
  sandbox_->addFaultRule({"", "id=" + good2.id, sandbox::Fault::Reset});
  check({"an item page that is reset", home, {"--item", good2.address}, 1,
         {"读取网页失败：连接中断，网页内容不完整，地址：" + good2.address}, "连接中断，网页内容不完整"});
}

// Pages the marketplace never serves: hostile ids and titles, error statuses.
TEST_F(CliOutcomes, PageTextCannotForgeStructure) {
  nettest::RawServer peer([](const nettest::RawRequest& request) {
    const std::string target = request.target();
    const std::string gbk = "<meta charset=\"gbk\">";
    if (target == "/item.htm?id=1") {
      // Copied as it stands, this id would add a separator and a line break to the list file,
      // forging a field and a row.
      return nettest::reply(gbk + "<title>t</title>itemId:\"1\r\n||2\",");
    }
    if (target == "/item.htm?id=2") {
      // Each control character must become one space and each | a full-width bar: ESC and BEL give
      // one space each, and CR LF gives the two spaces before c.
      return nettest::reply(gbk + "<title>a\x1B]0;owned\x07||b\r\nc</title>itemId:\"22\",");
    }
    if (target == "/item.htm?id=3") {
      // The body reads like a proper item page, so only the status line can make the run fail.
      return nettest::reply(gbk + "<title>gone</title>itemId:\"33\",", "", "404 Not Found");
    }
    return nettest::reply("", "", "404 Not Found");
  });
  // Connections for port 80 are led to the peer, so the http addresses below keep their real host
  // name. The peer must already exist, since its port goes into the settings.
  const fs::path home = homeWith("hostile", "[network]\nconnect_to = " + nettest::portMap(80, peer.port()) + "\n");

  check({"an id that is not digits", home, {"--item", "http://item.taobao.com/item.htm?id=1"}, 1,
         {"地址不正确，未识别到宝贝！"}, "not an item page"});
  check({"an error status", home, {"--item", "http://item.taobao.com/item.htm?id=3"}, 1,
         {"读取网页失败：网站返回错误状态 HTTP 404"}, "网站返回错误状态 HTTP 404"});
  // The fields are title, id, price and address; the empty price is what puts four bars in a row.
  check({"a title with control characters and the separator", home,
         {"--item", "http://item.taobao.com/item.htm?id=2"}, 0, {"宝贝列表完成 【共提取了：  1  个宝贝】"}, "",
         "a ]0;owned ｜｜b  c"_gbk + "||22||||http://item.taobao.com/item.htm?id=2\r\n"});

  // On the terminal, control characters never arrive raw.
  const fs::path scratch = *home_ / "table";
  fs::create_directories(scratch);
  // With no -o the table goes to standard output, where tabs part the columns; the empty price
  // shows as two tabs together.
  const auto table = runCli({"--home", home.string(), "list", "--item", "http://item.taobao.com/item.htm?id=2"}, scratch);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "名称\t价格\t宝贝地址\tID\na ]0;owned ｜｜b  c\t\thttp://item.taobao.com/item.htm?id=2\t22\n");
  EXPECT_EQ(table.err.find('\x1B'), std::string::npos);
}

TEST_F(CliOutcomes, StandardOutputThatTakesNothingIsAFailure) {
  const sandbox::Item item = sandbox_->corpus().item(0, 1);
  const fs::path scratch = *home_ / "full";
  fs::create_directories(scratch);
  // Every write to /dev/full fails for lack of space, so the item is read but its row cannot be
  // delivered, and the status must not be 0.
  const auto run =
      runCli({"--home", sandboxHome().string(), "list", "--item", item.address}, scratch, "/dev/full");
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(lastLine(run.err).find("could not be written to standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace lanshan
