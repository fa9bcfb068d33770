#pragma once
// The texts of the item steps: the pipeline head's log lines, the markers
// the head and the price step cut fields with, the steps' names as the
// run's report gives them, and the credential source's causes. GBK on first
// use.
#include "text/gbk_literal.h"

namespace lanshan {

// An address of a page that led into the local network:
// " 线程：N  第：n/total 个宝贝 ID " + the cause + "：" + address.
inline constexpr auto kRefusedThread = " 线程："_text;
inline constexpr auto kRefusedItemNo = "  第："_text;
inline constexpr auto kRefusedItemWord = " 个宝贝 "_text;
inline constexpr auto kRefusedAddress = "："_text;

// Credentials and start-up.
inline constexpr auto kCredentialsFailed = "预定信息 加载失败，请重新启动--"_text;
inline constexpr auto kNewVersionNotice = "版本已升级，工具开始页右侧有下载链接！"_text;
inline constexpr auto kNoCredentialSource = "没有设置凭据来源"_text;
inline constexpr auto kCredentialFileUnreadable = "凭据文件读不出"_text;
inline constexpr auto kCredentialFileNotAFile = "凭据文件不是普通文件"_text;
inline constexpr auto kCredentialFileTooLarge = "凭据文件过大"_text;
inline constexpr auto kTooFewCredentials = "凭据少于两个"_text;

// " 第：" before an item's number, in the head's and the run's lines.
inline constexpr auto kItemNumber = " 第："_text;

// The pipeline head: "线程：N  开始下载 第：n/total 个宝贝:title" and the rest.
inline constexpr auto kHeadThread = "线程："_text;
inline constexpr auto kHeadStartDownload = "  开始下载 第："_text;
inline constexpr auto kHeadItemTitle = " 个宝贝:"_text;
inline constexpr auto kHeadStartBasic = "  开始获取 第："_text;
inline constexpr auto kHeadBasicInfo = " 个宝贝   基本信息！"_text;
inline constexpr auto kHeadBasicDone = "  获取成功 第："_text;
// "线程：N  获取失败 第：n/total 个宝贝   基本信息！原因：cause"
inline constexpr auto kHeadBasicFailed = "  获取失败 第："_text;
inline constexpr auto kHeadCause = "原因："_text;
inline constexpr auto kItemIdNotDigits = "宝贝ID不是数字"_text;

inline constexpr auto kMiddleDot = "·"_text;
inline constexpr auto kRightQuote = "’"_text;
inline constexpr auto kEmDash = "—"_text;
inline constexpr auto kLeftQuote = "‘"_text;

// A step whose pattern searches went past the engine's limits:
// "线程：N 第：n/total 个宝贝 价格和库存：页面过长或过于复杂，匹配超出限度".
inline constexpr auto kSearchLimitItem = " 个宝贝 "_text;
inline constexpr auto kStepCauseSeparator = "："_text;
inline constexpr auto kStepItemData = "宝贝数据"_text;
inline constexpr auto kStepPriceAndSkus = "价格和库存"_text;
inline constexpr auto kStepDictionary = "类目属性表"_text;
inline constexpr auto kStepItemProperties = "宝贝属性"_text;
inline constexpr auto kStepPropertyMapping = "属性对应"_text;
inline constexpr auto kStepDescription = "宝贝描述"_text;
inline constexpr auto kStepPictures = "宝贝图片"_text;
inline constexpr auto kStepColourAndSize = "颜色尺码转换"_text;

// Required values the page did not give:
// "页面上未取到：价格、销售属性组合（淘宝页面）".
inline constexpr auto kStepRequiredValues = "页面取值检查"_text;
inline constexpr auto kMissingValues = "页面上未取到："_text;
inline constexpr auto kValueSeparator = "、"_text;
inline constexpr auto kValueTitle = "标题"_text;
inline constexpr auto kValuePrice = "价格"_text;
inline constexpr auto kValueCategory = "类目"_text;
inline constexpr auto kValueSkus = "销售属性组合"_text;
inline constexpr auto kValueStock = "库存"_text;
inline constexpr auto kValueMainPictures = "主图"_text;
// ... and those of the other saved forms the rules check reads.
inline constexpr auto kValuePageCount = "总页数"_text;
inline constexpr auto kValueListedItems = "列表宝贝"_text;
inline constexpr auto kValueDescription = "描述"_text;
inline constexpr auto kTaobaoPageForm = "（淘宝页面）"_text;
inline constexpr auto kTmallPageForm = "（天猫页面）"_text;

// Provinces of three characters, for the province and city split.
inline constexpr auto kHeilongjiang = "黑龙江"_text;
inline constexpr auto kInnerMongolia = "内蒙古"_text;

}  // namespace lanshan
