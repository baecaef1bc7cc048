// The stand-in service served in-process over real HTTPS on a loopback port.

#include "sandboxserver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "atomicfile.h"
#include "base/hexencoding.h"
#include "certificatemaker.h"
#include "requestrecord.h"
#include "savearchive.h"
#include "support/scopedtempdir.h"
#include "support/testutil.h"
#include "testclient.h"
#include "wireutil.h"

namespace sandbox {
namespace {

using sandbox_test::Call;
using sandbox_test::Perform;
using sandbox_test::RawTcpClient;
using sandbox_test::RawTlsClient;
using sandbox_test::Reply;
using test_support::ScopedTempDir;

// Paths relative to the base address, which ends with '/'.
constexpr const char* kVerify = "api/pw_supplier/v1/token/verify";
constexpr const char* kConfig = "api/pw_supplier/v1/server/config/update";
constexpr const char* kReboot = "api/pw_supplier/v1/server/reboot";
constexpr const char* kMemory = "api/pw_supplier/v1/server/memory";
constexpr const char* kSaved = "api/pw_supplier/v1/server/saved_game";
constexpr const char* kRollback = "api/pw_supplier/v1/server/saved_game/action/rollback";
// Unlike the others, this one starts with '/', so Url yields "//api/..." after the base. Tests
// check that this target is kept as sent.
constexpr const char* kDelete = "/api/pw_supplier/v1/server/delete/onfile";
constexpr const char* kUpload = "api/pw_supplier/v1/server/saved_game/action/cover";

// An ampersand, quotes and non-ASCII bytes in the value make form escaping and decoding round-trip
// something nontrivial.
constexpr const char* kSettings =
    "[/Script/Pal.PalGameWorldSettings]\r\n"
    "OptionSettings=(Difficulty=None,ServerName=\"Tom & Jerry's "
    "\xC3\xA9t\xC3\xA9\",ExpRate=2.000000)";

// The panel's escaping: letters, digits and -_.!~*'() stay, every other byte is %XX.
std::string Escape(const std::string& text) {
  // Each byte outside the kept set becomes '%' followed by its hex, so a space becomes %20 and '&'
  // becomes %26.
  std::string out;
  for (unsigned char c : text) {
    // Passing an unsigned char keeps isalnum defined for bytes of 0x80 and above. In the default C
    // locale those bytes are escaped.
    if (std::isalnum(c) ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%' + base::HexEncode(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }
  return out;
}

nlohmann::json ParseJson(const std::string& text) {
  // The null callback and allow_exceptions=false turn invalid text into a discarded value instead
  // of an exception.
  return nlohmann::json::parse(text, nullptr, false);
}

// Expects an error body: an object with string members error_code and error_msg.
void ExpectErrorBody(const Reply& reply) {
  // A failing ASSERT here returns only from this helper.
  nlohmann::json body = ParseJson(reply.body);
  ASSERT_TRUE(body.is_object()) << reply.body;
  EXPECT_TRUE(body["error_code"].is_string()) << reply.body;
  EXPECT_TRUE(body["error_msg"].is_string()) << reply.body;
  EXPECT_FALSE(body["error_msg"].get<std::string>().empty());
}

class SandboxServerTest : public ::testing::Test {
 protected:
  // Each test starts a fresh server on the fixture's own temporary data folder.
  void SetUp() override { StartServer(); }
  void TearDown() override { server_.reset(); }

  // Starts the server; `configure` may change its options first.
  void StartServer(const std::function<void(SandboxServer::Options&)>& configure = nullptr) {
    // The old server is released before a new one opens the same data folder and port settings.
    server_.reset();
    SandboxServer::Options options;
    options.port = 0;
    options.data_dir = dir_.path() / "data";
    // Time comes from the atomic clock value, so tests advance it instead of sleeping.
    options.now_ms = [this] { return now_ms_.load(); };
    options.log_requests = false;
    // Runs after the defaults are set, so it can override any of them.
    if (configure)
      configure(options);
    std::string error;
    server_ = SandboxServer::Create(options, &error);
    ASSERT_TRUE(server_) << error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    // The demo token is shown only on a data folder's first start. token_ therefore keeps the
    // first one across later StartServer calls.
    if (!server_->info().demo_token.empty())
      token_ = server_->info().demo_token;
  }

  std::string Url(const std::string& path) const { return server_->info().base_address + path; }

  Reply Api(const std::string& method, const std::string& path,
            std::optional<std::string> body = std::nullopt, std::string token = "") {
    Call call;
    call.method = method;
    call.url = Url(path);
    call.ca_file = server_->info().ca_cert;
    call.headers = {"Client-Language:en", "Product-Line:NR",
                    "Token:" + (token.empty() ? token_ : token)};
    if (method != "GET")
      call.body = std::move(body);
    return Perform(call);
  }

  Reply Upload(const std::string& data, const std::string& part_name = "file") {
    Call call;
    call.method = "POST";
    call.url = Url(kUpload);
    call.ca_file = server_->info().ca_cert;
    // Unlike Api, these headers have a blank after the colon, so record tests can see that spacing
    // kept.
    call.headers = {"Token: " + token_, "Client-Language: en", "Product-Line: NR"};
    call.part_data = data;
    call.part_name = part_name;
    return Perform(call);
  }

  Reply Control(const std::string& method, const std::string& path, const std::string& body,
                bool with_secret = true) {
    Call call;
    call.method = method;
    call.url = Url("_sandbox/" + path);
    call.ca_file = server_->info().ca_cert;
    if (with_secret) {
      // The secret is read from its file on every call. The final byte, the line end, is dropped
      // before it goes into the header.
      std::string secret = *ReadWholeFile(server_->info().control_secret_file);
      secret.pop_back();
      call.headers.push_back(std::string(kControlHeader) + ": " + secret);
    }
    call.headers.push_back("Content-Type: application/json");
    // A body is sent for every non-GET call, even an empty one, and for a GET only when it is
    // non-empty.
    if (!body.empty() || method != "GET")
      call.body = body;
    return Perform(call);
  }

  // Dereferences the optional result, so the fixture's token must be known to the service.
  ServerSnapshot Snapshot() { return *server_->service().Snapshot(token_); }

  ScopedTempDir dir_;
  // A fixed starting time that tests advance with += to cross restart deadlines.
  std::atomic<int64_t> now_ms_{1'700'000'000'000};
  std::unique_ptr<SandboxServer> server_;
  std::string token_;
};

// For every endpoint, a wrong token, a missing Token header and a doubled valid Token header each
// get 401. An unknown path gets 404, and a wrong method gets 405 naming the allowed method.
TEST_F(SandboxServerTest, EveryEndpointChecksItsToken) {
  const std::pair<const char*, const char*> kEndpoints[] = {
      {"GET", kVerify}, {"POST", kConfig},   {"POST", kReboot},   {"GET", kMemory},
      {"GET", kSaved},  {"POST", kRollback}, {"DELETE", kDelete}, {"POST", kUpload},
  };
  for (const auto& [method, path] : kEndpoints) {
    SCOPED_TRACE(std::string(method) + " " + path);
    // The body is passed for every method, but Api drops it for a GET.
    Reply wrong = Api(method, path, std::string("config=x"), "not-a-token");
    EXPECT_EQ(wrong.status, 401);
    ExpectErrorBody(wrong);

    Call bare;  // no Token header at all
    bare.method = method;
    bare.url = Url(path);
    bare.ca_file = server_->info().ca_cert;
    if (std::string(method) != "GET")
      bare.body = "";
    EXPECT_EQ(Perform(bare).status, 401);

    // Copies the method, URL and body of the bare call, so only the headers differ.
    Call twice = bare;  // two Token headers are never guessed between
    twice.headers = {"Token:" + token_, "Token:" + token_};
    EXPECT_EQ(Perform(twice).status, 401);
  }
  EXPECT_EQ(Api("GET", kVerify).status, 200);
  EXPECT_EQ(Api("GET", "api/pw_supplier/v1/nothing").status, 404);
  Reply wrong_method = Api("GET", kReboot);
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.Header("Allow"), "POST");
}

TEST_F(SandboxServerTest, ServesLoopbackAddressesNamedByTheCertificate) {
  Call call;
  call.url = "https://127.0.0.1:" + std::to_string(server_->port()) + "/" + kVerify;
  call.ca_file = server_->info().ca_cert;
  call.headers = {"Token:" + token_};
  Reply reply = Perform(call);
  EXPECT_EQ(reply.code, CURLE_OK) << curl_easy_strerror(reply.code);
  EXPECT_EQ(reply.status, 200);

  // A client that trusts another CA refuses the stand-in.
  CertificateFiles other;
  std::string error;
  // A second CA is created in its own folder, separate from the server's.
  ASSERT_TRUE(EnsurePrivateFolder(dir_.path() / "other", &error));
  ASSERT_TRUE(EnsureCertificates(dir_.path() / "other", "", &other, &error)) << error;
  call.ca_file = other.ca_cert;
  EXPECT_EQ(Perform(call).code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(SandboxServerTest, MemoryIsAJsonIntegerAndReflectsARestart) {
  Reply memory = Api("GET", kMemory);
  ASSERT_EQ(memory.status, 200);
  nlohmann::json body = ParseJson(memory.body);
  ASSERT_TRUE(body["memory_percent"].is_number_integer()) << memory.body;
  EXPECT_EQ(body["memory_percent"], 42);

  // A reboot starts a restart during which memory answers 503 with an error body.
  ASSERT_EQ(Api("POST", kReboot, std::string()).status, 200);
  Reply restarting = Api("GET", kMemory);
  EXPECT_EQ(restarting.status, 503);
  ExpectErrorBody(restarting);

  // The restart window is longer than 59 s and no longer than 61 s of the fake clock.
  now_ms_ += 59'000;
  EXPECT_EQ(Api("GET", kMemory).status, 503);
  now_ms_ += 2'000;
  EXPECT_EQ(Api("GET", kMemory).status, 200);
}

TEST_F(SandboxServerTest, ConfigUpdateStoresTheDecodedSettingsText) {
  // Escaping keeps the '&' inside ServerName from being read as a pair separator.
  Reply reply = Api("POST", kConfig, "config=" + Escape(kSettings));
  ASSERT_EQ(reply.status, 200) << reply.body;
  ServerSnapshot snapshot = Snapshot();
  ASSERT_TRUE(snapshot.settings);
  EXPECT_EQ(*snapshot.settings, kSettings);  // the ampersand arrived whole
  // Storing new settings also starts a restart.
  EXPECT_TRUE(snapshot.restarting);

  // A preset file's trailing CR LF CR LF is part of a valid text.
  std::string preset = std::string(kSettings) + "\r\n\r\n";
  // The text is stored verbatim, trailing blank lines included.
  EXPECT_EQ(Api("POST", kConfig, "config=" + Escape(preset)).status, 200);
  EXPECT_EQ(*Snapshot().settings, preset);
}

TEST_F(SandboxServerTest, ConfigUpdateRefusesWhatIsNotASettingsText) {
  // The refused bodies are an empty body, an empty value, the wrong field name, a missing section
  // line, an extra line, the wrong section, the wrong key name and an invalid escape.
  const std::string kBodies[] = {
      "",
      "config=",
      "other=" + Escape(kSettings),
      "config=" + Escape("OptionSettings=(A=1)"),
      "config=" + Escape("[/Script/Pal.PalGameWorldSettings]\r\nOptionSettings=(A=1)\r\nX=1"),
      "config=" + Escape("[Other]\r\nOptionSettings=(A=1)"),
      "config=" + Escape("[/Script/Pal.PalGameWorldSettings]\r\nOptions=(A=1)"),
      "config=%ZZ",
  };
  for (const std::string& body : kBodies) {
    SCOPED_TRACE(body);
    Reply reply = Api("POST", kConfig, body);
    EXPECT_EQ(reply.status, 400);
    ExpectErrorBody(reply);
  }
  // No refused body may store anything or start a restart.
  EXPECT_FALSE(Snapshot().settings);
  EXPECT_FALSE(Snapshot().restarting);
}

TEST_F(SandboxServerTest, RollbackRestoresTheChosenBackup) {
  std::string error;
  // A fresh server already lists two saves, so the added backup is the third in the list.
  ASSERT_TRUE(server_->service().AddBackup(token_, "Weekly", "week 1 \xC3\xBC", &error)) << error;
  Reply list = Api("GET", kSaved);
  ASSERT_EQ(list.status, 200);
  nlohmann::json saves = ParseJson(list.body)["saved_game_list"];
  // The list must hold three saves: the two a fresh server has plus the one just added.
  ASSERT_EQ(saves.size(), 3u) << list.body;
  EXPECT_EQ(saves[2]["saved_game_name"], "Weekly");
  EXPECT_EQ(saves[2]["saved_game_pwd"], "week 1 \xC3\xBC");

  // The backup is chosen by its pwd, sent form-escaped.
  Reply rollback = Api("POST", kRollback, "saved_game_pwd=" + Escape("week 1 \xC3\xBC"));
  ASSERT_EQ(rollback.status, 200) << rollback.body;
  EXPECT_EQ(ParseJson(rollback.body)["saved_game_list"].size(), 3u);
  // The third backup's file is named b3.zip. The restored save must hash to that file's bytes.
  auto backup = ReadWholeFile(dir_.path() / "data/servers/s1/backups/b3.zip");
  ASSERT_TRUE(backup);
  EXPECT_EQ(Snapshot().save_sha256, Sha256Hex(*backup));
  EXPECT_TRUE(Snapshot().restarting);

  // An unknown pwd gets 404, and a body without the field gets 400.
  Reply unknown = Api("POST", kRollback, std::string("saved_game_pwd=nope"));
  EXPECT_EQ(unknown.status, 404);
  ExpectErrorBody(unknown);
  EXPECT_EQ(Api("POST", kRollback, std::string()).status, 400);
}

TEST_F(SandboxServerTest, DeleteRemovesEverySave) {
  ASSERT_TRUE(Snapshot().save_sha256);
  // The URL has two slashes after the port, and the server still routes it to delete.
  Reply reply = Api("DELETE", kDelete, std::string());  // base + "/api/...": two slashes
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(ParseJson(Api("GET", kSaved).body)["saved_game_list"].size(), 0u);
  EXPECT_FALSE(Snapshot().save_sha256);
  // The backup files are removed too, not only the list entries.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "data/servers/s1/backups"));
  EXPECT_TRUE(Snapshot().restarting);
}

TEST_F(SandboxServerTest, UploadAcceptsOnlyAWellFormedWorldSave) {
  std::string good = BuildZipArchive({{"Level.sav", "level"}, {"Players/0001.sav", "player"}});
  // A valid archive gets success 1 as an integer. It becomes the current save and a third backup
  // holding the same bytes.
  Reply accepted = Upload(good);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  nlohmann::json body = ParseJson(accepted.body);
  ASSERT_TRUE(body["success"].is_number_integer()) << accepted.body;
  EXPECT_EQ(body["success"], 1);
  ServerSnapshot snapshot = Snapshot();
  EXPECT_EQ(snapshot.save_sha256, Sha256Hex(good));
  ASSERT_EQ(snapshot.backups.size(), 3u);
  EXPECT_EQ(*ReadWholeFile(dir_.path() / "data/servers/s1/backups" / snapshot.backups[2].file),
            good);

  std::string truncated = good.substr(0, good.size() - 10);
  std::string damaged = good;
  damaged[40] ^= 0x55;  // inside the first entry's data
  const std::pair<const char*, std::string> kRefused[] = {
      {"not a zip", "hello"},
      {"truncated", truncated},
      {"damaged", damaged},
      {"no Players", BuildZipArchive({{"Level.sav", "level"}})},
      {"no save", BuildZipArchive({{"Players/readme.txt", "x"}})},
  };
  // Each refused archive still gets HTTP 200, with success 0 in the body.
  for (const auto& [what, data] : kRefused) {
    SCOPED_TRACE(what);
    Reply refused = Upload(data);
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(ParseJson(refused.body)["success"], 0) << refused.body;
  }
  // Refusals leave the backups and the current save untouched.
  EXPECT_EQ(Snapshot().backups.size(), 3u);
  EXPECT_EQ(Snapshot().save_sha256, Sha256Hex(good));

  // A multipart body without a part named "file" gets 400 instead of a success flag.
  Reply no_part = Upload(good, "other");
  EXPECT_EQ(no_part.status, 400);
  ExpectErrorBody(no_part);
}

// A restart must keep the CA, the settings, the save, the backups' pwds and both tokens, and it
// must not show a demo token again.
TEST_F(SandboxServerTest, StateSurvivesARestart) {
  std::string ca_before = *ReadWholeFile(server_->info().ca_cert);
  ASSERT_EQ(Api("POST", kConfig, "config=" + Escape(kSettings)).status, 200);
  std::string save = BuildZipArchive({{"Level.sav", "l"}, {"Players/1.sav", "p"}});
  ASSERT_EQ(ParseJson(Upload(save).body)["success"], 1);
  std::string server_id, error;
  ASSERT_TRUE(server_->service().AddToken("second-token", &server_id, &error)) << error;
  ServerSnapshot before = Snapshot();

  server_.reset();
  StartServer();
  EXPECT_TRUE(server_->info().demo_token.empty());  // shown on the first start only
  EXPECT_EQ(*ReadWholeFile(server_->info().ca_cert), ca_before);
  ServerSnapshot after = Snapshot();
  EXPECT_EQ(after.settings, before.settings);
  EXPECT_EQ(after.save_sha256, Sha256Hex(save));
  ASSERT_EQ(after.backups.size(), before.backups.size());
  for (size_t i = 0; i < after.backups.size(); ++i)
    EXPECT_EQ(after.backups[i].pwd, before.backups[i].pwd);
  EXPECT_EQ(Api("GET", kVerify).status, 200);
  EXPECT_EQ(Api("GET", kVerify, std::nullopt, "second-token").status, 200);
}

// The data folder must be 0700 and its key, secret, token and record files 0600. No file may
// contain either token in the clear: tokens.json keeps hashes, and the record keeps fingerprints.
TEST_F(SandboxServerTest, DataFolderIsPrivateAndHoldsNoTokenInTheClear) {
  std::string server_id, error;
  ASSERT_TRUE(server_->service().AddToken("another-secret-token", &server_id, &error));
  // These requests put both tokens into the record's header lines before the files are scanned.
  Api("GET", kVerify);
  Api("GET", kVerify, std::nullopt, "another-secret-token");
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* secret_file :
       {"ca-key.pem", "server-key.pem", "control-secret", "tokens.json", "requests.jsonl"}) {
    ASSERT_EQ(::stat((dir_.path() / "data" / secret_file).c_str(), &st), 0) << secret_file;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << secret_file;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path() / "data")) {
    if (!entry.is_regular_file())
      continue;
    std::string contents = *ReadWholeFile(entry.path());
    EXPECT_EQ(contents.find(token_), std::string::npos) << entry.path();
    EXPECT_EQ(contents.find("another-secret-token"), std::string::npos) << entry.path();
  }
}

TEST_F(SandboxServerTest, RecordsHeaderLinesInWireOrderAndTheBody) {
  Call call;
  call.method = "POST";
  call.url = Url(kRollback);
  call.ca_file = server_->info().ca_cert;
  // The order is unusual, and X-Last has two blanks after its colon. Both must be kept exactly as
  // sent.
  call.headers = {"Product-Line:NR", "Token:" + token_, "Client-Language:en", "X-Last:  z"};
  call.body = "saved_game_pwd=a%20b";
  Perform(call);
  Api("DELETE", kDelete, std::string());

  std::vector<RecordedRequest> recorded = server_->record().Since(0);
  ASSERT_EQ(recorded.size(), 2u);
  const RecordedRequest& first = recorded[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.target, std::string("/") + kRollback);
  EXPECT_EQ(first.endpoint, "rollback");
  // The pwd "a b" matches no backup, hence 404. The body is kept still form-encoded.
  EXPECT_EQ(first.status, 404);
  EXPECT_EQ(first.body, "saved_game_pwd=a%20b");
  std::vector<std::string> ours;
  // Drops the headers the HTTP client adds by itself, so only the test's own lines are compared.
  for (const std::string& line : first.header_lines) {
    if (line.rfind("Host:", 0) != 0 && line.rfind("Accept:", 0) != 0 &&
        line.rfind("Content-", 0) != 0)
      ours.push_back(line);
  }
  std::vector<std::string> expected = {"Product-Line:NR",
                                       "Token:" + RequestRecord::TokenFingerprint(token_),
                                       "Client-Language:en", "X-Last:  z"};
  EXPECT_EQ(ours, expected);
  EXPECT_EQ(recorded[1].target, std::string("/") + kDelete);  // "//api/...": kept as sent
  EXPECT_EQ(recorded[1].request_line, "DELETE /" + std::string(kDelete) + " HTTP/1.1");

  // The same in the JSON-lines file, with the seq numbers of the memory record.
  std::ifstream file(server_->info().record_file);
  std::string line;
  std::vector<nlohmann::json> lines;
  while (std::getline(file, line))
    lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["seq"], first.seq);
  EXPECT_EQ(lines[0]["body"], first.body);
  EXPECT_EQ(lines[0]["header_lines"], nlohmann::json(first.header_lines));
}

TEST_F(SandboxServerTest, KeepsTokensOutOfTheRecordHoweverTheHeaderIsWritten) {
  // A raw client sends header spellings and a folded line that an HTTP library would not produce.
  sandbox_test::RawTlsClient client(server_->port(), server_->info().ca_cert);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send("GET /" + std::string(kVerify) + " HTTP/1.1\r\nHost: localhost\r\n" +
                          "Token : " + token_ + "\r\ntoken\t:" + token_ + "\r\nToken " + token_ +
                          "\r\nX-Folded: a\r\n " + token_ + "\r\nConnection: close\r\n\r\n"));
  // Any answer will do; only the record is checked.
  EXPECT_NE(sandbox_test::RawTlsClient::StatusOf(client.ReadAnswer()), 0);

