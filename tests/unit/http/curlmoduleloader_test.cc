// The transfer layer as the panel builds it: libcurl loaded from its module on first use. This
// test executable has no module beside it, so the default lookup fails, as in a broken install.
#include "http/curlmoduleloader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/fileutil.h"
#include "http/httptransfer.h"
#include "support/scopedtempdir.h"
#include "support/testcertificateauthority.h"
#include "support/testtlsserver.h"
#include "support/testutil.h"

namespace {

using test_support::ScopedTempDir;

TEST(CurlModuleLoaderTest, TheBuiltModuleTransfersOverTls) {
  std::string error;
  // The build supplies the module's path as QUILLOR_TEST_CURL_MODULE; when loading fails, error
  // holds the reason and the assertion prints it.
  const CurlTransferBackend* backend = LoadCurlModule(QUILLOR_TEST_CURL_MODULE, &error);
  ASSERT_NE(nullptr, backend) << error;

  ScopedTempDir temp;
  auto ca = test_support::TestCertificateAuthority::Create(temp.path(), "module");
  ASSERT_TRUE(ca);
  auto certificate = ca->IssueServerCertificate("server");
  ASSERT_TRUE(certificate);
  test_support::TestTlsServer server(*certificate);
  server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  ASSERT_TRUE(server.Start());

  CurlTransferSettings settings;
  auto pem = std::make_shared<std::string>();
  // The client trusts the test root only through extra_root_pem, so the server's certificate
  // verifies only if this file holds that root; the module must count exactly one certificate in
  // it.
  ASSERT_TRUE(base::ReadFileToString(ca->certificate_file(), pem.get()));
  EXPECT_EQ(1, backend->count_pem_certificates(*pem));
  settings.extra_root_pem = pem;
  const CurlTransferOptions options{"HttpGet", 8, 15, 0, 0, true, false, true};
  std::string body;
  CurlTransferLog log;
  // A 200 with the handler's body and an empty log warning shows that the TLS handshake, the
  // request and the body handling all went through the loaded module.
  EXPECT_EQ(200, backend->perform(options, server.Url("/hello"), "", CurlTransferPayload{},
                                  settings, &body, &log));
  EXPECT_EQ("hello", body);
  EXPECT_EQ("", log.warning);
}

TEST(CurlModuleLoaderTest, WhatIsNotTheModuleIsRefused) {
  ScopedTempDir temp;
  const std::filesystem::path text_file = temp.path() / "quillor-https.so";
  ASSERT_TRUE(test_support::WriteFile(text_file, "not a shared object"));
  // A path that does not exist and a file that exists under the module's name but holds plain text
  // are both refused, and each error message names the path it tried.
  for (const std::filesystem::path& path : {temp.path() / "missing.so", text_file}) {
    SCOPED_TRACE(path.string());
    std::string error;
    EXPECT_EQ(nullptr, LoadCurlModule(path, &error));
    EXPECT_NE(std::string::npos, error.find(path.string())) << error;
  }
}

TEST(CurlModuleLoaderTest, WithoutTheModuleEveryTransferFailsCleanly) {
  // The whole test relies on the default module being absent from beside the executable.
  EXPECT_EQ(DefaultCurlModulePath().filename(), "quillor-https.so");
  EXPECT_FALSE(std::filesystem::exists(DefaultCurlModulePath()));

  std::string body = "left over from before";
  // Each call returns 2 without the module and empties the body, so no stale contents survive.
  EXPECT_EQ(2, HttpGet("https://localhost:1/", "", &body));
  EXPECT_EQ("", body);
  body = "left over from before";
  EXPECT_EQ(2, HttpPost("https://localhost:1/", "", "a=b", &body));
  EXPECT_EQ("", body);

  ScopedTempDir temp;
  std::string error;
  EXPECT_FALSE(AddExtraRootCertificatesFile(temp.path() / "none.pem", &error));
  ASSERT_TRUE(test_support::WriteFile(temp.path() / "ca.pem", "-----BEGIN CERTIFICATE-----"));
  // Even a file that exists and looks like PEM is refused, with an error containing "not at hand".
  EXPECT_FALSE(AddExtraRootCertificatesFile(temp.path() / "ca.pem", &error));
  EXPECT_NE(std::string::npos, error.find("not at hand")) << error;
}

}  // namespace
