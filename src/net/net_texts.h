#pragma once
// The network layer's own texts: the fixed time-out body, the second
// engine's notice and the plain causes of failed exchanges. Written readably
// here once; each becomes GBK on first use (text/gbk_literal.h). Any thread.
#include "text/gbk_literal.h"

namespace lanshan {

// The body fetchUrl gives when its deadline passes.
inline constexpr auto kFetchTimeoutText =
    "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"_text;

// What the second engine tells the user when it cannot run.
inline constexpr auto kNoEngineText = "系统不支持本操作"_text;

// Causes of failed exchanges (describeOutcome).
inline constexpr auto kHttpStatusCause = "网站返回错误状态 HTTP "_text;
inline constexpr auto kTimedOutCause = "网站在规定时间内没有应答（超时）"_text;
inline constexpr auto kCancelledCause = "已取消"_text;
inline constexpr auto kUnreachableCause = "无法连接网站（地址无法解析或连接被拒绝）"_text;
inline constexpr auto kCertificateCause = "网站证书不受信任，已拒绝连接"_text;
inline constexpr auto kCutOffCause = "连接中断，网页内容不完整"_text;
inline constexpr auto kTooLargeCause = "网页内容过大，已放弃"_text;
inline constexpr auto kRefusedCause = "地址不安全或无效，未发送请求"_text;
inline constexpr auto kLocalNetworkCause = "地址指向本机或内部网络，已拒绝"_text;

}  // namespace lanshan
