#include "steps/picture_names.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "text/charset.h"
#include "text/digest.h"
#include "text/path_text.h"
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

namespace {

// Names Windows keeps for its devices, whatever follows a dot: a folder of
// such a name cannot be made there ("CON", "com1.txt"...).
bool isDeviceName(std::string_view name) {
  name = name.substr(0, name.find('.'));
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::string_view kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kNames), std::end(kNames), upper) != std::end(kNames)) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

Text folderNameOf(std::string_view text) {
  static constexpr std::string_view kRemoved = "/\\.% :\t*?\"><|";
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isLeadByte(text[i])) {
      // A character the conversion to a file name cannot read would become
      // a "?", which Windows refuses in a name: it goes, like a cut one.
      // A lead byte without its trail byte goes alone, a refused pair whole.
      const std::string_view character = text.substr(i, 2);
      const Text converted = gbkToUtf8(character);
      if (converted.find('?') == Text::npos) {
        out += character;
        ++i;
      } else if (converted == "?") {
        ++i;
      }
    } else if (kRemoved.find(text[i]) == std::string_view::npos && static_cast<unsigned char>(text[i]) >= 0x20U) {
      out += text[i];
    }
  }
  if (isDeviceName(out)) out += '_';
  return out;
}

Text descriptionPictureName(std::string_view address, std::string_view bytes) {
  return md5Hex(address, true) + "." + pictureExtension(bytes);
}

std::filesystem::path descriptionPictureFolder(const std::filesystem::path& pictureFolder, const Text& title) {
  const Text name = folderNameOf(title);
  if (name.empty()) return pictureFolder;
  // The cleaned title has no separator, and UTF-8 puts no ASCII byte
  // inside a character.
  return pictureFolder / pathFromUtf8(gbkToUtf8(name));
}

bool isInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path base = folder.lexically_normal();
  const std::filesystem::path rel = path.lexically_normal().lexically_relative(base);
  if (rel.empty()) return false;
  if (rel == ".") return true;
  return std::none_of(rel.begin(), rel.end(), [](const std::filesystem::path& part) { return part == ".."; }) &&
         !rel.has_root_path();
}

Text pathText(const std::filesystem::path& file) { return utf8ToGbk(utf8OfPath(file)); }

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
