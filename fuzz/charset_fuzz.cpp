// The character set functions, the JavaScript unescaping and gzip inflation
// on any bytes: they never fail, and what they call UTF-8 is UTF-8.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.h"
#include "text/charset.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  utf8ToGbk(bytes);
  utf8BytesToText(bytes);
  const Bytes utf8 = textToUtf8Bytes(bytes);
  // Text ends at its first NUL; what is before it comes back NUL-ended.
  if (!bytes.empty() && bytes[0] != '\0') {
    CHECK(!utf8.empty() && utf8.back() == '\0');
  } else {
    CHECK(utf8.empty());
  }
  utf16BytesToText(bytes, false);
  utf16BytesToText(bytes, true);
  isWellFormedUtf8(bytes);
  const Text terminal = gbkToUtf8(bytes);
  CHECK(isWellFormedUtf8(terminal));
  const Text page = decodePage(bytes);
  CHECK(page.find('\0') == Text::npos);
  unescapeUnicode(bytes);
  constexpr std::size_t kLargest = 1 << 20;
  const Inflated inflated = gunzipBytes(bytes, kLargest);
  CHECK(inflated.bytes.size() <= kLargest);
  CHECK(!inflated.tooLarge || inflated.bytes.empty());
  return 0;
}
