#pragma once
// The texts of the property mapping: the marks where the item's texts go
// in the rules' patterns (the patterns that read the page and the
// dictionary are extraction rules), the patterns over the item's own alias
// list, the property names it treats specially, and the constants it
// writes. Constants only; any thread may use them.
#include <string_view>

#include "text/gbk_literal.h"

namespace lanshan::mapping {

// Where the item's texts go in the dictionary rules' patterns.
inline constexpr std::string_view kNamePlace = "{name}";
inline constexpr std::string_view kPidPlace = "{pid}";
inline constexpr std::string_view kVidPlace = "{vid}";
inline constexpr std::string_view kParentPidPlace = "{parent_pid}";
inline constexpr std::string_view kParentVidPlace = "{parent_vid}";

// The property whose record the net content is read from when the weight has none.
inline constexpr auto kNetContentName = "净含量"_text;

// Where the value goes in a custom-value rule's pattern.
inline constexpr std::string_view kValuePlace = "{value}";

// Colour and size aliases of the item's own list.
inline constexpr std::string_view kColourAliases = R"~(1627207(:\d*?):)~";
inline constexpr std::string_view kSizeAliases = R"~(20509(:\d*?):)~";

// Pids and vids the mapping writes or looks for.
inline constexpr std::string_view kBrandPid = "20000";
inline constexpr std::string_view kColourPid = "1627207";
inline constexpr std::string_view kSizePid = "20509";
inline constexpr std::string_view kOwnColourPid = "1627975:";
inline constexpr std::string_view kOtherColourPid = "1626984:";
inline constexpr std::string_view kFreeTextVid = ":573570674;";
inline constexpr long kMadeUpPidLowest = 99900000;
inline constexpr long kMadeUpPidHighest = 99999999;

// Property names treated apart.
inline constexpr auto kSizeName = "尺码"_text;
inline constexpr auto kColourName = "颜色"_text;
inline constexpr auto kColourClassName = "颜色分类"_text;
inline constexpr auto kModelName = "型号"_text;
inline constexpr auto kSeriesName = "系列"_text;
inline constexpr auto kProductName = "品名"_text;
inline constexpr auto kBookTitleName = "书名"_text;
inline constexpr auto kEscapedWeightName = R"~(重量\(g\))~"_text;

// Entities.
inline constexpr auto kEmDash = "—"_text;

// Names of the seller's own longer than this many bytes are cut to it.
inline constexpr std::size_t kLongNameBytes = 16;

}  // namespace lanshan::mapping
