#include "text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "text/markers.h"

namespace lanshan {

struct CompiledPattern::Code {
  pcre2_code* code = nullptr;
  std::uint32_t captureCount = 0;

  Code() = default;
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  ~Code() { pcre2_code_free(code); }
};

namespace {

// Bounds for one run over a subject. A page of a megabyte with a lazy
// pattern that backtracks badly must end with "no match", not exhaust the
// stack or run for minutes.
constexpr std::uint32_t kMatchLimit = 20'000'000;
constexpr std::uint32_t kDepthLimit = 100'000;
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 32 * 1024 * 1024;

// Everything one run needs that may not be shared between threads.
class MatchRun {
 public:
  explicit MatchRun(const pcre2_code* code)
      : data_(pcre2_match_data_create_from_pattern(code, nullptr)), context_(pcre2_match_context_create(nullptr)) {
    if (context_ != nullptr) {
      pcre2_set_match_limit(context_, kMatchLimit);
      pcre2_set_depth_limit(context_, kDepthLimit);
      pcre2_set_heap_limit(context_, kHeapLimitKiB);
    }
  }
  MatchRun(const MatchRun&) = delete;
  MatchRun& operator=(const MatchRun&) = delete;
  ~MatchRun() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
  }

  // Most patterns fit the small stack JIT code starts with; a pattern that
  // repeats a group over a long stretch gets a large one, once per run.
  bool growStack() {
    if (stack_ != nullptr) {
      return false;
    }
    stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (stack_ == nullptr) {
      return false;
    }
    pcre2_jit_stack_assign(context_, nullptr, stack_);
    return true;
  }

