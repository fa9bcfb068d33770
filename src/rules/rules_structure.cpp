#include "rules/rules_structure.h"

#include "rules/rules_texts.h"

namespace lanshan {

std::optional<Text> rulesNestingFault(std::string_view text) {
  std::size_t line = 1;
  std::size_t nesting = 0;
  // Dots outside strings since the last "=", ",", bracket or line end: the
  // separators of the key or header being read. A value's dots (1.5, a
  // time's fraction) are counted too, and never come near the bound.
  std::size_t dots = 0;
  const auto fault = [&line](const Text& what) {
    return kRulesFaultLinePrefix + numberText(static_cast<long long>(line)) + kRulesFaultLineSuffix + what;
  };
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      dots = 0;
      ++i;
    } else if (c == '#') {
      while (i < size && text[i] != '\n') ++i;
    } else if (c == '"' || c == '\'') {
      const bool multiline = text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''");
      const bool escapes = c == '"';
      i += multiline ? 3 : 1;
      // To the closing quote; an unclosed string runs to the line end (or,
      // multiline, the text's end) and the parser names the fault.
      while (i < size) {
        const char s = text[i];
        if (escapes && s == '\\') {
          if (i + 1 < size && text[i + 1] == '\n') ++line;
          i += 2;
          continue;
        }
        if (s == '\n') {
          if (!multiline) break;
          ++line;
        }
        if (s == c && (!multiline || text.substr(i, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''"))) {
          i += multiline ? 3 : 1;
          break;
        }
        ++i;
      }
    } else {
      if (c == '.') {
        if (++dots >= kMaxRulesKeySegments)
          return fault(kRulesFaultDeepKey + numberText(static_cast<long long>(kMaxRulesKeySegments)) +
                       kRulesFaultLevels);
      } else if (c == '[' || c == '{') {
        dots = 0;
        if (++nesting > kMaxRulesNesting)
          return fault(kRulesFaultDeepNesting + numberText(static_cast<long long>(kMaxRulesNesting)) +
                       kRulesFaultLevels);
      } else if (c == ']' || c == '}') {
        dots = 0;
        if (nesting > 0) --nesting;
      } else if (c == '=' || c == ',') {
        dots = 0;
      }
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace lanshan
