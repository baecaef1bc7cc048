// The stand-in's pieces on their own: command line, settings check, form decoding, faults,
// archive check.

#include <gtest/gtest.h>

#include "faultplan.h"
#include "requestrecord.h"
#include "sandboxoptions.h"
#include "sandboxservice.h"
#include "savearchive.h"
#include "wireutil.h"

namespace sandbox {
namespace {

TEST(SandboxOptionsTest, ListensOnLoopbackOnlyUnlessAllowed) {
  const std::pair<const char*, bool> kHosts[] = {
      {"127.0.0.1", true},     {"127.4.5.6", true},    {"localhost", true},
      {"::1", true},           {"0.0.0.0", false},     {"::", false},
      {"192.168.1.20", false}, {"example.com", false}, {"128.0.0.1", false},
  };
  for (const auto& [host, loopback] : kHosts) {
    SCOPED_TRACE(host);
    EXPECT_EQ(IsLoopbackHost(host), loopback);
    SandboxOptions options;
    std::string error;
    EXPECT_EQ(ParseCommandLine({"--host", host}, &options, &error), loopback) << error;
    if (!loopback) {
      EXPECT_NE(error.find("--allow-non-loopback"), std::string::npos);
    }
    SandboxOptions allowed;
    EXPECT_TRUE(ParseCommandLine({"--host", host, "--allow-non-loopback"}, &allowed, &error));
  }
}

TEST(SandboxOptionsTest, ParsesValuesAndRefusesBadOnes) {
  SandboxOptions options;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(
      {"--port=0", "--data-dir", "/x/y", "--restart-seconds", "5", "--fault", "reboot:status=500"},
      &options, &error))
      << error;
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.data_dir, "/x/y");
  EXPECT_EQ(options.restart_seconds, 5);
  EXPECT_EQ(options.faults, std::vector<std::string>{"reboot:status=500"});

  SandboxOptions defaults;
  ASSERT_TRUE(ParseCommandLine({}, &defaults, &error));
  EXPECT_EQ(defaults.port, 47443);
  EXPECT_EQ(defaults.data_dir.filename(), "quillor-sandbox");
  EXPECT_EQ(BaseAddress(defaults.host, defaults.port), "https://localhost:47443/");
  EXPECT_EQ(BaseAddress("::1", 5), "https://[::1]:5/");

  for (std::vector<std::string> bad :
       std::vector<std::vector<std::string>>{{"--port", "65536"},
                                             {"--port", "x"},
                                             {"--port"},
                                             {"--bogus"},
                                             {"--restart-seconds", "-1"}}) {
    SandboxOptions ignored;
    EXPECT_FALSE(ParseCommandLine(bad, &ignored, &error)) << bad[0];
  }
}

TEST(SettingsTextTest, OneSectionLineAndOneOptionSettingsLine) {
  const std::pair<const char*, bool> kTexts[] = {
      {"[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)", true},
      {"[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=()", true},  // an empty store
      {"[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(A=1)\n", true},
      {"[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)\r\n\r\n", true},
      {"[/Script/Pal.PalGameWorldSettings]\r\n\r\nOptionSettings=(A=1)", false},
      {"[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1", false},
      {"[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)\r\nMore=1", false},
      {" [/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)", false},
      {"OptionSettings=(A=1)", false},
      {"", false},
  };
  for (const auto& [text, valid] : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(IsSettingsText(text), valid);
  }
}

TEST(WireUtilTest, DecodesFormBodies) {
  auto pairs = DecodeForm("b=x%26y%3Dz&a=%C3%BC+1&&flag&c=");
  ASSERT_TRUE(pairs);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "x&y=z"}, {"a", "\xC3\xBC 1"}, {"flag", ""}, {"c", ""}};
  EXPECT_EQ(*pairs, expected);
  EXPECT_FALSE(DecodeForm("a=%2"));
  EXPECT_FALSE(DecodeForm("a=%G0"));
}

TEST(WireUtilTest, AcceptEncoding) {
  EXPECT_TRUE(AcceptsGzip("gzip"));
  EXPECT_TRUE(AcceptsGzip("deflate, GZIP;q=0.5"));
  EXPECT_TRUE(AcceptsGzip("*"));
  EXPECT_FALSE(AcceptsGzip("gzip;q=0, br"));
  EXPECT_FALSE(AcceptsGzip(""));
  EXPECT_FALSE(AcceptsGzip("x-gzip2"));
}

