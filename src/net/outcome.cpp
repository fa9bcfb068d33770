/*
 * Turns the way an exchange ended into a fixed cause for the user; only a failing HTTP status adds
 * its number.
 */
#include "net/outcome.h"

#include "net/net_texts.h"

namespace lanshan {

Text describeOutcome(const ExchangeOutcome& outcome) {
  switch (outcome.end) {
    case ExchangeEnd::Done:
      if (outcome.succeeded()) return {};
      // Status 404 gives the cause followed by "404".
      return kHttpStatusCause + std::to_string(outcome.httpStatus);
    case ExchangeEnd::TimedOut:
      return kTimedOutCause;
    case ExchangeEnd::Cancelled:
      return kCancelledCause;
    case ExchangeEnd::Unreachable:
      return kUnreachableCause;
    case ExchangeEnd::CertificateUntrusted:
      return kCertificateCause;
    case ExchangeEnd::CutOff:
      return kCutOffCause;
    case ExchangeEnd::TooLarge:
      return kTooLargeCause;
    case ExchangeEnd::RefusedBeforeSending:
      return kRefusedCause;
    case ExchangeEnd::LocalNetworkRefused:
      return kLocalNetworkCause;
  }
  // The switch has no default, so compilers can warn when a new ending lacks its case.
  return {};
}

}  // namespace lanshan
