// The description and picture steps against the local marketplace: every
// fault that reaches them, the files they leave, and where they leave them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "run/worker_context.h"
#include "steps/picture_names.h"
#include "steps/steps.h"
#include "media.h"
#include "net/http.h"
#include "net/outcome.h"
#include "sandbox.h"
#include "step_sandbox.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/digest.h"
#include "text/gbk_literal.h"
#include "text/markers.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using sandbox::Fault;
using sandbox::Item;
using sandbox::Picture;
using sandbox::PictureKind;

// One worker of a one-item run against the sandbox, with its own picture
// folder inside its own scratch folder.
struct OneItemRun {
  // Each run gets fresh options, settings, log and scratch folder, so nothing one run writes or
  // logs can show up in another. The last argument is for tests in which the page's current
  // choices must differ from the options held at the start.
  OneItemRun(const fs::path& home, DownloadOptions held, LiveOptions liveOptions = {})
      : scratch("content-run"),
        services(loadServiceSettings(home)),
        client(services.network),
        live(std::move(liveOptions)),
        shared{client, services, live, clock, log, held, scratch / "options", scratch / "pkg" / "csv1459386307", 1},
        worker(shared, 1) {
    // The picture folder exists before a step runs, which lets a test list it even if nothing was
    // stored, and lets one test swap it for a plain file.
    fs::create_directories(shared.pictureFolder);
    worker.setItemNumber(1);
  }

  // Every file the run left, wherever it is.
  std::vector<fs::path> files() const {
    // The walk starts at the scratch folder, two levels above the picture folder, so a file that
    // landed in "pkg" or beside it is listed too. The order of the result is whatever the
    // directory iterator gives.
    std::vector<fs::path> all;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
      if (entry.is_regular_file()) all.push_back(entry.path());
    }
    return all;
  }

  // Compares whole lines, so the message must carry its closing "\r\n" and any leading blank
  // exactly. The stamp is rebuilt from the run's own clock, which stands still and so gives the
  // same text as when the line was written.
  bool logged(const Text& message) const {
    const Text line = logStamp(clock) + message;
    for (const Text& l : log.lines()) {
      if (l == line) return true;
    }
    return false;
  }

  // Members are constructed in this order, whatever the initialiser list says: client takes its
  // settings from services, shared takes the five members above it and paths under scratch, and
  // worker takes shared. Destruction runs backwards, so worker goes first and the folder last.
  // Moving a member above one it is built from would hand over something not yet constructed.
  testing::ScratchFolder scratch;
  ServiceSettings services;
  HttpClient client;
  FixedLiveSettings live;
  FixedClock clock{Instant{1459386307123, 8 * 3600}};
  RecordingLog log;
  RunShared shared;
  WorkerContext worker;
};

DownloadOptions heldOptions(bool descriptionPictures = true,
                            PictureFailureMode mode = PictureFailureMode::RetryThenDelete,
                            PackageFormat format = PackageFormat::TA5) {
  DownloadOptions held;
  held.downloadDescriptionPictures = descriptionPictures;
  held.pictureFailureMode = mode;
  held.packageFormat = format;
  return held;
}

// A plain byte search, so both sides must be in the same charset. An empty part is found in every
// text.
bool contains(const Text& text, const Text& part) { return text.find(part) != Text::npos; }

// "//host/path" without its leading slashes: the address as the steps see
// it after "http://".
Text bare(const Text& address) { return address.substr(2); }

// Kinds other than Png and Gif give "jpg", Placeholder among them. The test for placeholder
// failures therefore spells out its ".gif" name instead of calling this.
Text extensionOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::Png: return "png";
    case PictureKind::Gif: return "gif";
    default: return "jpg";
  }
}

// Sales values without a swatch have no entry in the record's picture list, so the expected list
// length is the main pictures plus this count.
std::size_t swatchCount(const Item& item) {
  std::size_t count = 0;
  for (const auto& value : item.salesValues) count += value.swatch ? 1 : 0;
  return count;
}

