#include "itemlist/page_source.h"

namespace lanshan {

Bytes HttpPageSource::fetchUrl(const Text& address) {
  HttpRequest request;
  request.address = address;
  return client_.fetchUrl(request, cancel_);
}

Bytes HttpPageSource::comRequest(const Text& address) { return client_.comRequest(address, cancel_); }

}  // namespace lanshan
