// The stand-in's pieces on their own: command line, settings check, form decoding, faults,
// archive check.

#include <gtest/gtest.h>

#include <filesystem>

#include "atomicfile.h"
#include "faultplan.h"
#include "requestrecord.h"
#include "sandboxoptions.h"
#include "sandboxservice.h"
#include "sandboxstate.h"
#include "savearchive.h"
#include "support/scopedtempdir.h"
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
    // The parse succeeds exactly when the host is loopback. The error text is streamed only to
    // help diagnose a failing case.
    EXPECT_EQ(ParseCommandLine({"--host", host}, &options, &error), loopback) << error;
    if (!loopback) {
      EXPECT_NE(error.find("--allow-non-loopback"), std::string::npos);
    }
    // A fresh options object is used, so this check does not depend on what the refused parse left
    // in `options`.
    SandboxOptions allowed;
    EXPECT_TRUE(ParseCommandLine({"--host", host, "--allow-non-loopback"}, &allowed, &error));
  }
}

// Values are accepted both in the "--port=0" form and as a separate following argument, as with
// "--data-dir /x/y".
TEST(SandboxOptionsTest, ParsesValuesAndRefusesBadOnes) {
  SandboxOptions options;
  std::string error;
  ASSERT_TRUE(ParseCommandLine(
      {"--port=0", "--data-dir", "/x/y", "--restart-seconds", "5", "--fault", "reboot:status=500"},
      &options, &error))
      << error;
  // --host was not given, so the default loopback address is kept.
  EXPECT_EQ(options.host, "127.0.0.1");
  // Port 0 is accepted, not refused as out of range; the system then picks a free port when the
  // socket is bound.
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.data_dir, "/x/y");
  EXPECT_EQ(options.restart_seconds, 5);
  // Fault specs are kept as the raw strings given, one per --fault.
  EXPECT_EQ(options.faults, std::vector<std::string>{"reboot:status=500"});

  SandboxOptions defaults;
  // An empty argument list is valid and yields the defaults.
  ASSERT_TRUE(ParseCommandLine({}, &defaults, &error));
  EXPECT_EQ(defaults.port, 47443);
  // Only the last path component of the default data folder is pinned; its parent is not checked.
  EXPECT_EQ(defaults.data_dir.filename(), "quillor-sandbox");
  EXPECT_EQ(BaseAddress(defaults.host, defaults.port), "https://localhost:47443/");
  EXPECT_EQ(BaseAddress("::1", 5), "https://[::1]:5/");

  // The refused inputs are a port above 65535, a port that is not a number, a flag with its value
  // missing, an unknown flag and a negative restart delay.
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

// A valid text is exactly a section line followed by an OptionSettings=(...) line. Line ends may
// be LF or CR LF, and trailing blank lines are allowed. A blank line between the two lines, an
// unclosed parenthesis, an extra line, a leading space, a missing section line and the empty text
// are all refused.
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

// Pairs are split on '&' before %XX is decoded, so %26 and %3D stay inside a value, and '+'
// becomes a space. An empty segment ("&&") is skipped, and a name without '=' gets an empty value.
// Pairs keep their order in the body ("b" comes before "a").
TEST(WireUtilTest, DecodesFormBodies) {
  auto pairs = DecodeForm("b=x%26y%3Dz&a=%C3%BC+1&&flag&c=");
  ASSERT_TRUE(pairs);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"b", "x&y=z"}, {"a", "\xC3\xBC 1"}, {"flag", ""}, {"c", ""}};
  EXPECT_EQ(*pairs, expected);
  // A truncated escape or a non-hex digit fails the whole decode, not just that pair.
  EXPECT_FALSE(DecodeForm("a=%2"));
  EXPECT_FALSE(DecodeForm("a=%G0"));
}

// Matching ignores case and honours q weights: q=0 refuses gzip even when listed, and "*" accepts
// it. The token must match whole, so "x-gzip2" does not count.
TEST(WireUtilTest, AcceptEncoding) {
  EXPECT_TRUE(AcceptsGzip("gzip"));
  EXPECT_TRUE(AcceptsGzip("deflate, GZIP;q=0.5"));
  EXPECT_TRUE(AcceptsGzip("*"));
  EXPECT_FALSE(AcceptsGzip("gzip;q=0, br"));
  EXPECT_FALSE(AcceptsGzip(""));
  EXPECT_FALSE(AcceptsGzip("x-gzip2"));
}

