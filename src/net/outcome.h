#pragma once
// How one exchange ended, beside the bytes the runners return.
//
// The runners keep their own results (empty bytes, the fixed time-out text);
// callers that must know why an exchange failed ask for an ExchangeOutcome
// and branch on it, never on the body text. Plain value, any thread.
#include "text/text.h"

namespace lanshan {

enum class ExchangeEnd {
  Done,                  // an answer arrived; see httpStatus
  TimedOut,              // the deadline passed first
  Cancelled,             // the caller's cancel token was tripped
  Unreachable,           // name not resolved, connection refused or failed
  CertificateUntrusted,  // the peer's TLS certificate was not trusted
  CutOff,                // the connection was reset or the body was truncated
  TooLarge,              // the body passed the size limit
  RefusedBeforeSending,  // the address or method was unsafe; nothing was sent
  LocalNetworkRefused,   // a page's address led into the local network; nothing was sent
};

struct ExchangeOutcome {
  ExchangeEnd end = ExchangeEnd::Done;
  long httpStatus = 0;  // the answer's status when end is Done, else 0

  // An answer that arrived with a status below 400.
  bool succeeded() const { return end == ExchangeEnd::Done && httpStatus > 0 && httpStatus < 400; }
};

// The cause in plain Chinese (GBK), for log lines and messages:
// "连接超时", "网站证书不受信任", "HTTP 状态 404" ...; empty for a success.
Text describeOutcome(const ExchangeOutcome& outcome);

}  // namespace lanshan
