/*
 * Runs the bank format analysis against a local fake server and checks what is sent, what is
 * accepted and how failures are worded. The settings choose one of two routes: through the proxy
 * with a bearer credential, or straight to Gemini with an API key. On both, run() hands over the
 * same small table and returns nothing on success, with the schema filled in, or else the error
 * text. The last tests need no network: they check a schema's column names and date format against
 * a table.
 */
#include "statements/ai_schema_analyzer.h"

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "formats/csv.h"
#include "support/fake_ai_providers.h"
#include "support/fake_peer.h"

namespace statements {
namespace {

using nlohmann::ordered_json;
using test_support::FakePeer;
using test_support::gemini_says;
using test_support::ScriptedAnswer;
using namespace std::chrono_literals;

constexpr const char* kProxyPath = "/api/analyze-bank-format";
// Contains the model's name, so a switch to another model in the analyzer means changing this path
// as well.
const std::string kSchemaModelPath =
    test_support::FakeAiProviders::gemini_path("gemini-3.1-pro-preview");

formats::Table sample(std::string_view csv) {
  formats::CsvOptions options;
  // Number typing turns -4.5 and 12 into numeric cells, which is why 12 is later written as 12.0.
  options.typing = formats::CellTyping::Numbers;
  return formats::read_csv_bytes(csv, options);
}

// Parsed once and kept for the whole run, so the returned reference stays valid. The second row
// has no description, to cover gaps.
const formats::Table& coffee() {
  static const formats::Table table =
      sample("Date,Description,Amount\n01/15/2026,COFFEE SHOP,-4.5\n01/16/2026,,12\n");
  return table;
}

SchemaAnalysisSettings proxy_settings(const FakePeer& peer) {
  SchemaAnalysisSettings settings;
  settings.use_ai_proxy = true;
  settings.cloud_proxy_url = peer.base_url();
  settings.proxy_credential = "proxy-secret";
  // Short, so that a request that hangs fails the test quickly.
  settings.proxy_timeout = 2s;
  return settings;
}

SchemaAnalysisSettings direct_settings(const FakePeer& peer) {
  SchemaAnalysisSettings settings;
  settings.gemini_api_base = peer.base_url();
  // Both key sources are filled with different values, so a test can tell which of them was used.
  settings.gemini_key_setting = "config-key";
  settings.google_key_env = "google-key";
  settings.gemini_timeout = 2s;
  return settings;
}

ScriptedAnswer json_answer(int status, ordered_json body) {
  return {status, body.dump()};
}


// The result is the error text, and nullopt means success. The schema comes back through the
// second parameter.
std::optional<std::string> run(const SchemaAnalysisSettings& settings, ordered_json& schema) {
  return analyze_with_ai(coffee().columns, coffee(), settings, schema);
}

TEST(SampleRows, NameEveryCellAndWriteGapsAsNan) {
  EXPECT_EQ(
      format_sample_rows(coffee()),
      (std::vector<std::string>{"Row 1: Date: 01/15/2026 | Description: COFFEE SHOP | Amount: -4.5",
                                "Row 2: Date: 01/16/2026 | Description: nan | Amount: 12.0"}));
  // The second argument limits how many rows are written.
  EXPECT_EQ(format_sample_rows(coffee(), 1).size(), 1u);
}

TEST(ProxyRoute, SendsHeadersAndRowsWithTheCredentialAndTakesTheSchema) {
  FakePeer peer;
  peer.answer(kProxyPath,
              json_answer(200, {{"success", true},
                                {"schema", {{"name", "Coffee Bank"}, {"date_column", "Date"}}}}));
  ordered_json schema;
  // Has to exist before the call, as it collects what is logged from here on.
  base::log::Capture log;
  EXPECT_EQ(run(proxy_settings(peer), schema), std::nullopt);
  EXPECT_EQ(schema["name"], "Coffee Bank");
  EXPECT_EQ(schema["source"], "ai");
  // The T separates date and time in an ISO timestamp; the exact moment isn't fixed here, so only
  // the form is checked.
  EXPECT_TRUE(schema["analyzed_at"].get<std::string>().find('T') != std::string::npos);
  EXPECT_TRUE(log.contains("Proxy AI analysis successful: Coffee Bank"));
  // The credential travels in the request header but must not turn up in the log.
  EXPECT_FALSE(log.contains("proxy-secret"));

  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].headers.get("Authorization"), "Bearer proxy-secret");
  const auto body = ordered_json::parse(requests[0].body);
  EXPECT_EQ(body["headers"], (std::vector<std::string>{"Date", "Description", "Amount"}));
  EXPECT_EQ(body["sample_rows"][0],
            "Row 1: Date: 01/15/2026 | Description: COFFEE SHOP | Amount: -4.5");
  // The proxy receives only the headers and rows. The direct route, in contrast, sends a prompt
  // with the table written into it.
  EXPECT_FALSE(body.contains("prompt"));
}