// A header line is split at its first colon, and the name may have blanks or tabs around it. Only
// a Token value is replaced, by its fingerprint, and the whitespace around the value is kept. An
// empty value stays empty. A line with no colon, a blank inside the name, a leading blank (a
// folded continuation line) or an empty name is not a header line.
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

// Specs take the form "endpoint:key=value,...". They are refused for an unknown endpoint, a status
// below 100, an unknown body kind, an unknown key or a count of 0.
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
  // This parse writes into the same `fault` object that held delay_ms=10. The delays of 0 taken
  // below show that value did not carry over into the new fault.
  ASSERT_TRUE(ParseFaultSpec("upload:count=2", &endpoint, &fault, &error));
  plan.Set(endpoint, fault);
  Fault everywhere;
  everywhere.delay_ms = 5;
  plan.Set("*", everywhere);
  // The endpoint's own fault is used while its count lasts. count=2 gives two takes with delay 0,
  // and the third take falls back to the "*" fault with delay 5.
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 0);
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 0);
  EXPECT_EQ(plan.TakeFor("upload")->delay_ms, 5);  // used up: the catch-all applies
  plan.ClearAll();
  // ClearAll removes the catch-all fault as well, so nothing is left to take.
  EXPECT_FALSE(plan.TakeFor("upload"));

  // With no status given, EffectiveStatus depends on the body: a text body gives 200, and an
  // error_msg gives 500.
  ASSERT_TRUE(ParseFaultJson(R"({"text":"[]"})", &fault, &error)) << error;
  EXPECT_EQ(fault.body, Fault::Body::kText);
  EXPECT_EQ(fault.EffectiveStatus(), 200);
  ASSERT_TRUE(ParseFaultJson(R"({"error_msg":"busy"})", &fault, &error)) << error;
  EXPECT_EQ(fault.EffectiveStatus(), 500);
  // A status written as a JSON string is refused, and so is a top level that is not an object.
  EXPECT_FALSE(ParseFaultJson(R"({"status":"500"})", &fault, &error));
  EXPECT_FALSE(ParseFaultJson("[]", &fault, &error));
  // Numbers that an int cannot hold are refused, never narrowed.
  for (const char* json : {R"({"delay_ms":1e300})", R"({"count":-1e300})", R"({"status":500.5})",
                           R"({"count":18446744073709551615})", R"({"delay_ms":3600001})"}) {
    EXPECT_FALSE(ParseFaultJson(json, &fault, &error)) << json;
  }
  // The delay limit is inclusive: 3600000 is accepted while 3600001 is refused above. A negative
  // count is accepted and stored as given.
  ASSERT_TRUE(ParseFaultJson(R"({"count":-5,"delay_ms":3600000})", &fault, &error)) << error;
  EXPECT_EQ(fault.count, -5);
}

// tokens.json and a server's state.json as a user may have damaged them.
class SandboxStateFilesTest : public ::testing::Test {
 protected:
  // Creates any missing parent folders, then writes the file atomically with mode 0600. A failing
  // ASSERT here returns only from this helper, not from the calling test.
  void Write(const std::string& name, const std::string& contents) {
    std::filesystem::create_directories((dir_.path() / name).parent_path());
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir_.path() / name, contents, 0600, &error)) << error;
  }

  // Maps one token hash to server s1. Cases that damage only state.json reuse it.
  static constexpr const char* kTokens = R"({"tokens":[{"sha256":"ab","server":"s1"}]})";
  test_support::ScopedTempDir dir_;
};

