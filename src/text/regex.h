#pragma once
// Regular expressions over GBK text, on PCRE2 (8-bit, JIT).
//
// Two flavours live here. The matcher flavour (RegexMatcher, RegexScanner,
// textBetweenAll) follows ECMAScript habits: "." stops at line breaks, "$1"
// "$&" "$$" in replacements. The whole-text flavour (regexFindAll,
// regexReplaceAll) always ignores case, lets "." match line breaks too and
// replaces with the literal replacement text.
//
// Patterns and subjects are GBK, and the engine matches characters, never
// bytes: both are handed to it in their character-unit form (char_units.h),
// so a match never starts or ends inside a two-byte character, and no part
// of a pattern (a class, ".", a literal "|" or "\" spelt by a trail byte)
// matches a trail byte alone or is changed by one. Groups come back as GBK.
//
// Every search says whether it is whole: a pattern that does not compile,
// or a subject on which the engine reaches its limits, gives no matches and
// leaves replaced text unchanged, and says so in its status, so that a step
// can report a failure instead of an empty success. The limits are sized so
// that the download's patterns finish on multi-megabyte one-line scripts.
#include <memory>
#include <optional>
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

// Whether a search or replacement covered its whole subject.
enum class RegexStatus {
  Complete,    // every match was found (there may be none)
  BadPattern,  // the pattern did not compile: nothing was searched
  LimitHit,    // the engine gave up on this subject (match, depth or memory limits)
};

// Matches in text order, or none with the reason in `status`.
struct RegexSearch {
  std::vector<RegexMatch> matches;
  RegexStatus status = RegexStatus::Complete;
  bool complete() const { return status == RegexStatus::Complete; }
};

// The replaced text; on a status other than Complete, the subject unchanged.
struct RegexReplacement {
  Text text;
  RegexStatus status = RegexStatus::Complete;
  bool complete() const { return status == RegexStatus::Complete; }
};

// Every piece between two markers, or none with the reason in `status`.
struct TextPieces {
  std::vector<Text> pieces;
  RegexStatus status = RegexStatus::Complete;
  bool complete() const { return status == RegexStatus::Complete; }
};

// Notes whether the engine gave up on any search of one piece of work (one
// step over one item), so that the work reports a failure once, at its end.
// A pattern that does not compile is not noted: a pattern built from a page
// value may not compile, and that value is then simply not found.
class RegexTrouble {
 public:
  void note(RegexStatus status) { limitHit_ = limitHit_ || status == RegexStatus::LimitHit; }
  bool limitHit() const { return limitHit_; }

 private:
  bool limitHit_ = false;
};

enum class RegexFlavour {
  Matcher,    // ECMAScript-like: "." stops at line breaks; "$1" "$&" "$$" replacements
  WholeText,  // "." matches everything; literal replacements
};

// How often a compiled pattern runs. Compiling a pattern to machine code
// costs more than one interpreted search over a page, and maps executable
// memory each time, so a pattern made for a single search (one built from a
// page value, say) is interpreted, and a pattern kept for many searches is
// compiled to machine code. A single search that reaches the interpreter's
// limits is run again as machine code, whose limits are wider, so the
// choice never costs a result.
enum class PatternUse {
  Kept,  // compiled once, searched many times (rules, fixed patterns)
  Once,  // compiled for one search or replacement
};

// A compiled pattern. Copies share the compiled code, which is never changed
// after construction, so one CompiledPattern may be used by several threads
// at once; a worker may also simply hold its own.
class CompiledPattern {
 public:
  CompiledPattern() = default;
  CompiledPattern(std::string_view pattern, RegexFlavour flavour, bool ignoreCase = true, bool multiline = true,
                  PatternUse use = PatternUse::Kept);

  // The whole-text flavour as regexFindAll and regexReplaceAll use it.
  static CompiledPattern wholeText(std::string_view pattern, PatternUse use = PatternUse::Kept) {
    return CompiledPattern(pattern, RegexFlavour::WholeText, true, false, use);
  }

  bool valid() const { return code_ != nullptr; }
  const Text& pattern() const { return pattern_; }
  RegexFlavour flavour() const { return flavour_; }

  // Every match in text order, or only the first when `global` is false.
  [[nodiscard]] RegexSearch search(std::string_view subject, bool global = true) const;

