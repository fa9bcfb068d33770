#pragma once
// The run's own texts: its log lines, messages, questions and the
// completion window. The steps' texts, which the run's log lines also
// use, come with it. GBK on first use.
#include "steps/item_texts.h"
#include "text/gbk_literal.h"

namespace lanshan {

// Run control.
inline constexpr auto kPrepareLine = "  准备开始采集宝贝……\r\n"_text;
inline constexpr auto kTooManyRowsMessage = "每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"_text;
inline constexpr auto kNoticeTitle = "提示"_text;
inline constexpr auto kPauseCaption = "暂停"_text;
inline constexpr auto kResumeCaption = "继续"_text;
inline constexpr auto kSavePathPlaceholder = "点‘更改’可设置数据包保存位置，如不设置，默认保存在桌面！"_text;
inline constexpr auto kStopQuestionTitle = "是否将已完成的宝贝生成数据包！"_text;
inline constexpr auto kStopQuestion =
    "点< 是 >---中止并将已完成的宝贝生成数据包！\r\n\r\n点< 否 >---直接中止！\r\n\r\n点<取消>---不中止返回继续处理！"_text;

// " 线程：N 第：n/total 个宝贝 下载完成！"
inline constexpr auto kItemDoneThread = " 线程："_text;
inline constexpr auto kItemDone = " 个宝贝 下载完成！"_text;
// " 线程：N 第：n/total 个宝贝 没有生成数据！宝贝数据：cause", before the line above,
// for an item that got no row.
inline constexpr auto kItemFailed = " 个宝贝 没有生成数据！"_text;
// "  线程：N 第：n/total 个宝贝 下载完成！成功： S 失败：F 正在写文件..."
inline constexpr auto kFinishThread = "  线程："_text;
inline constexpr auto kFinishCounts = " 个宝贝 下载完成！成功： "_text;
inline constexpr auto kFinishFailed = " 失败："_text;
inline constexpr auto kFinishWriting = " 正在写文件..."_text;

// The package file.
inline constexpr auto kWriteSucceeded = " 文件写成功！\r\n"_text;
inline constexpr auto kPackageLocation = " 数据包存放位置"_text;
inline constexpr auto kWriteFailed = " 文件写失败！"_text;
inline constexpr auto kWriteFailedMessage = "数据包文件没有写成，已完成的宝贝仍留在列表中：\r\n"_text;
inline constexpr auto kPackageKept = " 没有下载完成的宝贝，原有数据包保持不变："_text;
// "  删除了上次中断的写入留下的临时文件 N 个，共 X 字节"
inline constexpr auto kLeftoversRemoved = "  删除了上次中断的写入留下的临时文件 "_text;
inline constexpr auto kLeftoversBytes = " 个，共 "_text;
inline constexpr auto kLeftoversEnd = " 字节\r\n"_text;
inline constexpr auto kPackageRefusedMessage = "数据包保存位置不能使用，采集没有开始：\r\n"_text;

// The completion window.
inline constexpr auto kCompletionTitle = "复制完成！"_text;
inline constexpr auto kCompletionHeading = "复制已经完成："_text;
inline constexpr auto kCompletionTotal = "下载总数： "_text;
inline constexpr auto kCompletionSucceeded = "成功下载： "_text;
inline constexpr auto kCompletionFailed = "下载失败： "_text;
inline constexpr auto kCompletionWhyFailed = "点击查看为什么会失败！"_text;
inline constexpr auto kCompletionOpenFolder = "打开生成数据包的文件夹"_text;
inline constexpr auto kCompletionUploadHelp = "查看上传教程及解决上传中的问题"_text;

// The seller's rules and the copy history.
// " 线程：N 第：n/total 个宝贝 跳过：" + why
inline constexpr auto kItemSkipped = " 个宝贝 跳过："_text;
inline constexpr auto kSkippedCopied = "已经复制过"_text;
inline constexpr auto kSkippedBanned = "标题含禁用词 "_text;
inline constexpr auto kSkippedEmptyTitle = "去掉禁用词后标题为空"_text;
inline constexpr auto kHistoryUnusable = "  复制记录无法使用，本次采集不查也不记复制记录："_text;
inline constexpr auto kWordListProblem = "  标题词表有一行没有用上："_text;
inline constexpr auto kWordListRefused = "  标题词表文件未采用，其中的词本次不用："_text;

// The names of an item's stages that are not steps (the report never
// names them: an item is never under way in them).
inline constexpr auto kStageCopyHistory = "复制记录"_text;
inline constexpr auto kStageTitleRules = "标题规则"_text;
inline constexpr auto kStagePriceRules = "价格规则"_text;
inline constexpr auto kStageRow = "数据包行"_text;

// Causes of an item that got no row without a step saying why.
inline constexpr auto kNoTitleCause = "没有取得宝贝标题"_text;
inline constexpr auto kStoppedCause = "采集被中止时尚未完成"_text;

}  // namespace lanshan
