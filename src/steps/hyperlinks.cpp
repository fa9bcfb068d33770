// The hyperlink pass over the whole package text.
#include "steps/package_fields.h"
#include "steps/steps.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {
namespace {

// The link as it must stand inside a quoted field: its double quotes
// doubled, and a quote marker doubled too, so that it turns into a quote
// inside the value when the file is written instead of ending the field.
Text fieldSafeLink(const Text& link) {
  return replaceAll(replaceAll(link, "\"", "\"\""), "|*|", "|*||*|");
}

}  // namespace

Text applyHyperlinkMode(const Text& packageText, const LiveOptions& live) {
  if (live.hyperlinkMode == HyperlinkMode::Keep) return packageText;
  if (live.hyperlinkMode == HyperlinkMode::Remove) {
    // Every anchor start tag with its attributes, and every end tag; the
    // linked text stays.
    static const CompiledPattern kAnchor = CompiledPattern::wholeText("<a(.+?)>|</a>");
    // A field the engine gives up on keeps its links: nothing of it is lost.
    return mapPackageFields(packageText, [](std::string_view value) { return kAnchor.replace(value, "").text; });
  }
  // Replace (also when no mode is chosen): the quotes inside the package
  // text are already doubled, so the pattern and the new value carry
  // doubled quotes.
  static const CompiledPattern kHref = CompiledPattern::wholeText("href=\"\"([\\s\\S]*?)\"\"");
  const Text replacement = "href=\"\"" + fieldSafeLink(live.hyperlinkReplacement) + "\"\"";
  return mapPackageFields(packageText,
                          [&replacement](std::string_view value) { return kHref.replace(value, replacement).text; });
}

}  // namespace lanshan
