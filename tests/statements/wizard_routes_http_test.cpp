// The import form's JSON endpoints over real HTTP: header scan, presets, AI layout
// analysis against a fake proxy, and the learned profiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/settings/config.h"
#include "formats/table.h"
#include "formats/xlsx.h"
#include "support/fake_peer.h"
#include "support/page_text.h"
#include "support/pdf_documents.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::FakePeer;
using test_support::FilePart;
using test_support::HttpClient;
using test_support::HttpResponse;
using test_support::ScriptedAnswer;

// The fake proxy is scripted by path, so the layout analysis tests set their answers under this
// one.
constexpr const char* kProxyPath = "/api/analyze-bank-format";
// The first number of each date is 15 or 16, so the dates can only be read day first. Each row
// fills just one of the two amount columns, which makes this a split layout: 500.00 out in the
// first row, 900.00 in in the second.
constexpr const char* kOddCsv =
    "Booked On,Narrative,Money Out,Money In\n15/01/2026,RENT,500.00,\n16/01/2026,PAY,,900.00\n";

// The endpoints' temporary copies go to a folder of the test's own, so a test running
// beside it cannot leave files that look like this one's.
class OwnTempFolder {
 public:
  // The folder is created before TMPDIR names it, because fs::temp_directory_path() reports an
  // error for a path that is not an existing directory. The variable belongs to the whole process,
  // so two of these objects must be undone in reverse order.
  explicit OwnTempFolder(const fs::path& folder) {
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once setenv changes the variable.
    if (const char* value = std::getenv("TMPDIR")) previous_ = value;
    fs::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~OwnTempFolder() {
    // A variable that was not set before is removed again rather than left as an empty string,
    // which would count as set.
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // A copy would restore TMPDIR a second time, possibly while the first object is still in use.
  OwnTempFolder(const OwnTempFolder&) = delete;
  OwnTempFolder& operator=(const OwnTempFolder&) = delete;

 private:
  // Holds no value when TMPDIR was not set at all, which differs from being set to an empty
  // string.
  std::optional<std::string> previous_;
};

// Temporary copies the endpoints left behind (there must be none).
std::vector<fs::path> leftover_copies() {
  // The search follows TMPDIR, so within WizardTest it sees only the folder made by temp_. It
  // looks at the top level alone and matches two name prefixes; a temporary file under another
  // name would go unnoticed here.
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("header_scan_") || name.starts_with("ai_analyze_")) found.push_back(entry);
  }
  return found;
}

// Each entry is a method, one space and a path, and the sign-in test cuts it at that space. The
// last part of the preset and delete paths is an argument, so any value will do where the request
// is turned away first.
const std::vector<std::string> kEndpoints = {
    "POST /transactions/scan-file-headers",   "GET /transactions/get-bank-preset/chase_checking",
    "POST /transactions/analyze-bank-format", "POST /transactions/save-learned-profile",
    "GET /transactions/learned-profiles",     "DELETE /transactions/delete-learned-profile/abc"};

