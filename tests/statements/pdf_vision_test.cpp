/*
 * Exercises the AI reading of statement PDFs: parsing one page's answer, choosing a key, checking
 * availability, estimating cost, and sending page images through a proxy or straight to Gemini.
 * The transport tests script answers on a local FakePeer, point VisionSettings at it, and then
 * check both the PdfExtraction and the requests the peer recorded. One-time answers are queued in
 * page order, so their position decides which page gets which answer. The two roads treat trouble
 * differently: the proxy road skips a failed page and goes on, while the Gemini road ends at the
 * first failing call.
 */
#include "statements/readers/pdf/vision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "pdf_test_files.h"
#include "support/fake_ai_providers.h"
#include "support/fake_peer.h"

namespace statements {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::json;
using test_support::FakePeer;
using test_support::gemini_says;
using test_support::ScriptedAnswer;

const std::string kVisionModelPath = test_support::FakeAiProviders::gemini_path("gemini-3.5-flash");
// One debit row and one credit row, the unused side an empty string. Every page answered with this
// adds two rows, which the row counts below rely on.
const std::string kTwoRows =
    R"({"success": true, "headers": ["Date", "Description", "Debit", "Credit", "Balance"],
        "transactions": [["2024-01-15", "SHOP", "4.50", "", "95.50"],
                         ["2024-01-16", "PAY", "", "100.00", "195.50"]]})";
// A well-formed answer in which the model itself reports failure: the call succeeded, but the page
// yields nothing.
const std::string kNoRows =
    R"({"success": false, "error": "No transactions found on this page", "transactions": []})";

// The model's text travels as a string inside the proxy's own JSON, so there are two success
// flags. The outer one stays true here even when the inner text, such as kNoRows, says false.
ScriptedAnswer proxy_says(const std::string& model_text) {
  return {200, Json{{"success", true}, {"answer", model_text}}.dump()};
}

// Fills in the details of both roads whatever `proxy` is, so a test can break one by clearing a
// single field. The real PATH is passed on because rendering pages needs pdftoppm to be found
// there.
VisionSettings settings_for(const FakePeer& peer, bool proxy) {
  VisionSettings settings;
  settings.use_ai_proxy = proxy;
  settings.ai_proxy_url = peer.url("/ask");
  settings.proxy_credential = "cred-123";
  settings.gemini_api_base = peer.base_url();
  settings.gemini_key_setting = "key-xyz";
  settings.search_path = std::getenv("PATH");
  return settings;
}

// Plain strings do for images here, since the transports only base64-encode them; no step in these
// tests decodes them as pictures.
const std::vector<std::string> kImages = {"png-1", "png-2", "png-3"};

// Gives one cell of each row, marking an absent cell "(missing)" so that it can't pass for an
// empty one. A row too short for `index` throws from at().
std::vector<std::string> column(const PdfExtraction& result, std::size_t index) {
  std::vector<std::string> out;
  for (const PdfRow& row : result.tables) out.push_back(row.at(index).value_or("(missing)"));
  return out;
}

TEST(PdfVisionParse, PageAnswers) {
  struct Case {
    const char* name;
    std::string text;
    bool success;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    std::string error;
  };
  // Without headers in the answer, three default ones apply and rows are fitted to them: a
  // one-cell row and a non-list entry are dropped, two cells are padded to three with an empty
  // one, and four are cut to three. A missing success flag counts as failure even when rows are
  // present.
  const std::vector<Case> cases = {
      {"fence with a language tag",
       "```json\n{\"success\": true, \"headers\": [\"Date\", \"Description\", \"Debit\"],"
       " \"transactions\": [[\"2024-01-02\", \"Tea\", \"3.00\"]]}\n```\n",
       true,
       {"Date", "Description", "Debit"},
       {{"2024-01-02", "Tea", "3.00"}},
       ""},
      {"default headers; short, long and non-list entries",
       R"({"success": true, "transactions": [["2024-01-02"], "text", ["2024-01-03", "Bus"],
           ["2024-01-04", "Cab", "9.00", "extra"]]})",
       true,
       {"Date", "Description", "Amount"},
       {{"2024-01-03", "Bus", ""}, {"2024-01-04", "Cab", "9.00"}},
       ""},
      {"model says no transactions", kNoRows, false, {}, {}, "No transactions found on this page"},
      {"failure without a reason",
       R"({"success": false})",
       false,
       {},
       {},
       "AI indicated extraction failed"},
      {"missing success",
       R"({"transactions": [["a", "b"]]})",
       false,
       {},
       {},
       "AI indicated extraction failed"},
  };
  for (const Case& c : cases) {
    const PageAnswer page = parse_ai_response(c.text);
    EXPECT_EQ(page.success, c.success) << c.name;
    EXPECT_EQ(page.headers, c.headers) << c.name;
    EXPECT_EQ(rows_as_text(page.transactions), c.rows) << c.name;
    EXPECT_EQ(page.error.value_or(""), c.error) << c.name;
  }
  // Text that isn't JSON and JSON with values of the wrong type are reported with different
  // prefixes.
  EXPECT_THAT(parse_ai_response("Sorry, I cannot read this").error.value_or(""),
              HasSubstr("Could not parse AI response: "));
  EXPECT_THAT(parse_ai_response(R"({"success": true, "headers": [1, 2]})").error.value_or(""),
              HasSubstr("Error processing AI response: "));
}

