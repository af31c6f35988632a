/*
 * Asks an AI model for the import schema of a bank file and checks the reply against that file's
 * rows. analyze_with_ai renders the sample rows, sends them by one of two routes and turns
 * exceptions into error text. Both routes end in a SchemaAnalysis and stamp the schema they accept
 * with its source and time. validate_schema_against_data belongs before test_date_parsing, because
 * it rewrites column names to the file's own spelling and the date test looks its column up by
 * exact name.
 */
#include "statements/ai_schema_analyzer.h"

#include <fmt/format.h>

#include <locale.h>
#include <algorithm>
#include <clocale>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ai/answers.h"
#include "ai/requests.h"
#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/table.h"
#include "statements/commit/learned_profiles.h"

namespace statements {

namespace http = base::http;
using nlohmann::ordered_json;

// The key names are a contract with the code below: kRequiredFields, kSchemaColumnFields and
// test_date_parsing look them up literally, so renaming one here means renaming it there. Only the
// three exact placeholders are replaced, which is why the braces of the JSON example can stand
// unescaped.
const std::string_view SCHEMA_ANALYSIS_PROMPT =
    R"(You are analyzing a bank statement CSV file to create an import schema.

SAMPLE DATA:
Column Headers: {headers}

First {row_count} Data Rows:
{sample_rows}

TASK:
1. Identify the column that holds the transaction date.
2. Determine the date format from the actual values shown.
3. Identify the column that holds the description or memo.
4. Determine how amounts are represented: one column with signs, separate debit and credit columns, or an amount with a type indicator column.

DATE FORMAT RULES (judge from the actual values):
- Month first, like 01/15/2026 or 1/15/2026: "%m/%d/%Y"
- Day first, like 15/01/2026 or 15/1/2026: "%d/%m/%Y"
- ISO, like 2026-01-15: "%Y-%m-%d"
- Year first with slashes, like 2026/01/15: "%Y/%m/%d"
- Short month name, like Jan 15, 2026: "%b %d, %Y"
- Full month name, like January 15, 2026: "%B %d, %Y"
- Like 15-Jan-2026 or 15-Jan-26: "%d-%b-%Y" or "%d-%b-%y"
When a date is ambiguous (01/02/2026), reflect that in the confidence.

AMOUNT RULES:
A. One signed amount column: negative values for expenses and debits, positive for income and credits. amount_type "single".
B. Separate columns for debits and credits (named like Debit and Credit, Withdrawals and Deposits, Money Out and Money In). amount_type "split".
C. One always-positive amount column and a type column saying Credit or Debit, or CR or DR. amount_type "single" with type_column set.

OUTPUT: return only a valid JSON object, with no markdown and no explanation, with exactly these keys:
{
  "name": "suggested name of the bank or layout",
  "header_rows": 1,
  "skip_rows": 0,
  "date_column": "exact header of the date column",
  "date_format": "strptime format such as %m/%d/%Y",
  "description_column": "exact header of the description column",
  "description_fallback_column": "second description column or null",
  "amount_type": "single or split",
  "amount_column": "signed amount column when single, else null",
  "amount_debit_column": "money-out column when split, else null",
  "amount_credit_column": "money-in column when split, else null",
  "type_column": "credit/debit indicator column or null",
  "type_credit_value": "value of the type column that means credit, or null",
  "type_debit_value": "value of the type column that means debit, or null",
  "check_number_column": "check number column or null",
  "balance_column": "running balance column or null",
  "confidence": 0.95,
  "notes": "short explanation of what you found"
}

Column names must match the headers exactly, letter case included. date_format must be a valid strptime format. Return nothing but the JSON object.)";

namespace {

// Counts rows looked at, not dates tried: a blank cell among the first five uses up its place.
constexpr std::size_t kDateSampleCells = 5;

// Holds either a schema or an error, never both. analyze_with_ai relies on this, since it returns
// `error` as it is and an empty one means success.
struct SchemaAnalysis {
  std::optional<ordered_json> schema;
  std::optional<std::string> error;
};
constexpr std::size_t kLoggedBodyChars = 200;
// The amount columns are not listed because which of them is filled depends on amount_type: one
// column for "single", two for "split".
constexpr const char* kRequiredFields[] = {"date_column", "date_format", "description_column",
                                           "amount_type"};

// The search resumes after the inserted value, so a value that itself contains the placeholder is
// not expanded again and the loop ends.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Used for log lines only, so a missing or non-string name falls back to a word instead of failing
// the analysis.
std::string schema_name(const ordered_json& schema) {
  const auto name = schema.find("name");
  return name != schema.end() && name->is_string() ? name->get<std::string>() : "Unknown";
}

// Overwrites whatever the model or the proxy may have sent under these two keys.
void mark_as_analyzed(ordered_json& schema) {
  schema["source"] = "ai";
  schema["analyzed_at"] = local_iso_timestamp();
}

SchemaAnalysis failure(std::string error) {
  return {std::nullopt, std::move(error)};
}

// An empty or non-string "error" counts as none, so the user is never shown a blank message.
std::string error_text_of(const ordered_json& answer) {
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string() &&
      !answer["error"].get_ref<const std::string&>().empty()) {
    return answer["error"].get<std::string>();
  }
  return "Unknown proxy error";
}

