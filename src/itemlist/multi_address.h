#pragma once
// The multi-address window's text handling, without the window.
#include "text/text.h"

namespace lanshan {

// The text the window keeps when "确定保存" is pressed: blanks trimmed at
// both ends, one CR LF dropped at the start and one at the end, and every
// empty or blank-only line between two lines removed.
Text cleanMultiAddressText(const Text& text);

// Number of lines as the window counts them: split at CR LF, a final CR LF
// does not start a line, an empty text has none.
int multiAddressLineCount(const Text& text);

// The window's line-count label, "当前共：[n]行".
Text multiAddressCountLabel(const Text& text);

}  // namespace lanshan
