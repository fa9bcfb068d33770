#pragma once
// The GET requests the network tests send: an address, and where a case
// needs them, a time limit or extra header lines.
#include <string>

#include "net/http.h"

namespace nettest {

inline lanshan::HttpRequest get(std::string address, int timeoutSeconds = 0) {
  lanshan::HttpRequest request;
  request.address = std::move(address);
  request.timeoutSeconds = timeoutSeconds;
  return request;
}

inline lanshan::HttpRequest getWithHeaders(std::string address, std::string extraHeaders) {
  lanshan::HttpRequest request = get(std::move(address));
  request.extraHeaders = std::move(extraHeaders);
  return request;
}

}  // namespace nettest