// One sandbox serves all tests of the suite, and each test builds its own runs against it. Fault
// and rewrite rules are dropped after each test so they can't reach the next one. The request log
// is not, so a test that reads it clears it first.
class ContentSteps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is made first because the sandbox is given its path, and it is released last for
    // the same reason.
    home_ = std::make_unique<testing::ScratchFolder>("content-sandbox");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 7, 2, 12});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    home_.reset();
  }
  void TearDown() override {
    sandbox_->clearFaultRules();
    sandbox_->clearRewriteRules();
  }

  static const sandbox::Corpus& corpus() { return sandbox_->corpus(); }
  static const fs::path& home() { return home_->path(); }

  // The record as the pipeline head leaves it: the decoded page, the
  // Tmall mark, the id and the title.
  static ItemRecord recordOf(const Item& item, bool fetchPage = true) {
    ItemRecord record;
    record.num_id = item.id;
    record.title = item.title;
    // Without the page, pageText stays empty and isTmall keeps its default. This is for items
    // whose fault would hit the page request as well, before the step under test had begun.
    if (fetchPage) {
      HttpClient client(loadServiceSettings(home()).network);
      HttpRequest request;
      request.address = item.address;
      record.pageText = decodePage(client.fetchUrl(request));
      // The page text is GBK after decoding, so the mark must be a GBK literal too; its UTF-8
      // bytes would not match.
      record.isTmall = contains(record.pageText, "天猫Tmall"_gbk);
    }
    return record;
  }

  // Runs a step on its own thread until the sandbox has seen a request
  // holding `awaited`, then ends the run; gives what the step returned.
  template <class Step>
  static StepResult endWhileStalled(OneItemRun& run, ItemRecord& record, Step step, const std::string& awaited) {
    // Cleared before the step starts: an older request holding the awaited text would end the run
    // before the step had got that far.
    sandbox_->clearRequestLog();
    auto result = std::async(std::launch::async, [&] { return step(record, run.worker); });
    // The wait polls every 5 ms for at most 20 seconds. After that the run is ended all the same,
    // so a step that never sends the request fails the test rather than hanging it here.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto seen = [&] {
      for (const std::string& request : sandbox_->requestLog()) {
        if (request.find(awaited) != std::string::npos) return true;
      }
      return false;
    };
    while (!seen() && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An EXPECT and not an ASSERT, because the function returns a value and because the gate below
    // must be ended either way. The future comes from std::async, so leaving early would block in
    // its destructor until the step returned.
    EXPECT_TRUE(seen()) << awaited;
    run.shared.gate.end();
    EXPECT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // This joins the step's thread. The lambda holds step, record and run by reference, so it must
    // have finished before this function returns.
    return result.get();
  }

  // Passes when the run left no file at all, so tests that expect pictures check for them
  // separately.
  static void expectOnlyInsidePictureFolder(const OneItemRun& run) {
    for (const fs::path& file : run.files()) {
      EXPECT_TRUE(isInsideFolder(file, run.shared.pictureFolder)) << file;
      // Nothing half-written is left behind.
      EXPECT_NE(file.filename().string().front(), '.') << file;
    }
  }

  // Every entry of `picture` names a ".tbi" file holding the bytes the
  // sandbox serves for that picture; main pictures first, then swatches.
  static void expectPictureList(const OneItemRun& run, const ItemRecord& record, const Item& item) {
    // A main picture's entry is "name:1:index:" and a swatch's is "name:2:0:pid:vid". The 1 and 2
    // hold for a 5.x run whose page shows 5.x as well; the tests for 4.x compare their entries
    // themselves.
    std::vector<Text> entries = splitText(record.picture, "|;");
    // The pointers lead into the caller's item and keep the order of its sales values, which is
    // also the order expected in the list.
    std::vector<const sandbox::SalesValue*> swatches;
    for (const auto& value : item.salesValues) {
      if (value.swatch) swatches.push_back(&value);
    }
    // The loop below indexes both lists by entry number, so a wrong length has to stop the check
    // here. With 5 main pictures and 2 swatches, entries 0 to 4 are main pictures, and entries 5
    // and 6 are swatches 0 and 1.
    ASSERT_EQ(entries.size(), item.pictures.size() + swatches.size()) << record.picture;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Text name = entries[i].substr(0, entries[i].find(':'));
      EXPECT_EQ(name.size(), 32U);
      const fs::path file = run.shared.pictureFolder / (name + ".tbi");
      if (i < item.pictures.size()) {
        EXPECT_EQ(entries[i], name + ":1:" + std::to_string(i) + ":");
        EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(item.pictures[i])) << file;
      } else {
        const auto& value = *swatches[i - item.pictures.size()];
        EXPECT_EQ(entries[i], name + ":2:0:" + value.pid + ":" + value.vid);
        EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(*value.swatch)) << file;
      }
    }
  }

  // Pointers, so that nothing is built at program start: the folder and the sandbox appear in
  // SetUpTestSuite and go in TearDownTestSuite.
  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
};

std::unique_ptr<testing::ScratchFolder> ContentSteps::home_;
std::unique_ptr<sandbox::Sandbox> ContentSteps::sandbox_;

// ---------------------------------------------------------------- description

