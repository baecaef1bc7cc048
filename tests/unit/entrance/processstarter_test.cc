// What start-up trusts: the test environment's extra trust anchors are taken from the environment
// only when the program runs in the test environment.
#include "entrance/processstarter.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "base/commandline.h"
#include "http/httptransfer.h"
#include "support/scopedtempdir.h"
#include "support/testcertificateauthority.h"
#include "support/testtlsserver.h"
#include "support/testutil.h"

namespace {

using test_support::TestCertificateAuthority;
using test_support::TestTlsServer;

TEST(ProcessStarterTest, ExtraTrustAnchorsComeFromTheEnvironmentOnlyInTheTestEnvironment) {
  test_support::ClearProxyEnvironment();
  test_support::ScopedTempDir temp;
  ASSERT_TRUE(temp.IsValid());
  auto ca = TestCertificateAuthority::Create(temp.path(), "sandbox-root");
  ASSERT_TRUE(ca);
  auto certificate = ca->IssueServerCertificate("sandbox");
  ASSERT_TRUE(certificate);
  TestTlsServer server(*certificate);
  server.Get("/echo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("trusted", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  const auto not_pem = temp.path() / "not-a-certificate.pem";
  ASSERT_TRUE(test_support::WriteFile(not_pem, "not a certificate\n"));

  const base::CommandLine production({"quillor", "--enable-http-proxy="});
  const base::CommandLine test_environment({"quillor", "--enable-test-environment"});
  std::string body;

  // Without the switch the variable is not read, whatever it names.
  setenv("QUILLOR_EXTRA_CA", ca->certificate_file().c_str(), 1);
  EXPECT_FALSE(AddTestEnvironmentTrustAnchors(production));
  EXPECT_EQ(HttpGet(server.Url("/echo"), "", &body), CURLE_PEER_FAILED_VERIFICATION);

  // In the test environment: nothing without the variable, a file that is no PEM is ignored.
  unsetenv("QUILLOR_EXTRA_CA");
  EXPECT_FALSE(AddTestEnvironmentTrustAnchors(test_environment));
  setenv("QUILLOR_EXTRA_CA", not_pem.c_str(), 1);
  EXPECT_FALSE(AddTestEnvironmentTrustAnchors(test_environment));
  EXPECT_EQ(HttpGet(server.Url("/echo"), "", &body), CURLE_PEER_FAILED_VERIFICATION);

  setenv("QUILLOR_EXTRA_CA", ca->certificate_file().c_str(), 1);
  EXPECT_TRUE(AddTestEnvironmentTrustAnchors(test_environment));
  EXPECT_EQ(HttpGet(server.Url("/echo"), "", &body), 200);
  EXPECT_EQ(body, "trusted");
  unsetenv("QUILLOR_EXTRA_CA");
}

}  // namespace
