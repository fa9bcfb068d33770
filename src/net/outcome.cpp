#include "net/outcome.h"

#include "text/gbk_literal.h"

namespace lanshan {

Text describeOutcome(const ExchangeOutcome& outcome) {
  switch (outcome.end) {
    case ExchangeEnd::Done:
      if (outcome.succeeded()) return {};
    {
      Text cause = "网站返回错误状态 HTTP "_gbk;
      cause += std::to_string(outcome.httpStatus);
      return cause;
    }
    case ExchangeEnd::TimedOut:
      return "网站在规定时间内没有应答（超时）"_gbk;
    case ExchangeEnd::Cancelled:
      return "已取消"_gbk;
    case ExchangeEnd::Unreachable:
      return "无法连接网站（地址无法解析或连接被拒绝）"_gbk;
    case ExchangeEnd::CertificateUntrusted:
      return "网站证书不受信任，已拒绝连接"_gbk;
    case ExchangeEnd::CutOff:
      return "连接中断，网页内容不完整"_gbk;
    case ExchangeEnd::TooLarge:
      return "网页内容过大，已放弃"_gbk;
    case ExchangeEnd::RefusedBeforeSending:
      return "地址不安全或无效，未发送请求"_gbk;
  }
  return {};
}

}  // namespace lanshan