TEST_F(ContentSteps, DescriptionsOfTaobaoAndTmallItems) {
  for (const Item& item : {corpus().item(0, 0), corpus().item(1, 0)}) {
    OneItemRun run(home(), heldOptions());
    ItemRecord record = recordOf(item);
    // The mark found in the fetched page must agree with the corpus, otherwise the checks below
    // would run against the wrong kind of page.
    ASSERT_EQ(record.isTmall, item.tmall);
    EXPECT_EQ(fetchDescription(record, run.worker).status, StepStatus::Done) << item.id;

    EXPECT_EQ(record.subtitle, item.subtitle);
    const auto& pics = item.descriptionPictures;
    // The last picture is left out because it sits in a background attribute, checked after the
    // loop. With 3 pictures, 0 and 1 are looked for in src and 2 in background. The call to back()
    // needs at least one picture.
    for (std::size_t i = 0; i + 1 < pics.size(); ++i) {
      // Corpus addresses begin with "//", so putting "http:" in front gives the full address. The
      // quotes are doubled because the description is kept ready for a quoted field.
      EXPECT_TRUE(contains(record.description, "src=\"\"http:" + pics[i].address + "\"\"")) << record.description;
    }
    EXPECT_TRUE(contains(record.description, "background=\"\"http:" + pics.back().address + "\"\""));
    // Each of these would be a trace of a rewrite that did not happen: https turned into http, the
    // WebP suffix cut, backslashes dropped, and a scheme put before an address that starts an
    // attribute.
    for (const char* gone : {"https://", "_.webp", "\\", "=\"//"}) EXPECT_FALSE(contains(record.description, gone));

    // The expected mobile form has one text element, right after the first picture. Two pictures A
    // and B give wapDesc holding img A, the txt, then img B, with nothing between them.
    Text mobile = "<wapDesc>";
    for (std::size_t i = 0; i < item.mobilePictures.size(); ++i) {
      mobile += "<img>http:" + item.mobilePictures[i].address + "</img>";
      if (i == 0) mobile += "<txt>宝贝详情 "_gbk + item.subtitle + "</txt>";
    }
    EXPECT_EQ(record.wireless_desc, mobile + "</wapDesc>");

    // The whole log is compared, so an extra line or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(run.log.lines(), (std::vector<Text>{logStamp(run.clock) + "线程：1  开始获取 第：1/1  个宝贝   描述信息！\r\n"_gbk,
                                                  logStamp(run.clock) + "线程：1  成功获取 第：1/1  个宝贝   描述信息！\r\n"_gbk}));
    // Fetching the description stores nothing on disk; pictures are written by downloadPictures
    // alone.
    EXPECT_TRUE(run.files().empty());
  }
}

// The mobile services answer in UTF-8. Read as raw bytes, a caption of an
// odd number of three-byte characters ("图" is E5 9B BE) would pair its
// last byte with the "<" of the picture after it, and the picture would be
// neither found nor made local.
TEST_F(ContentSteps, Utf8MobileAnswersAreReadAsGbkWithEveryPictureMadeLocal) {
  const Item item = corpus().item(0, 0);
  ASSERT_FALSE(item.tmall);
  OneItemRun run(home(), heldOptions());
  ItemRecord record = recordOf(item);
  // The caption is put into the services' raw answers, so it must be UTF-8 here. The checks
  // further down look for its GBK form, which is there only if the answer was converted before it
  // was searched.
  const std::string caption = sandbox::gbkToUtf8("图"_gbk);
  ASSERT_EQ(caption.size(), 3U);
  // Every picture of both answers gets the caption right in front of it.
  sandbox_->addRewriteRule({item.id, "<img align=", caption + "<img align="});
  // Mobile answers open their pictures with a size attribute, so they need a rule of their own.
  // That attribute is gone from the finished text, which is why the check below looks for the
  // caption directly before a bare img.
  sandbox_->addRewriteRule({item.id, "<img size=", caption + "<img size="});
  EXPECT_EQ(fetchDescription(record, run.worker).status, StepStatus::Done);
  // Must come second: it works on the description and wireless_desc that fetchDescription left in
  // the record, replacing remote addresses with local paths.
  EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);

  EXPECT_TRUE(contains(record.description, "<p>宝贝详情 "_gbk + item.title + " <a href=")) << record.description;
  EXPECT_TRUE(contains(record.wireless_desc, "<txt>宝贝详情 "_gbk + item.subtitle + "</txt>")) << record.wireless_desc;
  const fs::path folder = descriptionPictureFolder(run.shared.pictureFolder, item.title);
  const auto& pics = item.descriptionPictures;
  // The loop skips the last picture, so with fewer than two it would check nothing.
  ASSERT_GE(pics.size(), 2U);
  for (std::size_t i = 0; i + 1 < pics.size(); ++i) {
    // A description picture is named by the digest of its address without scheme and slashes, plus
    // an extension for its kind. For "//img.alicdn.com/a.jpg" the digest is taken over
    // "img.alicdn.com/a.jpg".
    const fs::path file = folder / (md5Hex(bare(pics[i].address), true) + "." + extensionOf(pics[i].kind));
    EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(pics[i])) << file;
    EXPECT_TRUE(
        contains(record.description, "图<img align=\"\"absmiddle\"\" src=\"\""_gbk + fileReference(file) + "\"\""))
        << record.description;
    EXPECT_FALSE(contains(record.description, "http:" + pics[i].address));
  }
  for (const Picture& picture : item.mobilePictures) {
    const fs::path file = folder / (md5Hex(bare(picture.address), true) + "." + extensionOf(picture.kind));
    EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(picture)) << file;
    // The mobile form holds the plain path of the file, while the description above holds what
    // fileReference makes of it.
    EXPECT_TRUE(contains(record.wireless_desc, "图<img>"_gbk + pathText(file) + "</img>")) << record.wireless_desc;
  }
  EXPECT_FALSE(contains(record.wireless_desc, "http:"));
  // The raw UTF-8 caption left in either field would mean that an answer was taken over without
  // conversion.
  for (const Text& field : {record.description, record.wireless_desc}) EXPECT_FALSE(contains(field, caption));
  expectOnlyInsidePictureFolder(run);
}

