// The regular expression facade with hostile patterns, subjects and
// replacements, in both flavours: it finds, replaces or gives nothing, and
// never reads outside its subject or runs away.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "text/regex.h"


// One input drives the three ways into the facade in turn: the matcher, the scanner and the
// compiled pattern with its free functions. All share the same flags, pattern and subject.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  FuzzedDataProvider in(data, size);
  const bool ignoreCase = in.ConsumeBool();
  const bool multiline = in.ConsumeBool();
  const bool global = in.ConsumeBool();
  const std::string pattern = in.ConsumeRandomLengthString(64);
  const std::string replacement = in.ConsumeRandomLengthString(32);
  const std::string subject = in.ConsumeRemainingBytesAsString();

  RegexMatcher matcher;
  if (matcher.compile(pattern, ignoreCase, multiline, global)) {
    const long n = matcher.execute(subject);
    CHECK(n == matcher.matchCount());
    // Asks on purpose for indexes at both edges: with n = 2 it reads 0, 1, 2 and 3, and the groups
    // likewise run one past their count.
    for (long i = 0; i <= n + 1; ++i) {
      const Text whole = matcher.matchText(i);
      CHECK(whole.size() <= subject.size());
      for (long k = 0; k <= matcher.subMatchCount() + 1; ++k) matcher.subMatchText(i, k);
    }
    const RegexReplacement replaced = matcher.replace(subject, replacement);
    CHECK(replaced.complete() == (matcher.status() == RegexStatus::Complete));
    // A replacement that was cut short must hand back the subject unchanged, not a half-replaced
    // text.
    if (!replaced.complete()) CHECK(replaced.text == subject);
  } else {
    // After a failed compile the matcher must still be callable and report no matches.
    CHECK(matcher.execute(subject) == 0);
  }

  RegexScanner scanner;
  // The case flag goes in inverted here, unlike in compile.
  if (scanner.scan(pattern, subject, !ignoreCase, multiline, global)) {
    scanner.matchText(1);
    scanner.subMatchText(1, 1);
    (void)scanner.replace(replacement);
  }

  const CompiledPattern whole = CompiledPattern::wholeText(pattern);
  const RegexSearch found = whole.search(subject, global);
  // An incomplete search must not pass on the matches it had so far.
  CHECK(found.complete() || found.matches.empty());
  for (const RegexMatch& m : found.matches) CHECK(m.text.size() <= subject.size());
  (void)whole.replace(subject, replacement, global);
  (void)regexFindAll(pattern, subject);
  (void)regexReplaceAll(pattern, subject, replacement);
  // Here the pattern and the replacement serve as plain left and right markers.
  for (const Text& piece : textBetweenAll(subject, pattern, replacement).pieces) CHECK(piece.size() <= subject.size());
  return 0;
}
