#pragma once
// The texts of the property mapping: the pattern pieces that names and
// values are inserted into, the property names it treats specially, and the
// constants it writes. Constants only; any thread may use them.
//
// A pattern piece is used exactly as written here, nothing added around
// it; the pieces are joined with the inserted texts in the order the
// mapping code gives.
#include <string_view>

#include "text/gbk_literal.h"

namespace lanshan::mapping {

// A page value's standard name: name, pid, vid inserted in turn.
inline constexpr std::string_view kAliasHead = R"~(name_alias":")~";
inline constexpr std::string_view kAliasPid = R"~(","pid":)~";
inline constexpr std::string_view kAliasVid =
    R"~(,"prop_name":"(.[^"]*?)","sort_order":\d*?,"status":".[^"]*?","vid":)~";
inline constexpr std::string_view kAliasEnd = "}";

// Standard lookup of an item property: value, then name.
inline constexpr std::string_view kValueOfName = R"~(","pid":(\d*?),"prop_name":")~";
inline constexpr std::string_view kValueOfNameEnd = R"~(","sort_order":.*?,"status":".*?","vid"(:\d*?)})~";

// Property records: name, then the parent's pid and vid.
inline constexpr std::string_view kPropertyHead = R"~(name":")~";
inline constexpr std::string_view kPropertyPid = R"~(","parent_pid":\d*?,"parent_vid":\d*?,"pid":(\d*?),)~";
inline constexpr auto kNetContentProperty = R"~(name":"净含量","parent_pid":\d*?,"parent_vid":\d*?,"pid":(\d*?),)~"_text;
inline constexpr std::string_view kParentPid = R"~(","parent_pid":(\d*?),)~";
inline constexpr std::string_view kParentPidIs = R"~(","parent_pid":)~";
inline constexpr std::string_view kParentVidIs = R"~(,"parent_vid":)~";
inline constexpr std::string_view kPidOfChild = R"~(,"pid":(\d*?),)~";

// A value of a known pid: value, then the pid (with or without its group).
inline constexpr std::string_view kValueOfPid = R"~(","pid":()~";
inline constexpr std::string_view kValueOfPidEnd = R"~(),"prop_name":".*?","sort_order":.*?,"status":".*?","vid"(:\d*?)})~";
inline constexpr std::string_view kValueOfFoundPid = R"~(,"prop_name":".*?","sort_order":.*?,"status":".*?","vid"(:\d*?)})~";

// Where the value goes in a custom-value rule's pattern.
inline constexpr std::string_view kValuePlace = "{value}";

// Colour and size aliases, and the category's standard colours and sizes.
inline constexpr std::string_view kColourAliases = R"~(1627207(:\d*?):)~";
inline constexpr std::string_view kStandardColours =
    R"~(pid":1627207,"prop_name":".*?","sort_order":.*?,"status":".*?","vid"(:\d*?)})~";
inline constexpr std::string_view kSizeAliases = R"~(20509(:\d*?):)~";
inline constexpr std::string_view kStandardSizes =
    R"~(pid":20509,"prop_name":".*?","sort_order":.*?,"status":".*?","vid"(:\d*?)})~";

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