  std::vector<RecordedRequest> recorded = server_->record().Since(0);
  ASSERT_EQ(recorded.size(), 1u);
  std::string fingerprint = RequestRecord::TokenFingerprint(token_);
  // The folded continuation is not joined to X-Folded: it is recorded as a line of its own and
  // fingerprinted whole.
  std::vector<std::string> expected = {
      "Host: localhost",
      "Token : " + fingerprint,
      "token\t:" + fingerprint,
      "(unparsed) " + RequestRecord::TokenFingerprint("Token " + token_),
      "X-Folded: a",
      "(unparsed) " + RequestRecord::TokenFingerprint(" " + token_),
      "Connection: close",
  };
  EXPECT_EQ(recorded[0].header_lines, expected);
  EXPECT_EQ(ReadWholeFile(server_->info().record_file)->find(token_), std::string::npos);
}

TEST_F(SandboxServerTest, RecordsAnUploadsPartAndBinaryBody) {
  // The record keeps the multipart part's name, file name, type and size, and the raw body holds
  // the archive bytes untruncated.
  std::string save = BuildZipArchive({{"Level.sav", "l"}, {"Players/1.sav", "p"}});
  Upload(save);
  std::vector<RecordedRequest> recorded = server_->record().Since(0);
  ASSERT_EQ(recorded.size(), 1u);
  ASSERT_EQ(recorded[0].parts.size(), 1u);
  EXPECT_EQ(recorded[0].parts[0].name, "file");
  EXPECT_EQ(recorded[0].parts[0].filename, "PalSavedInfo.zip");
  EXPECT_EQ(recorded[0].parts[0].content_type, "application/zip");
  EXPECT_EQ(recorded[0].parts[0].size, save.size());
  EXPECT_NE(recorded[0].body.find(save), std::string::npos);
  EXPECT_EQ(recorded[0].body_size, recorded[0].body.size());
  EXPECT_FALSE(recorded[0].body_truncated);
  // Upload headers have a blank after the colon; the record keeps it.
  EXPECT_EQ(recorded[0].header_lines[0].rfind("Host:", 0), 0u);
  EXPECT_NE(std::find(recorded[0].header_lines.begin(), recorded[0].header_lines.end(),
                      "Token: " + RequestRecord::TokenFingerprint(token_)),
            recorded[0].header_lines.end());
  // The file line keeps a non-text body as base64 instead of as a string.
  std::ifstream file(server_->info().record_file);
  std::string line;
  std::getline(file, line);
  nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_TRUE(json.contains("body_base64"));  // a ZIP is not text
}

TEST_F(SandboxServerTest, InjectedFaultsShapeTheAnswer) {
  // A prefix of "" matches any Content-Type, including none, since rfind("", 0) is always 0.
  struct Case {
    const char* name;
    const char* spec;
    const char* method;
    const char* path;
    long status;
    std::string content_type_prefix;
    std::function<void(const std::string&)> check_body;
  };
  const Case kCases[] = {
      {"html page", "reboot:status=500,body=html", "POST", kReboot, 500, "text/html",
       [](const std::string& body) { EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u); }},
      {"error message", "reboot:status=500,error_msg=Server busy", "POST", kReboot, 500,
       "application/json",
       [](const std::string& body) { EXPECT_EQ(ParseJson(body)["error_msg"], "Server busy"); }},
      {"not json", "memory:body=not_json", "GET", kMemory, 200, "text/plain",
       [](const std::string& body) { EXPECT_TRUE(ParseJson(body).is_discarded()); }},
      {"empty", "verify:body=empty", "GET", kVerify, 200, "",
       [](const std::string& body) { EXPECT_EQ(body, ""); }},
      {"status only", "saved_game:status=503", "GET", kSaved, 503, "application/json",
       [](const std::string& body) { EXPECT_EQ(ParseJson(body)["error_code"], "INJECTED"); }},
      // An error body is never sent with 200: without a status it comes with 500.
      {"error body alone", "reboot:body=error", "POST", kReboot, 500, "application/json",
       [](const std::string& body) { EXPECT_EQ(ParseJson(body)["error_code"], "INJECTED"); }},
      {"error message alone", "rollback:error_msg=No", "POST", kRollback, 500, "application/json",
       [](const std::string& body) { EXPECT_EQ(ParseJson(body)["error_msg"], "No"); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string endpoint;
    Fault fault;
    std::string error;
    ASSERT_TRUE(ParseFaultSpec(c.spec, &endpoint, &fault, &error)) << error;
    // Each case sets one fault, makes one request and clears all faults, so no case sees another's
    // fault.
    server_->service().faults().Set(endpoint, fault);
    Reply reply = Api(c.method, c.path, std::string());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("Content-Type").rfind(c.content_type_prefix, 0), 0u)
        << reply.Header("Content-Type");
    c.check_body(reply.body);
    server_->service().faults().ClearAll();
  }
  // A replaced answer skips the operation: the injected reboot failures restarted nothing.
  EXPECT_FALSE(Snapshot().restarting);
}

// The answer is gzipped when Accept-Encoding allows it, or when a fault forces it without that
// header. Either way the decompressed body equals the plain one.
TEST_F(SandboxServerTest, GzipIsForcedOrFollowsAcceptEncoding) {
  Call call;
  call.url = Url(kMemory);
  call.ca_file = server_->info().ca_cert;
  call.headers = {"Token:" + token_};
  Reply plain = Perform(call);  // no Accept-Encoding: plain JSON
  EXPECT_EQ(plain.Header("Content-Encoding"), "");
  EXPECT_EQ(plain.body, "{\"memory_percent\":42}");

  // gzip is accepted even though it is listed after br.
  call.headers.push_back("Accept-Encoding: br, gzip");
  Reply asked = Perform(call);
  EXPECT_EQ(asked.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(sandbox_test::Gunzip(asked.body), plain.body);

  Fault fault;
  fault.gzip = true;
  server_->service().faults().Set("memory", fault);
  // Removes the Accept-Encoding header again, so only the fault asks for gzip.
  call.headers.pop_back();
  Reply forced = Perform(call);
  EXPECT_EQ(forced.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(sandbox_test::Gunzip(forced.body), plain.body);
}

TEST_F(SandboxServerTest, CountedFaultsAndDelays) {
  std::string endpoint, error;
  Fault fault;
  ASSERT_TRUE(ParseFaultSpec("verify:status=503,count=1", &endpoint, &fault, &error)) << error;
  server_->service().faults().Set(endpoint, fault);
  // The token is checked before a fault is taken, so a refused request does not use up the count.
  EXPECT_EQ(Api("GET", kVerify, std::nullopt, "wrong").status, 401);  // uses up nothing
  EXPECT_EQ(Api("GET", kVerify).status, 503);
  EXPECT_EQ(Api("GET", kVerify).status, 200);

  // A held-back answer times a short-fused client out; stopping lets the answer go at once.
  ASSERT_TRUE(ParseFaultSpec("*:delay_ms=600000", &endpoint, &fault, &error)) << error;
  server_->service().faults().Set(endpoint, fault);
  Call call;
  call.url = Url(kMemory);
  call.ca_file = server_->info().ca_cert;
  call.headers = {"Token:" + token_};
  call.timeout_ms = 300;
  // The answer is held for ten minutes, so a client that waits 300 ms times out.
  EXPECT_EQ(Perform(call).code, CURLE_OPERATION_TIMEDOUT);
  // The request is recorded even though its answer never reached the client.
  EXPECT_EQ(server_->record().Since(0).back().endpoint, "memory");

  // The control channel's release lets an answer held back now go at once (a client that waited
  // the whole delay would time out).
  const size_t recorded = server_->record().Since(0).size();
  // Held answers show in the record before they are released, so growth of the record tells that
  // the thread's request is being held. The 60-second deadline keeps the loop from waiting
  // forever.
  call.timeout_ms = 120000;
  Reply held;
  std::thread client([&] { held = Perform(call); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (server_->record().Since(0).size() == recorded &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Control("POST", "release", "").status, 200);
  client.join();
  EXPECT_EQ(held.status, 200);
  auto before_stop = std::chrono::steady_clock::now();
  // The catch-all delay fault is still set, and Stop must still return within 30 s.
  server_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before_stop, std::chrono::seconds(30));
}

// Without the secret the fault is not set, so reboot still answers 200.
TEST_F(SandboxServerTest, ControlChannelNeedsItsSecret) {
  Reply refused = Control("PUT", "faults/reboot", R"({"status":502,"body":"html"})", false);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(Api("POST", kReboot, std::string()).status, 200);

  EXPECT_EQ(Control("PUT", "faults/reboot", R"({"status":502,"body":"html"})").status, 200);
  EXPECT_EQ(Api("POST", kReboot, std::string()).status, 502);
  EXPECT_EQ(Control("DELETE", "faults", "").status, 200);
  EXPECT_EQ(Api("POST", kReboot, std::string()).status, 200);
  EXPECT_EQ(Control("PUT", "faults/nowhere", "{}").status, 404);
  EXPECT_EQ(Control("PUT", "faults/reboot", R"({"body":"sparkles"})").status, 400);

  // "since" is exclusive: the reboots were seq 1 to 3, and since=1 lists seq 2 (the 502 answer)
  // and seq 3.
  Reply requests = Control("GET", "requests?since=1", "");
  ASSERT_EQ(requests.status, 200);
  nlohmann::json listed = ParseJson(requests.body)["requests"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["seq"], 2);
  EXPECT_EQ(listed[0]["status"], 502);

  EXPECT_EQ(Control("POST", "tokens", R"({"token":"from-control"})").status, 200);
  // Adding the same token a second time gets 409.
  EXPECT_EQ(Control("POST", "tokens", R"({"token":"from-control"})").status, 409);
  // The percent is set for the server that the given token maps to.
  EXPECT_EQ(Control("PUT", "memory", R"({"token":"from-control","percent":87})").status, 200);
  EXPECT_EQ(ParseJson(Api("GET", kMemory, std::nullopt, "from-control").body)["memory_percent"],
            87);
  EXPECT_EQ(Control("POST", "backups", R"({"token":"from-control","name":"N","pwd":"p 1"})").status,
            200);
  Reply inspect = Control("POST", "inspect", R"({"token":"from-control"})");
  ASSERT_EQ(inspect.status, 200);
  EXPECT_EQ(ParseJson(inspect.body)["backups"][0]["saved_game_pwd"], "p 1");
  // Control requests are not part of the request record.
  EXPECT_EQ(server_->record().Since(0).size(), 4u);
}

// The heads announce a body of 1 MiB that is never sent, so only an answer based on the head alone
// can arrive. Every refusal must also close the connection. A secret with an extra leading
// character is refused, so the secret must match exactly.
TEST_F(SandboxServerTest, RefusesAMissingOrWrongTokenBeforeReadingTheBody) {
  // Each head announces a large body that never comes: only a server that answers from the head
  // alone answers at all.
  std::string control_secret = *ReadWholeFile(server_->info().control_secret_file);
  control_secret.pop_back();
  const std::string kBody = "Content-Length: 1048576\r\nContent-Type: application/json\r\n";
  const std::pair<std::string, int> kHeads[] = {
      {"POST /" + std::string(kReboot) + " HTTP/1.1\r\nToken: wrong\r\n" + kBody, 401},
      {"POST /" + std::string(kConfig) + " HTTP/1.1\r\n" + kBody, 401},
      {"POST /" + std::string(kUpload) + " HTTP/1.1\r\nToken: " + token_ + "\r\nToken: " + token_ +
           "\r\n" + kBody,
       401},
      {"PUT /_sandbox/faults/reboot HTTP/1.1\r\n" + kBody, 403},
      {"PUT /_sandbox/faults/reboot HTTP/1.1\r\nX-Sandbox-Control: x" + control_secret + "\r\n" +
           kBody,
       403},
  };
  for (const auto& [head, status] : kHeads) {
    SCOPED_TRACE(head);
    RawTlsClient client(server_->port(), server_->info().ca_cert);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send(head + "Host: localhost\r\n\r\n"));
    std::string answer = client.ReadAnswer();
    EXPECT_EQ(RawTlsClient::StatusOf(answer), status) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  }

  {
    // A head longer than 1 MiB is refused before cpp-httplib has parsed and kept all of it.
    RawTlsClient client(server_->port(), server_->info().ca_cert);
    ASSERT_TRUE(client.connected());
    std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    bool sent = client.Send("GET /" + std::string(kVerify) + " HTTP/1.1\r\n");
    // Sends 1100 lines of about 1 KB each, more than 1 MiB. Sending stops once the server has
    // closed the connection.
    for (int i = 0; sent && i < 1100; ++i)
      sent = client.Send(line);
    client.Send("\r\n");
    std::string answer = client.ReadAnswer();
    EXPECT_EQ(RawTlsClient::StatusOf(answer), 400) << answer;
  }

  // A client that sends its body at once, and one that waits for "100 Continue" first, get the
  // same refusal.
  for (const char* expect : {"Expect:", "Expect: 100-continue"}) {
    SCOPED_TRACE(expect);
    Call call;
    call.method = "POST";
    call.url = Url(kConfig);
    call.ca_file = server_->info().ca_cert;
    call.headers = {"Token: wrong", expect};
    call.body = "config=" + std::string(1 << 20, 'x');
    EXPECT_EQ(Perform(call).status, 401);
  }
  std::vector<RecordedRequest> recorded = server_->record().Since(0);
  // Only five requests are recorded: the three API heads and the two HTTP client calls. The
  // control heads and the over-long head are not recorded.
  ASSERT_EQ(recorded.size(), 5u);
  for (const RecordedRequest& request : recorded) {
    EXPECT_EQ(request.status, 401);
    EXPECT_EQ(request.body_size, 0u);  // never read
  }
  EXPECT_EQ(Api("GET", kVerify).status, 200);
}

TEST_F(SandboxServerTest, TheRecordIsRotatedAndBoundedInMemory) {
  StartServer([](SandboxServer::Options& options) {
    options.record_limits.max_file_bytes = 16 * 1024;
    options.record_limits.max_kept_body_bytes = 20 * 1024;
  });
  // Each body is 15 + 6144 bytes. Ten of them go past the 16 KiB file limit, and at most three
  // whole bodies fit in the 20 KiB kept in memory.
  const std::string kBody = "saved_game_pwd=" + std::string(6 * 1024, 'x');
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(Api("POST", kRollback, kBody).status, 404);

  std::vector<RecordedRequest> kept = server_->record().Since(0);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().seq, 10);
  uint64_t kept_bytes = 0;
  for (const RecordedRequest& request : kept)
    kept_bytes += request.body.size();
  EXPECT_LE(kept_bytes, 20u * 1024);

  const std::filesystem::path file = server_->info().record_file;
  std::filesystem::path rotated = file;
  rotated += ".1";
  // Once the record file passes its limit it is rotated to ".1". Both files stay within the limit,
  // and the rotated one keeps mode 0600.
  ASSERT_TRUE(std::filesystem::exists(rotated));
  EXPECT_LE(std::filesystem::file_size(file), 16u * 1024);
  EXPECT_LE(std::filesystem::file_size(rotated), 16u * 1024);
  struct stat st {};
  ASSERT_EQ(::stat(rotated.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Numbering goes on after a restart, from the file that holds the last request.
  StartServer();
  Api("GET", kVerify);
  EXPECT_EQ(server_->record().Since(0).back().seq, 11);
  EXPECT_EQ(Control("DELETE", "requests", "").status, 200);
  // Clearing the record deletes the rotated file too.
  EXPECT_FALSE(std::filesystem::exists(rotated));
}

TEST_F(SandboxServerTest, OtherRequestsAreServedWhileAnUploadIsChecked) {
  std::promise<void> check_started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  StartServer([&](SandboxServer::Options& options) {
    // Signals that the upload's archive check has begun, then blocks it until released, for at
    // most 30 s.
    options.on_archive_check = [&check_started, released] {
      check_started.set_value();
      released.wait_for(std::chrono::seconds(30));
    };
  });
  std::string save = BuildZipArchive({{"Level.sav", "l"}, {"Players/1.sav", "p"}});
  Reply upload;
  std::thread uploader([&] { upload = Upload(save); });
  check_started.get_future().wait();
  // Verify and list must be answered while the upload's check is blocked.
  Reply verify = Api("GET", kVerify);  // while the archive is being checked
  Reply list = Api("GET", kSaved);
  release.set_value();
  uploader.join();
  EXPECT_EQ(verify.status, 200);
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(ParseJson(upload.body)["success"], 1) << upload.body;
}

// Clients that send their request one byte at a time, each kind twice, for a server with two
// workers: the deadlines free the workers for a well-behaved client.
TEST_F(SandboxServerTest, SlowClientsDoNotStallOthers) {
  // Writes to connections the server has closed must not end the test process with SIGPIPE.
  test_support::IgnoreSigpipe();
  StartServer([](SandboxServer::Options& options) {
    options.worker_threads = 2;
    options.head_timeout_ms = 300;
    options.body_timeout_ms = 300;
  });
  const int port = server_->port();
  const std::filesystem::path ca = server_->info().ca_cert;
  // Announces a body of 100000 bytes that then arrives one byte at a time.
  const std::string body_head = "POST /" + std::string(kRollback) + " HTTP/1.1\r\nHost: x\r\n" +
                                "Token: " + token_ + "\r\nContent-Length: 100000\r\n\r\n";
  struct Kind {
    const char* name;
    // Each kind connects and returns a function that sends one more byte and reports whether the
    // send worked.
    std::function<std::function<bool()>()> connect;  // returns "send one more byte"
  };
  const Kind kKinds[] = {
      {"handshake",
       [&] {
         // A TLS record header announcing 512 bytes, then the bytes one by one.
         auto client = std::make_shared<RawTcpClient>(port);
         client->Send(std::string("\x16\x03\x01\x02\x00", 5));
         return std::function<bool()>([client] { return client->Send(std::string(1, '\0')); });
       }},
      {"head",
       [&] {
         // The shared_ptr keeps the client alive for as long as the returned function is.
         auto client = std::make_shared<RawTlsClient>(port, ca);
         client->Send("GET /" + std::string(kVerify) + " HTTP/1.1\r\nX-Slow: ");
         return std::function<bool()>([client] { return client->Send("a"); });
       }},
      {"body",
       [&] {
         auto client = std::make_shared<RawTlsClient>(port, ca);
         client->Send(body_head);
         return std::function<bool()>([client] { return client->Send("x"); });
       }},
  };
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    std::atomic<bool> done{false};
    std::vector<std::thread> slow;
    for (int i = 0; i < 2; ++i) {
      // kind.connect() runs on this thread before the thread starts, so both slow connections
      // exist before the Api call below.
      slow.emplace_back([&, send_byte = kind.connect()] {
        // Stops when the test is done or when the server has closed the connection.
        while (!done && send_byte())
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      });
    }
    Reply reply = Api("GET", kVerify);
    done = true;
    for (std::thread& t : slow)
      t.join();
    // Both workers were held by slow clients, so this success shows the deadlines freed them.
    EXPECT_EQ(reply.status, 200) << curl_easy_strerror(reply.code);
  }
}

TEST_F(SandboxServerTest, ConnectionsBeyondTheWaitListAreClosedAtOnce) {
  test_support::IgnoreSigpipe();
  StartServer([](SandboxServer::Options& options) {
    options.worker_threads = 1;
    options.max_waiting_connections = 1;
    // The long head timeout keeps the one worker busy with the slow client for the whole block.
    options.head_timeout_ms = 60'000;
  });
  const int port = server_->port();
  const std::filesystem::path ca = server_->info().ca_cert;
  {
    // The worker serves a slow client; one more connection waits for it.
    RawTlsClient busy(port, ca);
    ASSERT_TRUE(busy.connected());
    ASSERT_TRUE(busy.Send("GET /" + std::string(kVerify) + " HTTP/1.1\r\n"));
    // A plain TCP connection with no handshake fills the single waiting place.
    RawTcpClient waiting(port);
    ASSERT_TRUE(waiting.connected());
    RawTlsClient turned_away(port, ca);
    // The third connection is closed at once, so its TLS handshake fails.
    EXPECT_FALSE(turned_away.connected());
  }
  // The clients are gone: once the worker has noticed, connections are served again.
  long status = 0;
  // The server must first notice that the clients have gone. Up to 100 tries of 50 ms give it
  // about 5 s.
  for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
    status = Api("GET", kVerify).status;
    if (status != 200)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 200);
}

TEST(SandboxServerCreateTest, RefusesANonLoopbackHostUnlessAllowed) {
  ScopedTempDir dir;
  SandboxServer::Options options;
  options.data_dir = dir.path() / "data";
  options.host = "0.0.0.0";
  options.log_requests = false;
  std::string error;
  EXPECT_FALSE(SandboxServer::Create(options, &error));
  EXPECT_NE(error.find("not a loopback address"), std::string::npos) << error;
  // The refusal comes before the data folder is created.
  EXPECT_FALSE(std::filesystem::exists(options.data_dir));
}

TEST(SandboxServerCreateTest, RefusesAControlSecretFileWithABlankFirstLine) {
  const std::string kPadding(40, 'a');
  // An empty file, an empty first line and a first line of only whitespace are all refused. The
  // padding after the blank line shows that a later line is not used in its place.
  for (const std::string& contents : {std::string(), "\n" + kPadding, " \t\r\n" + kPadding}) {
    SCOPED_TRACE(contents);
    ScopedTempDir dir;
    SandboxServer::Options options;
    options.port = 0;
    options.data_dir = dir.path() / "data";
    options.log_requests = false;
    std::string error;
    ASSERT_TRUE(EnsurePrivateFolder(options.data_dir, &error));
    ASSERT_TRUE(WriteFileAtomically(options.data_dir / "control-secret", contents, 0600, &error));
    EXPECT_FALSE(SandboxServer::Create(options, &error));
    EXPECT_NE(error.find("blank first line"), std::string::npos) << error;
    // A refused file is not rewritten or replaced.
    EXPECT_EQ(ReadWholeFile(options.data_dir / "control-secret"), contents);  // left as it is
  }
}

}  // namespace
}  // namespace sandbox