  // The subject with every match (or the first) replaced. The matcher
  // flavour expands "$1".."$99", "$&", "$`", "$'" and "$$"; the whole-text
  // flavour inserts the replacement as it is.
  [[nodiscard]] RegexReplacement replace(std::string_view subject, std::string_view replacement,
                                         bool global = true) const;

  struct Code;

 private:
  // The same pattern compiled to machine code, for a single search that the
  // interpreter gave up on; nothing when this one is machine code already or
  // the JIT cannot compile it.
  std::optional<CompiledPattern> asMachineCode() const;

  Text pattern_;
  RegexFlavour flavour_ = RegexFlavour::Matcher;
  bool ignoreCase_ = true;
  bool multiline_ = true;
  std::shared_ptr<const Code> code_;
};

// Compiles one pattern and runs it many times; the download keeps one per
// worker and compiles the next pattern into the same instance.
class RegexMatcher {
 public:
  // Drops the old pattern and matches. False when the pattern does not
  // compile; execute then finds nothing.
  bool compile(std::string_view pattern, bool ignoreCase = true, bool multiline = true, bool global = true,
               PatternUse use = PatternUse::Kept);

  // Runs the pattern over the subject and keeps the matches; their number.
  // status() then says whether the search was whole.
  long execute(std::string_view subject);
  RegexStatus status() const { return status_; }

  long matchCount() const { return static_cast<long>(matches_.size()); }
  // Match i and group k are counted from 1; out of range gives "".
  Text matchText(long i) const;
  Text subMatchText(long i, long k) const;
  // Groups of match 1; 0 when there was no match.
  long subMatchCount() const;

  // The subject with every match replaced ("$1", "$&", "$$" expanded).
  [[nodiscard]] RegexReplacement replace(std::string_view subject, std::string_view replacement) const;

  // The pattern text; empty when nothing is compiled.
  Text pattern() const { return compiled_.valid() ? compiled_.pattern() : Text(); }

 private:
  CompiledPattern compiled_;
  bool global_ = true;
  RegexStatus status_ = RegexStatus::Complete;
  std::vector<RegexMatch> matches_;
};

// Compiles and runs in one step and keeps the subject for a later replace;
// the pattern is interpreted (PatternUse::Once).
class RegexScanner {
 public:
  // True when the pattern compiled and ran (even without a match);
  // status() then says whether the search was whole.
  bool scan(std::string_view pattern, std::string_view subject, bool caseSensitive = false, bool multiline = true,
            bool global = true);
  RegexStatus status() const { return status_; }

  long matchCount() const { return static_cast<long>(matches_.size()); }
  Text matchText(long i) const;
  Text subMatchText(long i, long k) const;
  long subMatchCount() const;

  // The kept subject with every match replaced ("$1", "$&", "$$" expanded).
  [[nodiscard]] RegexReplacement replace(std::string_view replacement) const;

  Text pattern() const { return compiled_.valid() ? compiled_.pattern() : Text(); }

 private:
  CompiledPattern compiled_;
  bool global_ = true;
  RegexStatus status_ = RegexStatus::Complete;
  Text subject_;
  std::vector<RegexMatch> matches_;
};

// Every piece of text between the two markers, in text order. The markers
// are literal text, quoted whole ("(", ".", "|" and the rest mean
// themselves); case is ignored and a piece never spans a line break.
[[nodiscard]] TextPieces textBetweenAll(std::string_view text, std::string_view left, std::string_view right);

// A literal text as a pattern that matches exactly it: every ASCII
// character that means something to the engine gets a backslash; two-byte
// characters stay whole.
Text quotePattern(std::string_view literal);

// The matcher-flavour pattern textBetweenAll searches with: the quoted
// left marker, the piece as group 1, the quoted right marker.
Text piecesPattern(std::string_view left, std::string_view right);

// Whole-text flavour: case ignored, "." matches line breaks too.
[[nodiscard]] RegexSearch regexFindAll(std::string_view pattern, std::string_view text);
[[nodiscard]] RegexReplacement regexReplaceAll(std::string_view pattern, std::string_view text,
                                               std::string_view replacement);

// A short Chinese name of a status that is not Complete, for causes and log lines.
Text describeRegexStatus(RegexStatus status);

}  // namespace lanshan
