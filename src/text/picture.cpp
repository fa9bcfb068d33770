#include "text/picture.h"

#include "text/digest.h"

namespace lanshan {

Text pictureExtension(std::string_view bytes) {
  const Text magic = hexUpper(bytes.substr(0, 10));
  struct Signature {
    std::string_view prefix;
    const char* extension;
  };
  // Tried in this order; the first hit decides, so every RIFF container
  // (WebP included) reads as "ani".
  static constexpr Signature kSignatures[] = {
      {"FFD8", "jpg"},
      {"0000020000", "tga"},
      {"0000100000", "tga"},
      {"474946383961", "gif"},
      {"474946383761", "gif"},
      {"89504E47", "png"},
      {"424D", "bmp"},
      {"0A", "pcx"},
      {"4D4D", "tiff"},
      {"4949", "tiff"},
      {"0000010001002020", "ico"},
      {"0000020001002020", "cur"},
      {"464F524D", "iff"},
      {"52494646", "ani"},
  };
  for (const auto& sig : kSignatures) {
    if (std::string_view(magic).starts_with(sig.prefix)) {
      return sig.extension;
    }
  }
  return magic.substr(0, 10) + ".JPG";
}

}  // namespace lanshan
