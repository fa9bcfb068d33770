// The test CA must produce a chain that a verifying client accepts for the
// listed names and for nothing else.
#include "certificates.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Makes certificates with makeCertificates and judges them with OpenSSL's own parser and verifier.
// PEM text becomes an owning CertPtr in readCertificate, and chainVerifies trusts a single CA in a
// fresh store and verifies the server certificate against it. One test swaps in the CA of a second
// set; the other matches host names and the loopback address.
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;

CertPtr readCertificate(const std::string& pem) {
  // The BIO reads the bytes of pem in place, so pem must outlive it. Text that does not parse
  // leaves cert null.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  CertPtr cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return cert;
}

bool chainVerifies(const std::string& caPem, const std::string& serverPem) {
  CertPtr ca = readCertificate(caPem);
  CertPtr server = readCertificate(serverPem);
  if (!ca || !server) return false;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca.get());
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  X509_STORE_CTX_init(context, store, server.get(), nullptr);
  // With this purpose set, a certificate not usable for a TLS server fails even if its signature
  // is right.
  X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
  bool ok = X509_verify_cert(context) == 1;
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return ok;
}

TEST(Certificates, ServerChainsToItsOwnCaOnly) {
  auto first = lanshan::sandbox::makeCertificates({"*.taobao.com"});
  auto second = lanshan::sandbox::makeCertificates({"*.taobao.com"});
  ASSERT_FALSE(first.caPem.empty());
  ASSERT_FALSE(first.serverKeyPem.empty());
  EXPECT_TRUE(chainVerifies(first.caPem, first.serverCertPem));
  // Both sets carry the same name, so the signing key must make the difference.
  EXPECT_FALSE(chainVerifies(second.caPem, first.serverCertPem));
}

TEST(Certificates, CoversListedNamesLocalhostAndLoopback) {
  auto set = lanshan::sandbox::makeCertificates({"*.taobao.com", "detail.tmall.com"});
  CertPtr server = readCertificate(set.serverCertPem);
  ASSERT_TRUE(server);
  struct Case {
    const char* host;
    bool covered;
  };
  // A wildcard stands for one label: item.taobao.com matches, a.b.taobao.com does not.
  for (const Case& c : {Case{"item.taobao.com", true}, Case{"detail.tmall.com", true}, Case{"localhost", true},
                        Case{"a.b.taobao.com", false}, Case{"item.tmall.com", false}}) {
    EXPECT_EQ(X509_check_host(server.get(), c.host, std::strlen(c.host), 0, nullptr) == 1, c.covered) << c.host;
  }
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
}

}  // namespace