TEST_F(ContentSteps, DescriptionServicesThatResetOrTruncate) {
  for (const Fault fault : {Fault::Reset, Fault::Truncate}) {
    const Item item = corpus().faultItem(fault);
    OneItemRun run(home(), heldOptions());
    ItemRecord record = recordOf(item, false);  // the page itself shows the fault as well
    const StepResult result = fetchDescription(record, run.worker);
    EXPECT_EQ(result.status, StepStatus::Failed) << sandbox::faultName(fault);
    EXPECT_FALSE(result.cause.empty());
    EXPECT_EQ(record.description, "");
    // The wrapper stays even when no mobile answer came, so an empty result is this text and not
    // an empty string.
    EXPECT_EQ(record.wireless_desc, "<wapDesc></wapDesc>");
    // The item goes on: both lines, and no line of its own for the failure.
    EXPECT_EQ(run.log.lines().size(), 2U);
    EXPECT_TRUE(run.logged("线程：1  成功获取 第：1/1  个宝贝   描述信息！\r\n"_gbk));
  }
}

TEST_F(ContentSteps, TmallPageWithoutDescUrlHasAnEmptyDescription) {
  OneItemRun run(home(), heldOptions());
  ItemRecord record = recordOf(corpus().item(1, 1));
  // Only the key is renamed. The Tmall mark was read from the page when the record was made, so
  // the item still counts as a Tmall one.
  record.pageText = replaceAll(record.pageText, "descUrl", "descLink");
  // The page was fetched in recordOf, so from here on the log holds the step's own requests only.
  sandbox_->clearRequestLog();
  // The request goes to "http:" alone and gives no description.
  const StepResult result = fetchDescription(record, run.worker);
  EXPECT_EQ(result.status, StepStatus::Failed);
  EXPECT_FALSE(result.cause.empty());
  EXPECT_EQ(record.description, "");
  EXPECT_NE(record.wireless_desc, "<wapDesc></wapDesc>");  // the mobile form still comes
  for (const std::string& request : sandbox_->requestLog()) EXPECT_EQ(request.find("dsc.taobao.com"), std::string::npos);
}

TEST_F(ContentSteps, PageUnderAWrongCharsetKeepsItsBytes) {
  const Item item = corpus().faultItem(Fault::WrongCharset);
  OneItemRun run(home(), heldOptions());
  ItemRecord record = recordOf(item);
  EXPECT_EQ(fetchDescription(record, run.worker).status, StepResult::done().status);
  // The page declares GBK, so its UTF-8 selling point is kept as it came;
  // the description services are not affected.
  EXPECT_EQ(record.subtitle, sandbox::gbkToUtf8(item.subtitle));
  EXPECT_TRUE(contains(record.description, "src=\"\"http:" + item.descriptionPictures[0].address + "\"\""));

  EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
  expectPictureList(run, record, item);
  expectOnlyInsidePictureFolder(run);
}

