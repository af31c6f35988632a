/*
 * Sends rendered statement pages to a vision model and gathers the transactions from its JSON
 * answers into one PdfExtraction. extract_with_ai_vision checks the settings, renders the pages
 * and hands them to either the proxy road or the direct Gemini road. Both roads use the same
 * prompt and the same parse_ai_response, and collect rows page by page in page order. They differ
 * in how a failed call ends: the proxy road skips that page, while the direct road gives up the
 * whole extraction. A result without a single row is reported as an error on either road.
 */
#include "statements/readers/pdf/vision.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "ai/answers.h"
#include "ai/vision.h"
#include "base/crypto.h"
#include "base/log.h"
#include "formats/pdf.h"
#include "formats/pdf_pages.h"

namespace statements {
namespace {

using Json = nlohmann::json;

const std::vector<std::string>& default_headers() {
  static const std::vector<std::string> headers = {"Date", "Description", "Amount"};
  return headers;
}

// An unset variable gives a null pointer, which std::string must not be built from; unset and
// empty thus look the same to get_api_key.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Keeps null as a missing cell, distinct from "". Other values that are not strings become their
// JSON text, so a number 45.20 arrives as "45.2".
PdfCell cell_of(const Json& item) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_null()) return std::nullopt;
  return item.dump();
}

PageAnswer failed_page(std::string error) {
  PageAnswer answer;
  answer.error = std::move(error);
  return answer;
}

// The quality figures are fixed, not measured from the rows. Callers make sure there is at least
// one row before they come here.
PdfExtraction success_result(std::vector<PdfRow> rows, std::vector<std::string> headers,
                             int page_count) {
  PdfExtraction result;
  result.success = true;
  // Counted before the rows are moved out in the next step.
  result.row_count = static_cast<int>(rows.size());
  result.tables = std::move(rows);
  result.headers = headers.empty() ? default_headers() : std::move(headers);
  result.page_count = page_count;
  result.ai_extracted = true;
  result.quality_score = 0.85;
  result.quality_report = QualityReport{
      0.85,         "good",      {}, "AI Vision extraction complete. Review before importing.",
      std::nullopt, std::nullopt};
  return result;
}

// Rows and the first non-empty header list of the pages read so far.
struct Collected {
  std::vector<PdfRow> rows;
  std::vector<std::string> headers;

  void add(PageAnswer&& page, int number) {
    base::log::info(fmt::format("[AI Vision] Page {}: {} rows", number, page.transactions.size()));
    // The first page that brings headers names the columns for the whole result; headers of later
    // pages are dropped.
    if (headers.empty() && !page.headers.empty()) headers = std::move(page.headers);
    for (PdfRow& row : page.transactions) rows.push_back(std::move(row));
  }
};

// One page through the proxy; nullopt (after a log line) when the page brought nothing.
std::optional<PageAnswer> proxy_page(const std::string& png, const std::string& prompt,
                                     const VisionSettings& settings, int number, int total) {
  base::log::info(fmt::format("[AI Vision] Page {}/{} via proxy", number, total));
  const base::http::HttpResult reply = ai::post_page_to_vision_proxy(
      settings.ai_proxy_url, settings.proxy_credential, base::base64_encode(png), prompt,
      kVisionModel, settings.proxy_timeout);
  // A reply can arrive and still be a refusal, so both the transport and the status must be good.
  if (!reply.ok || reply.status != 200) {
    base::log::warning(
        fmt::format("[AI Vision] Page {} failed: {}", number, ai::transport_error(reply)));
    return std::nullopt;
  }
  // With exceptions switched off, malformed JSON gives a discarded value that is not an object,
  // and so ends in the "unknown" error below.
  const Json body = Json::parse(reply.body, nullptr, false);
  const bool success = body.is_object() && body.value("success", false) == true;
  // The order matters: operator[] on a const object needs the key to exist, so contains comes
  // first, and the string check precedes get.
  const bool has_answer = success && body.contains("answer") && body["answer"].is_string() &&
                          !body["answer"].get<std::string>().empty();
  if (!has_answer) {
    std::string error = "unknown";
    if (body.is_object() && body.contains("error") && body["error"].is_string()) {
      error = body["error"].get<std::string>();
    }
    base::log::warning(fmt::format("[AI Vision] Page {} proxy error: {}", number, error));
    return std::nullopt;
  }
  // The proxy's own JSON wraps the model's reply as a string, so that string is parsed a second
  // time here.
  PageAnswer page = parse_ai_response(body["answer"].get<std::string>());
  // A page without transactions also ends here, because the prompt asks for success false in that
  // case; the caller then goes on to the next page.
  if (!page.success) {
    base::log::info(
        fmt::format("[AI Vision] Page {} parse error: {}", number, page.error.value_or("")));
    return std::nullopt;
  }
  return page;
}