  bool ready() const { return data_ != nullptr && context_ != nullptr; }
  pcre2_match_data* data() const { return data_; }
  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_data* data_;
  pcre2_match_context* context_;
  pcre2_jit_stack* stack_ = nullptr;
};

std::size_t charLength(std::string_view s, std::size_t at) { return isLeadByte(s[at]) ? 2 : 1; }

// Calls onMatch(ovector) for each match in text order; matches that would
// start on a trail byte are skipped and the search resumes at the next
// character. Returns false when the engine gave up (limits, no memory), in
// which case the caller must discard what it gathered.
template <typename OnMatch>
bool forEachMatch(const pcre2_code* code, std::string_view subject, bool global, OnMatch onMatch) {
  MatchRun run(code);
  if (!run.ready()) {
    return false;
  }
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::size_t offset = 0;
  std::size_t boundary = 0;  // a character boundary at or before the next match start
  while (offset <= subject.size()) {
    const int rc = pcre2_match(code, bytes, subject.size(), offset, 0, run.data(), run.context());
    if (rc == PCRE2_ERROR_NOMATCH) {
      return true;
    }
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && run.growStack()) {
      continue;
    }
    if (rc < 0) {
      return false;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(run.data());
    const std::size_t start = ov[0];
    const std::size_t end = std::max(ov[0], ov[1]);
    while (boundary < start) {
      boundary += charLength(subject, boundary);
    }
    if (boundary != start) {
      offset = boundary;  // the match began inside a two-byte character
      continue;
    }
    onMatch(ov);
    if (!global) {
      return true;
    }
    if (end == start) {
      // An empty match: step over one character so the search moves on.
      if (end >= subject.size()) {
        return true;
      }
      offset = end + charLength(subject, end);
    } else {
      offset = end;
    }
  }
  return true;
}

Text groupText(std::string_view subject, const PCRE2_SIZE* ov, std::uint32_t k) {
  const PCRE2_SIZE from = ov[2 * k];
  const PCRE2_SIZE to = ov[2 * k + 1];
  if (from == PCRE2_UNSET || to == PCRE2_UNSET || to < from) {
    return {};
  }
  return Text(subject.substr(from, to - from));
}

// ECMAScript replacement patterns: $$, $&, $`, $', $n and $nn.
void expandReplacement(Text& out, std::string_view replacement, std::string_view subject, const PCRE2_SIZE* ov,
                       std::uint32_t captureCount) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < replacement.size()) {
    const char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      const std::size_t step = std::min(charLength(replacement, i), replacement.size() - i);
      out.append(replacement.substr(i, step));
      i += step;
      continue;
    }
    const char n = replacement[i + 1];
    if (n == '$') {
      out += '$';
      i += 2;
    } else if (n == '&') {
      out += groupText(subject, ov, 0);
      i += 2;
    } else if (n == '`') {
      out.append(subject.substr(0, ov[0]));
      i += 2;
    } else if (n == '\'') {
      out.append(subject.substr(std::min<std::size_t>(std::max(ov[0], ov[1]), subject.size())));
      i += 2;
    } else if (isDigit(n)) {
      // Two digits win when they name an existing group, then one digit.
      const std::uint32_t one = static_cast<std::uint32_t>(n - '0');
      if (i + 2 < replacement.size() && isDigit(replacement[i + 2])) {
        const std::uint32_t two = one * 10 + static_cast<std::uint32_t>(replacement[i + 2] - '0');
        if (two >= 1 && two <= captureCount) {
          out += groupText(subject, ov, two);
          i += 3;
          continue;
        }
      }
      if (one >= 1 && one <= captureCount) {
        out += groupText(subject, ov, one);
        i += 2;
      } else {
        out += '$';
        i += 1;
      }
    } else {
      out += '$';
      i += 1;
    }
  }
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The engine sees bytes, but a two-byte character in a pattern must act as
// one character: a quantifier after it repeats the whole character, and
// ignoring case must not fold its trail byte (B0 41 and B0 61 are different
// characters). Such characters outside classes are put in a group; classes
// are left as they are.
Text characterSafePattern(std::string_view pattern, RegexFlavour flavour, bool ignoreCase) {
  Text out;
  out.reserve(pattern.size() + 16);
  bool inClass = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const bool twoByte = isLeadByte(c) && i + 1 < pattern.size();
    if (inClass) {
      const std::size_t step = twoByte || (c == '\\' && i + 1 < pattern.size()) ? 2 : 1;
      out.append(pattern.substr(i, step));
      inClass = c != ']';
      i += step;
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size() && !isLeadByte(pattern[i + 1])) {
      out.append(pattern.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size()) {
      ++i;  // an escaped two-byte character is that character
      continue;
    }
    if (c == '[') {
      out += c;
      ++i;
      if (i < pattern.size() && pattern[i] == '^') {
        out += '^';
        ++i;
      }
      // In the whole-text flavour a "]" right after "[" or "[^" is literal;
      // the matcher flavour reads "[]" and "[^]" as classes of their own.
      if (i < pattern.size() && pattern[i] == ']') {
        out += ']';
        ++i;
        inClass = flavour == RegexFlavour::WholeText;
      } else {
        inClass = true;
      }
      continue;
    }
    if (!twoByte) {
      out += c;
      ++i;
      continue;
    }
    const char next = i + 2 < pattern.size() ? pattern[i + 2] : '\0';
    const bool quantified = next == '*' || next == '+' || next == '?' || next == '{';
    const bool folds = ignoreCase && isAsciiLetter(pattern[i + 1]);
    if (folds) {
      out += "(?-i:";
    } else if (quantified) {
      out += "(?:";
    }
    out.append(pattern.substr(i, 2));
    if (folds || quantified) {
      out += ')';
    }
    i += 2;
  }
  return out;
}

}  // namespace

CompiledPattern::CompiledPattern(std::string_view pattern, RegexFlavour flavour, bool ignoreCase, bool multiline)
    : pattern_(pattern), flavour_(flavour) {
  std::uint32_t options = 0;
  if (ignoreCase) {
    options |= PCRE2_CASELESS;
  }
  if (multiline) {
    options |= PCRE2_MULTILINE;
  }
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) {
    return;
  }
  if (flavour == RegexFlavour::Matcher) {
    // ECMAScript habits: "." and "$" know CR as well as LF as line ends,
    // "$" without multi-line means the very end, "[^]" is any character,
    // and "\uHHHH" / "\xHH" are character escapes.
    options |= PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_ALT_BSUX;
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  } else {
    options |= PCRE2_DOTALL;
  }
  const Text bytes = characterSafePattern(pattern, flavour, ignoreCase);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(), options, &error,
                                   &errorOffset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    return;
  }
  // Without JIT (unsupported platform, no executable memory) the
  // interpreter still gives the same results, only slower.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto holder = std::make_shared<Code>();
  holder->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &holder->captureCount);
  code_ = std::move(holder);
}

std::vector<RegexMatch> CompiledPattern::findAll(std::string_view subject, bool global) const {
  std::vector<RegexMatch> matches;
  if (!code_) {
    return matches;
  }
  const std::uint32_t groups = code_->captureCount;
  const bool ok = forEachMatch(code_->code, subject, global, [&](const PCRE2_SIZE* ov) {
    RegexMatch m;
    m.text = groupText(subject, ov, 0);
    m.groups.reserve(groups);
    for (std::uint32_t k = 1; k <= groups; ++k) {
      m.groups.push_back(groupText(subject, ov, k));
    }
    matches.push_back(std::move(m));
  });
  if (!ok) {
    matches.clear();
  }
  return matches;
}

