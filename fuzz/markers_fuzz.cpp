// The marker helpers on any text and markers: no read outside the text, and
// every position they give is inside it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "text/markers.h"


// The flag, the start and both markers are taken from the input before the text, which gets
// whatever remains, so short inputs also test empty texts and empty markers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  // Positions count from 1, so this range holds starts before the text as well as far beyond a
  // short one.
  const long start = in.ConsumeIntegralInRange<long>(-2, 300);
  const std::string left = in.ConsumeRandomLengthString(16);
  const std::string right = in.ConsumeRandomLengthString(16);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const long size0 = static_cast<long>(text.size());

  const long found = findText(text, left, start, ignoreCase);
  CHECK(found == -1 || (found >= 1 && found <= size0));
  if (found != -1 && !left.empty()) {
    // A match must end inside the text: a marker of 2 bytes found at 4 in a text of 5 gives 4 - 1
    // + 2 = 5, which just fits.
    CHECK(found >= start && found - 1 + static_cast<long>(left.size()) <= size0);
  }
  const long last = findLast(text, left, ignoreCase);
  // One past the last byte is accepted here, unlike for findText.
  CHECK(last == -1 || (last >= 1 && last <= size0 + 1));

  const Text replaced = replaceAll(text, left, right);
  if (left.empty()) CHECK(replaced == text);

  const Text between = textBetween(text, left, right);
  CHECK(between.size() <= text.size());
  const Text from = textBetweenFrom(text, left, right, start, ignoreCase);
  CHECK(from.size() <= text.size());
  CHECK(textBefore(text, left).size() <= text.size());
  CHECK(textAfterLast(text, left).size() <= text.size());
  const bool contained = containsNoCase(text, left);
  const long count = countOccurrences(text, left);
  CHECK(count >= 0 && count <= size0 + 1);
  // An empty marker is left out, since the two helpers need not agree on it.
  if (!left.empty()) CHECK(contained == (count > 0));
  const long length = byteLength(text);
  CHECK(length >= 0 && length <= size0);
  return 0;
}
