#include "text/text.h"

#include "text/markers.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace lanshan {
namespace {

// The full-width blank (U+3000) as GBK bytes: trimming compares bytes and
// runs inside the text conversion itself.
constexpr std::string_view kWideBlank = "\xA1\xA1";

}  // namespace

Text trim(std::string_view text) {
  // Full-width blanks are two-byte characters, so the left edge is walked
  // character by character; the right edge can only be a blank pair when
  // the pair is a whole character, which a forward walk decides.
  std::size_t begin = 0;
  while (begin < text.size()) {
    if (text[begin] == ' ') {
      ++begin;
    } else if (text.substr(begin, 2) == kWideBlank) {
      begin += 2;
    } else {
      break;
    }
  }
  // Find where the trailing run of blanks starts, on character boundaries.
  std::size_t end = begin;
  std::size_t i = begin;
  while (i < text.size()) {
    if (text[i] == ' ') {
      i += 1;
    } else if (text.substr(i, 2) == kWideBlank) {
      i += 2;
    } else {
      i += isLeadByte(text[i]) ? 2 : 1;
      end = std::min(i, text.size());
    }
  }
  return Text(text.substr(begin, end - begin));
}

Text lowerAscii(std::string_view text) {
  Text out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (isLeadByte(out[i])) {
      ++i;
    } else if (out[i] >= 'A' && out[i] <= 'Z') {
      out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
  }
  return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == lowerAscii(prefix);
}

std::vector<Text> splitText(std::string_view text, std::string_view separator) {
  std::vector<Text> fields;
  if (text.empty()) {
    return fields;
  }
  if (separator.empty()) {
    fields.emplace_back(text);
    return fields;
  }
  // The search steps over two-byte characters: a "|" that is the trail
  // byte of a GBK character does not split a "||" list line.
  std::size_t from = 0;
  while (true) {
    const long at = findText(text, separator, static_cast<long>(from) + 1, false);
    if (at < 0) {
      break;
    }
    const auto pos = static_cast<std::size_t>(at - 1);
    fields.emplace_back(text.substr(from, pos - from));
    from = pos + separator.size();
  }
  if (from < text.size()) {
    fields.emplace_back(text.substr(from));
  }
  return fields;
}

double readNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    any = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i] - '0') * scale;
      scale /= 10;
      any = true;
      ++i;
    }
  }
  if (!any) {
    return 0;
  }
  return negative ? -value : value;
}

long long readInteger(std::string_view text) {
  const double value = std::trunc(readNumber(text));
  if (value >= static_cast<double>(std::numeric_limits<long long>::max())) {
    return std::numeric_limits<long long>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<long long>::min())) {
    return std::numeric_limits<long long>::min();
  }
  return static_cast<long long>(value);
}

Text numberText(long long value) { return std::to_string(value); }

}  // namespace lanshan
