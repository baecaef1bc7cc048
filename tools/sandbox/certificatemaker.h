#pragma once

#include <filesystem>
#include <string>

namespace sandbox {

// The certificate files of the stand-in service, all in its data folder.
struct CertificateFiles {
  std::filesystem::path ca_cert;      // ca.pem: the trust anchor clients are given
  std::filesystem::path ca_key;       // ca-key.pem (0600)
  std::filesystem::path server_cert;  // server.pem: signed by the CA
  std::filesystem::path server_key;   // server-key.pem (0600)
  bool made_ca = false;               // this call made a new CA
  bool made_server = false;           // this call made a new server certificate
};

// Makes sure `dir` holds a CA and a server certificate signed by it for localhost, 127.0.0.1
// and ::1 (and for `extra_host`, when it is not empty and not one of those). Files that load,
// belong together, cover the names and stay valid for more than 30 days are kept; otherwise the
// server certificate (and, when the CA itself is unusable, the CA) is made anew. Keys are P-256.
bool EnsureCertificates(const std::filesystem::path& dir, const std::string& extra_host,
                        CertificateFiles* files, std::string* error);

}  // namespace sandbox
