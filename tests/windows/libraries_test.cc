// The libraries of the Windows build, as the build script must make them: libcurl over OpenSSL
// (Wine's Schannel checks no certificate), without a CA path of the build machine, and every
// library linked in so that the programs need no DLL beside them.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <zip.h>

#include <pugixml.hpp>
#include <string>

namespace {

TEST(WindowsLibrariesTest, CurlUsesOpenSSLAndNoBuildMachinePath) {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_EQ(std::string(info->ssl_version).rfind("OpenSSL/3.", 0), 0u) << info->ssl_version;
  EXPECT_EQ(info->cainfo, nullptr) << info->cainfo;
  EXPECT_EQ(info->capath, nullptr) << info->capath;
  EXPECT_TRUE(info->features & CURL_VERSION_SSL);
  EXPECT_TRUE(info->features & CURL_VERSION_LIBZ);

  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  EXPECT_NE(context, nullptr);
  SSL_CTX_free(context);
}

TEST(WindowsLibrariesTest, PugixmlAndLibzipRead) {
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string("<layout name='main'/>"));
  EXPECT_STREQ(document.child("layout").attribute("name").value(), "main");

  // The smallest archive: an end-of-central-directory record alone.
  static const char kEmptyZip[22] = {'P', 'K', 5, 6};
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(kEmptyZip, sizeof(kEmptyZip), 0, &error);
  ASSERT_NE(source, nullptr);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
  EXPECT_EQ(zip_get_num_entries(archive, 0), 0);
  zip_discard(archive);
  zip_error_fini(&error);
}

}  // namespace
