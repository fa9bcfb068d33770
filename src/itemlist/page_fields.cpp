/*
 * Tests ids without changing them, and rewrites field text in one pass.
 */
#include "itemlist/page_fields.h"

#include <algorithm>

#include "text/gbk_literal.h"

namespace lanshan {

bool isItemId(const Text& id) {
  const Text digits = trim(id);
  // all_of holds for an empty range, so only the emptiness test refuses a blank-only id.
  return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Text listFieldText(const Text& text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    // A lead byte ending the text has no partner and is copied alone below.
    if (isLeadByte(c) && i + 1 < text.size()) {
      // A trail byte may look like "|"; it belongs to its character.
      out += c;
      out += text[++i];
    } else if (byte < 0x20 || byte == 0x7F) {
      out += ' ';
    } else if (c == '|') {
      out += "｜"_gbk;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace lanshan
