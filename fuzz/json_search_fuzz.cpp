// JSON after a marker on any page bytes: the value found ends inside the
// text, and every path's values come back without a crash, whatever the
// nesting, the escapes or the GBK bytes inside.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "rules/json_search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t end = jsonValueEnd(bytes, 0);
  CHECK(end == std::string_view::npos || (end >= 2 && end <= bytes.size()));
  static const std::vector<std::vector<std::string>> paths = {splitJsonPath("a.*.b"), splitJsonPath("*"),
                                                              splitJsonPath("0.*.*"), splitJsonPath("skuMap.*.price")};
  for (std::string_view marker : {std::string_view(), std::string_view("("), std::string_view(":")}) {
    for (const JsonValue& value : jsonValuesAfter(bytes, marker, paths))
      CHECK(value.value.size() <= 4 * bytes.size() + 8);
  }
  return 0;
}