// Each test gets its own folder, fake proxy, running app and signed-in client. Requests go from
// client_ to app_, which calls proxy_ when AI is needed, and the tests then look at the answer,
// the proxy's recorded requests and the files left on disk.
class WizardTest : public ::testing::Test {
 protected:
  // The overrides read profiles_file_ and proxy_, which works because both are declared before
  // app_ and so are already built.
  WizardTest()
      : app_({.env = {},
              .overrides = {{"LEARNED_PROFILES_PATH", profiles_file_.string()},
                            {"USE_AI_PROXY", true},
                            {"CLOUD_PROXY_URL", proxy_.base_url()},
                            {"CLOUD_PROXY_KEY", "proxy-secret"}},
              .prepare = {}}) {}

  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");  // the walk-in account signs this browser in
  }

  // Another browser of the same signed-in person.
  std::unique_ptr<HttpClient> same_browser() const {
    // The new client takes over the cookies of client_, so the server sees the same session.
    // Threads need a client each instead of sharing client_.
    auto client = app_.client();
    for (const auto& [name, value] : client_->cookies()) client->set_cookie(name, value);
    return client;
  }

  // The part is named "file" and is declared as text/csv whatever it holds. The spreadsheet cases
  // go through here too, so the endpoint has to go by file name and content there.
  HttpResponse upload(const std::string& path, const std::string& filename,
                      const std::string& content) {
    return client_->post_multipart(path, {}, {FilePart{"file", filename, "text/csv", content}});
  }
  HttpResponse scan(const std::string& filename, const std::string& content) {
    return upload("/transactions/scan-file-headers", filename, content);
  }
  HttpResponse analyze(const std::string& content) {
    return upload("/transactions/analyze-bank-format", "statement.csv", content);
  }
  // The client is a parameter so that threads can save through their own instead of client_.
  HttpResponse save(HttpClient& client, const json& body) {
    return client.post_json("/transactions/save-learned-profile", body);
  }

  // A one-page PDF whose text holds no table: only AI vision reads rows from it.
  std::string untabled_pdf() {
    // The PDF is built in folder_, outside the tmp subfolder, so leftover_copies() does not count
    // it.
    test_pdf::PdfBuilder builder;
    builder.new_page().text(72, 72, "Statement");
    const fs::path pdf = folder_.path() / "statement.pdf";
    builder.save(pdf);
    return *base::read_file(pdf);
  }

  // The proxy's AI vision reads one purchase from each page.
  void vision_reads_one_purchase() {
    // The answer is JSON within JSON: "answer" is a string that itself holds the headers and rows.
    // The script is set for /vision although the tests point AI_PROXY_URL at /ask. It stays in
    // force until another answer is set for that path.
    proxy_.answer(
        "/vision",
        {200, json({{"success", true},
                    {"answer",
                     R"({"success": true, "headers": ["Date", "Description", "Debit", "Credit"],
                          "transactions": [["2026-01-15", "SHOP", "4.50", ""]]})"}})
                  .dump()});
  }

  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. folder_ comes first because the next two derive their paths from it, and it outlives
  // everything that writes there.
  test_support::TempDir folder_;
  // Declared before app_, so TMPDIR points to the test's folder before the app starts and is
  // restored only after the app is gone.
  const OwnTempFolder temp_{folder_.path() / "tmp"};
  // Only the path is set here. Neither the file nor its "data" folder is created, which lets tests
  // check that a refused request wrote nothing.
  const fs::path profiles_file_ = folder_.path() / "data" / "learned_bank_profiles.json";
  // Must be running before app_ is built, because its address goes into the app's configuration.
  FakePeer proxy_;
  test_support::TestApp app_;
  std::unique_ptr<HttpClient> client_;
};

TEST_F(WizardTest, EveryEndpointNeedsASignedInUser) {
  // A fresh client without the cookies that SetUp gave to client_.
  const auto visitor = app_.client();
  for (const auto& endpoint : kEndpoints) {
    // For "GET /transactions/learned-profiles" the space is at index 3, so the method is the first
    // three characters and the path starts at index 4.
    const auto space = endpoint.find(' ');
    const HttpResponse answer = visitor->send(endpoint.substr(0, space), endpoint.substr(space + 1),
                                              "{}", "application/json");
    // Even the JSON endpoints answer a visitor with a redirect to the login page, not with a JSON
    // error.
    EXPECT_EQ(answer.status, 302) << endpoint;
    EXPECT_NE(answer.location().find("/auth/login"), std::string::npos) << endpoint;
  }
  // The list includes a save, so a missing file shows that the request was stopped before it
  // reached the store.
  EXPECT_FALSE(fs::exists(profiles_file_));
}

