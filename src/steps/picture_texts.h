/*
 * Supplies the fixed pieces of the picture step's messages as GBK text; they are fragments, so
 * their leading and trailing blanks are part of what is shown.
 */
#pragma once
// The texts of the picture step's progress and failure lines.
#include "text/gbk_literal.h"

namespace lanshan::picture_texts {

inline constexpr auto kThread = " 线程："_text;

// Description pictures.
inline constexpr auto kDownloadingNo = "  正在下载第:"_text;
inline constexpr auto kNo = "  第:"_text;
inline constexpr auto kDescriptionPicture = " 个宝贝 描述图片 "_text;
inline constexpr auto kDeleted = " 个宝贝 描述图片 字节集为0 已经删除 "_text;
inline constexpr auto kRetrying = " 个宝贝 描述图片 字节集为0 正在重新下载 "_text;
inline constexpr auto kRetryFailed = " 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 "_text;

// Main and sales-property pictures.
inline constexpr auto kStartDownloading = "  开始下载 第："_text;
inline constexpr auto kDownloading = "  正在下载 第："_text;
inline constexpr auto kFinished = "  下载完毕 第："_text;
// This text and the three like it below carry their own CR LF; the other texts here have none.
inline constexpr auto kMainItemEnd = "  个宝贝   宝贝主图数据！\r\n"_text;
inline constexpr auto kMainEach = "  张 宝贝主图数据... \r\n"_text;
inline constexpr auto kSalesItemEnd = "  个宝贝   销售属性图片数据！\r\n"_text;
inline constexpr auto kSalesEach = "  张 销售属性图片数据... \r\n"_text;

// A picture that could not be had or kept.
inline constexpr auto kItemNo = "  第："_text;
inline constexpr auto kItemWord = " 个宝贝 "_text;
inline constexpr auto kMainPicture = " 宝贝主图 "_text;
inline constexpr auto kSalesPicture = " 销售属性图片 "_text;
// The wording says two downloads failed, which matches the one more try each gallery picture gets;
// another number of tries would make it untrue.
inline constexpr auto kStillFailed = " 两次下载均失败，已留下空文件："_text;
inline constexpr auto kNotWritten = " 图片文件写入失败："_text;
inline constexpr auto kDescriptionNotWritten = " 描述图片文件写入失败，保留网络地址："_text;
inline constexpr auto kNotAPicture = "下载到的不是图片"_text;
inline constexpr auto kCauseOpen = "（"_text;
inline constexpr auto kCauseClose = "）"_text;
// downloadPictures puts the failure count directly before this and the last cause after it, so 3
// failures begin "3张图片".
inline constexpr auto kFailedCause = "张图片未能下载或写入："_text;

}  // namespace lanshan::picture_texts
