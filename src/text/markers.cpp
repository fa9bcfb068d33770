#include "text/markers.h"

#include <algorithm>

namespace lanshan {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool matchesAt(std::string_view text, std::size_t at, std::string_view pattern, bool ignoreCase) {
  if (!ignoreCase) {
    return text.compare(at, pattern.size(), pattern) == 0;
  }
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (lowerAscii(text[at + k]) != lowerAscii(pattern[k])) {
      return false;
    }
  }
  return true;
}

// Calls `hit(position0)` for each character boundary from `from` where the
// pattern matches; stops when `hit` returns false.
template <typename Hit>
void scan(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase, Hit hit) {
  std::size_t i = from;
  while (i < text.size()) {
    if (pattern.size() <= text.size() - i && matchesAt(text, i, pattern, ignoreCase)) {
      if (!hit(i)) {
        return;
      }
    }
    i += isLeadByte(text[i]) ? 2 : 1;
  }
}

Text withQuotes(std::string_view marker) { return replaceAll(marker, kQuotePlaceholder, "\""); }

}  // namespace

long findText(std::string_view text, std::string_view pattern, long start, bool ignoreCase) {
  if (start < 1) {
    start = 1;
  }
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) {
    return -1;
  }
  if (pattern.empty()) {
    return 1;
  }
  long found = -1;
  scan(text, pattern, from, ignoreCase, [&](std::size_t at) {
    found = static_cast<long>(at) + 1;
    return false;
  });
  return found;
}

long findLast(std::string_view text, std::string_view pattern, bool ignoreCase) {
  if (text.empty()) {
    return -1;
  }
  if (pattern.empty()) {
    return 1;
  }
  long found = -1;
  scan(text, pattern, 0, ignoreCase, [&](std::size_t at) {
    found = static_cast<long>(at) + 1;
    return true;
  });
  return found;
}

Text replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) {
    return Text(text);
  }
  Text out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (from.size() <= text.size() - i && text.compare(i, from.size(), from) == 0) {
      out.append(to);
      i += from.size();
      continue;
    }
    const std::size_t step = std::min<std::size_t>(isLeadByte(text[i]) ? 2 : 1, text.size() - i);
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

Text textBetween(std::string_view text, std::string_view left, std::string_view right) {
  const Text l = withQuotes(left);
  const Text r = withQuotes(right);
  const long at = findText(text, l, 1, true);
  if (at < 0) {
    return {};
  }
  const std::string_view rest = text.substr(std::min(text.size(), static_cast<std::size_t>(at - 1) + l.size()));
  const long end = findText(rest, r, 1, true);
  if (end < 0) {
    return {};
  }
  return Text(rest.substr(0, static_cast<std::size_t>(end - 1)));
}

Text textBetweenFrom(std::string_view text, std::string_view left, std::string_view right, long start,
                     bool ignoreCase) {
  const Text l = withQuotes(left);
  const Text r = withQuotes(right);
  const long at = findText(text, l, start, ignoreCase);
  if (at < 0) {
    return {};
  }
  const long p = at + static_cast<long>(l.size());
  const long end = findText(text, r, p, ignoreCase);
  if (end < 0 || end < p) {
    return {};
  }
  return Text(text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(end - p)));
}

Text textBefore(std::string_view text, std::string_view marker) {
  const long at = findText(text, marker, 1, false);
  if (at < 0) {
    return {};
  }
  return Text(text.substr(0, static_cast<std::size_t>(at - 1)));
}

Text textAfterLast(std::string_view text, std::string_view marker) {
  const long at = findLast(text, marker, false);
  if (at < 0) {
    return {};
  }
  const std::size_t from = std::min(text.size(), static_cast<std::size_t>(at - 1) + marker.size());
  return Text(text.substr(from));
}

long countOccurrences(std::string_view text, std::string_view part) {
  // An empty part would be "found" at position 1 again and again.
  if (part.empty()) {
    return 0;
  }
  long count = 0;
  long at = findText(text, part, 1, true);
  while (at >= 0) {
    ++count;
    at = findText(text, part, at + 1, true);
  }
  return count;
}

long byteLength(std::string_view text) {
  const std::size_t nul = text.find('\0');
  return static_cast<long>(nul == std::string_view::npos ? text.size() : nul);
}

}  // namespace lanshan
