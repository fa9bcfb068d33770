#pragma once
// What page text may put into the list. Ids, titles and prices are cut out
// of pages the program does not control; these rules keep such text from
// changing the structure it lands in (a list-file line, a terminal line).
//
// Plain functions on GBK text, any thread.
#include "text/text.h"

namespace lanshan {

// An item id is decimal digits only, blanks around them aside.
bool isItemId(const Text& id);

// Text as it may enter the list: every control character (below 0x20, and
// DEL) becomes a blank, and every "|" becomes the full-width "｜", so the
// text can make neither an extra line nor an extra "||" field of a list
// file, even next to the separator. Two-byte characters are left whole.
Text listFieldText(const Text& text);

}  // namespace lanshan