TEST(ProxyRoute, EveryRefusalHasItsOwnText) {
  struct Case {
    ScriptedAnswer answer;
    std::string error;
  };
  // 401, 403, 404 and the 5xx answers get a fixed text whatever the body says, so a 500 fails even
  // with a usable schema. For 200 and 400 the body decides: its own error text is passed on, and
  // an empty schema counts as a failure, with "Unknown proxy error" when no text is given.
  const std::vector<Case> cases = {
      {json_answer(403, {{"error", "x"}}),
       "The AI server refused this account's access to bank format analysis."},
      {json_answer(401, {}), "Authorization with the AI server failed. Please sign in again."},
      {json_answer(404, {}),
       "AI analysis endpoint not available. The server may need to be updated."},
      {{502, "<html>bad gateway</html>", "text/html"},
       "AI server error (HTTP 502). Please try again later."},
      {json_answer(500, {{"success", true}, {"schema", {{"a", 1}}}}),
       "AI server error (HTTP 500). Please try again later."},
      {{200, "<html>login</html>", "text/html"},
       "AI server returned an unexpected response (HTTP 200). The server may need to be updated."},
      {json_answer(200, {{"success", true}, {"schema", ordered_json::object()}}),
       "Unknown proxy error"},
      {json_answer(200,
                   {{"success", true}, {"schema", ordered_json::object()}, {"error", "empty"}}),
       "empty"},
      {json_answer(200, {{"success", false}, {"error", "Monthly limit reached"}}),
       "Monthly limit reached"},
      {json_answer(400, {{"success", false}, {"error", "bad rows"}}), "bad rows"},
  };
  FakePeer peer;
  for (const auto& c : cases) {
    peer.answer(kProxyPath, c.answer);
    ordered_json schema;
    EXPECT_EQ(run(proxy_settings(peer), schema), c.error) << c.answer.body;
    // A failed analysis leaves the caller's schema untouched.
    EXPECT_TRUE(schema.is_null());
  }
  // A 400 with a usable answer is a success.
  peer.answer(kProxyPath, json_answer(400, {{"success", true}, {"schema", {{"name", "B"}}}}));
  ordered_json schema;
  EXPECT_EQ(run(proxy_settings(peer), schema), std::nullopt);

  base::log::Capture log;
  peer.answer(kProxyPath, {200, std::string(300, 'x'), "text/plain"});
  run(proxy_settings(peer), schema);
  EXPECT_TRUE(
      log.contains(base::log::Level::Error,
                   "Proxy returned non-JSON response (HTTP 200): " + std::string(200, 'x')));
  // 300 characters were sent. Finding 200 of them in the log but not 201 shows exactly where the
  // text is cut.
  EXPECT_FALSE(log.contains(std::string(201, 'x')));
}

