// The rules loader on deep and wide structures. A small input expands into
// a large text, so that libFuzzer reaches nestings of many thousand levels
// and tables of many thousand keys within its input size:
//   0x01 C1 C2 L PIECE  PIECE (L bytes) repeated C1*256+C2 times
//   0x02                one well-formed rule block
// every other byte stands for itself. The text grows to at most 64 KB: tens
// of thousands of levels, far past the depth bound, while each run stays
// quick enough for hundreds of thousands of runs. Whatever the text, the
// loader refuses it with a fault or gives whole rules, and a text the depth
// check refuses never parses.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "rules/rule_catalogue.h"
#include "rules/rules_file.h"
#include "rules/rules_structure.h"

namespace {

constexpr std::size_t kLargestText = 64 * 1024;
constexpr std::string_view kRuleBlock =
    "\n[title]\nkind = \"between\"\nalternatives = [\n  { left = \"<title>\", right = \"<\" },\n]\n";

std::string expanded(std::string_view input) {
  std::string text;
  std::size_t i = 0;
  while (i < input.size() && text.size() <= kLargestText) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == 0x01 && i + 4 <= input.size()) {
      const std::size_t count =
          static_cast<unsigned char>(input[i + 1]) * 256U + static_cast<unsigned char>(input[i + 2]);
      const std::size_t length = static_cast<unsigned char>(input[i + 3]);
      const std::string_view piece = input.substr(i + 4, length);
      for (std::size_t n = 0; n < count && !piece.empty() && text.size() <= kLargestText; ++n) text += piece;
      i += 4 + piece.size();
    } else if (byte == 0x02) {
      text += kRuleBlock;
      ++i;
    } else {
      text += input[i];
      ++i;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  const std::string text = expanded(std::string_view(reinterpret_cast<const char*>(data), size));
  const bool tooDeep = rulesNestingFault(text).has_value();
  const RulesParse parse = parseRules(text, "fuzz");
  CHECK(parse.ok() == parse.fault.empty());
  CHECK(!(tooDeep && parse.ok()));
  if (tooDeep || text.size() > kMaxRulesFileBytes) CHECK(!rulesTextVersion(text).has_value());
  if (!parse.ok()) return 0;
  CHECK(parse.rules->all().size() == kRuleCatalogue.size());
  CHECK(parse.rules->version() >= 1);
  return 0;
}
