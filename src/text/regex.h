#pragma once
// Regular expressions over GBK text, on PCRE2 (8-bit, JIT).
//
// Two flavours live here. The matcher flavour (RegexMatcher, RegexScanner,
// textBetweenAll) follows ECMAScript habits: "." stops at line breaks, "$1"
// "$&" "$$" in replacements. The whole-text flavour (regexFindAll,
// regexReplaceAll) always ignores case, lets "." match line breaks too and
// replaces with the literal replacement text.
//
// The subject is treated as bytes, but a match never starts on the trail
// byte of a two-byte GBK character. A pattern that does not compile, or a
// match that runs into the engine's limits on a pathological page, gives no
// matches and leaves replaced text unchanged.
#include <memory>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lanshan {

// One match: its whole text and the texts of its groups. groups[0] holds
// group 1; a group that took no part in the match is empty.
struct RegexMatch {
  Text text;
  std::vector<Text> groups;
};

enum class RegexFlavour {
  Matcher,    // ECMAScript-like: "." stops at line breaks; "$1" "$&" "$$" replacements
  WholeText,  // "." matches everything; literal replacements
};

// A compiled pattern. Copies share the compiled code, which is never changed
// after construction, so one CompiledPattern may be used by several threads
// at once; a worker may also simply hold its own.
class CompiledPattern {
 public:
  CompiledPattern() = default;
  CompiledPattern(std::string_view pattern, RegexFlavour flavour, bool ignoreCase = true, bool multiline = true);

  // The whole-text flavour as regexFindAll and regexReplaceAll use it.
  static CompiledPattern wholeText(std::string_view pattern) {
    return CompiledPattern(pattern, RegexFlavour::WholeText, true, false);
  }

  bool valid() const { return code_ != nullptr; }
  const Text& pattern() const { return pattern_; }
  RegexFlavour flavour() const { return flavour_; }

  // Every match in text order, or only the first when `global` is false.
  std::vector<RegexMatch> findAll(std::string_view subject, bool global = true) const;

  // The subject with every match (or the first) replaced. The matcher
  // flavour expands "$1".."$99", "$&", "$`", "$'" and "$$"; the whole-text
  // flavour inserts the replacement as it is.
  Text replace(std::string_view subject, std::string_view replacement, bool global = true) const;

  struct Code;

 private:
  Text pattern_;
  RegexFlavour flavour_ = RegexFlavour::Matcher;
  std::shared_ptr<const Code> code_;
};

// Compiles one pattern and runs it many times; the download keeps one per
// worker and compiles the next pattern into the same instance.
class RegexMatcher {
 public:
  // Drops the old pattern and matches. False when the pattern does not
  // compile; execute then finds nothing.
  bool compile(std::string_view pattern, bool ignoreCase = true, bool multiline = true, bool global = true);

  // Runs the pattern over the subject and keeps the matches; their number.
  long execute(std::string_view subject);

  long matchCount() const { return static_cast<long>(matches_.size()); }
  // Match i and group k are counted from 1; out of range gives "".
  Text matchText(long i) const;
  Text subMatchText(long i, long k) const;
  // Groups of match 1; 0 when there was no match.
  long subMatchCount() const;

  // The subject with every match replaced ("$1", "$&", "$$" expanded).
  Text replace(std::string_view subject, std::string_view replacement) const;

  // The pattern text; empty when nothing is compiled.
  Text pattern() const { return compiled_.valid() ? compiled_.pattern() : Text(); }

 private:
  CompiledPattern compiled_;
  bool global_ = true;
  std::vector<RegexMatch> matches_;
};

// Compiles and runs in one step and keeps the subject for a later replace.
class RegexScanner {
 public:
  // True when the pattern compiled and ran (even without a match).
  bool scan(std::string_view pattern, std::string_view subject, bool caseSensitive = false, bool multiline = true,
            bool global = true);

  long matchCount() const { return static_cast<long>(matches_.size()); }
  Text matchText(long i) const;
  Text subMatchText(long i, long k) const;
  long subMatchCount() const;

  // The kept subject with every match replaced ("$1", "$&", "$$" expanded).
  Text replace(std::string_view replacement) const;

  Text pattern() const { return compiled_.valid() ? compiled_.pattern() : Text(); }

 private:
  CompiledPattern compiled_;
  bool global_ = true;
  Text subject_;
  std::vector<RegexMatch> matches_;
};

// Every piece of text between the two markers, in text order. Only "?", "*"
// and "+" of the markers are escaped; "." keeps its meaning (any character
// but a line break) and the piece never spans a line break.
std::vector<Text> textBetweenAll(std::string_view text, std::string_view left, std::string_view right);

// Whole-text flavour: case ignored, "." matches line breaks too.
std::vector<RegexMatch> regexFindAll(std::string_view pattern, std::string_view text);
Text regexReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement);

}  // namespace lanshan
