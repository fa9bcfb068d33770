// The picture step: description pictures (when the held option asks for
// them), then main pictures, then sales-property pictures.
#include "steps/picture_names.h"
#include "steps/picture_texts.h"
#include "steps/pictures.h"
#include "steps/item_texts.h"
#include "steps/steps.h"

namespace lanshan {

StepResult downloadPictures(ItemRecord& record, StepContext& worker) {
  int failures = 0;
  Text cause;
  bool searchLimitHit = false;
  auto absorb = [&](const PicturePartResult& part) {
    failures += part.failures;
    searchLimitHit = searchLimitHit || part.searchLimitHit;
    if (!part.lastCause.empty()) cause = part.lastCause;
    return !part.ended;
  };

  // The gallery's downloads are on the way while the description's
  // pictures are fetched; files and log lines still follow in order.
  const ItemGallery gallery = galleryOf(record, worker.rules());
  GalleryDownloads downloads(gallery, worker);
  if (worker.held().downloadDescriptionPictures && !absorb(localiseDescriptionPictures(record, worker))) {
    return StepResult::ended();
  }
  PictureNamer namer(worker.clock(), record.title, record.num_id);
  if (!absorb(downloadMainPictures(record, worker, namer, gallery, downloads))) return StepResult::ended();
  if (!absorb(downloadSalesPropertyPictures(record, worker, namer, gallery, downloads))) {
    return StepResult::ended();
  }

  if (searchLimitHit || gallery.searchLimitHit) return searchLimitFailure(worker, kStepPictures);
  if (failures > 0) {
    return StepResult::failed(std::to_string(failures) + picture_texts::kFailedCause + cause);
  }
  return StepResult::done();
}

}  // namespace lanshan
