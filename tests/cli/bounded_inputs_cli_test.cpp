// lanshan-cli download against inputs that are not what they should be:
// settings files that are folders, FIFOs or endless, items whose every
// answer hangs, and pages that name addresses of the seller's own network.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "net/local_servers.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::Background;
using testing::countOf;
using testing::rowOf;
using testing::start;
using testing::waitExitWithin;

class BoundedInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<testing::ScratchFolder>("bounded-inputs");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{*root_ / "sandbox-home", 13, 2, 8});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    root_.reset();
  }
  void SetUp() override {
    scratch_ = *root_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    sandbox_->clearFaultRules();
    sandbox_->clearRewriteRules();
  }

  static std::string sandboxSettings() { return testing::slurp(*root_ / "sandbox-home" / "options" / "services.ini"); }

  // A program folder with the sandbox's services.ini plus `extra` lines at
  // its end (inside its last section, [network]).
  fs::path homeWith(const std::string& name, const std::string& extra = "") {
    const fs::path home = scratch_ / name;
    fs::create_directories(home / "options");
    sandbox::writeFile(home / "options" / "services.ini", sandboxSettings() + extra);
    return home;
  }

  fs::path listFile(const std::vector<ItemListRow>& rows) {
    const fs::path file = scratch_ / "list.txt";
    EXPECT_TRUE(writeListFile(file, rows));
    return file;
  }

  static std::unique_ptr<testing::ScratchFolder> root_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  fs::path scratch_;
};

std::unique_ptr<testing::ScratchFolder> BoundedInputs::root_;
std::unique_ptr<sandbox::Sandbox> BoundedInputs::sandbox_;

// What stands where a settings file should be. Each is made in the test's
// own folder: a FIFO nobody writes, a link named like a device that leads
// to such a FIFO, and a sparse file far past any settings file's size.
enum class Special { Folder, Fifo, DeviceNamedLink, Sparse };

const char* nameOf(Special kind) {
  switch (kind) {
    case Special::Folder:
      return "a folder";
    case Special::Fifo:
      return "a FIFO";
    case Special::DeviceNamedLink:
      return "a link named zero to a FIFO";
    case Special::Sparse:
      return "a 4 GB sparse file";
  }
  return "";
}

void makeSpecial(Special kind, const fs::path& where) {
  fs::create_directories(where.parent_path());
  fs::remove_all(where);
  switch (kind) {
    case Special::Folder:
      fs::create_directories(where);
      break;
    case Special::Fifo:
      ASSERT_EQ(mkfifo(where.c_str(), 0600), 0) << where;
      break;
    case Special::DeviceNamedLink: {
      const fs::path devices = where.parent_path() / "dev";
      fs::create_directories(devices);
      ASSERT_EQ(mkfifo((devices / "fifo").c_str(), 0600), 0);
      fs::create_symlink(devices / "fifo", devices / "zero");
      fs::create_symlink(devices / "zero", where);
      break;
    }
    case Special::Sparse: {
      std::ofstream(where, std::ios::binary).put('#');
      fs::resize_file(where, 4ULL << 30);
      break;
    }
  }
}

// Every file the program reads from its settings is a regular file of
// bounded size or is refused with a line; none aborts the program or
// leaves it waiting on a read.
TEST_F(BoundedInputs, SettingsFilesThatAreNoRegularFilesAreRefusedWithALine) {
  enum class Which { Services, Credentials, CaFile, Marker };
  const fs::path list = listFile({rowOf(sandbox_->corpus().item(0, 0))});
  int n = 0;
  for (const Which which : {Which::Services, Which::Credentials, Which::CaFile, Which::Marker}) {
    for (const Special kind : {Special::Folder, Special::Fifo, Special::DeviceNamedLink, Special::Sparse}) {
      const std::string what = std::to_string(static_cast<int>(which)) + " as " + nameOf(kind);
      const fs::path home = homeWith("home" + std::to_string(++n));
      const fs::path special = home / "special" / "file";
      makeSpecial(kind, special);
      const std::string refusal = kind != Special::Sparse  ? "is a folder or a special file, not a regular file"
                                  : which == Which::CaFile ? "is larger than 8388608 bytes"
                                                           : "is larger than 1048576 bytes";
      // The list file is read after the settings and the marker: a missing
      // one ends the command once they have been read.
      std::string listArgument = (home / "no-list.txt").string();
      std::vector<std::string> says;
      switch (which) {
        case Which::Services:
          fs::remove(home / "options" / "services.ini");
          fs::create_symlink(special, home / "options" / "services.ini");
          listArgument = list.string();
          // The built-in settings that take its place name no credential source.
          says = {"services.ini " + refusal + "; built-in service addresses are used", "没有设置凭据来源"};
          break;
        case Which::Credentials:
          sandbox::writeFile(home / "options" / "services.ini",
                             "[services]\ncredential_source=" + special.string() + "\n");
          listArgument = list.string();
          says = {kind == Special::Sparse ? "凭据文件过大" : "凭据文件不是普通文件"};
          break;
        case Which::CaFile:
          sandbox::writeFile(home / "options" / "services.ini",
                             sandboxSettings() + "ca_file=" + special.string() + "\n");
          says = {"ca_file " + special.string() + " " + refusal};
          break;
        case Which::Marker:
          fs::rename(special, home / "options" / "unfinished-run.txt");
          says = {"the unfinished-run marker " + (home / "options" / "unfinished-run.txt").string() + " " + refusal};
          break;
      }

      const Background cli =
          start({"--home", home.string(), "download", listArgument, "--csv", (home / "p.csv").string()}, home);
      const int status = waitExitWithin(cli.pid, 30s);
      const std::string err = cli.errText();
      EXPECT_EQ(status, 1) << what << "\n" << err;
      for (const std::string& line : says) EXPECT_NE(err.find(line), std::string::npos) << what << "\n" << err;
      EXPECT_FALSE(fs::exists(home / "p.csv")) << what;
    }
  }
}