TEST_F(WizardTest, UploadChecksComeFirst) {
  struct Case {
    std::vector<FilePart> files;
    int status;
    std::string error;
  };
  // In order: a part under the wrong field name, an empty file name, no extension, a wrong
  // extension, and two extensions. The last one shows that only the final extension counts:
  // "statement.csv.pdf" is refused.
  const std::vector<Case> cases = {
      {{FilePart{"other", "a.csv", "text/csv", "x"}}, 400, "No file provided"},
      {{FilePart{"file", "", "text/csv", "x"}}, 400, "Empty filename"},
      {{FilePart{"file", "statement", "text/csv", "x"}}, 400, "File must be CSV or Excel"},
      {{FilePart{"file", "statement.txt", "text/plain", "x"}}, 400, "File must be CSV or Excel"},
      {{FilePart{"file", "statement.csv.pdf", "text/plain", "x"}},
       400,
       "File must be CSV or Excel"},
  };
  for (const char* path :
       {"/transactions/scan-file-headers", "/transactions/analyze-bank-format"}) {
    for (const auto& c : cases) {
      const HttpResponse answer = client_->post_multipart(path, {}, c.files);
      EXPECT_EQ(answer.status, c.status) << path << " " << c.error;
      // The whole object is compared, so an extra key in the answer would fail as well.
      EXPECT_EQ(answer.json(), json({{"success", false}, {"error", c.error}})) << path;
    }
  }
  // The extension check ignores letter case.
  EXPECT_EQ(scan("STATEMENT.CSV", kOddCsv).status, 200);
  // Neither the refused analysis uploads nor the plain header scan may cost a call to the AI
  // service.
  EXPECT_EQ(proxy_.request_count(), 0u);
  EXPECT_TRUE(leftover_copies().empty());
}

TEST_F(WizardTest, HeaderScanSuggestsBySynonymsAfterThePreamble) {
  // Three lines of preamble stand before the real header. The second data row ends in an extra
  // comma, which gives it six cells under five headers; the scan must still find the five columns.
  const HttpResponse answer = scan("statement.csv",
                                   "Example Bank\nAccount 1234\nExported 2026-01-31\n"
                                   "Date,Description,Debit,Credit,Type\n"
                                   "01/15/2026,RENT,500.00,,DR\n01/16/2026,PAY,,900.00,CR,\n");
  ASSERT_EQ(answer.status, 200);
  const json body = answer.json();
  EXPECT_EQ(body["columns"], json({"Date", "Description", "Debit", "Credit", "Type"}));
  EXPECT_EQ(body["suggested_mappings"], json({{"date_column", "Date"},
                                              {"description_column", "Description"},
                                              {"amount_column", nullptr},
                                              {"amount_debit_column", "Debit"},
                                              {"amount_credit_column", "Credit"},
                                              {"type_column", "Type"}}));
  // Despite its name this field is not a boolean: it carries the credit column's name when the
  // amounts are split, and null otherwise.
  EXPECT_EQ(body["has_split_amounts"], "Credit");
  EXPECT_EQ(body["has_type_column"], true);
  EXPECT_EQ(body["has_extended_description"], false);
  EXPECT_EQ(body["learned_profile"], nullptr);
  EXPECT_EQ(body["fingerprint"].get<std::string>().size(), 12u);

  // A spreadsheet is read from its first sheet.
  formats::Table table;
  table.columns = {"Posted", "Extended Description", "Amount"};
  // The number cell holds the amount both as a value and as the text -4.5.
  table.rows = {{formats::Cell::text_cell("2026-01-15"), formats::Cell::text_cell("SHOP"),
                 formats::Cell::number_cell(-4.5, "-4.5", false)}};
  const fs::path xlsx = folder_.path() / "statement.xlsx";
  formats::write_xlsx_text(table, xlsx);
  const json sheet = scan("statement.xlsx", *base::read_file(xlsx)).json();
  EXPECT_EQ(sheet["columns"], json({"Posted", "Extended Description", "Amount"}));
  EXPECT_EQ(sheet["has_extended_description"], true);
  // One amount column only, so there is no credit column to name.
  EXPECT_EQ(sheet["has_split_amounts"], nullptr);

  // A file that cannot be read is the client's error, told in JSON; its copy is gone too.
  const struct {
    const char* path;
    const char* name;
    std::string content;
    // Only a part of the expected message; the full text also names the file.
    std::string error;
  } malformed[] = {
      {"/transactions/scan-file-headers", "statement.xlsx", "not a workbook",
       "Could not parse CSV file"},
      {"/transactions/scan-file-headers", "statement.xlsx", std::string("PK\x03\x04", 4) + "cut",
       "not an XLSX workbook"},
  };
  // Both uploads are called .xlsx but take different ways: plain text ends in the CSV reader's
  // error, while content that starts with the ZIP signature ends in the workbook reader's error.
  for (const auto& m : malformed) {
    const HttpResponse broken = upload(m.path, m.name, m.content);
    EXPECT_EQ(broken.status, 400) << m.path << " " << m.name << " " << broken.body;
    EXPECT_EQ(broken.json()["success"], false);
    const std::string error = broken.json()["error"];
    EXPECT_NE(error.find(m.error), std::string::npos) << error;
    EXPECT_NE(error.find(m.name), std::string::npos) << error;
  }
  EXPECT_TRUE(leftover_copies().empty());

  // A quote left open is read as the upload reads the file: as a letter of its cell.
  const json open_quote =
      scan("statement.csv", "Date,Description,Amount\n2026-01-15,\"SHOP,-4.50\n").json();
  // The samples are the cells of the first data row. The comma after SHOP still separates cells,
  // so the open quote does not swallow the amount.
  EXPECT_EQ(open_quote["samples"], json({"2026-01-15", "\"SHOP", "-4.50"}));
}

