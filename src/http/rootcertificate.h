#pragma once

#include <curl/curl.h>
#include <openssl/types.h>

#include <string>
#include <string_view>

// The trust anchors that every transfer adds to libcurl's default certificate store.

// The PEM text of the GlobalSign Root CA certificate, compiled into the program.
std::string_view EmbeddedRootCertificatePem();

// libcurl's TLS-context hook (CURLOPT_SSL_CTX_FUNCTION), called with the OpenSSL SSL_CTX of each
// new connection. Adds the embedded root certificate, and the PEM text that `user_data` points to
// (a `const std::string*`, or null for none), to the context's certificate store; the certificates
// that libcurl loaded from its default CA settings stay. Returns CURLE_OK, or libcurl's CA
// certificate error (60) when the store or a PEM text cannot be used: the connection then fails.
CURLcode AddRootCertificate(CURL* curl, void* ssl_ctx, void* user_data);

// Adds every certificate, and every revocation list, of `pem` to `store`. False when `pem` holds no
// entry that can be read.
bool AddPemCertificatesToStore(std::string_view pem, X509_STORE* store);

// How many certificates `pem` holds (0 for text that is not PEM).
int CountPemCertificates(std::string_view pem);