TEST(PdfVisionSetup, AddressKeyAndAvailability) {
  // Keys are added from the weakest source to the strongest while the earlier ones stay set, so
  // each check shows the newest overriding the rest: the setting, then the Google variable, then
  // the Gemini one.
  VisionSettings keys;
  keys.gemini_key_setting = "setting";
  EXPECT_EQ(get_api_key(keys), "setting");
  keys.google_key_env = "google";
  EXPECT_EQ(get_api_key(keys), "google");
  keys.gemini_key_env = "gemini";
  EXPECT_EQ(get_api_key(keys), "gemini");
  EXPECT_EQ(get_api_key(VisionSettings{}), std::nullopt);

  struct Case {
    bool proxy;
    std::string key;
    bool has_poppler;
    std::string message;
  };
  // Either the proxy or a key is enough for the AI service. When several things are missing, the
  // message lists them all, poppler first.
  const std::vector<Case> cases = {
      {false, "", true, "AI Vision requires: AI service not configured"},
      {true, "", true, "AI Vision is ready"},
      {false, "k", true, "AI Vision is ready"},
      {false, "", false,
       "AI Vision requires: poppler binaries (pdftoppm not found), AI service not configured"},
  };
  for (const Case& c : cases) {
    VisionSettings settings;
    settings.use_ai_proxy = c.proxy;
    settings.google_key_env = c.key;
    // Poppler is hidden through the settings alone, which leaves the process's own environment as
    // it is.
    settings.search_path = c.has_poppler ? std::getenv("PATH") : "";
    const AiAvailability availability = check_ai_vision_available(settings);
    EXPECT_EQ(availability.message, c.message);
    EXPECT_EQ(availability.available, c.message == "AI Vision is ready");
  }
}

TEST(PdfVisionSetup, CostEstimateCountsEveryPage) {
  pdf_test::TempFolder dir;
  struct Case {
    int pages;
    double cost;
    const char* display;
  };
  // Each page costs 0.001, so 25 pages make 0.025, shown rounded as 0.03. Five pages make 0.005,
  // which keeps three decimals because two would misstate it.
  for (const Case& c :
       std::vector<Case>{{25, 0.025, "~$0.03"}, {5, 0.005, "~$0.005"}, {10, 0.01, "~$0.01"}}) {
    test_pdf::PdfBuilder pdf;
    for (int i = 0; i < c.pages; ++i) pdf.new_page();
    const auto file = dir / (std::to_string(c.pages) + ".pdf");
    pdf.save(file);
    const AiCostEstimate estimate = estimate_ai_cost(file);
    EXPECT_EQ(estimate.page_count, c.pages);
    EXPECT_DOUBLE_EQ(estimate.estimated_cost, c.cost);
    EXPECT_EQ(estimate.cost_per_page, 0.001);
    EXPECT_EQ(estimate.cost_display, c.display);
  }
  // A file that can't be counted is still priced, as a single page.
  EXPECT_EQ(estimate_ai_cost(dir / "missing.pdf").cost_display, "~$0.001");
}

