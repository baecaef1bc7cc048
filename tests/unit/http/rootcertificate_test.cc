/*
 * Tests the hook that adds trust anchors to an SSL_CTX's certificate store. It checks that the
 * embedded PEM holds one certificate with a pinned common name and SHA-256 fingerprint, and that
 * the hook adds that root and any extra PEM anchors while keeping what the store already held. It
 * also checks that the hook returns 60 instead of CURLE_OK when it has nothing to add to. Small
 * OpenSSL helpers parse PEM text and read common names out of a store, so results compare as sets
 * of names.
 */
#include "http/rootcertificate.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/scopedtempdir.h"
#include "support/testcertificateauthority.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns only the first certificate in the text, or null when none parses. The caller owns the
// result and must X509_free it. The memory BIO reads pem in place and is freed before returning.
X509* ParseCertificate(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

// The zeroed buffer makes a subject without a common name come back as an empty string. Longer
// names are cut to fit 256 bytes.
std::string CommonName(X509* cert) {
  char buffer[256] = {};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buffer, sizeof(buffer));
  return buffer;
}

std::set<std::string> CommonNamesInStore(X509_STORE* store) {
  std::set<std::string> names;
  // The stack belongs to the store and is not freed. Entries that are not certificates give null
  // and are skipped. The set collapses duplicates, so callers check which names are present, not
  // how often.
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    X509* cert = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
    if (cert)
      names.insert(CommonName(cert));
  }
  return names;
}

TEST(RootCertificateTest, EmbeddedRootIsTheGlobalSignRootCa) {
  const std::string pem(EmbeddedRootCertificatePem());
  EXPECT_EQ(1, CountPemCertificates(pem));
  X509* cert = ParseCertificate(pem);
  ASSERT_NE(nullptr, cert);
  EXPECT_EQ("GlobalSign Root CA", CommonName(cert));
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The digest covers the certificate's DER encoding. For SHA-256, length becomes 32, which gives
  // 64 uppercase hex digits below.
  ASSERT_EQ(1, X509_digest(cert, EVP_sha256(), digest, &length));
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof(byte), "%02X", digest[i]);
    hex += byte;
  }
  EXPECT_EQ("EBD41040E4BB3EC742C9E381D31EF2A41A48B6685C96E7CEF3C1DF6CD4331C99", hex);
  X509_free(cert);
}

TEST(RootCertificateTest, HookAddsAnchorsAndKeepsWhatTheStoreHeld) {
  test_support::ScopedTempDir temp;
  auto existing = test_support::TestCertificateAuthority::Create(temp.path(), "already-there");
  auto extra = test_support::TestCertificateAuthority::Create(temp.path(), "extra-anchor");
  auto second = test_support::TestCertificateAuthority::Create(temp.path(), "second-extra");
  ASSERT_TRUE(existing && extra && second);

  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(nullptr, ctx);
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  X509* already = ParseCertificate(ReadText(existing->certificate_file()));
  // The store takes its own reference, so freeing ours at once keeps the certificate in the store.
  ASSERT_TRUE(already && X509_STORE_add_cert(store, already) == 1);
  X509_free(already);

  // Two PEM files joined, as several extra files are.
  const std::string extra_pem =
      ReadText(extra->certificate_file()) + "\n" + ReadText(second->certificate_file());
  EXPECT_EQ(2, CountPemCertificates(extra_pem));
  // The hook is called as libcurl's context hook would call it: a null curl handle, the context,
  // and the extra PEM text as its user pointer.
  EXPECT_EQ(CURLE_OK, AddRootCertificate(nullptr, ctx, const_cast<std::string*>(&extra_pem)));
  // Every connection runs the hook again; anchors already present are no failure.
  EXPECT_EQ(CURLE_OK, AddRootCertificate(nullptr, ctx, const_cast<std::string*>(&extra_pem)));
  EXPECT_EQ((std::set<std::string>{"already-there", "GlobalSign Root CA", "extra-anchor",
                                   "second-extra"}),
            CommonNamesInStore(store));

  // Without extra anchors only the embedded root is added.
  SSL_CTX* plain = SSL_CTX_new(TLS_client_method());
  EXPECT_EQ(CURLE_OK, AddRootCertificate(nullptr, plain, nullptr));
  EXPECT_EQ((std::set<std::string>{"GlobalSign Root CA"}),
            CommonNamesInStore(SSL_CTX_get_cert_store(plain)));
  SSL_CTX_free(plain);
  SSL_CTX_free(ctx);
}

TEST(RootCertificateTest, HookFailsTheConnectionWhenItCannotAddAnchors) {
  EXPECT_EQ(60, AddRootCertificate(nullptr, nullptr, nullptr));
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  const std::string garbage = "-----BEGIN CERTIFICATE-----\nnot base64 at all\n";
  // A header without a footer counts as no certificate, and the hook then fails rather than adding
  // only the embedded root.
  EXPECT_EQ(0, CountPemCertificates(garbage));
  EXPECT_EQ(60, AddRootCertificate(nullptr, ctx, const_cast<std::string*>(&garbage)));
  SSL_CTX_free(ctx);
}

}  // namespace
