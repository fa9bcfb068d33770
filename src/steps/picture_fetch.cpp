// fetchPictureBytes: one description picture from the picture servers.
#include "steps/picture_names.h"
#include "steps/pictures.h"
#include "text/markers.h"

namespace lanshan {

PictureBytes fetchPictureBytes(const Text& address, StepContext& worker) {
  // An HTML-escaped ampersand becomes a plain "&".
  const Text url = "http://" + replaceAll(address, "amp;", "");
  PictureBytes result;
  // The address comes from a page: it may not lead into the local network.
  Answer first = worker.comDownload(url, Reach::PublicOnly);
  if (worker.ended()) return result;
  result.bytes = std::move(first.body);
  result.outcome = first.outcome;
  result.name = descriptionPictureName(address, result.bytes);
  // A name longer than 20 characters: the bytes gave no short extension.
  if (result.name.size() > 20 && result.outcome.end != ExchangeEnd::LocalNetworkRefused) {
    Answer again = worker.downloadUrl(pageAddressOnly(url));
    result.bytes = std::move(again.body);
    result.outcome = again.outcome;
    result.name = descriptionPictureName(address, result.bytes);
  }
  return result;
}

}  // namespace lanshan