TEST_F(WizardTest, ASavedLayoutIsRecognisedOnTheNextScan) {
  const json first = scan("statement.csv", kOddCsv).json();
  EXPECT_EQ(first["learned_profile"], nullptr);
  const std::string fingerprint = first["fingerprint"];

  // "booked on" differs in case from the file's "Booked On", which lets the later scan show whose
  // spelling is returned. The markup in the name must come back unchanged, since JSON is not HTML.
  const json profile = {{"name", "Odd Bank <b>"},
                        {"date_column", "booked on"},
                        {"description_column", "Narrative"},
                        {"amount_type", "split"},
                        {"amount_debit_column", "Money Out"},
                        {"amount_credit_column", "Money In"}};
  const HttpResponse saved = save(*client_, {{"profile", profile}, {"fingerprint", fingerprint}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json(), json({{"success", true}, {"fingerprint", fingerprint}}));

  // Same headers in another order and letter case: the profile's columns, as stored.
  const json again =
      scan("other.csv", "MONEY IN,money out,Narrative,Booked On\n900.00,,PAY,16/01/2026\n").json();
  EXPECT_EQ(again["learned_profile"], "Odd Bank <b>");
  // The fingerprint depends on neither the order nor the letter case of the headers, which is how
  // the second file finds the profile.
  EXPECT_EQ(again["fingerprint"], fingerprint);
  EXPECT_EQ(again["suggested_mappings"]["date_column"], "booked on");
  EXPECT_EQ(again["suggested_mappings"]["amount_column"], nullptr);
  EXPECT_EQ(again["has_split_amounts"], "Money In");

  const json list = client_->get("/transactions/learned-profiles").json();
  ASSERT_EQ(list["profiles"].size(), 1u);
  EXPECT_EQ(list["profiles"][0]["fingerprint"], fingerprint);
  // The scan above already recognised the profile, yet the count is still 0: a scan is not an
  // import.
  EXPECT_EQ(list["profiles"][0]["import_count"], 0);

  EXPECT_EQ(client_->send("DELETE", "/transactions/delete-learned-profile/" + fingerprint).json(),
            json({{"success", true}}));
  // Deleting twice is reported as not found, not as a second success.
  const HttpResponse gone =
      client_->send("DELETE", "/transactions/delete-learned-profile/" + fingerprint);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.json(), json({{"success", false}, {"error", "Profile not found"}}));
  EXPECT_EQ(scan("statement.csv", kOddCsv).json()["learned_profile"], nullptr);
}

