#include "net/system_roots.h"

#include <algorithm>

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on
#endif

namespace lanshan {

#ifdef _WIN32
std::string systemRootsPem() {
  std::string pem;
  HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
  if (store == nullptr) return pem;
  PCCERT_CONTEXT cert = nullptr;
  while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
    if (cert->dwCertEncodingType != X509_ASN_ENCODING) continue;
    DWORD length = 0;
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr,
                              &length)) {
      continue;
    }
    std::string block(length, '\0');
    if (!CryptBinaryToStringA(cert->pbCertEncoded, cert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, block.data(),
                              &length)) {
      continue;
    }
    // Whether the count includes the terminating NUL differs between
    // implementations; the text ends at the first NUL either way.
    block.resize(std::min<std::size_t>(length, block.find('\0')));
    pem += block;
  }
  CertCloseStore(store, 0);
  return pem;
}
#else
std::string systemRootsPem() { return {}; }
#endif

}  // namespace lanshan
