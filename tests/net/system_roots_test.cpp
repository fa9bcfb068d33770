#include "net/system_roots.h"

#include <gtest/gtest.h>

#include <string>

namespace lanshan {
namespace {

// Where the TLS library takes one bundle only, the extra CA file must not
// cost the system's roots: they come with it, as PEM the library reads.
TEST(SystemRoots, ComeAsPemWhereTheBundleIsAllThatIsTrusted) {
  const std::string pem = systemRootsPem();
#ifdef _WIN32
  ASSERT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  EXPECT_NE(pem.find("-----END CERTIFICATE-----"), std::string::npos);
  EXPECT_EQ(pem.find('\0'), std::string::npos);
#else
  EXPECT_TRUE(pem.empty());  // OpenSSL's own store keeps the system's roots
#endif
}

}  // namespace
}  // namespace lanshan
