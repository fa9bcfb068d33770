#pragma once
// Throw-away certificate authority for the local marketplace and the tests.
//
// The program always verifies TLS peers, so anything that plays a
// marketplace host over HTTPS needs a certificate that chains to a CA the
// program has been told to trust (the ca_file of services.ini). This makes
// such a pair in memory: a self-signed CA and a server certificate signed by
// it for the given host names.
#include <filesystem>
#include <string>
#include <vector>

namespace lanshan::sandbox {

struct CertificateSet {
  std::string caPem;          // the CA certificate, to be trusted by the client
  std::string serverCertPem;  // server certificate signed by the CA
  std::string serverKeyPem;   // its private key (PKCS#8, unencrypted)
};

// Host names may hold wildcards such as "*.taobao.com"; "localhost" and the
// address 127.0.0.1 are always added. Empty fields on failure.
CertificateSet makeCertificates(const std::vector<std::string>& hostNames);

// Writes the whole content in one go, replacing the file. False on failure.
bool writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace lanshan::sandbox