// Each damaged number must make Open fail with an error saying the file is left alone, and
// tokens.json must stay byte for byte as written. The damage covers a number written as a string,
// next_server 0, values too large for 32 bits, a fractional backup number and a string timestamp.
TEST_F(SandboxStateFilesTest, NumbersOutOfRangeAreRefusedAndTheFilesLeftAlone) {
  const std::pair<const char*, const char*> kDamaged[] = {
      {R"({"next_server":"2","tokens":[]})", nullptr},
      {R"({"next_server":0,"tokens":[]})", nullptr},
      {kTokens, R"({"memory_percent":1e300})"},
      {kTokens, R"({"memory_percent":4294967296})"},
      {kTokens, R"({"next_backup":1.5})"},
      {kTokens, R"({"backups":[{"name":"n","pwd":"p","file":"b1.zip","created_ms":"0"}]})"},
  };
  for (const auto& [tokens, state] : kDamaged) {
    SCOPED_TRACE(std::string(tokens) + (state ? state : ""));
    Write("tokens.json", tokens);
    // A null state means only tokens.json is damaged. A state.json left from an earlier case is
    // only rewritten when the case has one.
    if (state)
      Write("servers/s1/state.json", state);
    SandboxState loaded(dir_.path());
    std::string demo_token, error;
    EXPECT_FALSE(loaded.Open(0, &demo_token, &error));
    EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(dir_.path() / "tokens.json"), tokens);
  }
}

// Counters already at the largest int64 value still open. The next AddToken and AddBackup must
// then fail instead of wrapping, and they must leave no token mapping or backup entry behind.
TEST_F(SandboxStateFilesTest, TheLastServerAndBackupNumbersAreRefusedNotOverflowed) {
  Write("tokens.json",
        R"({"next_server":9223372036854775807,"tokens":[{"sha256":"ab","server":"s1"}]})");
  Write("servers/s1/state.json", R"({"next_backup":9223372036854775807})");
  SandboxState state(dir_.path());
  std::string demo_token, error, server_id;
  ASSERT_TRUE(state.Open(0, &demo_token, &error)) << error;
  EXPECT_FALSE(state.AddToken("new-token", &server_id, &error));
  EXPECT_FALSE(state.ServerForToken("new-token"));
  ServerInfo* server = state.FindServer("s1");
  ASSERT_TRUE(server);
  EXPECT_FALSE(state.AddBackup(server, "n", "", "zip", 0, nullptr, &error));
  EXPECT_TRUE(server->backups.empty());
}

// The record numbers on from the last seq plus one only when that value is a plausible positive
// integer. 41 gives 42, while the largest int64, a negative value and a float (4.5e18, although it
// fits in int64) all restart at 1.
TEST_F(SandboxStateFilesTest, TheRecordNumbersOnFromAPlausibleLastNumberOnly) {
  const std::pair<const char*, int64_t> kLastLines[] = {
      {R"({"seq":41})", 42},
      {R"({"seq":9223372036854775807})", 1},
      {R"({"seq":-7})", 1},
      {R"({"seq":4.5e18})", 1},
  };
  for (const auto& [line, next] : kLastLines) {
    SCOPED_TRACE(line);
    Write("requests.jsonl", std::string(line) + "\n");
    RequestRecord record(dir_.path() / "requests.jsonl");
    // Add returns the seq number it gave to the new request.
    EXPECT_EQ(record.Add(RecordedRequest()), next);
  }
}

// Entry names are compared without regard to case: "level.SAV" and a bare "players" entry pass.
// "PlayersX/a" does not count as the Players folder, and the empty input is refused.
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
  // Each entry is kCap/2+1 zero bytes, below the cap on its own. Together they inflate to kCap+2,
  // so the cap applies to the sum over all entries.
  std::string bomb = BuildZipArchive({{"Level.sav", zeros}, {"Players/1.sav", zeros}});
  // The compressed archive must stay small, so the refusal comes from the inflated-size check and
  // not from its raw size.
  ASSERT_LT(bomb.size(), 16u * 1024);
  EXPECT_FALSE(CheckSaveArchive(bomb, kCap, &why));
  EXPECT_NE(why.find("inflates to more than"), std::string::npos) << why;
  // With the cap doubled, the same archive's kCap+2 bytes fit.
  EXPECT_TRUE(CheckSaveArchive(bomb, 2 * kCap, &why)) << why;
}

}  // namespace
}  // namespace sandbox
