#pragma once
// Whether an exchange may lead into the local network.
//
// Pages name the pictures and descriptions an item carries, and a page is
// outside input: an address on it may name 127.0.0.1, a router's admin page
// or a printer in the seller's own network. An exchange marked
// Reach::PublicOnly (net/http.h) asks this guard before each connection it
// opens, for the first address and every redirect alike, with the address
// being fetched and the peer it resolved to. Loopback, private and
// link-local peers are refused, and so is such a peer written into the
// address itself, unless services.ini's connect_to maps the address's host
// and port: then the connection goes where the settings send it (the local
// marketplace of the tests and the demo lies on loopback that way).
//
// Built once from the network settings; const afterwards, any thread.
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lanshan {

// True for a numeric IPv4 or IPv6 address (brackets allowed) in a loopback,
// private, shared, link-local or unspecified range, IPv4 inside IPv6
// included; false for anything else, host names too.
bool isLocalNetworkAddress(std::string_view ip);

class LocalNetworkGuard {
 public:
  // `connectTo`: libcurl CONNECT_TO entries, "HOST:PORT:TO-HOST:TO-PORT",
  // where an empty HOST or PORT stands for any.
  explicit LocalNetworkGuard(const std::vector<std::string>& connectTo);

  // The settings send this host and port elsewhere.
  bool maps(const Text& host, int port) const;

  // A connection to `peerIp` (numeric) for the address `url` may be opened.
  bool allows(std::string_view url, std::string_view peerIp) const;

 private:
  struct Mapping {
    Text host;     // lower case, without brackets; empty for any
    int port = 0;  // 0 for any
  };
  std::vector<Mapping> mappings_;
};

}  // namespace lanshan