TEST(PdfVisionProxy, SkipsFailedPagesAndSendsTheBareCredential) {
  FakePeer peer;
  peer.answer_once("/vision", proxy_says(kTwoRows));
  peer.answer_once("/vision", {500, R"({"error": "boom"})"});
  // This page is fenced and names no headers; the result keeps the five headers of the first page.
  peer.answer_once("/vision", proxy_says("```\n" + std::string(R"({"success": true,
      "transactions": [["2024-01-20", "RENT", "900.00", ""]]})") +
                                         "\n```"));
  const PdfExtraction result = extract_via_proxy(kImages, 3, settings_for(peer, true));

  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_TRUE(result.ai_extracted);
  EXPECT_THAT(result.headers, ElementsAre("Date", "Description", "Debit", "Credit", "Balance"));
  EXPECT_THAT(column(result, 1), ElementsAre("SHOP", "PAY", "RENT"));
  EXPECT_EQ(result.row_count, 3);
  // The page that failed still counts as a page, though it adds no rows: 2 + 0 + 1 rows over 3
  // pages.
  EXPECT_EQ(result.page_count, 3);
  EXPECT_EQ(result.quality_score, 0.85);
  EXPECT_EQ(result.quality_report->grade, "good");
  EXPECT_EQ(result.quality_report->recommendation,
            "AI Vision extraction complete. Review before importing.");
  EXPECT_FALSE(result.quality_report->row_count);

  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/vision");
  // The comparison is exact, so a scheme word such as Bearer before the credential would fail it.
  EXPECT_EQ(requests[0].headers.get("Authorization"), "cred-123");
  // The second request belongs to the page that got the 500. It carries that page's image alone,
  // and the total of three requests shows that it wasn't retried.
  const Json body = Json::parse(requests[1].body);
  EXPECT_EQ(body["images"], Json::array({base::base64_encode("png-2")}));
  EXPECT_EQ(body["model"], "gemini-3.5-flash");
  EXPECT_EQ(body["prompt"], build_extraction_prompt());
}

TEST(PdfVisionProxy, FailuresGiveErrorResults) {
  FakePeer peer;
  struct Case {
    const char* name;
    std::function<void(VisionSettings&)> set_up;
    std::vector<ScriptedAnswer> answers;
    std::string error;
    std::size_t requests;
  };
  const std::string none = "AI Vision could not extract transactions from this PDF";
  // Page-level trouble of every kind here ends in the same general error after all three pages
  // were tried. A missing address or credential is refused before anything is sent, hence zero
  // requests.
  const std::vector<Case> cases = {
      {"every page without transactions",
       [](VisionSettings&) {},
       {proxy_says(kNoRows), proxy_says(kNoRows), proxy_says(kNoRows)},
       none,
       3},
      {"proxy refusals and odd bodies",
       [](VisionSettings&) {},
       {{200, R"({"success": false, "error": "quota"})"}, {200, "<html>"}, {403, "{}"}},
       none,
       3},
      {"time-out on every page",
       [](VisionSettings& s) { s.proxy_timeout = std::chrono::milliseconds(100); },
       {{200, "{}", "application/json", std::chrono::milliseconds(600)},
        {200, "{}", "application/json", std::chrono::milliseconds(600)},
        {200, "{}", "application/json", std::chrono::milliseconds(600)}},
       none,
       3},
      {"no proxy address",
       [](VisionSettings& s) { s.ai_proxy_url.clear(); },
       {},
       "Proxy URL not configured",
       0},
      {"no credential",
       [](VisionSettings& s) { s.proxy_credential.clear(); },
       {},
       "No proxy credential available for proxy authentication",
       0},
  };
  for (const Case& c : cases) {
    peer.clear();
    for (const ScriptedAnswer& a : c.answers) peer.answer_once("/vision", a);
    VisionSettings settings = settings_for(peer, true);
    // Runs after the defaults are in place, so that a case can override or clear them.
    c.set_up(settings);
    const PdfExtraction result = extract_via_proxy(kImages, 3, settings);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_TRUE(result.tables.empty() && result.headers.empty()) << c.name;
    EXPECT_FALSE(result.quality_report) << c.name;
    EXPECT_TRUE(result.ai_extracted) << c.name;
    // After a time-out the client returns while the peer may still be busy with the request, so
    // the test waits before it compares the exact count.
    EXPECT_TRUE(peer.wait_for_requests(c.requests)) << c.name;
    EXPECT_EQ(peer.request_count(), c.requests) << c.name;
  }
}

TEST(PdfVisionGemini, KeyTravelsInTheHeaderOnly) {
  FakePeer peer;
  peer.answer_once(kVisionModelPath, gemini_says(kTwoRows));
  // A page without transactions isn't a failed call, so the rows of the first page survive it.
  peer.answer_once(kVisionModelPath, gemini_says(kNoRows));
  const PdfExtraction result =
      extract_via_local_gemini({"png-1", "png-2"}, 2, settings_for(peer, false));
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_THAT(column(result, 1), ElementsAre("SHOP", "PAY"));

  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.get("x-goog-api-key"), "key-xyz");
  // Gemini also accepts a key as a query parameter, where it could end up in logged addresses; the
  // query and the path are therefore both checked.
  EXPECT_TRUE(requests[0].query.empty());
  EXPECT_THAT(requests[0].path, Not(HasSubstr("key-xyz")));
  const Json body = Json::parse(requests[0].body);
  const Json& parts = body["contents"][0]["parts"];
  EXPECT_EQ(parts[0]["inline_data"]["mime_type"], "image/png");
  EXPECT_EQ(parts[0]["inline_data"]["data"], base::base64_encode("png-1"));
  EXPECT_EQ(parts[1]["text"], build_extraction_prompt());
  EXPECT_EQ(body["generationConfig"]["temperature"], 0);
}