TEST_F(WizardTest, SaveTakesOnlyAJsonObjectWithAProfileAndAShortFingerprint) {
  struct Case {
    std::string body;
    std::string content_type;
    std::string error;
  };
  // The bodies are put together as raw text, so that an empty body, a form body and a wrong
  // content type can be sent as well.
  const std::string profile = R"("profile": {"name": "x"})";
  // The first five are not accepted as a JSON object with content, including a valid object sent
  // as text/plain. The others are objects whose profile is empty or not an object, or whose
  // fingerprint is empty, a number or 65 characters long.
  const std::vector<Case> cases = {
      {"", "application/json", "No data provided"},
      {"{}", "application/json", "No data provided"},
      {"[1]", "application/json", "No data provided"},
      {"{" + profile + R"(, "fingerprint": "abc"})", "text/plain", "No data provided"},
      {"profile=x&fingerprint=abc", "application/x-www-form-urlencoded", "No data provided"},
      {R"({"profile": {}, "fingerprint": "abc"})", "application/json",
       "Profile and fingerprint required"},
      {R"({"profile": "x", "fingerprint": "abc"})", "application/json",
       "Profile and fingerprint required"},
      {"{" + profile + R"(, "fingerprint": ""})", "application/json",
       "Profile and fingerprint required"},
      {"{" + profile + R"(, "fingerprint": 12})", "application/json",
       "Profile and fingerprint required"},
      {"{" + profile + R"(, "fingerprint": ")" + std::string(65, 'a') + "\"}", "application/json",
       "Profile and fingerprint required"},
  };
  for (const auto& c : cases) {
    const HttpResponse answer =
        client_->send("POST", "/transactions/save-learned-profile", c.body, c.content_type);
    EXPECT_EQ(answer.status, 400) << c.body;
    EXPECT_EQ(answer.json(), json({{"success", false}, {"error", c.error}})) << c.body;
  }
  EXPECT_FALSE(fs::exists(profiles_file_));
}

TEST_F(WizardTest, AFileThatCannotBeReadIsNeverReplaced) {
  fs::create_directories(profiles_file_);  // there, but not readable as a file
  // A missing profiles file is fine and a save creates it. One that exists but cannot be read must
  // stop the save, or the profiles in it would be overwritten by a store holding just the new one.
  const HttpResponse saved = save(*client_, {{"profile", {{"name", "x"}}}, {"fingerprint", "abc"}});
  EXPECT_EQ(saved.status, 500);
  EXPECT_EQ(saved.json(), json({{"success", false}, {"error", "Failed to save profile"}}));
  const HttpResponse deleted = client_->send("DELETE", "/transactions/delete-learned-profile/abc");
  // The answer is 500 and not 404, because without reading the file nobody can tell whether the
  // profile exists.
  EXPECT_EQ(deleted.status, 500);
  EXPECT_EQ(deleted.json(), json({{"success", false}, {"error", "Failed to delete profile"}}));
  EXPECT_TRUE(fs::is_directory(profiles_file_));
}

// Six threads save five profiles each, 30 in all, and delete numbers 0, 2 and 4 of their own, 18
// in all. Exactly 12 must remain. An update based on an outdated read of the file would lose a
// save or bring back a deleted profile.
TEST_F(WizardTest, ConcurrentSavesAndDeletesLoseNothing) {
  constexpr int kThreads = 6;
  constexpr int kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes t while the threads run.
    threads.emplace_back([this, t] {
      auto client = same_browser();
      for (int i = 0; i < kEach; ++i) {
        const std::string key = "t" + std::to_string(t) + "p" + std::to_string(i);
        EXPECT_EQ(save(*client, {{"profile", {{"name", key}}}, {"fingerprint", key}}).status, 200);
      }
      // A thread deletes only keys it saved itself, so each delete must succeed; a 404 here would
      // mean that another thread's write had dropped the profile.
      for (int i = 0; i < kEach; i += 2) {
        const std::string key = "t" + std::to_string(t) + "p" + std::to_string(i);
        EXPECT_EQ(client->send("DELETE", "/transactions/delete-learned-profile/" + key).status,
                  200);
      }
    });
  }
  // The list and the file are read only after the last write has finished.
  for (auto& thread : threads) thread.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    // The odd numbers 1 and 3 are the ones left by the deletes.
    for (int i = 1; i < kEach; i += 2)
      expected.insert("t" + std::to_string(t) + "p" + std::to_string(i));
  }
  std::set<std::string> listed;
  const json answer = client_->get("/transactions/learned-profiles").json();
  for (const auto& profile : answer["profiles"]) {
    listed.insert(profile["fingerprint"].get<std::string>());
  }
  // Comparing sets ignores the order of the list and catches both missing and returned profiles.
  EXPECT_EQ(listed, expected);
  const json file = json::parse(*base::read_file(profiles_file_));
  // The index inside the file is checked too, since entries left behind by deletes need not show
  // in the list.
  EXPECT_EQ(file["fingerprint_index"].size(), expected.size());
}