// A failed call on the direct road ends the whole extraction (GeminiError).
std::string gemini_page(const std::string& key, const std::string& png, const std::string& prompt,
                        const VisionSettings& settings) {
  return ai::ask_gemini_about_page(settings.gemini_api_base, key, kVisionModel,
                                   base::base64_encode(png), prompt, settings.gemini_timeout);
}

// A known Poppler folder is enough by itself; the search path is tried only without one.
bool has_pdftoppm(const VisionSettings& settings) {
  return settings.poppler_folder ||
         formats::pdf::find_on_search_path("pdftoppm", settings.search_path);
}

}  // namespace

// Leaves use_ai_proxy, the proxy address, the credential and gemini_key_setting for the caller to
// fill in.
VisionSettings VisionSettings::from_environment() {
  VisionSettings settings;
  settings.gemini_key_env = env_or_empty("GEMINI_API_KEY");
  settings.google_key_env = env_or_empty("GOOGLE_API_KEY");
  settings.poppler_folder = formats::pdf::find_poppler_path(formats::pdf::current_poppler_search());
  settings.search_path = env_or_empty("PATH");
  return settings;
}

// Empty strings are passed over: with GEMINI_API_KEY empty and GOOGLE_API_KEY "abc" the result is
// "abc", whatever the setting holds.
std::optional<std::string> get_api_key(const VisionSettings& settings) {
  for (const std::string* key :
       {&settings.gemini_key_env, &settings.google_key_env, &settings.gemini_key_setting}) {
    if (!key->empty()) return *key;
  }
  return std::nullopt;
}

// Collects every missing item rather than stopping at the first, so the message can name them all
// at once.
AiAvailability check_ai_vision_available(const VisionSettings& settings) {
  AiAvailability availability;
  if (!has_pdftoppm(settings))
    availability.missing.emplace_back("poppler binaries (pdftoppm not found)");
  const bool local_key = !settings.gemini_key_setting.empty() || !settings.gemini_key_env.empty() ||
                         !settings.google_key_env.empty();
  // The proxy road needs no local key. Its address and credential are not looked at here but in
  // extract_via_proxy, so a ready answer does not vouch for them.
  if (!settings.use_ai_proxy && !local_key) {
    availability.missing.emplace_back("AI service not configured");
  }
  availability.available = availability.missing.empty();
  if (availability.available) {
    availability.message = "AI Vision is ready";
  } else {
    availability.message = "AI Vision requires: ";
    for (std::size_t i = 0; i < availability.missing.size(); ++i) {
      availability.message += (i ? ", " : "") + availability.missing[i];
    }
  }
  return availability;
}

// The answer format here is a contract with parse_ai_response, which reads the keys success,
// headers, transactions, notes and error. Rows must follow the order of the headers, and a Balance
// column must be in both, because cells beyond the header count are cut off. Change the two
// functions together.
std::string build_extraction_prompt() {
  return R"(You are reading one page of a bank or credit-card statement. Extract every transaction shown on this image and return it as structured data.

RULES:
- Include only real transactions: each has a date, a description and an amount.
- Leave out summary rows, totals, column headers, page headers and footers, and account details.
- Write every date as YYYY-MM-DD. When the page shows only the day and month, take the year from the statement header, the statement period line or the page title.
- Decide between day-first and month-first dates from the document's language and locale.
- Keep each description whole, exactly as printed.

DEBIT AND CREDIT:
- Always use two separate columns, "Debit" and "Credit"; never a single "Amount" column.
- Debit is money going out: payments, purchases, withdrawals, fees, direct debits, card transactions.
- Credit is money coming in: salary, deposits, refunds, transfers received.
- Put each row's amount in exactly one of the two columns and leave the other as an empty string "".
- When the document has a single amount column, decide from the sign, from words that name the kind of transaction, or from the column's position.

ANSWER FORMAT: reply with JSON only, without Markdown, in this form:
{
  "success": true,
  "headers": ["Date", "Description", "Debit", "Credit"],
  "transactions": [
    ["2024-01-15", "CARD PURCHASE GROCERY STORE", "45.20", ""],
    ["2024-01-16", "PAYROLL DEPOSIT ACME LTD", "", "2500.00"]
  ],
  "notes": "optional remarks"
}
When the page shows a balance column, add a fifth column "Balance" to the headers and to every row.
When the page holds no transactions (a cover page or terms and conditions), answer:
{"success": false, "error": "No transactions found on this page", "transactions": []}

COLUMN NAMES TO LOOK FOR:
- Date: Date, Post Date, Transaction Date, Value Date
- Description: Description, Memo, Payee, Details, Libellé
- Debit: Debit, Withdrawal, Payment, Charge, Débit
- Credit: Credit, Deposit, Refund, Crédit
- Balance: Balance, Running Balance, Solde

Analyze the image now and return the JSON.)";
}

