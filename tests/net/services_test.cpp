// options/services.ini and the program folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "certificates.h"
#include "net/services.h"
#include "text/path_text.h"
#include "support/process_environment.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

class ServicesFile : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_ / "options"); }

  ServiceSettings load(const std::string& content) {
    std::ofstream(folder_ / "options" / "services.ini", std::ios::binary) << content;
    return loadServiceSettings(folder_.path(), [this](const std::string& message) { reports_.push_back(message); });
  }

  testing::ScratchFolder folder_{"services"};
  std::vector<std::string> reports_;
};

TEST_F(ServicesFile, MissingFileGivesDefaultsSilently) {
  ServiceSettings settings = loadServiceSettings(folder_.path(), [this](const std::string& m) { reports_.push_back(m); });
  EXPECT_EQ(settings.item_page_host, "item.taobao.com");
  EXPECT_EQ(settings.login_page, "https://login.taobao.com/");
  EXPECT_EQ(settings.item_proxy, "");
  EXPECT_TRUE(settings.network.connectTo.empty());
  EXPECT_TRUE(settings.network.reuseConnections);
  EXPECT_EQ(settings.network.pageTimeoutSeconds, 60);
  EXPECT_EQ(settings.network.downloadTimeoutSeconds, 90);
  EXPECT_EQ(settings.network.picturesAtOnce, 4);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ServicesFile, ReadsBothSectionsWithCommentsAndLineEnds) {
  std::filesystem::create_directories(folder_ / "certs");
  ASSERT_TRUE(sandbox::writeFile(folder_ / "certs" / "ca.pem", sandbox::makeCertificates({"x.test"}).caPem));
  ServiceSettings settings = load(
      "\xEF\xBB\xBF; local marketplace\r\n"
      "[services]\r\n"
      "item_page_host = item.example.test\r\n"
      "# the maker's archive\n"
      "Property_Service=http://127.0.0.1:9000\n"
      "\n"
      "[network]\n"
      "connect_to = :80:127.0.0.1:18080  :443:127.0.0.1:18443\n"
      "ca_file = certs/ca.pem\n"
      "reuse_connections = 0\n");
  EXPECT_EQ(settings.item_page_host, "item.example.test");
  EXPECT_EQ(settings.property_service, "http://127.0.0.1:9000");
  EXPECT_EQ(settings.tmall_item_host, "detail.tmall.com");
  EXPECT_EQ(settings.network.connectTo, (std::vector<std::string>{":80:127.0.0.1:18080", ":443:127.0.0.1:18443"}));
  EXPECT_EQ(settings.network.caFile, (folder_ / "certs/ca.pem").string());
  EXPECT_FALSE(settings.network.reuseConnections);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ServicesFile, MalformedLinesAreReportedOnceAndSkipped) {
  ServiceSettings settings = load(
      "stray_key = 1\n"                         // 1: before any section
      "[services]\n"                            // 2
      "login_page\n"                            // 3: no "="
      "help_page = http://help\n"               // 4
      "helppage = x\n"                          // 5: unknown key
      "[extras]\n"                              // 6: unknown section
      "a = 1\n"                                 // 7: skipped with its section
      "[network]\n"                             // 8
      "http://u:secret@host/?k = v\n"           // 9: must not be echoed
      "ca_file =\n");                           // 10
  EXPECT_EQ(settings.help_page, "http://help");
  EXPECT_EQ(settings.login_page, "https://login.taobao.com/");
  EXPECT_EQ(settings.network.caFile, "");
  ASSERT_EQ(reports_.size(), 5u);
  const char* lines[] = {"line 1:", "line 3:", "line 5:", "line 6:", "line 9:"};
  for (std::size_t i = 0; i < reports_.size(); ++i) {
    EXPECT_NE(reports_[i].find(lines[i]), std::string::npos) << reports_[i];
    EXPECT_EQ(reports_[i].find("secret"), std::string::npos) << reports_[i];
  }
}

