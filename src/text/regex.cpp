#include "text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "text/char_units.h"
#include "text/gbk_literal.h"
#include "text/markers.h"

namespace lanshan {

struct CompiledPattern::Code {
  pcre2_code* code = nullptr;
  std::uint32_t captureCount = 0;
  bool machineCode = false;  // compiled by the JIT, not interpreted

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

// Length of the UTF-8 sequence that starts with this byte; the engine only
// ever reports offsets at sequence starts.
std::size_t unitLength(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// The subject as the engine reads it: the character-unit form, made only
// when the text holds two-byte characters (ASCII is its own form).
class Units {
 public:
  explicit Units(std::string_view text) : converted_(hasHighBytes(text)) {
    if (converted_) {
      storage_ = toCharUnits(text);
      view_ = storage_;
    } else {
      view_ = text;
    }
  }
  Units(const Units&) = delete;
  Units& operator=(const Units&) = delete;

  std::string_view view() const { return view_; }
  // A piece of the engine's form back as GBK.
  Text gbk(std::string_view piece) const { return converted_ ? fromCharUnits(piece) : Text(piece); }
  bool converted() const { return converted_; }

 private:
  bool converted_;
  Text storage_;
  std::string_view view_;
};

// Calls onMatch(ovector) for each match in text order. Returns Complete, or
// LimitHit when the engine gave up (limits, no memory), in which case the
// caller must discard what it gathered.
template <typename OnMatch>
RegexStatus forEachMatch(const pcre2_code* code, std::string_view subject, bool global, OnMatch onMatch) {
  MatchRun run(code);
  if (!run.ready()) {
    return RegexStatus::LimitHit;
  }
  const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::size_t offset = 0;
  while (offset <= subject.size()) {
    // The subject is made valid UTF-8 by the character-unit form.
    const int rc = pcre2_match(code, bytes, subject.size(), offset, PCRE2_NO_UTF_CHECK, run.data(), run.context());
    if (rc == PCRE2_ERROR_NOMATCH) {
      return RegexStatus::Complete;
    }
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && run.growStack()) {
      continue;
    }
    if (rc < 0) {
      return RegexStatus::LimitHit;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(run.data());
    const std::size_t start = ov[0];
    const std::size_t end = std::max(ov[0], ov[1]);
    onMatch(ov);
    if (!global) {
      return RegexStatus::Complete;
    }
    if (end == start) {
      // An empty match: step over one character so the search moves on.
      if (end >= subject.size()) {
        return RegexStatus::Complete;
      }
      offset = end + unitLength(subject[end]);
    } else {
      offset = end;
    }
  }
  return RegexStatus::Complete;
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
      out += c;  // bytes of a multi-byte unit are never "$"
      ++i;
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

}  // namespace

CompiledPattern::CompiledPattern(std::string_view pattern, RegexFlavour flavour, bool ignoreCase, bool multiline,
                                 PatternUse use)
    : pattern_(pattern), flavour_(flavour), ignoreCase_(ignoreCase), multiline_(multiline) {
  // UTF mode over the character-unit form: a two-byte character is one
  // character to every part of the pattern. Without PCRE2_UCP, "\s", "\d"
  // and "\w" stay ASCII, and case folding meets only ASCII letters, since
  // the character-unit form holds no other character that has a case.
  std::uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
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
  const Text bytes = toCharUnits(pattern);
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(), options, &error, &errorOffset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    return;
  }
  // Without JIT (unsupported platform, no executable memory) the
  // interpreter still gives the same results, only slower.
  auto holder = std::make_shared<Code>();
  holder->code = code;
  holder->machineCode = use == PatternUse::Kept && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &holder->captureCount);
  code_ = std::move(holder);
}

std::optional<CompiledPattern> CompiledPattern::asMachineCode() const {
  if (!code_ || code_->machineCode) return std::nullopt;
  CompiledPattern machine(pattern_, flavour_, ignoreCase_, multiline_, PatternUse::Kept);
  if (!machine.code_ || !machine.code_->machineCode) return std::nullopt;
  return machine;
}

RegexSearch CompiledPattern::search(std::string_view subject, bool global) const {
  RegexSearch result;
  if (!code_) {
    result.status = RegexStatus::BadPattern;
    return result;
  }
  const Units units(subject);
  const std::string_view view = units.view();
  const std::uint32_t groups = code_->captureCount;
  result.status = forEachMatch(code_->code, view, global, [&](const PCRE2_SIZE* ov) {
    RegexMatch m;
    m.text = units.gbk(groupText(view, ov, 0));
    m.groups.reserve(groups);
    for (std::uint32_t k = 1; k <= groups; ++k) {
      m.groups.push_back(units.gbk(groupText(view, ov, k)));
    }
    result.matches.push_back(std::move(m));
  });
  if (!result.complete()) {
    result.matches.clear();
    if (const std::optional<CompiledPattern> machine = asMachineCode()) return machine->search(subject, global);
  }
  return result;
}

RegexReplacement CompiledPattern::replace(std::string_view subject, std::string_view replacement, bool global) const {
  if (!code_) {
    return {Text(subject), RegexStatus::BadPattern};
  }
  const Units units(subject);
  const std::string_view view = units.view();
  const bool convert = units.converted() || hasHighBytes(replacement);
  const Text replacementUnits = convert ? toCharUnits(replacement) : Text(replacement);
  Text out;
  out.reserve(view.size());
  std::size_t copied = 0;
  const RegexStatus status = forEachMatch(code_->code, view, global, [&](const PCRE2_SIZE* ov) {
    const std::size_t start = ov[0];
    const std::size_t end = std::max(ov[0], ov[1]);
    out.append(view.substr(copied, start - copied));
    if (flavour_ == RegexFlavour::Matcher) {
      expandReplacement(out, replacementUnits, view, ov, code_->captureCount);
    } else {
      out.append(replacementUnits);
    }
    copied = end;
  });
  if (status != RegexStatus::Complete) {
    if (const std::optional<CompiledPattern> machine = asMachineCode()) {
      return machine->replace(subject, replacement, global);
    }
    return {Text(subject), status};
  }
  out.append(view.substr(copied));
  return {convert ? fromCharUnits(out) : std::move(out), RegexStatus::Complete};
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

bool RegexMatcher::compile(std::string_view pattern, bool ignoreCase, bool multiline, bool global, PatternUse use) {
  matches_.clear();
  global_ = global;
  compiled_ = CompiledPattern(pattern, RegexFlavour::Matcher, ignoreCase, multiline, use);
  status_ = compiled_.valid() ? RegexStatus::Complete : RegexStatus::BadPattern;
  return compiled_.valid();
}

long RegexMatcher::execute(std::string_view subject) {
  RegexSearch found = compiled_.search(subject, global_);
  matches_ = std::move(found.matches);
  status_ = found.status;
  return matchCount();
}

Text RegexMatcher::matchText(long i) const { return matchTextOf(matches_, i); }
Text RegexMatcher::subMatchText(long i, long k) const { return subMatchTextOf(matches_, i, k); }
long RegexMatcher::subMatchCount() const { return subMatchCountOf(matches_); }

RegexReplacement RegexMatcher::replace(std::string_view subject, std::string_view replacement) const {
  return compiled_.replace(subject, replacement, global_);
}

bool RegexScanner::scan(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiline,
                        bool global) {
  matches_.clear();
  global_ = global;
  subject_.assign(subject);
  compiled_ = CompiledPattern(pattern, RegexFlavour::Matcher, !caseSensitive, multiline, PatternUse::Once);
  if (!compiled_.valid()) {
    status_ = RegexStatus::BadPattern;
    return false;
  }
  RegexSearch found = compiled_.search(subject_, global_);
  matches_ = std::move(found.matches);
  status_ = found.status;
  return true;
}

Text RegexScanner::matchText(long i) const { return matchTextOf(matches_, i); }
Text RegexScanner::subMatchText(long i, long k) const { return subMatchTextOf(matches_, i, k); }
long RegexScanner::subMatchCount() const { return subMatchCountOf(matches_); }

RegexReplacement RegexScanner::replace(std::string_view replacement) const {
  return compiled_.replace(subject_, replacement, global_);
}

Text quotePattern(std::string_view literal) {
  static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}-/#";
  Text out;
  out.reserve(literal.size() * 2);
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (isLeadByte(literal[i]) && i + 1 < literal.size()) {
      out.append(literal, i, 2);
      ++i;
      continue;
    }
    if (kSpecial.find(literal[i]) != std::string_view::npos) out += '\\';
    out += literal[i];
  }
  return out;
}

