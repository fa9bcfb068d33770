/*
 * Builds a self-signed CA and a server certificate with OpenSSL and returns them, with the
 * server's key, as PEM text. makeCertificates draws two fresh keys, has newCertificate fill in the
 * common fields, then adds issuer and extensions and signs last. The CA's key is not part of the
 * result and is freed on return, so nothing more can be issued under that CA. A failure at any
 * step gives an empty set rather than a partial one. writeFile stands apart and puts such text on
 * disk.
 */
#include "certificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>

namespace lanshan::sandbox {
namespace {

// The deleters let makeCertificates return early at any step without leaking a key or a
// certificate.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// P-256 keys: generated in microseconds, which keeps test start-up fast.
KeyPtr newKey() { return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

// Writes the number straight into the certificate's own serial field. 120 bits take at most 15
// bytes, within the 20 that X.509 allows.
bool randomSerial(X509* cert) {
  BIGNUM* number = BN_new();
  bool ok = number != nullptr && BN_rand(number, 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert)) != nullptr;
  // BN_free accepts null, so the failed allocation needs no branch of its own.
  BN_free(number);
  return ok;
}

bool setName(X509_NAME* name, const std::string& commonName) {
  // The length -1 makes OpenSSL measure the value up to its zero byte.
  auto add = [name](const char* field, const std::string& value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1;
  };
  return add("O", "Lanshan sandbox") && add("CN", commonName);
}

// The value is in OpenSSL's configuration syntax. The context supplies the keys that "hash" and
// "keyid" are worked out from; for the CA, issuer and cert are the same object.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  bool ok = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so the extension is freed whether or not adding worked.
  X509_EXTENSION_free(extension);
  return ok;
}

// A certificate valid from a day ago (clock skew between test machines) for ten years.
CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName) {
  CertPtr cert(X509_new());
  // Version 2 stands for X.509 v3, as the field counts from zero; extensions need v3.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !randomSerial(cert.get()) ||
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) == nullptr ||
      X509_set_pubkey(cert.get(), key) != 1 || !setName(X509_get_subject_name(cert.get()), commonName)) {
    return nullptr;
  }
  return cert;
}

std::string certificatePem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  if (bio != nullptr && PEM_write_bio_X509(bio, cert) == 1) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied before BIO_free.
    pem.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return pem;
}

std::string keyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string pem;
  // The null cipher writes the key without a passphrase. As in certificatePem, an empty text means
  // failure.
  if (bio != nullptr && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return pem;
}

std::string subjectAltNames(const std::vector<std::string>& hostNames) {
  std::string names;
  bool hasLocalhost = false;
  for (const std::string& host : hostNames) {
    // A comma would start a further entry of the extension text.
    if (host.empty() || host.find_first_of(", ") != std::string::npos) continue;
    if (host == "localhost") hasLocalhost = true;
    names += "DNS:" + host + ",";
  }
  if (!hasLocalhost) names += "DNS:localhost,";
  names += "IP:127.0.0.1";
  return names;
}

}  // namespace

CertificateSet makeCertificates(const std::vector<std::string>& hostNames) {
  KeyPtr caKey = newKey();
  KeyPtr serverKey = newKey();
  if (!caKey || !serverKey) return {};

  CertPtr ca = newCertificate(caKey.get(), "Lanshan sandbox CA");
  // The signature covers all fields, so signing must stay last. The CA's key identifier must be in
  // place before the server certificate is made, which copies it as its authority key identifier.
  // X509_sign returns the signature's size, hence the test against 0.
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    return {};
  }

  // X.509 limits a common name to 64 characters; a longer host name still goes into the
  // alternative names.
  std::string commonName = hostNames.empty() || hostNames.front().size() > 64 ? "localhost" : hostNames.front();
  CertPtr server = newCertificate(serverKey.get(), commonName);
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
      !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      !addExtension(server.get(), ca.get(), NID_subject_alt_name, subjectAltNames(hostNames)) ||
      X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
    return {};
  }

  CertificateSet set{certificatePem(ca.get()), certificatePem(server.get()), keyPem(serverKey.get())};
  if (set.caPem.empty() || set.serverCertPem.empty() || set.serverKeyPem.empty()) return {};
  return set;
}

bool writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing flushes the buffer, so a full disk noticed only then still turns the result false.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace lanshan::sandbox