// Turns the model's text into a page, with each kind of failure reported in the page's error
// instead of thrown. Unreadable JSON is handled first, on its own, so that it can be logged; an
// answer that parses but has the wrong shape is dealt with in the second block.
PageAnswer parse_ai_response(std::string_view text) {
  const std::string cleaned = ai::strip_fence(text);
  Json answer;
  try {
    answer = Json::parse(cleaned);
  } catch (const Json::parse_error& e) {
    base::log::warning(std::string("[AI Vision] JSON parse error: ") + e.what());
    base::log::debug("[AI Vision] Raw response: " + std::string(text.substr(0, 500)));
    return failed_page(std::string("Could not parse AI response: ") + e.what());
  }
  try {
    // Thrown to reach the handler at the end of this block, which also receives the library's type
    // errors, for example when headers is not a list of strings.
    if (!answer.is_object()) throw std::runtime_error("the answer is not a JSON object");
    // A missing success key counts as failure, even when transactions are present.
    if (!answer.value("success", false)) {
      const auto error = answer.find("error");
      return failed_page(error != answer.end() && error->is_string()
                             ? error->get<std::string>()
                             : "AI indicated extraction failed");
    }
    PageAnswer page;
    page.success = true;
    page.headers = answer.contains("headers") ? answer["headers"].get<std::vector<std::string>>()
                                              : default_headers();
    // Without a transactions key the page still succeeds, with no rows.
    for (const Json& entry : answer.value("transactions", Json::array())) {
      // Entries that are not lists, or hold fewer than two cells, are passed over without failing
      // the page.
      if (!entry.is_array() || entry.size() < 2) continue;
      PdfRow row;
      // Fits each row to the headers: with four headers, a row of three cells gets "" as its
      // fourth, and a row of five loses its last.
      for (std::size_t i = 0; i < page.headers.size(); ++i) {
        row.push_back(i < entry.size() ? cell_of(entry[i]) : PdfCell(""));
      }
      page.transactions.push_back(std::move(row));
    }
    // Notes of another type are ignored, since converting them would throw and lose the whole
    // page.
    if (answer.contains("notes") && answer["notes"].is_string()) page.notes = answer["notes"];
    return page;
  } catch (const std::exception& e) {
    return failed_page(std::string("Error processing AI response: ") + e.what());
  }
}

// Sets ai_extracted on failures too: read_pdf_vision_result returns nothing for a result without
// that mark, so the message would not reach the person.
PdfExtraction ai_error_result(std::string message, int page_count) {
  PdfExtraction result;
  result.error = std::move(message);
  result.page_count = page_count;
  result.ai_extracted = true;
  return result;
}

// Missing settings are refused before any request is sent. After that a page that fails is logged
// by proxy_page and left out, so the result may hold the rows of some pages only.
PdfExtraction extract_via_proxy(const std::vector<std::string>& png_pages, int page_count,
                                const VisionSettings& settings) {
  if (settings.ai_proxy_url.empty()) return ai_error_result("Proxy URL not configured", page_count);
  if (settings.proxy_credential.empty()) {
    return ai_error_result("No proxy credential available for proxy authentication", page_count);
  }
  const std::string prompt = build_extraction_prompt();
  Collected collected;
  const int total = static_cast<int>(png_pages.size());
  for (int i = 0; i < total; ++i) {
    if (auto page = proxy_page(png_pages[i], prompt, settings, i + 1, total)) {
      collected.add(std::move(*page), i + 1);
    }
  }
  // Reached when every page failed or was empty; the reasons for single pages stand only in the
  // log.
  if (collected.rows.empty()) {
    return ai_error_result("AI Vision could not extract transactions from this PDF", page_count);
  }
  return success_result(std::move(collected.rows), std::move(collected.headers), page_count);
}

