#pragma once
// Addresses: the one place that splits them.
//
// libcurl's URL parser (curl_url) reads the structure of an address: its
// scheme, user info, host and an explicit port, and has the last word on
// whether an address handed to libcurl is one. The system's own text rules
// (hostOf, pathOf, portOf, the cookie domain, the shop host, the collector's
// check, the download runner's split) stand here once each, on top of it.
// They are plain text surgery on purpose where the rule says so: the listing
// and download code hand over whatever they cut out of pages, and each rule
// must treat such text the same way every time.
//
// Plain functions, any thread.
#include <optional>
#include <string_view>

#include "text/text.h"

namespace lanshan {

// What libcurl's parser reads in an address; an address without "://" is
// read as a plain-http one. Bytes that no address may hold raw (blanks, control and
// GBK bytes) are percent-encoded first, as they go out.
struct AddressParts {
  Text scheme;    // lower case
  Text userInfo;  // empty when none
  Text host;      // lower case
  int port = 0;   // the port written in the address, 0 when none is written
  Text path;      // "/" when none
  Text query;     // without its "?", empty when none
};

enum class AddressProblem { None, NotAnAddress, BadPort };

struct SplitAddress {
  AddressProblem problem = AddressProblem::None;
  AddressParts parts;  // valid when problem is None
};

SplitAddress splitAddress(std::string_view address);

// The port written after the host of an address: 0 when none is written,
// -1 when what is written is no TCP port.
int explicitPortOf(std::string_view address);

// The address handed to libcurl: scheme, host, port (0: the scheme's own),
// path and query as given with blanks, control and GBK bytes
// percent-encoded. Empty when libcurl's parser refuses it or the host is
// not a plain host name.
Text composeAddress(bool secure, const Text& host, int port, std::string_view pathAndQuery);

// Blanks, control bytes and GBK bytes percent-encoded, as a browser sends
// them; everything else as given.
Text encodeAddressBytes(std::string_view text);

// A host name that can go into an address unchanged: letters, digits,
// '.', '-' and '_' only (no user info, port, path or blank).
bool isPlainHost(std::string_view host);

// The host part of a pasted address, port included: letters, digits, '.',
// '-' and ':' only, and not empty.
bool isHostText(std::string_view hostPart);

// Text rules of the first runner (fetchUrl) and the cookie store.
// hostOf: every "https://", then every "http://" removed (exact case,
// anywhere), the text before the first "/", cut at the first ":", lower
// case. pathOf: from the first "/" after the host (found in any case) to
// the end, "/" when none. portOf: the number after the first ":" of the host
// part (after a leading "http://", any case), 80 when none, 0 when it is no
// TCP port.
Text hostOf(const Text& address);
Text pathOf(const Text& address);
int portOf(const Text& address);

// The cookie domain of an address: the last two labels of its host.
Text cookieDomainOf(const Text& address);

// The download runner's split: only a leading "http://" (any case) is the
// scheme; host up to the next "/", lower case, without its port; path from
// that "/" on ("/" when none); port 80 when none is written, 0 when what is
// written is no TCP port.
struct DownloadTarget {
  Text host;
  int port = 80;
  Text path;
};
DownloadTarget downloadTargetOf(std::string_view address);

// The shop host of a pasted shop or category address: the text after
// "https://" (or else "http://", either in any case) up to the next "/"
// (or a query, a fragment or the end), blanks trimmed. Empty unless it is
// host text (isHostText): anything else could turn the page addresses built
// from it into other addresses.
Text shopHostOf(const Text& address);

// True when the text can be handed to the network as an address: no blanks
// or control bytes, and host text (after a "://" when there is one) up to
// the first "/", "?" or "#".
bool looksLikeAddress(const Text& address);

}  // namespace lanshan
