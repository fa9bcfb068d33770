#pragma once
// Whether a package field holds whole GBK characters only: no lead byte
// without its trail byte, none cut at the field's end.
#include "text/text.h"

namespace lanshan::testing {

// True when every byte with its high bit set starts a whole GBK character.
inline bool wholeCharacters(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isLeadByte(text[i])) continue;
    const auto trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
    ++i;
  }
  return true;
}

}  // namespace lanshan::testing
