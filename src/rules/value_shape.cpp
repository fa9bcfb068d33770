/*
 * Decides whether a string read from a page has the form its rule declares, and maps shapes to and
 * from their names in a rules file. fitsShape turns away an empty value, then hands the rest to
 * one check per shape; the number checks share digitsAt, which counts digits from a position. The
 * checks must account for the whole value, so a good beginning with something left over is
 * refused. fitsShape does not trim: a caller passes the value through trimBlanks first, or " 12"
 * fails as an id.
 */
#include "rules/value_shape.h"

#include <array>
#include <utility>

#include "rules/json_search.h"

namespace lanshan {
namespace {

// Bounds the length of a run of digits, not its numeric value.
constexpr std::size_t kMaxDigits = 20;
constexpr std::size_t kMaxAddressBytes = 4096;

constexpr std::array<std::pair<std::string_view, ValueShape>, 8> kShapeNames{{
    {"markup", ValueShape::Any},
    {"id", ValueShape::Id},
    {"price", ValueShape::Price},
    {"stock", ValueShape::Stock},
    {"pairs", ValueShape::Pairs},
    {"address", ValueShape::Address},
    {"text", ValueShape::Text},
    {"json", ValueShape::Json},
}};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `i`; how many.
std::size_t digitsAt(std::string_view value, std::size_t i) {
  std::size_t n = 0;
  while (i + n < value.size() && isDigit(value[i + n])) ++n;
  return n;
}

bool allDigits(std::string_view value) {
  return !value.empty() && value.size() <= kMaxDigits && digitsAt(value, 0) == value.size();
}

// "1,299.00" starts with whole = 1, the comma group moves it to 5, and the point with two digits
// ends at 8, the size. Groups are tried only after one to three leading digits, so "1299,000"
// stops at its comma and is refused, as is "1,29" with its short group.
bool isPrice(std::string_view value) {
  std::size_t whole = digitsAt(value, 0);
  if (whole == 0 || whole > kMaxDigits) return false;
  // Thousands set off by commas, as a page may show a price: "1,299.00".
  if (whole <= 3) {
    while (whole < value.size() && value[whole] == ',' && digitsAt(value, whole + 1) == 3) whole += 4;
    if (whole < value.size() && value[whole] == ',') return false;
  }
  if (whole == value.size()) return true;
  if (value[whole] != '.') return false;
  const std::size_t fraction = digitsAt(value, whole + 1);
  // At least one digit must follow the point and nothing may follow the digits: "12." and "1.234"
  // are both refused.
  return fraction >= 1 && fraction <= 2 && whole + 1 + fraction == value.size();
}

// One side of a pair: digits, a minus sign allowed (the clean-up removes
// the marketplace's negative pairs).
std::size_t numberAt(std::string_view value, std::size_t i) {
  const std::size_t sign = i < value.size() && value[i] == '-' ? 1 : 0;
  const std::size_t n = digitsAt(value, i + sign);
  // 0 means no usable number here; otherwise the length counts the sign, so the caller can step
  // over it by adding the result.
  return n == 0 || n > kMaxDigits ? 0 : sign + n;
}

bool isPairs(std::string_view value) {
  std::size_t i = 0;
  // For "20:30;-1:5" i goes 3, 5, 6, 9, 10 and ends at the size. A trailing ";" is refused,
  // because the next round finds no number after it.
  while (true) {
    const std::size_t pid = numberAt(value, i);
    if (pid == 0 || i + pid >= value.size() || value[i + pid] != ':') return false;
    i += pid + 1;
    const std::size_t vid = numberAt(value, i);
    if (vid == 0) return false;
    i += vid;
    if (i == value.size()) return true;
    if (value[i] != ';') return false;
    ++i;
  }
}

bool isAddress(std::string_view value) {
  if (value.size() > kMaxAddressBytes) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Unsigned, since where char is signed a byte from 0x80 up would be negative and fall under
    // the blank test below.
    const auto byte = static_cast<unsigned char>(value[i]);
    // In GBK a trail byte can equal "\", "{" or "}", so both bytes are passed over together. A
    // high byte standing last has no trail and goes through the tests below, which let it pass.
    if (byte >= 0x81 && i + 1 < value.size()) {
      ++i;  // a two-byte character: its trail byte is no punctuation
      continue;
    }
    if (byte <= 0x20 || byte == 0x7F) return false;
    switch (value[i]) {
      case '"':
      case '\'':
      case '<':
      case '>':
      case '{':
      case '}':
      case '\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool isPlainText(std::string_view value) {
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte >= 0x81 && i + 1 < value.size()) {
      ++i;
      continue;
    }
    const char c = value[i];
    // Reached for single bytes only, so a trail byte equal to a brace does not refuse a Chinese
    // text.
    if (c == '{' || c == '}') return false;
    // Script punctuation: a quote that closes one value and opens the next.
    if (c == '"' && i + 1 < value.size() && (value[i + 1] == ',' || value[i + 1] == ':')) return false;
    // Markup: "<" opening a tag, a closing tag or a comment.
    if (c == '<' && i + 1 < value.size()) {
      // "3<5" and "a < b" pass, while "a<b" is refused because a letter right after "<" reads as a
      // tag.
      const char next = value[i + 1];
      if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' || next == '!') return false;
    }
  }
  return true;
}

}  // namespace

// The match is exact, case included: "Price" names no shape.
std::optional<ValueShape> shapeNamed(std::string_view name) {
  for (const auto& [text, shape] : kShapeNames) {
    if (text == name) return shape;
  }
  return std::nullopt;
}

std::string_view shapeName(ValueShape shape) {
  for (const auto& [text, each] : kShapeNames) {
    if (each == shape) return text;
  }
  return {};
}

// Walks forward from the start because a GBK trail byte cannot be told from a lead byte when read
// backwards. For "  a b " first becomes 2 and end 5, giving "a b" with its inner blank kept; a
// text of blanks alone leaves first unset and gives an empty Text.
Text trimBlanks(std::string_view text) {
  std::size_t first = std::string_view::npos;
  std::size_t end = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t width = isLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    const char c = text[i];
    const bool blank = width == 1
                           ? c == ' ' || c == '\t' || c == '\r' || c == '\n'
                           : static_cast<unsigned char>(c) == 0xA1 && static_cast<unsigned char>(text[i + 1]) == 0xA1;
    if (!blank) {
      if (first == std::string_view::npos) first = i;
      end = i + width;
    }
    i += width;
  }
  return first == std::string_view::npos ? Text() : Text(text.substr(first, end - first));
}

bool fitsShape(std::string_view value, ValueShape shape) {
  if (value.empty()) return false;
  switch (shape) {
    case ValueShape::Any:
      return true;
    case ValueShape::Id:
    case ValueShape::Stock:
      return allDigits(value);
    case ValueShape::Price:
      return isPrice(value);
    case ValueShape::Pairs:
      return isPairs(value);
    case ValueShape::Address:
      return isAddress(value);
    case ValueShape::Text:
      return isPlainText(value);
    case ValueShape::Json:
      // The JSON value must end where the text ends, so anything after its closing bracket is
      // refused.
      return jsonValueEnd(value, 0) == value.size();
  }
  return false;
}

}  // namespace lanshan
