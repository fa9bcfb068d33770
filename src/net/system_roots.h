#pragma once
// The system's trusted root certificates as PEM text, for a TLS library
// that can take one bundle only.
//
// Schannel, which libcurl speaks on Windows, trusts nothing but the bundle
// it is handed once a CA bundle is set. So that the extra CA file (ca_file)
// adds to the system's trust there instead of replacing it, the client
// hands over the file's certificates followed by these. On other systems
// OpenSSL's store takes the extra certificates beside its own, and this is
// empty.
//
// Any thread; reads the system's store each call (once per client).
#include <string>

namespace lanshan {

std::string systemRootsPem();

}  // namespace lanshan
