/*
 * Finds literal markers in GBK text and cuts, replaces or counts around them. The searches all run
 * through scan, which jumps to candidates with memchr and then uses walkTo to check that a
 * candidate is a character boundary and not a trail byte. findText and findLast turn its 0-based
 * offsets into 1-based positions, and the cutting functions turn those back into offsets for
 * substr. Absent markers give empty text, so a caller cannot tell them from a field that is
 * present but empty.
 */
#include "text/markers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lanshan {
namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns a character without case unchanged, which lets scan see that a second memchr search is
// not needed.
char otherCase(char c) {
  if (c >= 'A' && c <= 'Z') {
    return static_cast<char>(c - 'A' + 'a');
  }
  if (c >= 'a' && c <= 'z') {
    return static_cast<char>(c - 'a' + 'A');
  }
  return c;
}

// The caller must make sure that the pattern fits at `at`, because the case-blind branch indexes
// the text unchecked; scan does so by stopping at `last`.
bool matchesAt(std::string_view text, std::size_t at, std::string_view pattern, bool ignoreCase) {
  if (!ignoreCase) {
    return text.compare(at, pattern.size(), pattern) == 0;
  }
  // Only single-byte letters fold: B0 41 and B0 61 are different characters.
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    // A two-byte character is compared exactly and skipped whole, so a trail byte in the letter
    // range is not folded. A lead byte that ends the pattern has no partner and is compared as a
    // single byte.
    if (isLeadByte(pattern[k]) && k + 1 < pattern.size()) {
      if (text[at + k] != pattern[k] || text[at + k + 1] != pattern[k + 1]) {
        return false;
      }
      ++k;
    } else if (lowerAscii(text[at + k]) != lowerAscii(pattern[k])) {
      return false;
    }
  }
  return true;
}

// Moves a character boundary forward until it reaches `target` or steps
// one byte past it (then `target` is a trail byte). Runs of eight
// single-byte characters are crossed at once: pages are mostly ASCII.
std::size_t walkTo(std::string_view text, std::size_t boundary, std::size_t target) {
  while (boundary < target) {
    // Needing eight bytes before the target keeps the read inside the text, and memcpy avoids an
    // unaligned load. One byte with its high bit set in the word sends the walk back to single
    // steps.
    if (target - boundary >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + boundary, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        boundary += 8;
        continue;
      }
    }
    boundary += isLeadByte(text[boundary]) ? 2 : 1;
  }
  return boundary;
}

// Next position at or after `from` holding `c`, or npos.
std::size_t nextByte(std::string_view text, char c, std::size_t from) {
  if (from >= text.size()) {
    return std::string_view::npos;
  }
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Calls `hit(position0)` for each character boundary from `from` where the
// pattern matches; stops when `hit` returns false. Candidates are found by
// their first byte with memchr, and only then checked for a boundary.
template <typename Hit>
void scan(std::string_view text, std::string_view pattern, std::size_t from, bool ignoreCase, Hit hit) {
  if (pattern.empty() || pattern.size() > text.size()) {
    return;
  }
  // Cannot wrap, as a pattern longer than the text has already returned.
  const std::size_t last = text.size() - pattern.size();  // last position where the pattern fits
  const char first = pattern[0];
  const char second = ignoreCase ? otherCase(first) : first;
  std::size_t nextFirst = 0;
  std::size_t nextSecond = 0;
  bool known = false;
  std::size_t boundary = from;
  std::size_t pos = from;
  while (pos <= last) {
    // Each found position is kept until the scan has passed it, so a letter that is rare in one
    // case does not cause a new memchr over the rest of the text at every step. npos is larger
    // than any position and so is not searched for again.
    if (!known || nextFirst < pos) {
      nextFirst = nextByte(text, first, pos);
    }
    if (second != first && (!known || nextSecond < pos)) {
      nextSecond = nextByte(text, second, pos);
    }
    known = true;
    const std::size_t candidate = second != first ? std::min(nextFirst, nextSecond) : nextFirst;
    if (candidate == std::string_view::npos || candidate > last) {
      return;
    }
    // Walks on from the last known boundary instead of from the start, so the text is crossed only
    // once per scan.
    boundary = walkTo(text, boundary, candidate);
    if (boundary != candidate) {
      pos = boundary;  // the candidate is the trail byte of a two-byte character
      continue;
    }
    if (matchesAt(text, candidate, pattern, ignoreCase) && !hit(candidate)) {
      return;
    }
    boundary = candidate + (isLeadByte(text[candidate]) ? 2 : 1);
    pos = boundary;
  }
}

Text withQuotes(std::string_view marker) { return replaceAll(marker, kQuotePlaceholder, "\""); }

}  // namespace

// The result counts from the beginning of the text, not from `start`. A start below 1 is taken as
// 1, and one past the end gives -1. An empty pattern gives 1 whatever the start, as long as that
// lies inside the text.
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
  // Scans forward and keeps overwriting the result, because GBK character boundaries can only be
  // told by walking from the front.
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
  std::size_t copied = 0;
  scan(text, from, 0, false, [&](std::size_t at) {
    // Replacing "aa" in "aaa" gets hits at 0 and 1; the first sets copied to 2, so the second is
    // dropped and the last "a" is copied as it stands.
    if (at < copied) {
      return true;  // inside the previous replacement: no overlap
    }
    out.append(text.substr(copied, at - copied));
    out.append(to);
    copied = at + from.size();
    return true;
  });
  out.append(text.substr(copied));
  return out;
}

Text textBetween(std::string_view text, std::string_view left, std::string_view right) {
  const Text l = withQuotes(left);
  const Text r = withQuotes(right);
  const long at = findText(text, l, 1, true);
  if (at < 0) {
    return {};
  }
  // For "x<b>hi</b>" and the left marker "<b>", at is 2 and the rest starts at offset 1 + 3 = 4.
  // "</b>" is then found at position 3 of the rest, which leaves the two bytes "hi".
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
  // An empty right marker is reported at position 1, which may lie before p; without this check
  // end - p would go negative and turn into a huge length.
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

// An empty marker is found at position 1, so non-empty text comes back whole.
Text textAfterLast(std::string_view text, std::string_view marker) {
  const long at = findLast(text, marker, false);
  if (at < 0) {
    return {};
  }
  const std::size_t from = std::min(text.size(), static_cast<std::size_t>(at - 1) + marker.size());
  return Text(text.substr(from));
}

// An empty part counts as contained in any non-empty text, but not in an empty one.
bool containsNoCase(std::string_view text, std::string_view part) { return findText(text, part, 1, true) != -1; }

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
