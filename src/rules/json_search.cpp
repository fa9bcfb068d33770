/*
 * Finds a JSON value behind a marker and reads it by paths. jsonValuesAfter locates the marker,
 * jsonValueEnd cuts the value out by counting brackets on the GBK bytes, the parser decodes the
 * cut piece, and reach walks each path until one yields something. A candidate that is not closed,
 * does not parse or is reached by no path sends the search on to the next occurrence of the
 * marker.
 */
#include "rules/json_search.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {
namespace {

using Json = nlohmann::ordered_json;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

Text valueText(const Json& value) {
  // Numbers as the parser read them; objects and arrays as compact JSON.
  Text text = utf8ToGbk(value.is_string() ? value.get_ref<const std::string&>()
                                          : value.dump(-1, ' ', false, Json::error_handler_t::replace));
  // An escaped NUL ("\u0000") becomes a blank, as NUL bytes of a page do.
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

bool isIndex(const std::string& key) {
  // Nine digits at most keep the index within 999999999, so std::stoul cannot overflow even where
  // unsigned long has 32 bits.
  return !key.empty() && key.size() <= 9 && key.find_first_not_of("0123456789") == std::string::npos;
}

// Follows path[at] one level down per call. For the path skuMap.*.price over
// {"skuMap":{"a":{"price":"5"}}}, the "*" sets the key to "a" and the end of the path adds {"a",
// "5"}. `keyed` is separate from `key` because a member's name may itself be empty, and a second
// "*" must not replace the first one's key.
void reach(const Json& node, const std::vector<std::string>& path, std::size_t at, const Text& key, bool keyed,
           std::vector<JsonValue>& out) {
  if (at == path.size()) {
    if (!node.is_null()) out.push_back({key, valueText(node)});
    return;
  }
  const std::string& step = path[at];
  if (step == "*") {
    if (node.is_object()) {
      for (auto member = node.begin(); member != node.end(); ++member) {
        reach(member.value(), path, at + 1, keyed ? key : utf8ToGbk(member.key()), true, out);
      }
    } else if (node.is_array()) {
      for (std::size_t i = 0; i < node.size(); ++i) {
        reach(node[i], path, at + 1, keyed ? key : numberText(static_cast<long long>(i)), true, out);
      }
    }
    return;
  }
  if (node.is_object()) {
    const auto member = node.find(step);
    if (member != node.end()) reach(*member, path, at + 1, key, keyed, out);
  } else if (node.is_array() && isIndex(step)) {
    const std::size_t i = std::stoul(step);
    if (i < node.size()) reach(node[i], path, at + 1, key, keyed, out);
  }
}

}  // namespace

std::size_t jsonValueEnd(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i >= text.size() || (text[i] != '{' && text[i] != '[')) return std::string_view::npos;
  const std::size_t start = i;
  std::size_t depth = 0;
  bool inString = false;
  // For {"a":"}"} the quoted brace is passed over as string content and the last one, at byte 8,
  // brings the depth to 0, so the result is 9.
  while (i < text.size() && i - start < kMaxJsonBytes) {
    const char c = text[i];
    if (isLeadByte(c)) {
      // A two-byte character: its trail byte may look like "\", "]" or "}".
      i += 2;
      continue;
    }
    if (inString) {
      // The escaped character goes with its backslash, so an escaped quote does not end the
      // string. The step may pass the end of the text; the loop condition catches that.
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) return std::string_view::npos;
    } else if (c == '}' || c == ']') {
      // The kinds of the brackets are not compared here; a mismatch such as [} is left for the
      // parser to reject.
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

std::vector<std::string> splitJsonPath(std::string_view path) {
  std::vector<std::string> steps;
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t dot = path.find('.', from);
    const std::size_t to = dot == std::string_view::npos ? path.size() : dot;
    // Empty steps are dropped: "a..b" gives a and b, and an empty path gives no steps, which
    // reaches the whole value.
    if (to > from) steps.emplace_back(path.substr(from, to - from));
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  return steps;
}

std::vector<JsonValue> jsonValuesAfter(std::string_view text, std::string_view marker,
                                       const std::vector<std::vector<std::string>>& paths) {
  std::size_t at = 0;
  for (int tries = 0; tries < kMaxJsonMarkerTries; ++tries) {
    std::size_t start = 0;
    if (!marker.empty()) {
      // On character boundaries: a marker never starts on a trail byte.
      const long found = findText(text, marker, static_cast<long>(at) + 1, false);
      if (found < 1) return {};
      start = static_cast<std::size_t>(found - 1) + marker.size();
      // The next try starts behind this marker, not behind the value, so a marker inside a
      // rejected value is still found.
      at = start;
    }
    const std::size_t end = jsonValueEnd(text, start);
    if (end != std::string_view::npos) {
      // Decoded from its UTF-8 form: the parser checks UTF-8, and the page's
      // characters come back unchanged as GBK.
      const Json value = Json::parse(gbkToUtf8(text.substr(start, end - start)), nullptr, false);
      // Exceptions are turned off in the parse call, so malformed JSON arrives as a discarded
      // value.
      if (!value.is_discarded()) {
        for (const std::vector<std::string>& path : paths) {
          std::vector<JsonValue> out;
          reach(value, path, 0, {}, false, out);
          if (!out.empty()) return out;
        }
      }
    }
    // The start of the text is a single place, so there is no further occurrence to try.
    if (marker.empty()) return {};
  }
  return {};
}

}  // namespace lanshan
