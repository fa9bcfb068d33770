/*
 * Holds the fragments that rules messages are joined from, with a number or a name going between
 * them. Blanks, colons and line ends belong to the fragments: rulesNestingFault adds none of its
 * own, so an edit at a fragment's edge changes the spacing of the finished line.
 */
#pragma once
// The rules' texts: refusal lines and the line naming the rules in use.
#include "text/gbk_literal.h"

namespace lanshan {

inline constexpr auto kRulesBuiltIn = "内置"_text;
// Around version 3 and an origin X, this and the next two give "  提取规则：第 3 版（X）" with CR and LF.
inline constexpr auto kRulesInUse = "  提取规则：第 "_text;
inline constexpr auto kRulesVersionEnd = " 版（"_text;
inline constexpr auto kRulesLineEnd = "）\r\n"_text;
inline constexpr auto kRulesRefused = "  提取规则文件未采用，仍用内置规则："_text;
inline constexpr auto kRulesRuleWord = "  规则 "_text;
inline constexpr auto kRulesFaultSyntax = "格式错误："_text;
inline constexpr auto kRulesFaultTooLarge = "文件过大"_text;
inline constexpr auto kRulesFaultVersion = "缺少版本号或版本号不是正整数"_text;
inline constexpr auto kRulesFaultLowerVersion = "版本低于内置规则（第 "_text;
inline constexpr auto kRulesFaultLowerVersionEnd = " 版）"_text;
inline constexpr auto kRulesFaultMissing = "缺少此规则"_text;
inline constexpr auto kRulesFaultUnknown = "程序不认识此规则"_text;
inline constexpr auto kRulesFaultNotTable = "不是一个规则块"_text;
inline constexpr auto kRulesFaultKind = "种类不对，应为 "_text;
inline constexpr auto kRulesFaultNoAlternatives = "没有候选项"_text;
inline constexpr auto kRulesFaultTooMany = "候选项过多"_text;
inline constexpr auto kRulesFaultAlternative = "候选项 "_text;
inline constexpr auto kRulesFaultField = " 缺少或写错了："_text;
inline constexpr auto kRulesFaultTooLong = " 的文字过长"_text;
inline constexpr auto kRulesFaultPattern = " 的正则表达式无法编译"_text;
inline constexpr auto kRulesFaultShape = "缺少或写错了：shape（形状）"_text;
inline constexpr auto kRulesFaultUnknownKey = " 有不认识的字段："_text;
inline constexpr auto kRulesFaultLinePrefix = "第 "_text;
inline constexpr auto kRulesFaultLineSuffix = " 行："_text;
inline constexpr auto kRulesFaultDeepKey = "键或表头超过 "_text;
inline constexpr auto kRulesFaultDeepNesting = "括号嵌套超过 "_text;
inline constexpr auto kRulesFaultLevels = " 层"_text;

}  // namespace lanshan
