// downloadMainPictures and downloadSalesPropertyPictures: the gallery's
// pictures and the sales values' swatches as ".tbi" files in the picture
// folder, listed in the item's `picture` field.
#include <filesystem>

#include "core/file_writer.h"
#include "net/outcome.h"
#include "rules/rule_catalogue.h"
#include "steps/fetch_ahead.h"
#include "steps/picture_names.h"
#include "steps/picture_texts.h"
#include "steps/pictures.h"
#include "steps/price_and_skus.h"  // firstMatchingAlternative
#include "text/charset.h"
#include "text/regex.h"

namespace lanshan {
namespace {

namespace texts = picture_texts;

struct GalleryKind {
  const Text& itemEnd;      // end of the start and finish lines
  const Text& eachEnd;      // end of the per-picture line
  const Text& failureWord;  // what the failure line calls the picture
};

// A download that gave no picture: the exchange failed, or what came is no
// picture (nothing, the placeholder, an error page).
bool failedDownload(const Answer& answer) { return !answer.outcome.succeeded() || isFailedPicture(answer.body); }

Text urlOf(const GalleryPicture& picture) { return "http:" + picture.address; }

// A picture's download, with one more try before it is given up. It may run
// on a fetch thread, so it only sends: no log line, no file.
Answer fetchTwice(const GalleryPicture& picture, StepContext& worker) {
  const Text url = urlOf(picture);
  Answer answer = worker.downloadUrl(pageAddressOnly(url));
  // An address refused before anything was sent would only be refused again.
  if (failedDownload(answer) && answer.outcome.end != ExchangeEnd::LocalNetworkRefused && !worker.ended()) {
    answer = worker.downloadUrl(pageAddressOnly(url));
  }
  return answer;
}

class Gallery {
 public:
  Gallery(ItemRecord& record, StepContext& worker, PictureNamer& namer, const GalleryKind& kind)
      : record_(record), worker_(worker), namer_(namer), kind_(kind), folder_(worker.pictureFolder()) {}

  // Lists and downloads the pictures in order; `entryOf` gives the picture
  // list entry of a name and a picture's position.
  // `downloads` holds picture k (from 1) at firstDownload + k - 1.
  template <class EntryOf>
  PicturePartResult run(const std::vector<GalleryPicture>& pictures, GalleryDownloads& downloads,
                        std::size_t firstDownload, EntryOf entryOf) {
    PicturePartResult result;
    bool wroteAny = false;
    if (!worker_.log(itemLine(texts::kStartDownloading))) return ended(result);
    const int count = static_cast<int>(pictures.size());
    for (int k = 1; k <= count; ++k) {
      const GalleryPicture& picture = pictures[static_cast<std::size_t>(k - 1)];
      if (!worker_.log(texts::kThread + number(worker_.workerNumber()) + texts::kDownloading + number(k) + "/" +
                       number(count) + kind_.eachEnd)) {
        return ended(result);
      }
      const Text name = namer_.next([this](const Text& candidate) { return std::filesystem::exists(fileOf(candidate)); });
      // The entry is in the list before the download, whatever it gives.
      record_.picture += entryOf(name, k - 1, picture);

      const Text url = urlOf(picture);
      Answer answer = downloads.take(firstDownload + static_cast<std::size_t>(k - 1));
      if (worker_.ended()) return ended(result);
      Text cause;
      if (failedDownload(answer)) {
        cause = answer.outcome.succeeded() ? Text(texts::kNotAPicture) : describeOutcome(answer.outcome);
        answer.body.clear();  // an empty file, never an error page under a picture's name
      }
      const std::filesystem::path file = fileOf(name);
      if (!isInsideFolder(file, folder_)) continue;
      if (!worker_.pass()) return ended(result);
      const FileWriteResult written = writeFileWhole(file, answer.body, FolderSync::Later);
      wroteAny = wroteAny || written.ok;
      if (!cause.empty()) {
        ++result.failures;
        result.lastCause = cause;
        if (!worker_.log(failureLine(k, count, texts::kStillFailed, url, cause))) return ended(result);
      } else if (!written.ok) {
        ++result.failures;
        result.lastCause = utf8ToGbk(written.error);
        if (!worker_.log(failureLine(k, count, texts::kNotWritten, url, utf8ToGbk(written.error)))) return ended(result);
      }
    }
    // One sync makes every picture's name durable before the item's row
    // can be recorded; as with a single write, a folder that cannot be
    // synced does not take the pictures back.
    if (wroteAny) static_cast<void>(syncFolder(folder_));
    if (!worker_.log(itemLine(texts::kFinished))) return ended(result);
    return result;
  }