TEST(ProxyRoute, TransportFailures) {
  FakePeer peer;
  // The answer comes after 700 ms while the client waits only 200 ms, so the timeout is certain to
  // be reached first.
  peer.answer(kProxyPath, {200, "{}", "application/json", 700ms});
  SchemaAnalysisSettings slow = proxy_settings(peer);
  slow.proxy_timeout = 200ms;
  ordered_json schema;
  EXPECT_EQ(run(slow, schema), "AI analysis timed out. Please try again.");

  SchemaAnalysisSettings closed = proxy_settings(peer);
  // Nothing is expected to listen on port 1, so the connection is refused at once and the message
  // differs from that of a timeout.
  closed.cloud_proxy_url = "http://127.0.0.1:1";
  EXPECT_EQ(run(closed, schema), "Could not connect to AI server. Check your internet connection.");

  SchemaAnalysisSettings bad = proxy_settings(peer);
  // A scheme the client can't use falls under the general message. Only its beginning is compared,
  // as the rest is detail.
  bad.cloud_proxy_url = "ftp://127.0.0.1";
  const auto error = run(bad, schema);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->starts_with("Proxy error: ")) << *error;
}

TEST(DirectRoute, AsksTheModelWithTheKeyInAHeader) {
  FakePeer peer;
  // The model wraps its JSON in a Markdown code fence, which has to be removed before parsing.
  peer.answer(kSchemaModelPath,
              gemini_says("```json\n{\"name\": \"Coffee\", \"date_column\": \"Date\", "
                          "\"date_format\": \"%m/%d/%Y\", \"description_column\": "
                          "\"Description\", \"amount_type\": \"single\"}\n```"));
  ordered_json schema;
  EXPECT_EQ(run(direct_settings(peer), schema), std::nullopt);
  EXPECT_EQ(schema["name"], "Coffee");
  EXPECT_EQ(schema["source"], "ai");

  const auto request = peer.requests().at(0);
  EXPECT_EQ(request.path, kSchemaModelPath);
  // The key goes in a header, so the address carries no query at all.
  EXPECT_TRUE(request.query.empty());
  EXPECT_EQ(request.headers.get("x-goog-api-key"), "google-key");  // environment before setting
  const auto body = ordered_json::parse(request.body);
  EXPECT_FALSE(body.contains("generationConfig"));
  const std::string prompt = body["contents"][0]["parts"][0]["text"];
  EXPECT_NE(prompt.find("\"Date\", \"Description\", \"Amount\""), std::string::npos);
  // The heading gives the real number of rows, 2 for this table, followed by the same row text as
  // in the proxy request.
  EXPECT_NE(prompt.find("First 2 Data Rows:\nRow 1: Date: 01/15/2026"), std::string::npos);
  EXPECT_NE(prompt.find("| Amount: 12.0"), std::string::npos);
}

TEST(DirectRoute, Failures) {
  struct Case {
    ScriptedAnswer answer;
    std::string error;
  };
  // Text before the code fence makes the answer invalid JSON. An empty date_format counts as
  // missing, just like the absent amount_type. "[1]" is valid JSON but not an object, so it gets a
  // message of its own. The last answer takes 700 ms against a limit of 300 ms.
  const std::vector<Case> cases = {
      {gemini_says("Here it is:\n```json\n{}\n```"), "AI returned invalid JSON: "},
      {gemini_says("{\"date_column\": \"Date\", \"date_format\": \"\", \"description_column\": "
                   "\"Description\"}"),
       "AI response missing required fields: ['date_format', 'amount_type']"},
      {gemini_says("[1]"), "AI analysis failed: the answer is not a JSON object"},
      {json_answer(500, {{"error", "overloaded"}}),
       "AI analysis failed: Gemini request failed: HTTP 500"},
      {{200, "{}", "application/json", 700ms},
       "AI analysis failed: Gemini request failed: the request timed out"},
  };
  FakePeer peer;
  SchemaAnalysisSettings settings = direct_settings(peer);
  settings.gemini_timeout = 300ms;
  for (const auto& c : cases) {
    peer.answer(kSchemaModelPath, c.answer);
    ordered_json schema;
    const auto error = run(settings, schema);
    ASSERT_TRUE(error) << c.error;
    // Compares only the start, because the invalid JSON message goes on with details that aren't
    // fixed here.
    EXPECT_TRUE(error->starts_with(c.error)) << *error;
  }
  SchemaAnalysisSettings keyless = direct_settings(peer);
  // direct_settings() fills both key sources, so both have to be emptied to reach this message.
  keyless.gemini_key_setting.clear();
  keyless.google_key_env.clear();
  ordered_json schema;
  EXPECT_EQ(run(keyless, schema), "No Gemini API key available for direct analysis.");
}