// Sorts a reply by status first and by body second. The statuses tested here get a fixed text
// whatever the body says; others, such as 400 or 429, go on to the JSON so that the proxy's own
// "error" text can be shown.
SchemaAnalysis read_proxy_answer(const http::HttpResult& reply) {
  const long status = reply.status;
  if (status == 403) {
    return failure("The AI server refused this account's access to bank format analysis.");
  }
  if (status == 401)
    return failure("Authorization with the AI server failed. Please sign in again.");
  if (status == 404) {
    return failure("AI analysis endpoint not available. The server may need to be updated.");
  }
  if (status >= 500) {
    return failure(fmt::format("AI server error (HTTP {}). Please try again later.", status));
  }
  // With exceptions switched off, a malformed body gives a discarded value, which the next test
  // turns into a message of its own.
  const ordered_json answer = ordered_json::parse(reply.body, nullptr, false);
  if (answer.is_discarded()) {
    // Only the first 200 bytes are logged, which keeps a long HTML error page out of the log.
    base::log::error(fmt::format("Proxy returned non-JSON response (HTTP {}): {}", status,
                                 reply.body.substr(0, kLoggedBodyChars)));
    return failure(fmt::format(
        "AI server returned an unexpected response (HTTP {}). The server may need to be updated.",
        status));
  }
  // The object test has to come first, because value() throws on an array or a scalar. An empty
  // schema object is refused like a missing one, and with no "error" text beside it the user sees
  // "Unknown proxy error". The required fields are not checked on this route, only on the direct
  // one.
  const bool success = answer.is_object() && answer.value("success", false) == true;
  if (!success || !answer.contains("schema") || !answer["schema"].is_object() ||
      answer["schema"].empty()) {
    return failure(error_text_of(answer));
  }
  ordered_json schema = answer["schema"];
  mark_as_analyzed(schema);
  base::log::info("Proxy AI analysis successful: " + schema_name(schema));
  return {std::move(schema), std::nullopt};
}

SchemaAnalysis analyze_via_proxy(const std::vector<std::string>& headers,
                                 const std::vector<std::string>& sample_rows,
                                 const SchemaAnalysisSettings& settings) {
  base::log::info("CLOUD PROXY MODE: Routing bank format analysis through proxy");
  base::log::info("Sending bank format analysis to proxy: " + settings.cloud_proxy_url);
  // Statement text may hold bytes that are not valid UTF-8. The replace handler writes U+FFFD for
  // them, where the default handler would throw and lose the whole analysis.
  std::string body = ordered_json{{"headers", headers}, {"sample_rows", sample_rows}}.dump(
      -1, ' ', false, ordered_json::error_handler_t::replace);
  const http::HttpResult reply = ai::post_cloud_proxy(
      settings.cloud_proxy_url + "/api/analyze-bank-format", settings.proxy_credential,
      std::move(body), settings.proxy_timeout, ai::ProxyAuth::bearer_if_set);
  // HTTP statuses are judged in read_proxy_answer; the branches below deal with requests that
  // brought back no usable reply. Time-out and connection failures get wording a user can act on,
  // and the rest carry the transport's text.
  if (reply.ok) return read_proxy_answer(reply);
  if (reply.error_kind == http::ErrorKind::Timeout) {
    return failure("AI analysis timed out. Please try again.");
  }
  if (reply.error_kind == http::ErrorKind::Connection) {
    return failure("Could not connect to AI server. Check your internet connection.");
  }
  base::log::error("Proxy analysis error: " + ai::transport_error(reply));
  return failure("Proxy error: " + ai::transport_error(reply));
}

// The first non-empty key wins, in the order listed: both environment values come before the
// stored setting.
std::optional<std::string> gemini_key(const SchemaAnalysisSettings& settings) {
  for (const std::string* key :
       {&settings.gemini_key_env, &settings.google_key_env, &settings.gemini_key_setting}) {
    if (!key->empty()) return *key;
  }
  return std::nullopt;
}