TEST(PdfVisionGemini, FirstFailingCallEndsTheExtraction) {
  FakePeer peer;
  struct Case {
    const char* name;
    std::vector<ScriptedAnswer> answers;
    std::chrono::milliseconds timeout;
    std::string error;
    // Stays 0 when a call fails and is the given number of pages when every call was answered.
    int page_count;
  };
  // In the first case the two rows already read from page 1 are discarded with the error. In the
  // last, "not json" arrives as proper model text, so it only leaves its page empty and doesn't
  // stop the run.
  const std::vector<Case> cases = {
      {"server error on page 2",
       {gemini_says(kTwoRows), {500, "{}"}},
       std::chrono::seconds(5),
       "AI Vision error: Gemini request failed: HTTP 500",
       0},
      {"time-out",
       {{200, "{}", "application/json", std::chrono::milliseconds(600)}},
       std::chrono::milliseconds(100),
       "AI Vision error: Gemini request failed: the request timed out",
       0},
      {"answer without text",
       {{200, R"({"candidates": []})"}},
       std::chrono::seconds(5),
       "AI Vision error: Gemini returned no text",
       0},
      {"candidate of the wrong shape",
       {{200, R"({"candidates": [1]})"}},
       std::chrono::seconds(5),
       "AI Vision error: Gemini returned no text",
       0},
      {"no page with transactions",
       {gemini_says(kNoRows), gemini_says("not json")},
       std::chrono::seconds(5),
       "AI Vision could not extract any transactions from this PDF",
       2},
  };
  for (const Case& c : cases) {
    peer.clear();
    for (const ScriptedAnswer& a : c.answers) peer.answer_once(kVisionModelPath, a);
    VisionSettings settings = settings_for(peer, false);
    settings.gemini_timeout = c.timeout;
    const PdfExtraction result = extract_via_local_gemini({"png-1", "png-2"}, 2, settings);
    EXPECT_FALSE(result.success) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
    EXPECT_EQ(result.page_count, c.page_count) << c.name;
    EXPECT_TRUE(result.tables.empty()) << c.name;
  }
}

TEST(PdfVisionEndToEnd, RendersAtMostTenPagesAndChecksAvailabilityFirst) {
  pdf_test::TempFolder dir;
  test_pdf::PdfBuilder pdf;
  for (int i = 0; i < 12; ++i) pdf.new_page().text(72, 72, "Page " + std::to_string(i + 1));
  pdf.save(dir / "long.pdf");

  FakePeer peer;
  // A standing answer, unlike answer_once, serves every page: 10 of the 12 pages at two rows each
  // give 20 rows.
  peer.answer("/vision", proxy_says(kTwoRows));
  const PdfExtraction result = extract_with_ai_vision(dir / "long.pdf", settings_for(peer, true));
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.page_count, 10);
  EXPECT_EQ(result.row_count, 20);
  const std::string png = *base::base64_decode(
      Json::parse(peer.requests().front().body)["images"][0].get<std::string>());
  // A PNG file starts with one non-text byte followed by the letters PNG, so the check starts at
  // index 1. It shows that a real rendered image was sent.
  EXPECT_EQ(png.substr(1, 3), "PNG");

  // Drops the requests of the first run; otherwise the zero count below couldn't hold.
  peer.clear();
  VisionSettings off = settings_for(peer, false);
  off.gemini_key_setting.clear();
  const PdfExtraction refused = extract_with_ai_vision(dir / "long.pdf", off);
  EXPECT_EQ(refused.error, "AI Vision requires: AI service not configured");
  EXPECT_EQ(refused.page_count, 0);
  EXPECT_EQ(peer.request_count(), 0u);

  VisionSettings unreadable = settings_for(peer, true);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // extraction opens the file. The settings are complete, so the availability check passes and the
  // error comes from pdftoppm.
  std::ofstream(dir / "junk.pdf") << "junk";
  EXPECT_THAT(extract_with_ai_vision(dir / "junk.pdf", unreadable).error.value_or(""),
              HasSubstr("AI Vision error: pdftoppm failed"));
}

}  // namespace
}  // namespace statements
