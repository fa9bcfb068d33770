// The list file import on any bytes: every row has its four fields, none of
// which holds a line break or the field separator on a character boundary
// (a "|" may be the trail byte of a two-byte character).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"
#include "itemlist/list_file.h"
#include "text/markers.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const Bytes bytes(reinterpret_cast<const char*>(data), size);
  const ParsedListFile parsed = parseListFile(bytes);
  CHECK(parsed.skippedLines >= 0);
  for (const ItemListRow& row : parsed.rows) {
    for (int column = 0; column < kItemColumnCount; ++column) {
      const Text& cell = row.cell(column);
      CHECK(cell.find('\n') == Text::npos);
      CHECK(findText(cell, kListFieldSeparator, 1, false) == -1);
    }
  }
  return 0;
}