TEST_F(ContentSteps, StalledDescriptionDoesNotHoldAnEndedRun) {
  const Item item = corpus().faultItem(Fault::Stall);
  OneItemRun run(home(), heldOptions());
  ItemRecord record = recordOf(item, false);
  // The awaited text ends with the item's id, so a request for another item would not end the
  // wait.
  const StepResult result = endWhileStalled(run, record, fetchDescription, "/cache/wdesc/5.0?id=" + item.id);
  EXPECT_TRUE(result.isEnded());
  EXPECT_EQ(run.log.lines().size(), 1U);  // the start line only
  EXPECT_TRUE(run.files().empty());
}

// ---------------------------------------------------------------- pictures

TEST_F(ContentSteps, EveryPictureOfOrdinaryItemsIsStoredWithTheServedBytes) {
  // Taobao and Tmall items, with a placeholder (index 3) and a missing
  // picture (index 5) in their descriptions, swatches or none.
  for (const Item& item : {corpus().item(0, 3), corpus().item(0, 5), corpus().item(1, 3), corpus().item(1, 1)}) {
    SCOPED_TRACE(item.id);
    OneItemRun run(home(), heldOptions());
    ItemRecord record = recordOf(item);
    // A failed fetch would leave no description to take pictures from, and the checks below would
    // then blame the wrong step.
    ASSERT_NE(fetchDescription(record, run.worker).status, StepStatus::Failed);
    EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
    expectPictureList(run, record, item);

    const fs::path folder = descriptionPictureFolder(run.shared.pictureFolder, item.title);
    for (const Picture& picture : item.descriptionPictures) {
      const Text remote = "http:" + picture.address;
      // Both kinds must end the same way, as a picture that could not be had: no stored file and
      // no address left in the description.
      const bool broken = picture.kind == PictureKind::Placeholder || picture.kind == PictureKind::NotFound;
      if (broken) {
        // Retried, then removed: the attribute is left empty.
        EXPECT_FALSE(contains(record.description, remote));
        EXPECT_TRUE(contains(record.description, "background=\"\"\"\""));
        EXPECT_TRUE(run.logged(" 线程：1  第:1/1 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 1/1\r\n"_gbk));
        continue;
      }
      const fs::path file = folder / (md5Hex(bare(picture.address), true) + "." + extensionOf(picture.kind));
      EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(picture)) << file;
      // The text searched for starts at the equals sign, so one check covers both src and
      // background attributes.
      EXPECT_TRUE(contains(record.description, "=\"\"" + fileReference(file) + "\"\""));
      EXPECT_FALSE(contains(record.description, remote));
    }
    for (const Picture& picture : item.mobilePictures) {
      const fs::path file = folder / (md5Hex(bare(picture.address), true) + "." + extensionOf(picture.kind));
      EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(picture)) << file;
      EXPECT_TRUE(contains(record.wireless_desc, "<img>" + pathText(file) + "</img>"));
    }
    EXPECT_TRUE(run.logged(" 线程：1  下载完毕 第：1/1  个宝贝   宝贝主图数据！\r\n"_gbk));
    // Items without swatches log this line as well.
    EXPECT_TRUE(run.logged(" 线程：1  下载完毕 第：1/1  个宝贝   销售属性图片数据！\r\n"_gbk));
    expectOnlyInsidePictureFolder(run);
  }
}

TEST_F(ContentSteps, FailureModesForAPlaceholderDescriptionPicture) {
  const Item item = corpus().item(0, 3);
  const Text placeholder = "http:" + item.descriptionPictures.back().address;
  ASSERT_EQ(item.descriptionPictures.back().kind, PictureKind::Placeholder);
  struct Case {
    PictureFailureMode mode;
    bool keepsAddress;
    const char* line;  // a line that must be there, or ""
  };
  // Delete and RetryThenDelete leave the same description, so the log line is what tells them
  // apart: only the latter announces a new download. These lines are plain UTF-8 and are turned
  // into GBK before they are compared, and an empty one skips the log check.
  const Case cases[] = {
      {PictureFailureMode::Keep, true, ""},
      {PictureFailureMode::Delete, false, " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 已经删除 1/1\r\n"},
      {PictureFailureMode::RetryThenDelete, false, " 线程：1  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n"},
  };
  for (const Case& c : cases) {
    OneItemRun run(home(), heldOptions(true, c.mode));
    ItemRecord record = recordOf(item);
    fetchDescription(record, run.worker);
    EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
    EXPECT_EQ(contains(record.description, placeholder), c.keepsAddress);
    if (*c.line) { EXPECT_TRUE(run.logged(utf8ToGbk(c.line))) << c.line; }
    // No file is ever written for the placeholder.
    const fs::path folder = descriptionPictureFolder(run.shared.pictureFolder, item.title);
    EXPECT_FALSE(fs::exists(folder / (md5Hex(bare(item.descriptionPictures.back().address), true) + ".gif")));
    expectOnlyInsidePictureFolder(run);
  }
}