// An item whose every answer hangs costs one exchange's time-out: the steps
// after its item data are not run, and it fails there with its cause.
TEST_F(BoundedInputs, AnItemWhoseAnswersHangCostsOneTimeOut) {
  const fs::path home = homeWith("home",
                                 "page_timeout_seconds=1\ndownload_timeout_seconds=1\n"
                                 "second_engine_phase_seconds=1\nsecond_engine_total_seconds=1\n");
  const sandbox::Corpus& corpus = sandbox_->corpus();
  for (const bool tmall : {false, true}) {
    const sandbox::Item hanging = corpus.faultItem(sandbox::Fault::Stall, tmall);
    const sandbox::Item good = corpus.item(0, 1);
    const fs::path list = listFile({rowOf(hanging), rowOf(good)});
    const fs::path csv = scratch_ / (tmall ? "tmall.csv" : "taobao.csv");
    const fs::path remaining = scratch_ / "again.txt";
    sandbox_->clearRequestLog();
    const auto result = testing::runCli(
        {"--home", home.string(), "download", list.string(), "--csv", csv.string(), "--remaining", remaining.string()},
        scratch_);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, "total 2 succeeded 1 failed 1 package " + csv.string() + "\n");
    EXPECT_EQ(countOf(result.err, "获取失败 第："), 1) << result.err;
    EXPECT_NE(result.err.find("基本信息！原因：网站在规定时间内没有应答（超时）"), std::string::npos) << result.err;
    EXPECT_EQ(parseListFile(testing::slurp(remaining)).rows, std::vector<ItemListRow>{rowOf(hanging)});
    // Only the item data was asked for (by a POST to the item proxy, or
    // the item service's page): nothing else names the item.
    for (const std::string& request : sandbox_->requestLog()) {
      if (request.find(hanging.id) == std::string::npos) continue;
      EXPECT_NE(request.find("/item_page?id="), std::string::npos) << request;
    }
  }
}

// A page's picture and description addresses that lead into the seller's
// own network are refused, each with a line naming the item and the
// address; the marketplace's hosts, mapped to the local sandbox, still work.
TEST_F(BoundedInputs, PageAddressesIntoTheLocalNetworkAreRefused) {
  std::atomic<int> hits{0};
  nettest::RawServer seller([&hits](const nettest::RawRequest&) {
    ++hits;
    return nettest::reply("SELLER-NETWORK-SECRET", "Content-Type: image/jpeg\r\n");
  });
  const std::string port = std::to_string(seller.port());
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Item tmall = corpus.item(1, 2);
  ASSERT_TRUE(tmall.tmall);
  struct Case {
    const char* what;
    sandbox::Item item;
    std::vector<std::pair<std::string, std::string>> rewrites;
    std::string refusedHost;  // as the line shows it
  };
  const Case cases[] = {
      {"loopback written in the page",
       corpus.item(0, 2),
       {{"//img.alicdn.com/", "//127.0.0.1:" + port + "/"}},
       "127.0.0.1:" + port},
      {"a name that resolves to loopback",
       corpus.item(0, 3),
       {{"//img.alicdn.com/", "//localhost:" + port + "/"}},
       "localhost:" + port},
      {"a private address on a port nothing maps",
       corpus.item(0, 4),
       {{"//img.alicdn.com/", "//10.255.255.1:8081/"}},
       "10.255.255.1:8081"},
      {"a Tmall description address",
       tmall,
       {{"//dsc.taobao.com/", "//127.0.0.1:" + port + "/"}, {"//img.alicdn.com/", "//127.0.0.1:" + port + "/"}},
       "127.0.0.1:" + port},
  };
  std::vector<ItemListRow> rows;
  for (const Case& c : cases) {
    rows.push_back(rowOf(c.item));
    for (const auto& [from, to] : c.rewrites) sandbox_->addRewriteRule({c.item.id, from, to});
  }
  const sandbox::Item untouched = corpus.item(0, 6);
  rows.push_back(rowOf(untouched));
  const fs::path home = homeWith("home", "download_timeout_seconds=5\nsecond_engine_total_seconds=5\n");
  const fs::path csv = scratch_ / "package.csv";
  const auto result =
      testing::runCli({"--home", home.string(), "download", listFile(rows).string(), "--csv", csv.string()}, scratch_);

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(hits.load(), 0);
  const std::string package = testing::slurp(csv);
  EXPECT_EQ(package.find("SELLER-NETWORK-SECRET"), std::string::npos);
  for (const auto& entry : fs::recursive_directory_iterator(scratch_ / "package")) {
    if (entry.is_regular_file()) {
      EXPECT_EQ(testing::slurp(entry.path()).find("SELLER-NETWORK-SECRET"), std::string::npos) << entry.path();
    }
  }
  const std::string refused = "地址指向本机或内部网络，已拒绝";
  for (const Case& c : cases) {
    bool named = false;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(refused) != std::string::npos && line.find(" 个宝贝 " + c.item.id) != std::string::npos &&
          line.find("//" + c.refusedHost + "/") != std::string::npos) {
        named = true;
      }
    }
    EXPECT_TRUE(named) << c.what << "\n" << result.err;
  }
  EXPECT_EQ(result.err.find(untouched.id + " " + refused), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lanshan