 private:
  static PicturePartResult ended(PicturePartResult result) {
    result.ended = true;
    return result;
  }
  static Text number(long value) { return std::to_string(value); }

  std::filesystem::path fileOf(const Text& name) const { return folder_ / (name + ".tbi"); }

  Text itemLine(const Text& lead) const {
    return texts::kThread + number(worker_.workerNumber()) + lead + number(worker_.itemNumber()) + "/" +
           number(worker_.total()) + kind_.itemEnd;
  }

  // Names the item, the picture and why: " 线程：N  第：n/total 个宝贝 ID 宝贝主图 k/count ...：URL（why）".
  Text failureLine(int k, int count, const Text& what, const Text& url, const Text& why) const {
    return texts::kThread + number(worker_.workerNumber()) + texts::kItemNo + number(worker_.itemNumber()) + "/" +
           number(worker_.total()) + texts::kItemWord + record_.num_id + kind_.failureWord + number(k) + "/" +
           number(count) + what + url + texts::kCauseOpen + why + texts::kCauseClose + "\r\n";
  }

  ItemRecord& record_;
  StepContext& worker_;
  PictureNamer& namer_;
  const GalleryKind& kind_;
  std::filesystem::path folder_;
};

}  // namespace

ItemGallery galleryOf(const ItemRecord& record, const ExtractionRules& rules) {
  ItemGallery gallery;
  // Every thumbnail address of the gallery without its size suffix, that
  // is the full-size picture, in page order, repeats kept.
  const RulePieces addresses =
      rules.betweenAll(record.isTmall ? rule::kTmallGallery : rule::kTaobaoGallery, record.pageText);
  RegexTrouble trouble;
  trouble.note(addresses.status);
  for (const Text& address : addresses.pieces) gallery.main.push_back({address, {}});

  // Group 1: the value's pid and vid joined by a colon; group 2: the
  // swatch address up to its picture extension.
  const std::vector<RegexMatch> swatches =
      firstMatchingAlternative(rules.rule(rule::kSalesPropertyPictures), record.pageText, trouble);
  for (const RegexMatch& match : swatches) {
    // A value that is not "pid:vid" would put page text into the list's
    // structure; such a swatch is left out.
    const Text pidVid = match.groups.size() > 0 ? match.groups[0] : Text();
    if (isPidVid(pidVid)) gallery.swatches.push_back({match.groups.size() > 1 ? match.groups[1] : Text(), pidVid});
  }
  gallery.searchLimitHit = trouble.limitHit();
  return gallery;
}

GalleryDownloads::GalleryDownloads(const ItemGallery& gallery, StepContext& worker)
    : all_([&gallery] {
        std::vector<GalleryPicture> all = gallery.main;
        all.insert(all.end(), gallery.swatches.begin(), gallery.swatches.end());
        return all;
      }()),
      worker_(worker),
      fetches_(all_.size(), worker.pictureSlots(),
               [this](std::size_t i) { return fetchTwice(all_[i], worker_); }) {}

PicturePartResult downloadMainPictures(ItemRecord& record, StepContext& worker, PictureNamer& namer,
                                       const ItemGallery& gallery, GalleryDownloads& downloads) {
  record.picture.clear();
  const GalleryKind kind{texts::kMainItemEnd, texts::kMainEach, texts::kMainPicture};
  const PackageFormat format = worker.held().packageFormat;
  return Gallery(record, worker, namer, kind)
      .run(gallery.main, downloads, 0, [format](const Text& name, int position, const GalleryPicture&) {
        return mainPictureEntry(name, position, format);
      });
}

PicturePartResult downloadSalesPropertyPictures(ItemRecord& record, StepContext& worker, PictureNamer& namer,
                                                const ItemGallery& gallery, GalleryDownloads& downloads) {
  const GalleryKind kind{texts::kSalesItemEnd, texts::kSalesEach, texts::kSalesPicture};
  return Gallery(record, worker, namer, kind)
      .run(gallery.swatches, downloads, gallery.main.size(), [&worker](const Text& name, int, const GalleryPicture& p) {
        // The 4.x radio button as it stands at this moment, saved or not.
        return salesPictureEntry(name, p.pidVid, worker.live().ta4Checked);
      });
}

}  // namespace lanshan