TEST_F(ContentSteps, ThePictureTwiceInOneDescriptionIsOneLocalFile) {
  const Item item = corpus().item(0, 0);
  const Picture& picture = item.descriptionPictures[0];
  OneItemRun run(home(), heldOptions(true, PictureFailureMode::Keep));
  ItemRecord record = recordOf(item);
  const Text tag = "<IMG align=\"\"absmiddle\"\" src=\"\"http:" + picture.address + "\"\">";
  // The description is written by hand in the form fetchDescription would leave, with doubled
  // quotes, so that step is not run. The capital letters show that the element is found in either
  // case and keeps its spelling.
  record.description = "<p>" + tag + "<br>" + tag + "</p>";
  EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
  const fs::path file = descriptionPictureFolder(run.shared.pictureFolder, record.title) /
                        (md5Hex(bare(picture.address), true) + ".jpg");
  const Text local = "<IMG align=\"\"absmiddle\"\" src=\"\"" + fileReference(file) + "\"\">";
  // Comparing the full text proves that both places were changed and nothing around them was.
  EXPECT_EQ(record.description, "<p>" + local + "<br>" + local + "</p>");
  EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(picture));
  // The two places are counted separately in the log, as 1/2 and 2/2, though they share one
  // address and one file.
  EXPECT_TRUE(run.logged(" 线程：1  正在下载第:1/1 个宝贝 描述图片 1/2\r\n"_gbk));
  EXPECT_TRUE(run.logged(" 线程：1  正在下载第:1/1 个宝贝 描述图片 2/2\r\n"_gbk));
}

