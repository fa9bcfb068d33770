// The rules parser on any file bytes: it refuses with a fault or gives a
// whole set of rules, never both and never neither, and rules it gives can
// be used on the input itself.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "rules/rule_catalogue.h"
#include "rules/rules_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const RulesParse parse = parseRules(bytes, "fuzz");
  CHECK(parse.ok() == parse.fault.empty());
  if (!parse.ok()) return 0;
  CHECK(parse.rules->version() >= 1);
  CHECK(parse.rules->all().size() == kRuleCatalogue.size());
  for (const CataloguedRule& expected : kRuleCatalogue) {
    const Rule& rule = parse.rules->rule(expected.name);
    CHECK(rule.kind == expected.kind);
    CHECK(!rule.alternatives.empty() && rule.alternatives.size() <= kMaxAlternatives);
    if (rule.kind == RuleKind::Between) {
      (void)parse.rules->between(expected.name, bytes);
      for (const Text& piece : parse.rules->betweenAll(expected.name, bytes).pieces)
        CHECK(piece.size() <= bytes.size());
    }
    if (rule.kind == RuleKind::Json) {
      for (const Text& piece : parse.rules->jsonValues(expected.name, bytes).pieces) CHECK(!piece.empty());
    }
    if (rule.kind == RuleKind::Contains) (void)parse.rules->contains(expected.name, bytes);
    if (rule.kind == RuleKind::Pattern) {
      for (const RuleAlternative& alternative : rule.alternatives) CHECK(alternative.pattern.valid());
    }
  }
  return 0;
}
