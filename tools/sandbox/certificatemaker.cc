/*
 * Keeps a local CA and a server certificate for it on disk, and remakes either one only when the
 * stored copy can no longer be used. EnsureCertificates checks the CA first: it must load, match
 * its key, be a CA and stay valid for more than 30 days. A new CA always forces a new server
 * certificate. The server pair must also match its key, verify against the current CA key and
 * cover every host. New pairs are written key first through WriteFileAtomically.
 */
#include "certificatemaker.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <vector>

#include "atomicfile.h"

namespace sandbox {
namespace {

// All lifetimes are in days, and kRenewBeforeDays is how far ahead of expiry a certificate is
// treated as due.
constexpr long kCaDays = 3650;
constexpr long kServerDays = 825;
constexpr long kRenewBeforeDays = 30;

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

bool IsIpAddress(const std::string& host) {
  // 16 bytes is enough for an IPv6 address, the larger of the two forms.
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

// Gives null when the file is missing, unreadable or not a PEM certificate, and the caller then
// makes a new one.
X509Ptr LoadCert(const std::filesystem::path& path) {
  auto pem = ReadWholeFile(path);
  if (!pem)
    return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

PkeyPtr LoadKey(const std::filesystem::path& path) {
  auto pem = ReadWholeFile(path);
  if (!pem)
    return nullptr;
  BioPtr bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  return PkeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// A certificate whose notAfter is 10 days away fails the 30-day limit and gets remade. One whose
// notBefore is in the future fails too.
bool ValidLongEnough(X509* cert) {
  time_t limit = std::time(nullptr) + kRenewBeforeDays * 24 * 3600;
  time_t now = std::time(nullptr);
  return X509_cmp_time(X509_get0_notAfter(cert), &limit) > 0 &&
         X509_cmp_time(X509_get0_notBefore(cert), &now) < 0;
}

bool CoversHost(X509* cert, const std::string& host) {
  if (IsIpAddress(host))
    return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
  return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

PkeyPtr NewKey() { return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext)
    return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool SetRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1)
    return false;
  // Clearing the top bit keeps the 16-byte DER integer positive. Setting the lowest bit of the
  // first byte keeps that byte nonzero, so the serial is never zero and never shrinks.
  bytes[0] &= 0x7f;  // positive
  bytes[0] |= 0x01;  // and never zero
  BIGNUM* bn = BN_bin2bn(bytes, sizeof(bytes), nullptr);
  if (!bn)
    return false;
  bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
  BN_free(bn);
  return ok;
}

// A certificate for `key` named `common_name`, signed by `issuer_key` (self-signed when
// `issuer` is null).
X509Ptr MakeCert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                 long days, bool is_ca, const std::string& san) {
  X509Ptr cert(X509_new());
  // Version value 2 is X.509 v3, which the extensions added below need.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !SetRandomSerial(cert.get()))
    return nullptr;
  // notBefore is set one hour back, so a clock slightly behind still accepts the certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("quillor-sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // When the certificate is self-signed it acts as its own signer, so its issuer name equals its
  // subject and the key identifiers come from its own key.
  X509* signer = issuer ? issuer : cert.get();
  if (X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) != 1 ||
      X509_set_pubkey(cert.get(), key) != 1)
    return nullptr;
  bool ok = AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer)
    ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  if (is_ca) {
    // pathlen:0 lets the CA sign end-entity certificates but not further CAs.
    ok =
        ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name, san);
  }
  // The signature uses issuer_key, so a self-signed call must pass the certificate's own key
  // there.
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) <= 0)
    return nullptr;
  return cert;
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
    return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string KeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

bool WritePair(const std::filesystem::path& cert_path, X509* cert,
               const std::filesystem::path& key_path, EVP_PKEY* key, std::string* error) {
  std::string cert_pem = CertPem(cert);
  std::string key_pem = KeyPem(key);
  if (cert_pem.empty() || key_pem.empty()) {
    *error = "cannot encode a certificate";
    return false;
  }
  // The key first: a certificate on disk never names a key that is not there.
  return WriteFileAtomically(key_path, key_pem, 0600, error) &&
         WriteFileAtomically(cert_path, cert_pem, 0644, error);
}

}  // namespace

bool EnsureCertificates(const std::filesystem::path& dir, const std::string& extra_host,
                        CertificateFiles* files, std::string* error) {
  files->ca_cert = dir / "ca.pem";
  files->ca_key = dir / "ca-key.pem";
  files->server_cert = dir / "server.pem";
  files->server_key = dir / "server-key.pem";
  files->made_ca = false;
  files->made_server = false;

  std::vector<std::string> hosts = {"localhost", "127.0.0.1", "::1"};
  // Only a non-empty host that is not one of the three defaults is added, so the list holds no
  // duplicates.
  if (!extra_host.empty() && extra_host != "localhost" && extra_host != "127.0.0.1" &&
      extra_host != "::1")
    hosts.push_back(extra_host);

  X509Ptr ca = LoadCert(files->ca_cert);
  PkeyPtr ca_key = LoadKey(files->ca_key);
  if (!ca || !ca_key || X509_check_private_key(ca.get(), ca_key.get()) != 1 ||
      X509_check_ca(ca.get()) == 0 || !ValidLongEnough(ca.get())) {
    ca_key = NewKey();
    if (!ca_key) {
      *error = "cannot make a key";
      return false;
    }
    ca = MakeCert(ca_key.get(), "quillor-sandbox local CA", nullptr, ca_key.get(), kCaDays, true,
                  {});
    if (!ca) {
      *error = "cannot make the CA certificate";
      return false;
    }
    if (!WritePair(files->ca_cert, ca.get(), files->ca_key, ca_key.get(), error))
      return false;
    files->made_ca = true;
  }

  X509Ptr server = LoadCert(files->server_cert);
  PkeyPtr server_key = LoadKey(files->server_key);
  // A CA made in this call invalidates any stored server certificate. X509_verify with the CA key
  // checks that the server was signed by the current CA.
  bool usable = server && server_key && !files->made_ca &&
                X509_check_private_key(server.get(), server_key.get()) == 1 &&
                X509_verify(server.get(), ca_key.get()) == 1 && ValidLongEnough(server.get());
  for (const std::string& host : hosts)
    usable = usable && CoversHost(server.get(), host);
  if (usable)
    return true;

  std::string san;
  for (const std::string& host : hosts) {
    if (!san.empty())
      san += ",";
    san += (IsIpAddress(host) ? "IP:" : "DNS:") + host;
  }
  server_key = NewKey();
  if (!server_key) {
    *error = "cannot make a key";
    return false;
  }
  server = MakeCert(server_key.get(), "localhost", ca.get(), ca_key.get(), kServerDays, false, san);
  if (!server) {
    *error = "cannot make the server certificate";
    return false;
  }
  if (!WritePair(files->server_cert, server.get(), files->server_key, server_key.get(), error))
    return false;
  files->made_server = true;
  return true;
}

}  // namespace sandbox
