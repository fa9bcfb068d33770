// localiseDescriptionPictures: the pictures of an item's description and
// its mobile form, stored under the item's description-picture folder, with
// their addresses in the texts replaced by the local files.
#include <memory>
#include <system_error>
#include <vector>

#include "core/file_writer.h"
#include "rules/rule_catalogue.h"
#include "steps/fetch_ahead.h"
#include "steps/picture_names.h"
#include "steps/picture_texts.h"
#include "steps/pictures.h"
#include "steps/price_and_skus.h"  // firstMatchingAlternative
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {
namespace {

namespace texts = picture_texts;

// Every occurrence of `from`, in any letter case, replaced.
Text replaceAllNoCase(const Text& text, const Text& from, const Text& to) {
  if (from.empty()) return text;
  Text out;
  long start = 1;
  while (true) {
    const long at = findText(text, from, start, true);
    if (at < 0) break;
    out.append(text, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(at - start));
    out += to;
    start = at + static_cast<long>(from.size());
  }
  out.append(text, static_cast<std::size_t>(start - 1), Text::npos);
  return out;
}

enum class Reference { FileAddress, PathAlone };

struct PassSpec {
  Text ItemRecord::*field;
  std::string_view rule;  // its group 1: the address without "http://"
  Reference reference;
  bool logRetryFailure;
};

// The three passes, in order. The description's quotes were doubled
// before, so its attribute values stand between doubled quotes.
const PassSpec kPasses[] = {
    {&ItemRecord::description, rule::kDescriptionPictures, Reference::FileAddress, false},
    {&ItemRecord::wireless_desc, rule::kWirelessDescriptionPictures, Reference::PathAlone, false},
    {&ItemRecord::description, rule::kDescriptionBackgrounds, Reference::FileAddress, true},
};

class DescriptionPictures {
 public:
  DescriptionPictures(ItemRecord& record, StepContext& worker)
      : record_(record),
        worker_(worker),
        pictureFolder_(worker.pictureFolder()),
        folder_(descriptionPictureFolder(pictureFolder_, record.title)) {}

  PicturePartResult run() {
    // The first pass changes only the description, so the mobile form's
    // pictures are known from the start and go on their way together with
    // the description's. The third pass looks at the description as the
    // first one left it.
    PassFetches first = startPass(kPasses[0]);
    PassFetches second = startPass(kPasses[1]);
    bool going = runPass(kPasses[0], first) && runPass(kPasses[1], second);
    if (going) {
      PassFetches third = startPass(kPasses[2]);
      going = runPass(kPasses[2], third);
    }
    // One sync makes every stored picture's name durable before the item's
    // row can be recorded; a folder that cannot be synced does not take
    // the pictures back.
    if (storedAny_) static_cast<void>(syncFolder(folder_));
    result_.ended = !going;
    return result_;
  }

 private:
  // A pass's picture addresses (without "http://") and their fetches.
  struct PassFetches {
    std::vector<Text> addresses;
    std::unique_ptr<FetchAhead<PictureBytes>> fetches;
  };

  PassFetches startPass(const PassSpec& pass) {
    PassFetches started;
    RegexTrouble trouble;
    for (const RegexMatch& match :
         firstMatchingAlternative(worker_.rules().rule(pass.rule), record_.*pass.field, trouble)) {
      started.addresses.push_back(match.groups.empty() ? Text() : match.groups.front());
    }
    if (trouble.limitHit()) result_.searchLimitHit = true;
    started.fetches = std::make_unique<FetchAhead<PictureBytes>>(
        started.addresses.size(), worker_.pictureSlots(),
        [this, addresses = started.addresses](std::size_t i) { return fetchPictureBytes(addresses[i], worker_); });
    return started;
  }

  // False when the run was ended.
  bool runPass(const PassSpec& pass, PassFetches& fetches) {
    Text& text = record_.*pass.field;
    const long count = static_cast<long>(fetches.addresses.size());
    if (count == 0) return true;
    if (!ensureFolder()) return !worker_.ended();

    for (long i = 1; i <= count; ++i) {
      if (!worker_.log(progress(texts::kDownloadingNo, texts::kDescriptionPicture, i, count))) return false;
      const Text& address = fetches.addresses[static_cast<std::size_t>(i - 1)];
      const Text remote = "http://" + address;
      PictureBytes picture = fetches.fetches->take(static_cast<std::size_t>(i - 1));
      if (worker_.ended()) return false;
      if (picture.outcome.end == ExchangeEnd::LocalNetworkRefused &&
          !logRefusedAddress(worker_, record_.num_id, remote)) {
        return false;
      }
      if (!isFailedPicture(picture.bytes)) {
        if (!store(text, remote, picture, pass.reference)) return false;
        continue;
      }
      switch (worker_.held().pictureFailureMode) {
        case PictureFailureMode::Delete:
          text = replaceAllNoCase(text, remote, "");
          if (!worker_.log(progress(texts::kNo, texts::kDeleted, i, count))) return false;
          break;
        case PictureFailureMode::RetryThenDelete:
          if (!worker_.log(progress(texts::kNo, texts::kRetrying, i, count))) return false;
          picture = fetchPictureBytes(address, worker_);
          if (worker_.ended()) return false;
          if (!isFailedPicture(picture.bytes)) {
            if (!store(text, remote, picture, pass.reference)) return false;
            break;
          }
          text = replaceAllNoCase(text, remote, "");
          if (pass.logRetryFailure && !worker_.log(progress(texts::kNo, texts::kRetryFailed, i, count))) return false;
          break;
        default:  // Keep: the text keeps the remote address and no file is written.
          break;
      }
    }
    return true;
  }

  // Creates the folder when missing. False when it cannot be had (the
  // pictures then keep their remote addresses) or the run has ended.
  bool ensureFolder() {
    if (!isInsideFolder(folder_, pictureFolder_) || !worker_.pass()) return false;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    return std::filesystem::is_directory(folder_, error);
  }

  // Writes the picture and points the text at it. A file that cannot be
  // written leaves the remote address in place, so the text never points at
  // a file that is not there. False when the run has ended.
  bool store(Text& text, const Text& remote, const PictureBytes& picture, Reference reference) {
    const std::filesystem::path file = folder_ / picture.name;
    if (!isInsideFolder(file, pictureFolder_)) return true;
    if (!worker_.pass()) return false;
    const FileWriteResult written = writeFileWhole(file, picture.bytes, FolderSync::Later);
    storedAny_ = storedAny_ || written.ok;
    if (!written.ok) {
      ++result_.failures;
      result_.lastCause = utf8ToGbk(written.error);
      return worker_.log(texts::kThread + std::to_string(worker_.workerNumber()) + texts::kItemNo + itemOfTotal() +
                         texts::kItemWord + record_.num_id + texts::kDescriptionNotWritten + remote + "\r\n");
    }
    text = replaceAllNoCase(text, remote, reference == Reference::FileAddress ? fileReference(file) : pathText(file));
    return true;
  }

  Text itemOfTotal() const { return std::to_string(worker_.itemNumber()) + "/" + std::to_string(worker_.total()); }

  Text progress(const Text& lead, const Text& what, long i, long count) const {
    return texts::kThread + std::to_string(worker_.workerNumber()) + lead + itemOfTotal() + what + std::to_string(i) +
           "/" + std::to_string(count) + "\r\n";
  }

  ItemRecord& record_;
  StepContext& worker_;
  std::filesystem::path pictureFolder_;
  std::filesystem::path folder_;
  PicturePartResult result_;
  bool storedAny_ = false;
};

}  // namespace

PicturePartResult localiseDescriptionPictures(ItemRecord& record, StepContext& worker) {
  return DescriptionPictures(record, worker).run();
}

}  // namespace lanshan
