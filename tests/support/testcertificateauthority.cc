/*
 * Builds a throwaway certificate authority with OpenSSL: Create makes a P-256 key and a
 * self-signed CA certificate written to <name>-ca.pem, and IssueServerCertificate signs server
 * certificates with that key, writing <stem>-cert.pem and <stem>-key.pem. The CA key and
 * certificate stay in Keys, owned by unique_ptr with OpenSSL's free functions as deleters.
 */
#include "support/testcertificateauthority.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>

namespace test_support {
namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Cert = std::unique_ptr<X509, X509Deleter>;

constexpr long kValiditySeconds = 7L * 24 * 60 * 60;
constexpr long kDaySeconds = 24L * 60 * 60;

// The context gives OpenSSL the issuer and subject that values such as "hash" and "keyid:always"
// read from; ext is freed here because X509_add_ext keeps its own copy.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext)
    return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// 64 random bits with the top bit left free, so serials vary in length; BN_free accepts a null bn.
bool SetRandomSerial(X509* cert) {
  BIGNUM* bn = BN_new();
  bool ok = bn && BN_rand(bn, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// A certificate for `key` with the common name `common_name`, not yet signed; an expired one
// was valid for a week up to a day ago.
Cert NewCertificate(EVP_PKEY* key, const std::string& common_name, bool expired = false) {
  Cert cert(X509_new());
  // Version value 2 is X.509 v3, which extensions need.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get()))
    return nullptr;
  // An hour of slack before now keeps clock differences out of the way.
  long not_before = expired ? -kValiditySeconds - kDaySeconds : -3600;
  long not_after = expired ? -kDaySeconds : kValiditySeconds;
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after)) {
    return nullptr;
  }
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The subject is O=quillor tests plus the given CN as UTF-8; the public key set here is what the
  // later subject key identifier hash is taken from.
  if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                 reinterpret_cast<const unsigned char*>("quillor tests"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name.c_str()), -1,
                                 -1, 0) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1) {
    return nullptr;
  }
  return cert;
}

// Writes the certificate when cert is given, otherwise the private key unencrypted; a key file is
// narrowed to owner read and write before any key bytes go in, and a failed close counts as
// failure.
bool WritePem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  if (key)
    fchmod(fileno(file), 0600);
  bool ok = cert ? PEM_write_X509(file, cert) == 1
                 : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

struct TestCertificateAuthority::Keys {
  Pkey key;
  Cert certificate;
};

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path folder,
                                                   std::unique_ptr<Keys> keys)
    : folder_(std::move(folder)), keys_(std::move(keys)) {}

TestCertificateAuthority::~TestCertificateAuthority() = default;

std::unique_ptr<TestCertificateAuthority> TestCertificateAuthority::Create(
    const std::filesystem::path& folder, const std::string& name) {
  auto keys = std::make_unique<Keys>();
  keys->key.reset(EVP_EC_gen("P-256"));
  if (!keys->key)
    return nullptr;
  keys->certificate = NewCertificate(keys->key.get(), name);
  X509* cert = keys->certificate.get();
  // Issuer name equal to subject and a signature by its own key make it self-signed; CA:TRUE and
  // keyCertSign let it sign, and its subject key identifier is what issued certificates point to.
  if (!cert || X509_set_issuer_name(cert, X509_get_subject_name(cert)) != 1 ||
      !AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(cert, cert, NID_subject_key_identifier, "hash") ||
      X509_sign(cert, keys->key.get(), EVP_sha256()) == 0) {
    return nullptr;
  }
  std::unique_ptr<TestCertificateAuthority> ca(
      new TestCertificateAuthority(folder, std::move(keys)));
  // A failed write drops the whole authority, so a non-null result has its file on disk.
  ca->certificate_file_ = folder / (name + "-ca.pem");
  if (!WritePem(ca->certificate_file_, cert, nullptr))
    return nullptr;
  return ca;
}

std::optional<ServerCertificate> TestCertificateAuthority::IssueServerCertificate(
    const std::string& stem, const std::vector<std::string>& dns_names,
    const std::vector<std::string>& ip_addresses, Validity validity) const {
  Pkey key(EVP_EC_gen("P-256"));
  if (!key)
    return std::nullopt;
  std::string alt_names;
  for (const std::string& dns : dns_names)
    alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + dns;
  for (const std::string& ip : ip_addresses)
    alt_names += (alt_names.empty() ? "IP:" : ",IP:") + ip;
  const std::string common_name = dns_names.empty() ? stem : dns_names.front();

  Cert cert = NewCertificate(key.get(), common_name, validity == Validity::kExpired);
  // keyid:always takes the key identifier from the CA certificate Create made, and the signature
  // uses the CA's key.
  X509* issuer = keys_->certificate.get();
  if (!cert || X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer)) != 1 ||
      !AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), issuer, NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash") ||
      !AddExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid:always") ||
      (!alt_names.empty() &&
       !AddExtension(cert.get(), issuer, NID_subject_alt_name, alt_names.c_str())) ||
      X509_sign(cert.get(), keys_->key.get(), EVP_sha256()) == 0) {
    return std::nullopt;
  }
  ServerCertificate files{folder_ / (stem + "-cert.pem"), folder_ / (stem + "-key.pem")};
  // Files are written only after signing succeeds; a failed key write returns nullopt even though
  // the certificate file is already written.
  if (!WritePem(files.certificate_file, cert.get(), nullptr) ||
      !WritePem(files.private_key_file, nullptr, key.get())) {
    return std::nullopt;
  }
  return files;
}

}  // namespace test_support
