#include "steps/picture_names.h"

#include <algorithm>

#include "text/charset.h"
#include "text/digest.h"
#include "text/picture.h"

namespace lanshan {

const Bytes& placeholderPicture() {
  static const Bytes kPlaceholder = hexToBytes(
      "47494638396101000100910000000000ffffffffffff00000021f90401000002002c00000000010001000002025401003b");
  return kPlaceholder;
}

bool isFailedPicture(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes == placeholderPicture()) return true;
  const std::string_view head = bytes.substr(0, bytes.find('\0'));
  return head.find("404") != std::string_view::npos;
}

Text folderNameOf(std::string_view text) {
  static constexpr std::string_view kRemoved = "/\\.% :\t*?\"><|";
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isLeadByte(text[i])) {
      out += text.substr(i, 2);
      ++i;
    } else if (kRemoved.find(text[i]) == std::string_view::npos) {
      out += text[i];
    }
  }
  return out;
}

Text descriptionPictureName(std::string_view address, std::string_view bytes) {
  return md5Hex(address, true) + "." + pictureExtension(bytes);
}

std::filesystem::path descriptionPictureFolder(const std::filesystem::path& pictureFolder, const Text& title) {
  const Text name = folderNameOf(title);
  if (name.empty()) return pictureFolder;
  // File names are UTF-8 on this platform; the cleaned title has no
  // separator, and UTF-8 puts no ASCII byte inside a character.
  return pictureFolder / gbkToUtf8(name);
}

bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path base = folder.lexically_normal();
  const std::filesystem::path rel = path.lexically_normal().lexically_relative(base);
  if (rel.empty()) return false;
  if (rel == ".") return true;
  return std::none_of(rel.begin(), rel.end(), [](const std::filesystem::path& part) { return part == ".."; }) &&
         !rel.has_root_path();
}

Text pathText(const std::filesystem::path& file) { return utf8ToGbk(file.string()); }

Text fileReference(const std::filesystem::path& file) {
  const Text path = pathText(file);
  return (!path.empty() && path.front() == '/' ? "file://" : "file:///") + path;
}

Text PictureNamer::next(const std::function<bool(const Text& name)>& taken) {
  std::int64_t millis = std::max(clock_.now().unixMillis, lastMillis_ + 1);
  // The same rule as the clock's text: 13 decimal digits of Unix milliseconds.
  Text name = md5Hex(std::to_string(millis) + title_ + itemId_);
  for (int tries = 0; taken && taken(name) && tries < 1000; ++tries) {
    ++millis;
    name = md5Hex(std::to_string(millis) + title_ + itemId_);
  }
  lastMillis_ = millis;
  return name;
}

Text mainPictureEntry(const Text& name, int position, PackageFormat format) {
  return name + (format == PackageFormat::TA4 ? ":0:" : ":1:") + std::to_string(position) + ":|;";
}

Text salesPictureEntry(const Text& name, const Text& pidVid, bool ta4) {
  return name + (ta4 ? ":1:0:" : ":2:0:") + pidVid + "|;";
}

bool isPidVid(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
  auto digits = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(text.substr(0, colon)) && digits(text.substr(colon + 1));
}

}  // namespace lanshan