TEST_F(ContentSteps, WithoutDescriptionPicturesNoTitleFolderIsMade) {
  const Item item = corpus().item(0, 0);
  OneItemRun run(home(), heldOptions(false));
  ItemRecord record = recordOf(item);
  fetchDescription(record, run.worker);
  // Copied before the pictures are fetched, to show that the step leaves the text untouched when
  // description pictures are off.
  const Text description = record.description;
  EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
  EXPECT_EQ(record.description, description);
  // This listing does not go into subfolders, so a title folder would appear as an entry that is
  // not a regular file.
  for (const auto& entry : fs::directory_iterator(run.shared.pictureFolder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  expectPictureList(run, record, item);
}

TEST_F(ContentSteps, DescriptionPictureThatResetsOrTruncatesIsRetriedThenRemoved) {
  const Item item = corpus().item(0, 0);
  const Picture& first = item.descriptionPictures[0];
  for (const Fault fault : {Fault::Reset, Fault::Truncate}) {
    SCOPED_TRACE(sandbox::faultName(fault));
    // The rule wants host and path apart. "//img.alicdn.com/imgextra/a.jpg" becomes
    // "img.alicdn.com/imgextra/a.jpg", and from its first slash on that is "/imgextra/a.jpg". The
    // item's other pictures don't match the rule.
    sandbox_->addFaultRule({"img.alicdn.com", bare(first.address).substr(bare(first.address).find('/')), fault});
    OneItemRun run(home(), heldOptions());
    ItemRecord record = recordOf(item);
    fetchDescription(record, run.worker);
    EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
    EXPECT_FALSE(contains(record.description, "http:" + first.address));
    EXPECT_TRUE(run.logged(" 线程：1  第:1/1 个宝贝 描述图片 字节集为0 正在重新下载 1/1\r\n"_gbk));
    // The other pictures are unaffected.
    const fs::path folder = descriptionPictureFolder(run.shared.pictureFolder, item.title);
    const Picture& second = item.descriptionPictures[1];
    EXPECT_EQ(testing::fileBytes(folder / (md5Hex(bare(second.address), true) + "." + extensionOf(second.kind))),
              sandbox::pictureBytes(second));
    expectOnlyInsidePictureFolder(run);
    // Cleared within the loop as well, or the second round would run with the first fault's rule
    // still in force for the same path.
    sandbox_->clearFaultRules();
  }
}

TEST_F(ContentSteps, MainPictureThatStillFailsLeavesAnEmptyFileAndALine) {
  const Item item = corpus().item(0, 0);
  // Index 1 is the second picture, which is why the log is later searched for "2/".
  const Picture& broken = item.pictures[1];
  const std::string path = bare(broken.address).substr(bare(broken.address).find('/'));
  for (const Fault fault : {Fault::Reset, Fault::Truncate}) {
    SCOPED_TRACE(sandbox::faultName(fault));
    sandbox_->addFaultRule({"img.alicdn.com", path, fault});
    sandbox_->clearRequestLog();
    OneItemRun run(home(), heldOptions(false));
    ItemRecord record = recordOf(item);
    const StepResult result = downloadPictures(record, run.worker);
    EXPECT_EQ(result.status, StepStatus::Failed);

    const std::vector<Text> entries = splitText(record.picture, "|;");
    ASSERT_EQ(entries.size(), item.pictures.size() + swatchCount(item));
    for (std::size_t k = 0; k < item.pictures.size(); ++k) {
      const fs::path file = run.shared.pictureFolder / (entries[k].substr(0, 32) + ".tbi");
      ASSERT_TRUE(fs::exists(file));
      // The failed picture keeps its entry and its file, but the file is empty. The pictures after
      // it therefore keep their positions in the list.
      EXPECT_EQ(testing::fileBytes(file), k == 1 ? Bytes() : sandbox::pictureBytes(item.pictures[k]));
    }
    // Tried twice (a reset on a reused connection may also be retried once
    // by the HTTP library itself), and named in the log with the item.
    long tries = 0;
    for (const std::string& request : sandbox_->requestLog()) tries += request.find(path) != std::string::npos;
    EXPECT_GE(tries, 2);
    EXPECT_LE(tries, 4);
    bool named = false;
    for (const Text& line : run.log.lines()) {
      // Item id, address and position must all stand in one line; spread over several lines they
      // don't count.
      named = named || (contains(line, item.id) && contains(line, "http:" + broken.address) &&
                        contains(line, " 宝贝主图 2/"_gbk));
    }
    EXPECT_TRUE(named);
    expectOnlyInsidePictureFolder(run);
    sandbox_->clearFaultRules();
  }
}

TEST_F(ContentSteps, MissingAndPlaceholderMainPicturesAreNotStoredAsPictures) {
  OneItemRun run(home(), heldOptions(false, PictureFailureMode::Keep, PackageFormat::TA4));
  ItemRecord record;
  record.num_id = "520000000042";
  record.title = "测试"_gbk;
  // The page shows thumbnails with "_50x50.jpg" after the real name. The last check expects the
  // bytes of "O1CN03main.png", so the suffix must be cut before the picture is fetched.
  record.pageText =
      "<img data-src=\"//img.alicdn.com/imgextra/i1/520000000042/nf1main.jpg_50x50.jpg\" />"
      "<img data-src=\"//img.alicdn.com/imgextra/i1/520000000042/ph2main.gif_50x50.jpg\" />"
      "<img data-src=\"//img.alicdn.com/imgextra/i1/520000000042/O1CN03main.png_50x50.jpg\" />";
  EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Failed);
  const std::vector<Text> entries = splitText(record.picture, "|;");
  ASSERT_EQ(entries.size(), 3U);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(entries[k].substr(32), ":0:" + std::to_string(k) + ":");  // 4.x entries
  // A missing picture and a placeholder both leave an empty file, and both are still listed, so
  // the third picture keeps number 2.
  EXPECT_EQ(testing::fileBytes(run.shared.pictureFolder / (entries[0].substr(0, 32) + ".tbi")), "");
  EXPECT_EQ(testing::fileBytes(run.shared.pictureFolder / (entries[1].substr(0, 32) + ".tbi")), "");
  EXPECT_EQ(testing::fileBytes(run.shared.pictureFolder / (entries[2].substr(0, 32) + ".tbi")),
            sandbox::pictureBytes({"//img.alicdn.com/imgextra/i1/520000000042/O1CN03main.png", PictureKind::Png}));
}

TEST_F(ContentSteps, SalesPictureEntriesFollowTheRadioButtonOfTheMoment) {
  const Item item = corpus().item(0, 0);
  LiveOptions live;
  live.ta4Checked = true;
  OneItemRun run(home(), heldOptions(false), live);  // held 5.x, the page shows 4.x
  ItemRecord record = recordOf(item);
  downloadPictures(record, run.worker);
  const std::vector<Text> entries = splitText(record.picture, "|;");
  ASSERT_EQ(entries.size(), item.pictures.size() + swatchCount(item));
  // A main picture follows the held 5.x format and has 1 here, where a 4.x run has 0. The last
  // entry is a swatch's, since swatches come last, and follows the page instead: 1 where a 5.x
  // page gives 2.
  EXPECT_EQ(entries[0].substr(32), ":1:0:");
  EXPECT_EQ(entries.back().substr(32, 5), ":1:0:");
}

TEST_F(ContentSteps, StalledPictureDoesNotHoldAnEndedRun) {
  const Item item = corpus().item(0, 0);
  const Picture& stalled = item.pictures[1];
  const std::string path = bare(stalled.address).substr(bare(stalled.address).find('/'));
  sandbox_->addFaultRule({"img.alicdn.com", path, Fault::Stall});
  OneItemRun run(home(), heldOptions(false));
  ItemRecord record = recordOf(item);
  EXPECT_TRUE(endWhileStalled(run, record, downloadPictures, path).isEnded());
  // Nothing but the first picture, whole, was written: the pictures are
  // fetched several at a time, so the run may well end before the first one
  // is stored.
  ASSERT_LE(run.files().size(), 1U);
  for (const fs::path& file : run.files()) EXPECT_EQ(testing::fileBytes(file), sandbox::pictureBytes(item.pictures[0]));
  expectOnlyInsidePictureFolder(run);
}

// The pictures of one item are on the way a few at a time, never more than
// the setting allows; the worker still takes them in order.
TEST_F(ContentSteps, PicturesAreOnTheWayAsManyAtATimeAsSet) {
  const Item item = corpus().item(0, 0);
  // A limit of 3 can only be reached by an item with at least three pictures.
  ASSERT_GE(item.pictures.size(), 3U);
  sandbox_->addFaultRule({"img.alicdn.com", "/imgextra/", Fault::Stall});
  for (const int atOnce : {1, 2, 3}) {
    SCOPED_TRACE(atOnce);
    OneItemRun run(home(), heldOptions(false));
    run.services.network.picturesAtOnce = atOnce;
    // The run's own worker was built before the setting was changed, so a new one is made from the
    // same shared state. It stands before the future below and is therefore destroyed after it,
    // once the step's thread has finished.
    WorkerContext worker(run.shared, 1);
    worker.setItemNumber(1);
    ItemRecord record = recordOf(item);
    sandbox_->clearRequestLog();
    auto result = std::async(std::launch::async, [&] { return downloadPictures(record, worker); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // No picture request completes while the run goes on, so the number of logged requests is also
    // the number under way.
    auto onTheWay = [&] { return testing::requestsWith(*sandbox_, "img.alicdn.com").size(); };
    while (onTheWay() < static_cast<std::size_t>(atOnce) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Every fetch stalls, so no further one may start while they wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(onTheWay(), static_cast<std::size_t>(atOnce));
    run.shared.gate.end();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(result.get().isEnded());
    EXPECT_TRUE(run.files().empty());
  }
}

TEST_F(ContentSteps, PicturesThatCannotBeWrittenAreReported) {
  const Item item = corpus().item(0, 0);
  OneItemRun run(home(), heldOptions());
  // The picture folder is taken by a file: nothing can be stored under it.
  fs::remove(run.shared.pictureFolder);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the step meets it.
  std::ofstream(run.shared.pictureFolder) << "x";
  ItemRecord record = recordOf(item);
  fetchDescription(record, run.worker);
  const StepResult result = downloadPictures(record, run.worker);
  EXPECT_EQ(result.status, StepStatus::Failed);
  EXPECT_FALSE(result.cause.empty());
  // The description keeps pointing at pictures that exist: the remote ones.
  EXPECT_TRUE(contains(record.description, "http:" + item.descriptionPictures[0].address));
  long reported = 0;
  for (const Text& line : run.log.lines()) reported += contains(line, " 图片文件写入失败："_gbk);
  // One line for each main picture and each swatch; description pictures that could not be stored
  // add none of these.
  EXPECT_EQ(reported, static_cast<long>(item.pictures.size() + swatchCount(item)));
  EXPECT_EQ(run.files(), std::vector<fs::path>{run.shared.pictureFolder});
}

TEST_F(ContentSteps, HostileTitlesKeepPicturesInsideThePictureFolder) {
  const Item item = corpus().item(0, 0);
  // The first title climbs three levels and then names something, while the second consists of
  // parent steps alone and leaves no name to use.
  for (const Text& title : {"../../../逃逸"_gbk, "../.."_gbk}) {
    OneItemRun run(home(), heldOptions());
    ItemRecord record = recordOf(item);
    record.title = title;
    fetchDescription(record, run.worker);
    // Such a title is no reason to fail: the pictures are still stored, in a folder that
    // descriptionPictureFolder derives from the same title.
    EXPECT_EQ(downloadPictures(record, run.worker).status, StepStatus::Done);
    expectOnlyInsidePictureFolder(run);
    const fs::path folder = descriptionPictureFolder(run.shared.pictureFolder, title);
    const Picture& first = item.descriptionPictures[0];
    EXPECT_TRUE(fs::exists(folder / (md5Hex(bare(first.address), true) + ".jpg"))) << folder;
  }
}

}  // namespace
}  // namespace lanshan
