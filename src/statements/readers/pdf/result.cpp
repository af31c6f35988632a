/*
 * Turns an extraction and its quality report into JSON text and back. Writing is strict about
 * shape, with optional parts left out or set to null. Reading is lenient: missing keys take
 * defaults, and some fields of an unexpected type are passed over, while others make the whole
 * read fail. That failure travels as a JSON exception from the helpers up to extraction_from_json,
 * which turns it into nullopt.
 */
#include "statements/readers/pdf/result.h"

#include <nlohmann/json.hpp>

namespace statements {
namespace {

using Json = nlohmann::ordered_json;

Json report_json(const QualityReport& report) {
  Json out = {{"score", report.score},
              {"grade", report.grade},
              {"issues", report.issues},
              {"recommendation", report.recommendation}};
  if (report.row_count) out["row_count"] = *report.row_count;
  if (report.column_count) out["column_count"] = *report.column_count;
  return out;
}

QualityReport report_from(const Json& in) {
  QualityReport report;
  // value() uses its default only for a missing key. A key that is present with an unfit type,
  // null included, throws, and extraction_from_json then gives up the whole record.
  report.score = in.value("score", 0.0);
  report.grade = in.value("grade", "");
  report.issues = in.value("issues", std::vector<std::string>{});
  report.recommendation = in.value("recommendation", "");
  // Tested by hand so that a null or fractional count leaves the field absent instead of throwing.
  if (in.contains("row_count") && in["row_count"].is_number_integer()) {
    report.row_count = in["row_count"].get<int>();
  }
  if (in.contains("column_count") && in["column_count"].is_number_integer()) {
    report.column_count = in["column_count"].get<int>();
  }
  return report;
}

PdfRow row_from(const Json& in) {
  PdfRow row;
  // Null stays a missing cell, distinct from "". A cell of another type is kept as its JSON text,
  // so the number 12.5 becomes "12.5".
  for (const Json& cell : in) {
    if (cell.is_string()) {
      row.emplace_back(cell.get<std::string>());
    } else if (cell.is_null()) {
      row.emplace_back(std::nullopt);
    } else {
      row.emplace_back(cell.dump());
    }
  }
  return row;
}

}  // namespace

std::vector<std::vector<std::string>> rows_as_text(const std::vector<PdfRow>& rows) {
  std::vector<std::vector<std::string>> out;
  out.reserve(rows.size());
  for (const PdfRow& row : rows) {
    std::vector<std::string>& cells = out.emplace_back();
    for (const PdfCell& cell : row) cells.push_back(cell.value_or(""));
  }
  return out;
}

std::string extraction_to_json(const PdfExtraction& result) {
  Json tables = Json::array();
  for (const PdfRow& row : result.tables) {
    Json cells = Json::array();
    for (const PdfCell& cell : row) cells.push_back(cell ? Json(*cell) : Json(nullptr));
    tables.push_back(std::move(cells));
  }
  Json out = {{"success", result.success},
              {"tables", std::move(tables)},
              {"headers", result.headers},
              {"row_count", result.row_count},
              {"page_count", result.page_count},
              {"error", result.error ? Json(*result.error) : Json(nullptr)}};
  if (result.quality_score) out["quality_score"] = *result.quality_score;
  if (result.quality_report) out["quality_report"] = report_json(*result.quality_report);
  if (result.ai_extracted) out["ai_extracted"] = true;
  // dump() throws on a string that is not valid UTF-8, so cell texts and messages must be valid
  // before they get here.
  return out.dump();
}

std::string quality_report_to_json(const QualityReport& report) {
  return report_json(report).dump();
}

std::optional<PdfExtraction> extraction_from_json(std::string_view json) {
  // With exceptions turned off, malformed text gives a discarded value, which is no object and so
  // ends in nullopt below.
  const Json in = Json::parse(json, nullptr, false);
  if (!in.is_object()) return std::nullopt;
  try {
    PdfExtraction result;
    result.success = in.value("success", false);
    if (in.contains("tables") && in["tables"].is_array()) {
      for (const Json& row : in["tables"]) {
        if (row.is_array()) result.tables.push_back(row_from(row));
      }
    }
    result.headers = in.value("headers", std::vector<std::string>{});
    // The default counts the rows read above, without entries skipped for not being arrays. A
    // stored row_count is taken as it is and not compared with the rows.
    result.row_count = in.value("row_count", static_cast<int>(result.tables.size()));
    result.page_count = in.value("page_count", 0);
    if (in.contains("error") && in["error"].is_string()) result.error = in["error"];
    if (in.contains("quality_score") && in["quality_score"].is_number()) {
      result.quality_score = in["quality_score"].get<double>();
    }
    if (in.contains("quality_report") && in["quality_report"].is_object()) {
      result.quality_report = report_from(in["quality_report"]);
    }
    result.ai_extracted = in.value("ai_extracted", false);
    return result;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a field of the wrong type
  }
}

}  // namespace statements
