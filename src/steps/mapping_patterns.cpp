#include "steps/mapping_patterns.h"

#include "steps/mapping_texts.h"

namespace lanshan::mapping {
namespace {

CompiledPattern matcher(std::string_view pattern) { return CompiledPattern(pattern, RegexFlavour::Matcher); }

FixedPatterns compileFixedPatterns() {
  return {
      matcher(kTmallPageValues),   matcher(kTaobaoPageValues), matcher(kNetContentProperty.text()),
      matcher(kColourAliases),     matcher(kStandardColours),  matcher(kSizeAliases),
      matcher(kStandardSizes),
  };
}

}  // namespace

const FixedPatterns& fixedPatterns() {
#ifdef _WIN32
  // mingw-w64 runs the destructors of thread_local objects after it has
  // freed their storage, which crashes every thread that ends: there each
  // thread's patterns are compiled once and left.
  thread_local const FixedPatterns* patterns = new FixedPatterns(compileFixedPatterns());
  return *patterns;
#else
  thread_local const FixedPatterns patterns = compileFixedPatterns();
  return patterns;
#endif
}

std::vector<RegexMatch> searchOnce(std::string_view pattern, std::string_view subject, RegexTrouble& trouble) {
  return searchWith(matcher(pattern), subject, trouble);
}

std::vector<RegexMatch> searchWith(const CompiledPattern& pattern, std::string_view subject, RegexTrouble& trouble) {
  RegexSearch found = pattern.search(subject);
  trouble.note(found.status);
  return std::move(found.matches);
}

Text groupOf(const std::vector<RegexMatch>& matches, std::size_t i, std::size_t k) {
  if (i >= matches.size() || k == 0 || k > matches[i].groups.size()) {
    return {};
  }
  return matches[i].groups[k - 1];
}

}  // namespace lanshan::mapping
