// Working out an unknown statement layout with an AI model: the header names and the
// first rows go to the cloud proxy (which holds the prompt) or straight to Gemini, and
// the import schema that comes back is checked against the same rows.
//
//   ordered_json schema;
//   if (auto error = analyze_with_ai(table.columns, table, settings, schema)) show(*error);
//   auto errors = validate_schema_against_data(schema, table);
//   DateParsing dates = test_date_parsing(schema, table);
//
// Secrets: the proxy credential goes only into the Authorization header, the Gemini key
// only into x-goog-api-key; neither reaches a log line, a URL or an error text.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace formats {
struct Table;
}

namespace statements {

inline constexpr std::string_view kSchemaModel = "gemini-3.1-pro-preview";
inline constexpr std::string_view kDefaultCloudProxyUrl = "https://proxy.corbalt.invalid";
inline constexpr std::size_t kSampleRowCount = 10;

struct SchemaAnalysisSettings {
  bool use_ai_proxy = false;                           // USE_AI_PROXY
  std::string cloud_proxy_url{kDefaultCloudProxyUrl};  // CLOUD_PROXY_URL
  std::string proxy_credential;                        // CLOUD_PROXY_KEY
  std::string gemini_api_base = "https://generativelanguage.googleapis.com";
  std::string gemini_key_env;      // environment GEMINI_API_KEY
  std::string google_key_env;      // environment GOOGLE_API_KEY
  std::string gemini_key_setting;  // the GEMINI_API_KEY setting
  // A stalled service must not hold the request for ever, on either route.
  std::chrono::milliseconds proxy_timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds gemini_timeout{std::chrono::seconds(30)};
};

// Fills `schema` and gives none on success; gives the text to show on failure.
std::optional<std::string> analyze_with_ai(const std::vector<std::string>& headers,
                                           const formats::Table& sample,
                                           const SchemaAnalysisSettings& settings,
                                           nlohmann::ordered_json& schema);

// The column fields in the order they are checked.
inline constexpr std::string_view kSchemaColumnFields[] = {
    "date_column",          "description_column", "amount_column",       "amount_debit_column",
    "amount_credit_column", "type_column",        "check_number_column", "balance_column"};

// Repairs the letter case of column names in place (every column field present
// afterwards, null where none) and lists the names the file lacks.
std::vector<std::string> validate_schema_against_data(nlohmann::ordered_json& schema,
                                                      const formats::Table& sample);

struct DateParsing {
  int parsed = 0;
  int total = 0;
  std::vector<std::string> samples;  // "'01/15/2026' -> 2026-01-15" or "'x' -> FAILED"
};

// Tries the schema's date format on the first five cells of its date column.
DateParsing test_date_parsing(const nlohmann::ordered_json& schema, const formats::Table& sample);

// "Row 1: Date: 01/15/2026 | Description: COFFEE SHOP | Amount: -4.5", one per row.
std::vector<std::string> format_sample_rows(const formats::Table& sample,
                                            std::size_t max_rows = kSampleRowCount);

// The direct route's prompt, with {headers}, {row_count} and {sample_rows} to fill in.
extern const std::string_view SCHEMA_ANALYSIS_PROMPT;

}  // namespace statements
