#pragma once
// Small ASCII text functions shared by the network code. They step over two-byte
// GBK characters, whose trail bytes may look like ASCII letters.
#include <string_view>

#include "text/text.h"

namespace lanshan {

Text lowerAscii(std::string_view text);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool containsNoCase(std::string_view text, std::string_view part);

}  // namespace lanshan
