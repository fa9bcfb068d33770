/*
 * Decides whether a connection may be opened, by turning numeric addresses into bytes and testing
 * them against the local ranges. The guard's constructor reduces each settings entry to a host and
 * port pair. A check then splits the address, refuses a host that is itself a local number, lets a
 * mapped host and port through, and otherwise judges the peer.
 */
#include "net/local_network.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cstdint>

#include "net/address.h"
#include "text/markers.h"

namespace lanshan {
namespace {

// Only a complete pair of brackets is taken off: "[::1" keeps its bracket and then fails to parse
// as an address.
Text withoutBrackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return Text(host);
}

bool isLocalV4(const std::array<std::uint8_t, 4>& a) {
  return a[0] == 0 ||                             // "this network"
         a[0] == 10 ||                            // private
         a[0] == 127 ||                           // loopback
         (a[0] == 100 && (a[1] & 0xC0) == 64) ||  // shared (carrier NAT)
         (a[0] == 169 && a[1] == 254) ||          // link-local
         (a[0] == 172 && (a[1] & 0xF0) == 16) ||  // private
         (a[0] == 192 && a[1] == 168) ||          // private
         (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255);
}

// One CONNECT_TO entry's first two fields; the host may be a bracketed IPv6 address.
bool parseEntry(std::string_view entry, Text& host, int& port) {
  std::size_t colon = 0;
  if (!entry.empty() && entry.front() == '[') {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos) return false;
    host = lowerAscii(entry.substr(1, close - 1));
    colon = close + 1;
  } else {
    colon = entry.find(':');
    if (colon == std::string_view::npos) return false;
    host = lowerAscii(entry.substr(0, colon));
  }
  // After a bracketed host, colon may lie just past the end of the entry, so the size is tested
  // before the character is read.
  if (colon >= entry.size() || entry[colon] != ':') return false;
  const std::string_view rest = entry.substr(colon + 1);
  const std::string_view portText = rest.substr(0, rest.find(':'));
  port = 0;
  // Five digits at most keep the sum within 99999, so it cannot overflow; the final test refuses
  // what lies above 65535.
  if (portText.size() > 5) return false;
  for (const char c : portText) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port <= 65535;
}

}  // namespace

bool isLocalNetworkAddress(std::string_view ip) {
  const Text text = withoutBrackets(ip);
  std::array<std::uint8_t, 4> v4{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return isLocalV4(v4);
  std::array<std::uint8_t, 16> v6{};
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) != 1) return false;
  bool zeroHead = true;  // the first 80 bits
  for (int i = 0; i < 10; ++i) zeroHead = zeroHead && v6[static_cast<std::size_t>(i)] == 0;
  if (zeroHead && v6[10] == 0xFF && v6[11] == 0xFF)
    return isLocalV4({v6[12], v6[13], v6[14], v6[15]});  // ::ffff:a.b.c.d
  if (zeroHead && v6[10] == 0 && v6[11] == 0 && v6[12] == 0 && v6[13] == 0 && v6[14] == 0 && v6[15] <= 1) {
    return true;  // :: and ::1
  }
  return (v6[0] & 0xFE) == 0xFC ||                   // unique local fc00::/7
         (v6[0] == 0xFE && (v6[1] & 0xC0) == 0x80);  // link-local fe80::/10
}

LocalNetworkGuard::LocalNetworkGuard(const std::vector<std::string>& connectTo) {
  for (const std::string& entry : connectTo) {
    // A fresh mapping for each entry, since parseEntry may fill in the host before it fails.
    Mapping mapping;
    if (parseEntry(entry, mapping.host, mapping.port)) mappings_.push_back(std::move(mapping));
  }
}

bool LocalNetworkGuard::maps(const Text& host, int port) const {
  const Text name = lowerAscii(withoutBrackets(host));
  for (const Mapping& m : mappings_) {
    if ((m.host.empty() || m.host == name) && (m.port == 0 || m.port == port)) return true;
  }
  return false;
}

bool LocalNetworkGuard::allows(std::string_view url, std::string_view peerIp) const {
  const SplitAddress split = splitAddress(url);
  if (split.problem != AddressProblem::None) return false;
  const AddressParts& parts = split.parts;
  // A local address written into a page is never one of the marketplace's
  // hosts, whatever the settings map.
  if (isLocalNetworkAddress(parts.host)) return false;
  const int port = parts.port != 0 ? parts.port : parts.scheme == "https" ? 443 : 80;
  // Must come before the peer test: a mapped connection may well end on loopback, which that test
  // would refuse.
  if (maps(parts.host, port)) return true;
  return !isLocalNetworkAddress(peerIp);
}

}  // namespace lanshan
