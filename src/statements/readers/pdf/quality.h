// How good a local PDF extraction is: a score from 0 to 1, a graded report with
// issues and a recommendation, column detectors and a structural survey of a PDF.
//
// The score is computed in exact units, so a result that reaches 0.4, 0.6 or 0.8
// is graded as reaching it (and a score of exactly 0.5 does not send the import to
// AI vision).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/table.h"
#include "statements/readers/pdf/result.h"

namespace statements {

// The importer asks AI vision for a second reading below this score.
constexpr double kAiVisionThreshold = 0.5;

// 0.0 for a failed or empty result; otherwise the four parts (columns, row count,
// consistency, cleanliness), capped at 1.0.
double calculate_extraction_quality(const PdfExtraction& result);

// Score, grade, issues, recommendation, row_count and column_count. The grade is the
// score's, one lower for each issue found ("poor" at the lowest).
QualityReport extraction_quality_report(const PdfExtraction& result);

// {score 0, "failed", [error or "Unknown error"], "AI Vision required for this PDF."}.
QualityReport failed_quality_report(const std::optional<std::string>& error);

// Writes quality_score and quality_report into the result (the failed form for an
// unsuccessful one) and gives the same result back.
PdfExtraction& add_quality_metrics(PdfExtraction& result);

// Column detectors over an extracted table (see tables_to_dataframe): each looks at
// the first 10 non-missing values of a column. nullopt when no column qualifies.
std::optional<std::string> detect_date_column(const formats::Table& table);
std::optional<std::string> detect_amount_column(const formats::Table& table);
std::optional<std::string> detect_description_column(
    const formats::Table& table, const std::optional<std::string>& date_column,
    const std::optional<std::string>& amount_column);

struct PdfStructure {
  int page_count = 0;
  std::vector<int> tables_per_page;
  bool has_images = false;
  std::size_t text_length = 0;  // characters of all pages' text
  std::string sample_text;      // first 500 characters of the first page with text
  std::optional<std::string> error;
};

// A survey of the file; a read failure gives its message in `error`.
PdfStructure analyze_pdf_structure(const std::filesystem::path& file);

}  // namespace statements
