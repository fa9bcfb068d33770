/*
 * Forwards page requests to the shared client with the stored cancel token.
 */
#include "itemlist/page_source.h"

namespace lanshan {

Bytes HttpPageSource::fetchUrl(const Text& address, ExchangeOutcome* outcome) {
  HttpRequest request;
  request.address = address;
  // The empty braces mean no pump runs while waiting.
  return client_.fetchUrl(request, cancel_, {}, outcome);
}

Bytes HttpPageSource::comRequest(const Text& address, ExchangeOutcome* outcome) {
  return client_.comRequest(address, cancel_, outcome);
}

}  // namespace lanshan
