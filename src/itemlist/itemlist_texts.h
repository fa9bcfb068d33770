#pragma once
// The item list's own texts: log lines of adding and listing, the
// page-range question, the address box's prompts and the mode captions.
// Written readably here once; each becomes GBK on first use (text/gbk_literal.h).
// Any thread may use them.
#include "text/gbk_literal.h"

namespace lanshan {

// The page-range question.
inline constexpr auto kPageRangeTitle = "待列出宝贝数量太多！"_text;  // window title
inline constexpr auto kPageRangeQuestion =
    "一次性列出宝贝太多有可能引起淘宝锁定IP！请输入本次列出的宝贝的起始和结尾页码！建议间隔不超过35页！\r\n"_text;
// Refusal: a page outside the shop.
inline constexpr auto kPageRangeBadNumber = "起始页或结束页输入有误！请修改！"_text;
// Refusal: reversed or wider than 35 pages (the dialog's own wording, "超始" included).
inline constexpr auto kPageRangeTooWide = "超始页大于结束页或间隔大于35页！请修改！"_text;

// The address box.
inline constexpr auto kMultiAddressMarker = "已粘贴多行地址"_text;
inline constexpr auto kSingleItemPrompt = "请粘贴宝贝地址，双击可粘贴多个宝贝地址！"_text;
inline constexpr auto kListPrompt = "请粘贴列表地址"_text;
inline constexpr auto kShopPrompt = "请粘贴店铺地址"_text;
inline constexpr auto kMultiAddressCountStart = "当前共：["_text;
inline constexpr auto kMultiAddressCountEnd = "]行"_text;

// Mode names, banners and captions.
inline constexpr auto kSingleItemModeName = "单品"_text;
inline constexpr auto kListModeName = "列表"_text;
inline constexpr auto kShopModeName = "店铺"_text;
inline constexpr auto kSingleItemBanner = "【单个模式】 就是指定采集一个宝贝 粘贴该宝贝地址即可进行采集 可以添加多个"_text;
inline constexpr auto kListBanner = "【列表模式】 就是采集某个店铺的一个分类 粘贴分类的网页地址即可进行采集"_text;
inline constexpr auto kShopBanner = "【店铺模式】 就是采集整个店铺的所有宝贝 粘贴店铺的首页地址即可进行采集"_text;
inline constexpr auto kSingleItemCaption = "宝贝地址："_text;
inline constexpr auto kListCaption = "列表地址："_text;
inline constexpr auto kShopCaption = "店铺地址："_text;

// Log lines of adding and listing.
inline constexpr auto kAnalysingLine = "  正在分析地址……\r\n"_text;
inline constexpr auto kBadShopLine = "  店铺地址不正确，未识别到宝贝！\r\n"_text;
inline constexpr auto kEmptyShopLine = "  该店铺未识别到宝贝！\r\n"_text;
inline constexpr auto kBadListLine = "  分类地址不正确，未识别到宝贝！\r\n"_text;
inline constexpr auto kEmptyListLine = "  该分类未识别到宝贝！\r\n"_text;
inline constexpr auto kNotAnItemLine = "  地址不正确，未识别到宝贝！\r\n"_text;
inline constexpr auto kTotalLineStart = "  共搜索到："_text;
inline constexpr auto kTotalLineEnd = " 个商品\r\n"_text;
inline constexpr auto kPagesLineStart = "  宝贝页码从第 1 页到第  "_text;
inline constexpr auto kPagesLineMiddle = "  页下载，总页码数是 "_text;
inline constexpr auto kPagesLineEnd = " 页！\r\n"_text;
inline constexpr auto kThreadLineStart = "  线程："_text;
inline constexpr auto kReadingPage = "  正在读取宝贝列表 第：  "_text;
inline constexpr auto kReadingPageEnd = " 页\r\n"_text;
inline constexpr auto kPageDone = "  读取成功，成功提取了：  "_text;
inline constexpr auto kPageDoneEnd = "  个宝贝\r\n"_text;
inline constexpr auto kListDone = "  宝贝列表完成 【共提取了：  "_text;
inline constexpr auto kListDoneEnd = "  个宝贝】\r\n"_text;

// Failures of exchanges, with their causes (net/outcome.h).
inline constexpr auto kFetchFailedStart = "  读取网页失败："_text;
inline constexpr auto kFetchFailedAddress = "，地址："_text;
inline constexpr auto kPageFailedStart = "  读取失败，第：  "_text;
inline constexpr auto kPageFailedMiddle = " 页："_text;
inline constexpr auto kFailedPagesStart = "  有 "_text;
inline constexpr auto kFailedPagesMiddle = " 页读取失败：第 "_text;
inline constexpr auto kFailedPagesSeparator = "、"_text;
inline constexpr auto kFailedPagesEnd = " 页\r\n"_text;

}  // namespace lanshan