std::string quoted_headers(const std::vector<std::string>& headers) {
  return base::quoted_list(headers, '"');
}

// Null, an empty string and an empty object or array count as absent. Numbers and booleans count
// as present, even 0 and false.
bool is_present(const ordered_json& schema, const char* field) {
  const auto value = schema.find(field);
  if (value == schema.end() || value->is_null()) return false;
  if (value->is_string()) return !value->get_ref<const std::string&>().empty();
  return !(value->is_object() || value->is_array()) || !value->empty();
}

// Python's repr of a list of names: ['date_format', 'amount_type'].
std::string list_repr(const std::vector<std::string>& names) {
  return "[" + base::quoted_list(names, '\'') + "]";
}

// Turns the model's text into a schema. The fence is stripped first because models often wrap JSON
// in a Markdown code block although the prompt forbids it.
SchemaAnalysis read_model_answer(const std::string& text) {
  ordered_json schema;
  try {
    schema = ordered_json::parse(ai::strip_fence(text));
  } catch (const ordered_json::parse_error& e) {
    return failure(std::string("AI returned invalid JSON: ") + e.what());
  }
  // find() below is meant for objects, so an array or a bare value has to be stopped here. This
  // case leaves as an exception, unlike the other failures in this method, which are returned.
  if (!schema.is_object()) throw ai::GeminiError("the answer is not a JSON object");
  // Collects every missing field before failing, so that one message names them all.
  std::vector<std::string> missing;
  for (const char* field : kRequiredFields) {
    if (!is_present(schema, field)) missing.emplace_back(field);
  }
  if (!missing.empty())
    return failure("AI response missing required fields: " + list_repr(missing));
  mark_as_analyzed(schema);
  base::log::info("Direct AI analysis successful: " + schema_name(schema));
  return {std::move(schema), std::nullopt};
}

// Fills the prompt, posts it and reads the answer. It has its own catch so that a failure is
// logged as belonging to the direct route; analyze_with_ai would otherwise report it in general
// terms.
SchemaAnalysis analyze_directly(const std::vector<std::string>& headers,
                                const std::vector<std::string>& sample_rows,
                                const SchemaAnalysisSettings& settings) {
  base::log::info("LOCAL MODE: Direct Gemini API call for bank format analysis");
  const auto key = gemini_key(settings);
  if (!key) return failure("No Gemini API key available for direct analysis.");
  std::string prompt(SCHEMA_ANALYSIS_PROMPT);
  replace_all(prompt, "{headers}", quoted_headers(headers));
  replace_all(prompt, "{row_count}", std::to_string(sample_rows.size()));
  // The rows go in last, so cell text that happens to look like one of the other placeholders is
  // left as it stands.
  replace_all(prompt, "{sample_rows}", base::join(sample_rows, "\n"));
  try {
    base::log::info("Direct Gemini API call for schema analysis...");
    // The nested braces build {"contents": [{"parts": [{"text": prompt}]}]}, where each extra pair
    // makes an array of one element. Adding or dropping a pair changes the shape of the request.
    std::string body = ordered_json{{"contents", {{{"parts", {{{"text", prompt}}}}}}}}.dump(
        -1, ' ', false, ordered_json::error_handler_t::replace);
    const std::string text =
        ai::gemini_text(ai::post_gemini_generate(settings.gemini_api_base, "v1beta", kSchemaModel,
                                                 *key, std::move(body), settings.gemini_timeout));
    return read_model_answer(text);
  } catch (const std::exception& e) {
    base::log::error(std::string("Direct AI analysis error: ") + e.what());
    return failure(std::string("AI analysis failed: ") + e.what());
  }
}

// Full match of `format` by the C library's rules, English month names; a day the
// calendar does not have fails too.
std::optional<base::Date> parse_with_format(const std::string& text, const std::string& format) {
  // Made once and kept for the life of the process. A fixed "C" locale keeps "Jan" and "January"
  // readable whatever locale the process runs in.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  std::tm parts{};
  const char* end = strptime_l(text.c_str(), format.c_str(), &parts, c_locale);
  // Text left over means the format does not fit: "2026-01-15 10:30" read with "%Y-%m-%d" stops at
  // the blank and fails.
  if (end == nullptr || *end != '\0') return std::nullopt;
  // tm counts years from 1900 and months from 0, so 01/15/2026 arrives as tm_year 126 and tm_mon 0
  // and becomes 2026, 1, 15.
  return base::make_date(parts.tm_year + 1900, static_cast<unsigned>(parts.tm_mon + 1),
                         static_cast<unsigned>(parts.tm_mday));
}