Text CompiledPattern::replace(std::string_view subject, std::string_view replacement, bool global) const {
  if (!code_) {
    return Text(subject);
  }
  Text out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  const bool ok = forEachMatch(code_->code, subject, global, [&](const PCRE2_SIZE* ov) {
    const std::size_t start = ov[0];
    const std::size_t end = std::max(ov[0], ov[1]);
    out.append(subject.substr(copied, start - copied));
    if (flavour_ == RegexFlavour::Matcher) {
      expandReplacement(out, replacement, subject, ov, code_->captureCount);
    } else {
      out.append(replacement);
    }
    copied = end;
  });
  if (!ok) {
    return Text(subject);
  }
  out.append(subject.substr(copied));
  return out;
}

namespace {

Text matchTextOf(const std::vector<RegexMatch>& matches, long i) {
  if (i < 1 || i > static_cast<long>(matches.size())) {
    return {};
  }
  return matches[static_cast<std::size_t>(i - 1)].text;
}

Text subMatchTextOf(const std::vector<RegexMatch>& matches, long i, long k) {
  if (i < 1 || i > static_cast<long>(matches.size())) {
    return {};
  }
  const auto& groups = matches[static_cast<std::size_t>(i - 1)].groups;
  if (k < 1 || k > static_cast<long>(groups.size())) {
    return {};
  }
  return groups[static_cast<std::size_t>(k - 1)];
}

long subMatchCountOf(const std::vector<RegexMatch>& matches) {
  return matches.empty() ? 0 : static_cast<long>(matches.front().groups.size());
}

}  // namespace

bool RegexMatcher::compile(std::string_view pattern, bool ignoreCase, bool multiline, bool global) {
  matches_.clear();
  global_ = global;
  compiled_ = CompiledPattern(pattern, RegexFlavour::Matcher, ignoreCase, multiline);
  return compiled_.valid();
}

long RegexMatcher::execute(std::string_view subject) {
  matches_ = compiled_.findAll(subject, global_);
  return matchCount();
}

Text RegexMatcher::matchText(long i) const { return matchTextOf(matches_, i); }
Text RegexMatcher::subMatchText(long i, long k) const { return subMatchTextOf(matches_, i, k); }
long RegexMatcher::subMatchCount() const { return subMatchCountOf(matches_); }

Text RegexMatcher::replace(std::string_view subject, std::string_view replacement) const {
  return compiled_.replace(subject, replacement, global_);
}

bool RegexScanner::scan(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                        bool global) {
  matches_.clear();
  global_ = global;
  subject_.assign(subject);
  compiled_ = CompiledPattern(pattern, RegexFlavour::Matcher, !caseSensitive, multiline);
  if (!compiled_.valid()) {
    return false;
  }
  matches_ = compiled_.findAll(subject_, global_);
  return true;
}

Text RegexScanner::matchText(long i) const { return matchTextOf(matches_, i); }
Text RegexScanner::subMatchText(long i, long k) const { return subMatchTextOf(matches_, i, k); }
long RegexScanner::subMatchCount() const { return subMatchCountOf(matches_); }

Text RegexScanner::replace(std::string_view replacement) const {
  return compiled_.replace(subject_, replacement, global_);
}

std::vector<Text> textBetweenAll(std::string_view text, std::string_view left, std::string_view right) {
  auto escape = [](std::string_view marker) {
    Text s = replaceAll(marker, "?", "\\?");
    s = replaceAll(s, "*", "\\*");
    return replaceAll(s, "+", "\\+");
  };
  RegexScanner scanner;
  scanner.scan(escape(left) + "(.*?)" + escape(right), text);
  std::vector<Text> pieces;
  pieces.reserve(static_cast<std::size_t>(scanner.matchCount()));
  for (long i = 1; i <= scanner.matchCount(); ++i) {
    pieces.push_back(scanner.subMatchText(i, 1));
  }
  return pieces;
}

std::vector<RegexMatch> regexFindAll(std::string_view pattern, std::string_view text) {
  return CompiledPattern::wholeText(pattern).findAll(text);
}

Text regexReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement) {
  return CompiledPattern::wholeText(pattern).replace(text, replacement);
}

}  // namespace lanshan
