#pragma once
// Walking marked rows (as packageRow makes them) field by field.
//
// The text holds rows ended by CR LF, fields joined by ","; a quoted
// field is its value between two "|*|" markers and may itself hold "," and
// line breaks. mapPackageFields hands the value of every field, quoted or
// not, to `change` on its own, so that whatever `change` matches can never
// run past the end of the field it began in, and puts the text back
// together byte for byte apart from what `change` gave back.
//
// A quoted field ends at the first "|*|" that is followed by ",", CR LF or
// the end of the text; a field whose closing marker is missing runs to the
// end. The walk steps over two-byte GBK characters, so a "|" that is the
// trail byte of a character is no marker. Pure; any thread.
#include <functional>
#include <string_view>

#include "text/text.h"

namespace lanshan {

using FieldChange = std::function<Text(std::string_view value)>;

Text mapPackageFields(std::string_view packageText, const FieldChange& change);

}  // namespace lanshan