TEST(RequestRecordTest, RedactsTokensHoweverTheHeaderIsWritten) {
  auto fingerprint = [](std::string_view text) { return RequestRecord::TokenFingerprint(text); };
  const std::pair<std::string, std::string> kLines[] = {
      {"Token: abc", "Token: " + fingerprint("abc")},
      {"Token:abc", "Token:" + fingerprint("abc")},
      {"token : abc ", "token : " + fingerprint("abc") + " "},
      {"TOKEN\t:\tabc", "TOKEN\t:\t" + fingerprint("abc")},
      {"Token:", "Token:"},
      {"X-Other: abc", "X-Other: abc"},
      // Not header lines: only a fingerprint of the whole line is kept.
      {"Token abc", "(unparsed) " + fingerprint("Token abc")},
      {" abc", "(unparsed) " + fingerprint(" abc")},
      {"To ken: abc", "(unparsed) " + fingerprint("To ken: abc")},
      {": abc", "(unparsed) " + fingerprint(": abc")},
  };
  for (const auto& [line, recorded] : kLines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RequestRecord::RedactHeaderLine(line), recorded);
  }
}

TEST(FaultPlanTest, ParsesSpecsAndCountsUses) {
  std::string endpoint, error;
  Fault fault;
  ASSERT_TRUE(ParseFaultSpec("upload:status=502,body=html,delay_ms=10,gzip=1,count=2", &endpoint,
                             &fault, &error))
      << error;
  EXPECT_EQ(endpoint, "upload");
  EXPECT_EQ(fault.status, 502);
  EXPECT_EQ(fault.body, Fault::Body::kHtml);
  EXPECT_EQ(fault.delay_ms, 10);
  EXPECT_TRUE(fault.gzip);
  for (const char* bad : {"nowhere:status=500", "reboot:status=99", "reboot:body=text",
                          "reboot:colour=red", "reboot:count=0"}) {
    EXPECT_FALSE(ParseFaultSpec(bad, &endpoint, &fault, &error)) << bad;
  }

  FaultPlan plan;
  ASSERT_TRUE(ParseFaultSpec("upload:count=2", &endpoint, &fault, &error));
  plan.Set(endpoint, fault);
  Fault everywhere;
  everywhere.delay_ms = 5;
  plan.Set("*", everywhere);
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 0);
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 0);
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 5);  // used up: the catch-all applies
  plan.ClearAll();
  EXPECT_FALSE(plan.TakeFor("upload"));

  ASSERT_TRUE(ParseFaultJson(R"({"text":"[]"})", &fault, &error)) << error;
  EXPECT_EQ(fault.body, Fault::Body::kText);
  EXPECT_EQ(fault.EffectiveStatus(), 200);
  ASSERT_TRUE(ParseFaultJson(R"({"error_msg":"busy"})", &fault, &error)) << error;
  EXPECT_EQ(fault.EffectiveStatus(), 500);
  EXPECT_FALSE(ParseFaultJson(R"({"status":"500"})", &fault, &error));
  EXPECT_FALSE(ParseFaultJson("[]", &fault, &error));
}

TEST(SaveArchiveTest, ChecksStructureContentsAndInflatedSize) {
  constexpr uint64_t kCap = 1 << 20;
  std::string why;
  EXPECT_TRUE(CheckSaveArchive(MakeDemoSaveArchive("x"), kCap, &why)) << why;
  EXPECT_TRUE(CheckSaveArchive(BuildZipArchive({{"level.SAV", "l"}, {"players", "p"}}), kCap, &why))
      << why;
  EXPECT_FALSE(CheckSaveArchive("", kCap, &why));
  EXPECT_FALSE(
      CheckSaveArchive(BuildZipArchive({{"Level.sav", "l"}, {"PlayersX/a", "p"}}), kCap, &why));
  EXPECT_NE(why.find("Players"), std::string::npos) << why;

  // A few kilobytes that inflate beyond the cap, spread over entries.
  std::string zeros(kCap / 2 + 1, '\0');
  std::string bomb = BuildZipArchive({{"Level.sav", zeros}, {"Players/1.sav", zeros}});
  ASSERT_LT(bomb.size(), 16u * 1024);
  EXPECT_FALSE(CheckSaveArchive(bomb, kCap, &why));
  EXPECT_NE(why.find("inflates to more than"), std::string::npos) << why;
  EXPECT_TRUE(CheckSaveArchive(bomb, 2 * kCap, &why)) << why;
}

}  // namespace
}  // namespace sandbox
