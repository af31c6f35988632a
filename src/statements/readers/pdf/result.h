// The record every PDF statement extraction gives back (local methods and AI vision),
// and its JSON form (the AI result file kept beside an analysed PDF, the wizard's answers).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace statements {

// A cell as the table method finds it: text (possibly with line breaks) or missing.
// The other methods always give text.
using PdfCell = std::optional<std::string>;
using PdfRow = std::vector<PdfCell>;

struct QualityReport {
  double score = 0.0;
  std::string grade;  // "excellent", "good", "fair", "poor" or "failed"
  std::vector<std::string> issues;
  std::string recommendation;
  // Absent in the failed form and in the fixed report of AI vision.
  std::optional<int> row_count;
  std::optional<int> column_count;
};

// How a local extraction gave its rows their side: columns of their own (deposits and
// withdrawals), the running balance, the statement's minus on its debits or on its
// credits, or nothing (every unmarked amount a debit).
enum class PdfSides { Columns, Balance, SignedDebits, SignedCredits, Unsigned };

// Where a local extraction's rows stand among the text lines of its table's region (every
// line of the pages the table stands on, counted from 1 across them), and why each other
// line is no transaction: `layout` lines (above or below the table, its header, a row's
// continuation) are counted only, `skipped` ones (a balance, a total) are named to the person.
struct PdfLines {
  std::size_t count = 0;
  std::vector<std::size_t> row_lines;  // of each row, in row order
  std::vector<std::pair<std::size_t, std::string>> layout;
  std::vector<std::pair<std::size_t, std::string>> skipped;
};

struct PdfExtraction {
  bool success = false;
  std::vector<PdfRow> tables;  // the data rows in document order
  std::vector<std::string> headers;
  int row_count = 0;
  // Local extraction: pages of the file (0 when unreadable). AI vision: pages rendered.
  int page_count = 0;
  std::optional<std::string> error;
  // Absent when the file could not be looked at (read a missing score as 0).
  std::optional<double> quality_score;
  std::optional<QualityReport> quality_report;
  bool ai_extracted = false;  // written to JSON only when true
  // Set by the methods that sort amounts into debits and credits themselves; not in JSON.
  std::optional<PdfSides> sides;
  // None from AI vision, whose rows stand on no line of the file; not in JSON.
  std::optional<PdfLines> lines;
  // The text lines' mark that reads either way, as the method found it; not in JSON.
  std::optional<char> figures_either_way;

  double score_or_zero() const { return quality_score.value_or(0.0); }
};

// Rows with every cell as text (a missing cell becomes "").
std::vector<std::vector<std::string>> rows_as_text(const std::vector<PdfRow>& rows);

// JSON object with the keys success, tables, headers, row_count, page_count, error,
// quality_score, quality_report, ai_extracted (the last three only when present).
std::string extraction_to_json(const PdfExtraction& result);
std::string quality_report_to_json(const QualityReport& report);
// nullopt when the text is not such an object.
std::optional<PdfExtraction> extraction_from_json(std::string_view json);

}  // namespace statements