// Unlike the proxy road, a failed call stops the loop, while an answer that cannot be parsed costs
// only its own page.
PdfExtraction extract_via_local_gemini(const std::vector<std::string>& png_pages, int page_count,
                                       const VisionSettings& settings) {
  const auto key = get_api_key(settings);
  if (!key) return ai_error_result("AI Vision error: no Gemini API key available");
  const std::string prompt = build_extraction_prompt();
  Collected collected;
  const int total = static_cast<int>(png_pages.size());
  // The try stands around the whole loop, so a GeminiError on page 3 also discards the rows of
  // pages 1 and 2 and sends no further pages.
  try {
    for (int i = 0; i < total; ++i) {
      base::log::info(fmt::format("[AI Vision] Page {}/{}", i + 1, total));
      PageAnswer page = parse_ai_response(gemini_page(*key, png_pages[i], prompt, settings));
      if (page.success) {
        collected.add(std::move(page), i + 1);
      } else {
        base::log::info(
            fmt::format("[AI Vision] Page {} parse error: {}", i + 1, page.error.value_or("")));
      }
    }
  } catch (const ai::GeminiError& e) {
    base::log::warning(std::string("[AI Vision] ") + e.what());
    return ai_error_result(std::string("AI Vision error: ") + e.what());
  }
  if (collected.rows.empty()) {
    return ai_error_result("AI Vision could not extract any transactions from this PDF",
                           page_count);
  }
  return success_result(std::move(collected.rows), std::move(collected.headers), page_count);
}

// Each step returns its own error result before the next begins, so no page is sent unless the
// settings pass and the rendering brings at least one image.
PdfExtraction extract_with_ai_vision(const std::filesystem::path& file,
                                     const VisionSettings& settings, int max_pages) {
  const AiAvailability availability = check_ai_vision_available(settings);
  if (!availability.available) return ai_error_result(availability.message);

  base::log::info("[AI Vision] Converting " + file.filename().string() + " to images");
  formats::pdf::RenderOptions options;
  options.max_pages = max_pages;
  options.time_limit = settings.render_time_limit;
  options.poppler_folder = settings.poppler_folder;
  options.search_path = settings.search_path;
  const formats::pdf::RenderedPages pages = formats::pdf::render_pages_png(file, options);
  if (pages.error) {
    base::log::warning("[AI Vision] " + *pages.error);
    return ai_error_result("AI Vision error: " + *pages.error);
  }
  if (pages.png_pages.empty()) return ai_error_result("Could not convert PDF to images");
  // Counts the rendered images, not the pages of the document, which max_pages may have cut short;
  // this number becomes the result's page_count.
  const int count = static_cast<int>(pages.png_pages.size());
  base::log::info(fmt::format("[AI Vision] Converted {} pages", count));
  // The setting alone picks the road; neither one falls back on the other.
  return settings.use_ai_proxy ? extract_via_proxy(pages.png_pages, count, settings)
                               : extract_via_local_gemini(pages.png_pages, count, settings);
}

AiCostEstimate estimate_ai_cost(const std::filesystem::path& file) {
  AiCostEstimate estimate;
  // An unreadable file is priced as one page, so the estimate is still shown.
  estimate.page_count = formats::pdf::count_pages(file).value_or(1);
  estimate.estimated_cost = estimate.page_count * kVisionCostPerPage;
  char text[64];
  // Below one cent a third decimal is printed, as two would show 4 pages as 0.00: 9 pages give
  // "~$0.009" and 30 give "~$0.03".
  std::snprintf(text, sizeof text, estimate.estimated_cost < 0.01 ? "~$%.3f" : "~$%.2f",
                estimate.estimated_cost);
  estimate.cost_display = text;
  return estimate;
}

}  // namespace statements
