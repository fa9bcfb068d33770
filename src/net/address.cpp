#include "net/address.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "text/markers.h"

namespace lanshan {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

// One part of a parsed address, empty when it is not there.
Text partOf(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  Text text(value);
  curl_free(value);
  return text;
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The number of a port text; 0 when it is none a TCP port can have.
int portNumber(std::string_view digits) {
  const long long port = readInteger(digits);
  return port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

}  // namespace

Text encodeAddressBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  Text out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

SplitAddress splitAddress(std::string_view address) {
  SplitAddress split;
  Url url(curl_url());
  // Without a scheme an address is a plain-http one, as the runners take it
  // (libcurl's own default would be https).
  const Text encoded = (address.find("://") == std::string_view::npos ? "http://" : "") + encodeAddressBytes(address);
  const CURLUcode code =
      url ? curl_url_set(url.get(), CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS)
          : CURLUE_OUT_OF_MEMORY;
  if (code != CURLUE_OK) {
    split.problem = code == CURLUE_BAD_PORT_NUMBER ? AddressProblem::BadPort : AddressProblem::NotAnAddress;
    return split;
  }
  AddressParts& parts = split.parts;
  parts.scheme = lowerAscii(partOf(url.get(), CURLUPART_SCHEME));
  parts.userInfo = partOf(url.get(), CURLUPART_USER);
  parts.host = lowerAscii(partOf(url.get(), CURLUPART_HOST));
  parts.port = portNumber(partOf(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT));
  parts.path = partOf(url.get(), CURLUPART_PATH);
  if (parts.path.empty()) parts.path.assign(1, '/');
  parts.query = partOf(url.get(), CURLUPART_QUERY);
  return split;
}

int explicitPortOf(std::string_view address) {
  const SplitAddress split = splitAddress(address);
  if (split.problem == AddressProblem::BadPort) return -1;
  return split.problem == AddressProblem::None ? split.parts.port : 0;
}

Text composeAddress(bool secure, const Text& host, int port, std::string_view pathAndQuery) {
  if (!isPlainHost(host) || port < 0 || port > 65535) return {};
  Text address = secure ? "https://" : "http://";
  address += host;
  if (port > 0) {
    address += ':';
    address += std::to_string(port);
  }
  address += encodeAddressBytes(pathAndQuery);
  // libcurl's own parser decides whether this is an address it will send to.
  Url url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) return {};
  return address;
}

bool isPlainHost(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return isAsciiLetterOrDigit(c) || c == '.' || c == '-' || c == '_';
  });
}

bool isHostText(std::string_view hostPart) {
  return !hostPart.empty() && std::all_of(hostPart.begin(), hostPart.end(), [](char c) {
    return isAsciiLetterOrDigit(c) || c == '.' || c == '-' || c == ':';
  });
}

Text hostOf(const Text& address) {
  Text rest = replaceAll(replaceAll(address, "https://", ""), "http://", "");
  rest = rest.substr(0, rest.find('/'));
  rest = rest.substr(0, rest.find(':'));
  return lowerAscii(rest);
}

Text pathOf(const Text& address) {
  long hostAt = findText(address, hostOf(address), 1, true);
  long slash = findText(address, "/", hostAt, false);
  if (slash == -1) return "/";
  return address.substr(static_cast<std::size_t>(slash - 1));
}

int portOf(const Text& address) {
  std::string_view hostPart(address);
  if (startsWithNoCase(hostPart, "http://")) hostPart.remove_prefix(7);
  hostPart = hostPart.substr(0, hostPart.find('/'));
  const std::size_t colon = hostPart.find(':');
  if (colon == std::string_view::npos) return 80;
  // A number no TCP port can have counts as none given: the client's default applies.
  return portNumber(hostPart.substr(colon + 1));
}

Text cookieDomainOf(const Text& address) {
  std::string_view view(address);
  long at = findText(view, "http://", 1, true);
  if (at != -1) {
    view = view.substr(static_cast<std::size_t>(at - 1) + 7);
  } else if ((at = findText(view, "https://", 1, true)) != -1) {
    view = view.substr(static_cast<std::size_t>(at - 1) + 8);
  }
  view = view.substr(0, view.find('/'));
  view = view.substr(0, view.find(':'));
  std::vector<Text> labels = splitText(lowerAscii(view), ".");
  if (labels.size() < 2) return lowerAscii(view);
  return labels[labels.size() - 2] + "." + labels.back();
}

DownloadTarget downloadTargetOf(std::string_view address) {
  DownloadTarget target;
  std::string_view rest(address);
  // Only a leading "http://" is the scheme; one further on belongs to the
  // query (a redirect target, say) and says nothing about the host.
  if (startsWithNoCase(rest, "http://")) rest.remove_prefix(7);
  const std::size_t slash = rest.find('/');
  const std::string_view hostPart = rest.substr(0, slash);
  target.path = slash == std::string_view::npos ? Text("/") : Text(rest.substr(slash));
  const std::size_t colon = hostPart.find(':');
  target.host = lowerAscii(hostPart.substr(0, colon));
  if (colon != std::string_view::npos) target.port = portNumber(hostPart.substr(colon + 1));
  return target;
}

namespace {

// The host after `scheme` (any case): up to the next "/", or, when no "/"
// follows, up to a query, a fragment or the end (a bare "https://shop1.example.com").
Text hostAfter(const Text& address, std::string_view scheme) {
  const long at = findText(address, scheme, 1, true);
  if (at < 0) return {};
  const std::string_view rest = std::string_view(address).substr(static_cast<std::size_t>(at - 1) + scheme.size());
  std::size_t end = rest.find('/');
  if (end == std::string_view::npos) end = std::min(rest.find('?'), rest.find('#'));
  return trim(rest.substr(0, end));
}

}  // namespace

Text shopHostOf(const Text& address) {
  Text host = hostAfter(address, "https://");
  if (host.empty()) host = hostAfter(address, "http://");
  // The host is put into every page address; anything that could turn it
  // into another address (user info, path, blanks) disqualifies it.
  return isHostText(host) ? host : Text();
}

bool looksLikeAddress(const Text& address) {
  if (address.empty()) return false;
  if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
    return false;
  }
  std::string_view rest(address);
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  return isHostText(rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace lanshan