// Null, missing and non-string values all come back as "", which test_date_parsing takes as
// nothing to test.
std::string text_field(const ordered_json& schema, const char* key) {
  const auto value = schema.find(key);
  return value != schema.end() && value->is_string() ? value->get<std::string>() : "";
}

}  // namespace

// On failure `schema` keeps what the caller had in it, since it is assigned only when the analysis
// holds one. The catch also covers the rendering of the rows and the proxy route, which has no
// handler of its own.
std::optional<std::string> analyze_with_ai(const std::vector<std::string>& headers,
                                           const formats::Table& sample,
                                           const SchemaAnalysisSettings& settings,
                                           ordered_json& schema) {
  try {
    const std::vector<std::string> rows = format_sample_rows(sample);
    SchemaAnalysis analysis = settings.use_ai_proxy ? analyze_via_proxy(headers, rows, settings)
                                                    : analyze_directly(headers, rows, settings);
    if (analysis.schema) schema = std::move(*analysis.schema);
    return analysis.error;
  } catch (const std::exception& e) {
    base::log::error(std::string("AI analysis error: ") + e.what());
    return std::string("AI analysis failed: ") + e.what();
  }
}

std::vector<std::string> format_sample_rows(const formats::Table& sample, std::size_t max_rows) {
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < sample.row_count() && r < max_rows; ++r) {
    std::vector<std::string> pairs;
    for (std::size_t c = 0; c < sample.column_count(); ++c) {
      // Relies on each row having a cell for every column; a shorter row would be read past its
      // end.
      pairs.push_back(sample.columns[c] + ": " + sample.rows[r][c].to_string());
    }
    lines.push_back(fmt::format("Row {}: {}", r + 1, base::join(pairs, " | ")));
  }
  return lines;
}

// A null or empty field is skipped without an error, even date_column, so an empty result means
// that the names given exist, not that the schema is complete.
std::vector<std::string> validate_schema_against_data(ordered_json& schema,
                                                      const formats::Table& sample) {
  std::vector<std::string> errors;
  for (const std::string_view field_name : kSchemaColumnFields) {
    const std::string field(field_name);
    if (!schema.contains(field)) schema[field] = nullptr;
    // Taken after the insertion above, because adding a key to an ordered_json can move its
    // elements and leave older references dangling.
    ordered_json& value = schema[field];
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
      continue;
    }
    // A value that is not a string is reported in its JSON form and never matched, so a column
    // given as the number 3 is an error even if a header reads "3".
    const std::string name = value.is_string() ? value.get<std::string>() : value.dump();
    if (value.is_string() && sample.has_column(name)) continue;
    const std::string folded = base::to_lower(name);
    // An exact match was tried first, so this decides only differing letter case: "posting date"
    // becomes "Posting Date". If several headers differ only in case, the leftmost is taken.
    const auto same =
        std::find_if(sample.columns.begin(), sample.columns.end(),
                     [&](const std::string& h) { return base::to_lower(h) == folded; });
    if (value.is_string() && same != sample.columns.end()) {
      value = *same;
      continue;
    }
    errors.push_back(fmt::format("{}: Column '{}' not found in file", field, name));
  }
  return errors;
}

// Returns 0 of 0 when the schema names no usable column or format, so a caller must tell "nothing
// tested" from "all failed" by `total`.
DateParsing test_date_parsing(const ordered_json& schema, const formats::Table& sample) {
  DateParsing result;
  const std::string column = text_field(schema, "date_column");
  const std::string format = text_field(schema, "date_format");
  if (column.empty() || format.empty() || !sample.has_column(column)) return result;
  const std::size_t index = sample.column_index(column);
  for (std::size_t r = 0; r < sample.row_count() && r < kDateSampleCells; ++r) {
    const formats::Cell& cell = sample.rows[r][index];
    if (cell.is_missing()) continue;
    const std::string value = cell.to_string();
    const std::string trimmed(base::trim(value));
    if (trimmed.empty()) continue;
    ++result.total;
    const auto date = parse_with_format(trimmed, format);
    if (date) ++result.parsed;
    // The sample quotes the cell before trimming, so stray blanks stay visible although the parser
    // did not see them.
    result.samples.push_back(
        fmt::format("'{}' -> {}", value, date ? base::format_date(*date) : "FAILED"));
  }
  return result;
}

}  // namespace statements