TEST_F(WizardTest, BankPresets) {
  const HttpResponse chase = client_->get("/transactions/get-bank-preset/chase_checking");
  ASSERT_EQ(chase.status, 200);
  // The raw text is checked because the order of keys matters here: "key" comes first. Parsing
  // into nlohmann::json would sort the keys and hide it.
  EXPECT_TRUE(chase.body.starts_with(R"({"key":"chase_checking")")) << chase.body;
  // Preset keys are matched with their letter case, unlike column names.
  const HttpResponse unknown = client_->get("/transactions/get-bank-preset/Chase_Checking");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.json(), json({{"error", "Bank not found"}}));
}

TEST_F(WizardTest, LayoutAnalysisChecksTheSchemaAgainstTheFile) {
  // The scripted schema mixes three cases: "booked on" matches a header apart from its case, "Paid
  // In" matches none, and no balance column is given.
  proxy_.answer(kProxyPath, {200, json({{"success", true},
                                        {"schema",
                                         {{"name", "Odd Bank"},
                                          {"date_column", "booked on"},
                                          {"date_format", "%d/%m/%Y"},
                                          {"description_column", "Narrative"},
                                          {"amount_type", "split"},
                                          {"amount_debit_column", "Money Out"},
                                          {"amount_credit_column", "Paid In"}}}})
                                      .dump()});
  const HttpResponse answer = analyze(kOddCsv);
  ASSERT_EQ(answer.status, 200);
  const json body = answer.json();
  EXPECT_EQ(body["success"], true);
  // The name is replaced by the file's own spelling.
  EXPECT_EQ(body["schema"]["date_column"], "Booked On");
  EXPECT_EQ(body["schema"]["source"], "ai");
  // A column the service did not mention is still present in the answer, as null.
  EXPECT_EQ(body["schema"]["balance_column"], nullptr);
  // A column that is not in the file is reported here while success stays true, so the rest of the
  // schema can still be used.
  EXPECT_EQ(body["validation_errors"],
            json({"amount_credit_column: Column 'Paid In' not found in file"}));
  // Both dates are tried with the schema's %d/%m/%Y, so 15/01/2026 becomes 2026-01-15.
  EXPECT_EQ(body["date_parsing"],
            json({{"success", 2},
                  {"total", 2},
                  {"samples", {"'15/01/2026' -> 2026-01-15", "'16/01/2026' -> 2026-01-16"}}}));
  EXPECT_EQ(body["columns"], json({"Booked On", "Narrative", "Money Out", "Money In"}));
  // Analysis and scan must agree on the fingerprint, or a profile saved after an analysis would
  // not be found by the next scan.
  EXPECT_EQ(body["fingerprint"], scan("statement.csv", kOddCsv).json()["fingerprint"]);

  const auto sent = proxy_.requests().at(0);
  EXPECT_EQ(sent.headers.get("Authorization"), "Bearer proxy-secret");
  // The sample rows are sent as labelled text. The amounts have been read as numbers by then:
  // 500.00 is written as 500.0, and the empty Money In cell as nan.
  EXPECT_EQ(json::parse(sent.body)["sample_rows"][0],
            "Row 1: Booked On: 15/01/2026 | Narrative: RENT | Money Out: 500.0 | Money In: nan");
  EXPECT_TRUE(leftover_copies().empty());
}