TEST(Validation, RepairsLetterCaseAndListsMissingColumns) {
  const formats::Table table = sample("Posting Date,Description,Amount\n01/15/2026,A,1\n");
  // Each field shows one rule: "posting date" differs only in case and is rewritten to the file's
  // spelling, "Value" isn't in the file and is reported but kept, and an empty name is passed
  // over. The fallback column "Nowhere" doesn't exist either, yet it isn't reported.
  ordered_json schema = {{"date_column", "posting date"},
                         {"description_column", "Description"},
                         {"amount_column", "Value"},
                         {"amount_debit_column", ""},
                         {"description_fallback_column", "Nowhere"}};
  EXPECT_EQ(validate_schema_against_data(schema, table),
            (std::vector<std::string>{"amount_column: Column 'Value' not found in file"}));
  EXPECT_EQ(schema["date_column"], "Posting Date");
  EXPECT_EQ(schema["amount_column"], "Value");
  EXPECT_EQ(schema["amount_debit_column"], "");
  // After validation each known column field is present, and those the schema lacked are null, so
  // later code can read them without checking first.
  for (const auto field : kSchemaColumnFields) EXPECT_TRUE(schema.contains(std::string(field)));
  EXPECT_EQ(schema["balance_column"], nullptr);
}

TEST(DateTest, TriesTheFirstFiveCells) {
  // The first five cells are two dates and three blanks. Blanks aren't counted, so the total is 2,
  // and the date in the sixth row is never reached.
  const formats::Table table =
      sample("Date,Amount\n01/15/2026,1\n01/16/2026,2\n,3\n,4\n,5\n01/17/2026,6\n");
  struct Case {
    ordered_json schema;
    int parsed;
    int total;
    std::vector<std::string> samples;
  };
  // With day first, 01/15/2026 would need a month 15 and fails. With "%m/%d" the year is left
  // over, which also counts as a failure. The column name must match exactly here, so "date" finds
  // nothing and gives 0 of 0, as does a schema with no date format.
  const std::vector<Case> cases = {
      {{{"date_column", "Date"}, {"date_format", "%m/%d/%Y"}},
       2,
       2,
       {"'01/15/2026' -> 2026-01-15", "'01/16/2026' -> 2026-01-16"}},
      {{{"date_column", "Date"}, {"date_format", "%d/%m/%Y"}},
       0,
       2,
       {"'01/15/2026' -> FAILED", "'01/16/2026' -> FAILED"}},
      {{{"date_column", "Date"}, {"date_format", "%m/%d"}},
       0,
       2,
       {"'01/15/2026' -> FAILED", "'01/16/2026' -> FAILED"}},
      {{{"date_column", "date"}, {"date_format", "%m/%d/%Y"}}, 0, 0, {}},
      {{{"date_column", "Date"}}, 0, 0, {}},
  };
  for (const auto& c : cases) {
    const DateParsing result = test_date_parsing(c.schema, table);
    EXPECT_EQ(result.parsed, c.parsed) << c.schema.dump();
    EXPECT_EQ(result.total, c.total) << c.schema.dump();
    EXPECT_EQ(result.samples, c.samples) << c.schema.dump();
  }
  // The dates contain a comma, so they are quoted in the CSV. "Feb 30, 2026" fits the format but
  // is no real day, so it must fail as well.
  const formats::Table months = sample("Date\n\"Jan 15, 2026\"\n\"Feb 30, 2026\"\n");
  EXPECT_EQ(
      test_date_parsing({{"date_column", "Date"}, {"date_format", "%b %d, %Y"}}, months).samples,
      (std::vector<std::string>{"'Jan 15, 2026' -> 2026-01-15", "'Feb 30, 2026' -> FAILED"}));
}

}  // namespace
}  // namespace statements