TEST_F(ServicesFile, NetworkNumbersTakeWholeNumbersOnly) {
  ServiceSettings settings = load(
      "[network]\n"
      "page_timeout_seconds = 5\n"          // 2
      "download_timeout_seconds = 0\n"      // 3: not from 1
      "second_engine_phase_seconds = 2\n"   // 4
      "second_engine_total_seconds = 1e3\n" // 5: not plain digits
      "pictures_at_once = 1\n"              // 6
      "pictures_at_once = -3\n");           // 7
  EXPECT_EQ(settings.network.pageTimeoutSeconds, 5);
  EXPECT_EQ(settings.network.downloadTimeoutSeconds, 90);
  EXPECT_EQ(settings.network.secondEnginePhaseSeconds, 2);
  EXPECT_EQ(settings.network.secondEngineTotalSeconds, 120);
  EXPECT_EQ(settings.network.picturesAtOnce, 1);
  ASSERT_EQ(reports_.size(), 3u);
  EXPECT_NE(reports_[0].find("line 3: download_timeout_seconds takes a whole number"), std::string::npos) << reports_[0];
  EXPECT_NE(reports_[1].find("line 5:"), std::string::npos) << reports_[1];
  EXPECT_NE(reports_[2].find("line 7:"), std::string::npos) << reports_[2];
}

TEST(ProgramFolder, HomeArgumentThenEnvironmentThenExecutable) {
  testing::unsetEnvironment("LANSHAN_HOME");
  EXPECT_EQ(programFolder("/srv/lanshan", nullptr), std::filesystem::absolute("/srv/lanshan"));
  EXPECT_EQ(programFolder("", nullptr), testing::runningProgram().parent_path());
  testing::setEnvironment("LANSHAN_HOME", "/opt/lanshan-home");
  EXPECT_EQ(programFolder("", nullptr), std::filesystem::absolute("/opt/lanshan-home"));
  EXPECT_EQ(programFolder("/srv/lanshan", nullptr), std::filesystem::absolute("/srv/lanshan"));
  // A folder name outside ASCII (and outside any ANSI code page) comes back whole.
  const std::filesystem::path chinese = pathFromUtf8("/opt/蓝杉 目录 ☂");
  testing::setEnvironment("LANSHAN_HOME", chinese);
  EXPECT_EQ(programFolder("", nullptr), std::filesystem::absolute(chinese));
  testing::unsetEnvironment("LANSHAN_HOME");
}

// Settings that cannot serve are said once each at start, never dropped in silence.
TEST_F(ServicesFile, UnusableFilesAreReported) {
  const std::filesystem::path certs = folder_ / "certs";
  std::filesystem::create_directories(certs / "folder.pem");
  ASSERT_TRUE(sandbox::writeFile(certs / "empty.pem", "no certificate here\n"));
  struct Case {
    const char* caFile;
    const char* says;
  };
  const Case cases[] = {
      {"certs/missing.pem", "does not exist"},
      {"certs/folder.pem", "is a folder"},
      {"certs/empty.pem", "holds no certificate"},
  };
  for (const Case& c : cases) {
    reports_.clear();
    const ServiceSettings settings = load(std::string("[network]\nca_file = ") + c.caFile + "\n");
    ASSERT_EQ(reports_.size(), 1U) << c.caFile;
    EXPECT_NE(reports_[0].find("ca_file " + (folder_ / c.caFile).string()), std::string::npos) << reports_[0];
    EXPECT_NE(reports_[0].find(c.says), std::string::npos) << reports_[0];
    EXPECT_EQ(settings.network.caFile, (folder_ / c.caFile).string());
  }

  reports_.clear();
  std::filesystem::remove(folder_ / "options" / "services.ini");
  std::filesystem::create_directories(folder_ / "options" / "services.ini");
  const ServiceSettings settings =
      loadServiceSettings(folder_.path(), [this](const std::string& m) { reports_.push_back(m); });
  EXPECT_EQ(settings.item_page_host, "item.taobao.com");
  ASSERT_EQ(reports_.size(), 1U);
  EXPECT_NE(reports_[0].find("services.ini is a folder"), std::string::npos) << reports_[0];
}

}  // namespace
}  // namespace lanshan
