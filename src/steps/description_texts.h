#pragma once
// The texts of the description step and of the two package-wide passes.
//
// The passes themselves take and give marked rows only; the run's end logs
// kPromoTablesStartLine / kPromoTablesDoneLine around removePromoTables and
// kHyperlinksStartLine / kHyperlinksDoneLine around applyHyperlinkMode.
#include "text/gbk_literal.h"

namespace lanshan::description_texts {

inline constexpr auto kThread = "线程："_text;
inline constexpr auto kStartFetching = "  开始获取 第："_text;
inline constexpr auto kFetched = "  成功获取 第："_text;
inline constexpr auto kDescriptionEnd = "  个宝贝   描述信息！\r\n"_text;

inline constexpr auto kPromoTablesStartLine = "  根据设置，正在进行去除促销表格处理……\r\n"_text;
inline constexpr auto kPromoTablesDoneLine = "  促销表格处理完毕\r\n"_text;
inline constexpr auto kHyperlinksStartLine = "  根据设置，正在进行描述超链接处理……\r\n"_text;
inline constexpr auto kHyperlinksDoneLine = "  描述超链接处理完毕\r\n"_text;

}  // namespace lanshan::description_texts