TEST_F(WizardTest, AnAnalysisTheServiceRefusesIsAnsweredWithItsText) {
  struct Case {
    ScriptedAnswer answer;
    std::string error;
  };
  // Status codes get a text of their own, a 200 that is not JSON counts as unexpected, and an
  // error text sent by the service itself is passed on as it is.
  const std::vector<Case> cases = {
      {{401, "{}"}, "Authorization with the AI server failed. Please sign in again."},
      {{403, "{}"}, "The AI server refused this account's access to bank format analysis."},
      {{404, "{}"}, "AI analysis endpoint not available. The server may need to be updated."},
      {{503, "down"}, "AI server error (HTTP 503). Please try again later."},
      {{200, "<html></html>", "text/html"},
       "AI server returned an unexpected response (HTTP 200). The server may need to be updated."},
      {{200, R"({"success": false, "error": "Limit reached"})"}, "Limit reached"},
  };
  for (const auto& c : cases) {
    proxy_.answer(kProxyPath, c.answer);
    const HttpResponse answer = analyze(kOddCsv);
    // The endpoint itself worked, so the status stays 200 and the failure is told by "success"
    // alone.
    EXPECT_EQ(answer.status, 200) << c.error;
    EXPECT_EQ(answer.json(), json({{"success", false}, {"error", c.error}}));
  }
  // Without the proxy the analysis turns to a direct call, which needs an API key that this app
  // does not have.
  app_.config().set("USE_AI_PROXY", false);
  EXPECT_EQ(analyze(kOddCsv).json()["error"], "No Gemini API key available for direct analysis.");
  EXPECT_TRUE(leftover_copies().empty());
}

std::vector<std::string> imports_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code a missing folder gives an empty range instead of an exception, so the
  // function also works before the first import has created it.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, and the tests pick files by index and compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(WizardTest, PdfVisionEndpoints) {
  const fs::path imports = app_.config().get_string("IMPORTS_PATH");
  app_.config().set("AI_PROXY_URL", proxy_.url("/ask"));
  const std::string content = untabled_pdf();
  // The same PDF bytes are sent each time; only the file name changes.
  const auto analyze_pdf = [&](const std::string& name) {
    return client_->post_multipart("/transactions/analyze-pdf-format", {},
                                   {FilePart{"file", name, "application/pdf", content}});
  };

  // Nothing pending: only availability, and nothing to extract.
  EXPECT_EQ(client_->get("/transactions/pdf-ai-status").json(),
            json({{"available", true}, {"message", "AI Vision is ready"}}));
  EXPECT_EQ(client_->post_json("/transactions/extract-pdf-ai", json::object()).json(),
            json({{"success", false}, {"error", "No PDF file found. Please upload again."}}));
  // The name decides: the content is a real PDF, but the .csv extension is refused.
  EXPECT_EQ(analyze_pdf("statement.csv").json()["error"], "File must be a PDF");

  // A page the service cannot read: the saved PDF is gone again.
  proxy_.answer("/vision", {500, "{}"});
  const json refused = analyze_pdf("statement.PDF").json();
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(refused["error"], "AI Vision could not extract transactions from this PDF");
  EXPECT_TRUE(imports_files(imports).empty());

  vision_reads_one_purchase();
  const json read = analyze_pdf("statement.pdf").json();
  EXPECT_EQ(read, json({{"success", true},
                        {"headers", {"Date", "Description", "Debit", "Credit"}},
                        {"row_count", 1},
                        {"sample_rows", {{"2026-01-15", "SHOP", "4.50", ""}}}}));
  const auto files = imports_files(imports);
  ASSERT_EQ(files.size(), 2u);
  // The sort puts the PDF first, because after the shared stem '.' comes before '_'.
  EXPECT_TRUE(files[0].starts_with("ai_pdf_") && files[0].ends_with(".pdf")) << files[0];
  // Cutting the four characters of ".pdf" leaves the stem that ties the result to its PDF.
  EXPECT_EQ(files[1], files[0].substr(0, files[0].size() - 4) + "_ai_result.json");
  const json result = json::parse(*base::read_file(imports / files[1]));
  EXPECT_EQ(result["ai_extracted"], true);
  EXPECT_EQ(result["quality_score"], 0.85);

  app_.config().set("USE_AI_PROXY", false);
  // Availability is judged before the upload.
  const json unavailable = client_
                               ->post_multipart("/transactions/analyze-pdf-format", {},
                                                {FilePart{"other", "x.txt", "text/plain", "x"}})
                               .json();
  // The upload has the wrong field and type as well, so getting this error rather than one about
  // the file shows which check runs first.
  EXPECT_EQ(unavailable["success"], false);
  EXPECT_EQ(unavailable["error"], "AI Vision requires: AI service not configured");
}

