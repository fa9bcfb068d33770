#pragma once
// The three parts of the picture step and what they share. Called by
// downloadPictures (steps.h) on the worker's thread, over the worker's own
// record; every request, log line and file write goes through the worker's
// check points. Files are written only inside the run's picture folder.
#include <vector>

#include "steps/fetch_ahead.h"
#include "steps/step_context.h"
#include "package/item_record.h"

namespace lanshan {

// A GET of an address a page gave, alone: the runner's default time-out,
// no extras, and no way into the local network (Reach::PublicOnly).
inline HttpRequest pageAddressOnly(const Text& address) {
  HttpRequest request;
  request.address = address;
  request.reach = Reach::PublicOnly;
  return request;
}

// What one part of the picture step came to.
struct PicturePartResult {
  bool ended = false;   // the run was ended meanwhile
  bool searchLimitHit = false;  // the engine gave up on a search for addresses
  int failures = 0;     // pictures that could not be had or kept (reported in the log)
  Text lastCause;       // why the last of them failed
};

// A description picture's bytes and file name. The second engine first;
// when the bytes give no extension of at most three letters, once more
// through the download runner. Both may not lead into the local network:
// such an address ends LocalNetworkRefused, and the caller logs it.
struct PictureBytes {
  Bytes bytes;
  Text name;
  ExchangeOutcome outcome{ExchangeEnd::Cancelled, 0};
};
PictureBytes fetchPictureBytes(const Text& address, StepContext& worker);

// Pictures of `description` and `wireless_desc` into the item's
// description-picture folder, their addresses replaced by the local files.
PicturePartResult localiseDescriptionPictures(ItemRecord& record, StepContext& worker);

// One picture of an item's gallery: an address as the page gives it
// (scheme-less) and, for a sales value's swatch, the value's "pid:vid".
struct GalleryPicture {
  Text address;
  Text pidVid;
};

// The gallery of an item's page: its main pictures (every thumbnail without
// its size suffix, page order, repeats kept, by the "tmall_gallery" or
// "taobao_gallery" rule), then the swatches of its sales values whose value
// is "pid:vid" (the "sales_property_pictures" rule).
struct ItemGallery {
  std::vector<GalleryPicture> main;
  std::vector<GalleryPicture> swatches;
  bool searchLimitHit = false;  // the engine gave up on the page: the lists may be short
};
ItemGallery galleryOf(const ItemRecord& record, const ExtractionRules& rules);

// The downloads of a gallery's pictures, main pictures first, each with one
// more try before it is given up. They start, a few at a time, as soon as
// this is made, so they are on the way while the description's pictures
// are fetched; the worker takes them in order.
class GalleryDownloads {
 public:
  GalleryDownloads(const ItemGallery& gallery, StepContext& worker);
  Answer take(std::size_t index) { return fetches_.take(index); }

 private:
  std::vector<GalleryPicture> all_;
  StepContext& worker_;
  FetchAhead<Answer> fetches_;
};

// The gallery's pictures and the sales values' swatches as ".tbi" files;
// each sets or extends `picture`.
class PictureNamer;
PicturePartResult downloadMainPictures(ItemRecord& record, StepContext& worker, PictureNamer& namer,
                                       const ItemGallery& gallery, GalleryDownloads& downloads);
PicturePartResult downloadSalesPropertyPictures(ItemRecord& record, StepContext& worker, PictureNamer& namer,
                                                const ItemGallery& gallery, GalleryDownloads& downloads);

}  // namespace lanshan
