#pragma once
// Choosing a file extension for downloaded picture bytes.
#include <string_view>

#include "text/text.h"

namespace lanshan {

// "jpg", "png", "gif" ... from the first bytes. Bytes of no known kind give
// their first ten hex digits followed by ".JPG" (".JPG" alone for empty
// bytes): the longer result is how a download that is no picture (an error
// page, say) is recognised.
Text pictureExtension(std::string_view bytes);

}  // namespace lanshan