// The rows AI vision reads from the pending PDF are planned by the extraction's POST: they are
// written beside the PDF before any preview, which shows them and writes nothing.
TEST_F(WizardTest, TheExtractionPlansThePendingPdfsVisionRows) {
  const fs::path imports = app_.config().get_string("IMPORTS_PATH");
  app_.config().set("AI_PROXY_URL", proxy_.url("/ask"));
  const std::string content = untabled_pdf();
  // The form is fetched first because the POST needs its CSRF token, and with the same client so
  // that token and session belong together.
  const std::string form = client_->get("/transactions/import-statement").body;
  ASSERT_EQ(client_
                ->post_multipart("/transactions/import-statement",
                                 {{"csrf_token", test_support::form_token(form)},
                                  {"account_choice", "new:"},
                                  {"new_account_name", "Checking"}},
                                 {FilePart{"statement_file", "statement.pdf", "application/pdf",
                                           content}})
                .status,
            302);
  vision_reads_one_purchase();
  // The request body names no file: the extraction works on the PDF that the import above left
  // pending for this session.
  ASSERT_EQ(client_->post_json("/transactions/extract-pdf-ai", json::object()).json()["success"],
            true);
  // Taken before the preview is opened, to be compared with the folder afterwards.
  const std::vector<std::string> planned = imports_files(imports);
  EXPECT_TRUE(std::any_of(planned.begin(), planned.end(), [](const std::string& name) {
    return name.ends_with("_ai_extracted.csv");
  })) << planned.size();
  const std::string page = client_->get("/transactions/import-preview").body;
  EXPECT_NE(page.find("SHOP"), std::string::npos) << page;
  EXPECT_NE(page.find("This file has"), std::string::npos) << page;
  // File names are compared, so a file added or removed by the preview would show.
  EXPECT_EQ(imports_files(imports), planned);
}

// The static folder's data subfolder holds the profiles: it is never served.
TEST(WizardStaticData, TheProfilesFileIsNotServed) {
  const fs::path source = CORBALT_SOURCE_DIR;
  test_support::TestApp app(
      {.env = {}, .overrides = {}, .prepare = [&source](const fs::path& folder) {
         // fs::remove deletes a link itself and not its target, and it throws on a folder that
         // still has contents, so the source's static files cannot be emptied by this. A real
         // folder then takes its place, and the test can write into it.
         fs::remove(folder / "static");
         fs::create_directories(folder / "static" / "data");
         fs::create_directory_symlink(source / "static" / "css", folder / "static" / "css");
         // The file has to exist, or the 404 below would prove nothing.
         base::write_file_atomic(folder / "static" / "data" / "learned_bank_profiles.json", "{}");
       }});
  auto client = app.client();
  // Signed in, so that a redirect to the login page cannot stand in for the 404.
  client->get("/auth/login");
  EXPECT_EQ(client->get("/static/data/learned_bank_profiles.json").status, 404);
  // The same file by a path with a step up and down again, which a check on the plain prefix could
  // miss.
  EXPECT_EQ(client->get("/static/data/../data/learned_bank_profiles.json").status, 404);
}

}  // namespace
