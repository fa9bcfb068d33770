#include "steps/package_fields.h"

namespace lanshan {
namespace {

constexpr std::string_view kMarker = "|*|";

// Length of the character at `at`: two for a GBK lead byte with its trail.
std::size_t charLength(std::string_view text, std::size_t at) {
  return isLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

bool delimiterAt(std::string_view text, std::size_t at) {
  return at == text.size() || text[at] == ',' || text.substr(at, 2) == "\r\n";
}

// End of a quoted value starting at `from`: the position of its closing
// marker, or the end of the text.
std::size_t quotedEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += charLength(text, i)) {
    if (text.substr(i, kMarker.size()) == kMarker && delimiterAt(text, i + kMarker.size())) return i;
  }
  return text.size();
}

// End of an unquoted value: the next "," or CR LF, or the end of the text.
std::size_t plainEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += charLength(text, i)) {
    if (text[i] == ',' || text.substr(i, 2) == "\r\n") return i;
  }
  return text.size();
}

}  // namespace

Text mapPackageFields(std::string_view packageText, const FieldChange& change) {
  Text out;
  out.reserve(packageText.size());
  std::size_t pos = 0;
  const std::size_t size = packageText.size();
  while (pos < size) {
    if (packageText.substr(pos, kMarker.size()) == kMarker) {
      const std::size_t from = pos + kMarker.size();
      const std::size_t end = quotedEnd(packageText, from);
      out += kMarker;
      out += change(packageText.substr(from, end - from));
      if (end < size) out += kMarker;
      pos = std::min(size, end + kMarker.size());
    } else {
      const std::size_t end = plainEnd(packageText, pos);
      out += change(packageText.substr(pos, end - pos));
      pos = end;
    }
    // The field's delimiter, if any, is copied as it is.
    if (pos < size && packageText[pos] == ',') {
      out += ',';
      ++pos;
    } else if (packageText.substr(pos, 2) == "\r\n") {
      out += "\r\n";
      pos += 2;
    }
  }
  return out;
}

}  // namespace lanshan
