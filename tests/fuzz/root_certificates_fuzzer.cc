// Extra trust anchors are a PEM file the user names (QUILLOR_EXTRA_CA). Whatever the text, reading
// it must not crash or leak, must leave no error on OpenSSL's queue for the next handshake, and
// the store takes exactly the text's certificates whenever it reports any.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "http/rootcertificate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pem(reinterpret_cast<const char*>(data), size);

  const int count = CountPemCertificates(pem);
  Check(ERR_peek_error() == 0);
  X509_STORE* store = X509_STORE_new();
  Check(store != nullptr);
  const bool added = AddPemCertificatesToStore(pem, store);
  Check(ERR_peek_error() == 0);
  if (count > 0)
    Check(added);
  if (!added)
    Check(count == 0);
  int in_store = 0;
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509)
      ++in_store;
  }
  // The same certificate twice is kept once.
  Check(in_store <= count && (count == 0 || in_store > 0));
  X509_STORE_free(store);

  // As libcurl's hook adds it to a connection's context, beside the embedded root. Making a
  // context costs more than the rest together: one serves every input, as a program's serves many
  // connections, each input with a store of its own. An input that left memory in the context
  // would look like a leak to libFuzzer, which then checks the whole heap after it.
  static SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  Check(context != nullptr);
  SSL_CTX_set_cert_store(context, X509_STORE_new());
  Check(SSL_CTX_get_cert_store(context) != nullptr);
  const CURLcode result = AddRootCertificate(nullptr, context, const_cast<std::string*>(&pem));
  Check(ERR_peek_error() == 0);
  Check(result == (pem.empty() || added ? CURLE_OK : CURLE_PEER_FAILED_VERIFICATION));
  SSL_CTX_set_cert_store(context, nullptr);
  return 0;
}