Text piecesPattern(std::string_view left, std::string_view right) {
  return quotePattern(left) + "(.*?)" + quotePattern(right);
}

TextPieces textBetweenAll(std::string_view text, std::string_view left, std::string_view right) {
  RegexScanner scanner;
  TextPieces result;
  scanner.scan(piecesPattern(left, right), text);
  result.status = scanner.status();
  result.pieces.reserve(static_cast<std::size_t>(scanner.matchCount()));
  for (long i = 1; i <= scanner.matchCount(); ++i) {
    result.pieces.push_back(scanner.subMatchText(i, 1));
  }
  return result;
}

RegexSearch regexFindAll(std::string_view pattern, std::string_view text) {
  return CompiledPattern::wholeText(pattern, PatternUse::Once).search(text);
}

RegexReplacement regexReplaceAll(std::string_view pattern, std::string_view text, std::string_view replacement) {
  return CompiledPattern::wholeText(pattern, PatternUse::Once).replace(text, replacement);
}

Text describeRegexStatus(RegexStatus status) {
  switch (status) {
    case RegexStatus::Complete:
      return {};
    case RegexStatus::BadPattern:
      return "规则无法编译"_gbk;
    case RegexStatus::LimitHit:
      return "页面过长或过于复杂，匹配超出限度"_gbk;
  }
  return {};
}

}  // namespace lanshan
