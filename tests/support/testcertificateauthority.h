#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The files of a server certificate that a test server loads.
struct ServerCertificate {
  std::filesystem::path certificate_file;  // PEM, the server's certificate
  std::filesystem::path private_key_file;  // PEM, unencrypted, mode 0600
};

// A throw-away certificate authority made with OpenSSL at test time (EC P-256, SHA-256), to stand
// behind the certificates of local TLS servers. Trust it through its certificate file.
class TestCertificateAuthority {
 public:
  // Makes a new CA whose common name is `name` and writes its certificate to
  // `folder`/<name>-ca.pem. Null on failure.
  static std::unique_ptr<TestCertificateAuthority> Create(const std::filesystem::path& folder,
                                                          const std::string& name);
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

  const std::filesystem::path& certificate_file() const { return certificate_file_; }

  // Whether an issued certificate is valid now or ran out a day ago.
  enum class Validity { kCurrent, kExpired };

  // Issues a server certificate for the given host names and IP addresses, written to
  // `folder`/<stem>-cert.pem and <stem>-key.pem. Empty on failure.
  std::optional<ServerCertificate> IssueServerCertificate(
      const std::string& stem, const std::vector<std::string>& dns_names = {"localhost"},
      const std::vector<std::string>& ip_addresses = {"127.0.0.1"},
      Validity validity = Validity::kCurrent) const;

 private:
  struct Keys;
  TestCertificateAuthority(std::filesystem::path folder, std::unique_ptr<Keys> keys);

  std::filesystem::path folder_;
  std::filesystem::path certificate_file_;
  std::unique_ptr<Keys> keys_;
};

}  // namespace test_support
