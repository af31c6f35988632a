// Local extraction of the transaction rows of a text-layer PDF statement.
//
// Three methods are tried in a fixed order:
//   1. ruled tables (a lattice of lines, see tables.h), kept when their headers
//      look like transaction data;
//   2. word positions, for statements with separate "Deposits" and "Withdrawals"
//      columns (and an optional "Daily" balance), kept with 5 rows or more;
//   3. text lines that begin with a date, with the order and year of year-less dates
//      read from the statement's own text (statement_dates.h), and debit or credit
//      decided by the running balance.
// Summary lines (totals, balances brought or carried forward) never become rows.
// Methods 2 and 3 give the headers kPdfStatementHeaders and rows
// [date, description, debit, credit, balance] with amounts written "$1,234.56".
//
// Typical use by the import road:
//   PdfExtraction r = extract_tables_from_pdf(path);
//   if (!r.success || r.score_or_zero() < kAiVisionThreshold) { ...offer AI vision... }
//   formats::Table t = tables_to_dataframe(r.tables, r.headers);
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/pdf.h"
#include "formats/table.h"
#include "statements/readers/pdf/result.h"
#include "statements/readers/pdf/statement_dates.h"
#include "statements/readers/pdf/tables.h"

namespace statements {

inline constexpr std::array<std::string_view, 5> kPdfStatementHeaders = {
    "Post Date", "Description", "Debits", "Credits", "Balance"};

inline constexpr std::string_view kPdfNoDataError =
    "No transaction data found in PDF. This may be a scanned document or non-standard format.";
inline constexpr std::string_view kPdfProtectedError =
    "PDF is password-protected. Please provide an unprotected PDF.";

// Never throws. Every result after the file was opened carries quality metrics
// (quality.h); a file that cannot be opened gives page_count 0, the error
// kPdfProtectedError or "Error reading PDF: {message}" and the failed report.
// `chosen_thousands`: the person's reading of text lines whose every mark stands before three
// digits (none: thousands).
PdfExtraction extract_tables_from_pdf(const std::filesystem::path& file,
                                      std::optional<bool> chosen_thousands = std::nullopt);

// One column per header in header order, one row per extracted row; rows are padded
// with "" or cut to the headers and every cell is cleaned (see clean_cell). Empty when
// there are no rows or no headers.
formats::Table tables_to_dataframe(const std::vector<PdfRow>& rows,
                                   const std::vector<std::string>& headers);

// The extraction's rows as tables_to_dataframe gives them, with where each stands among the
// lines of the table's region and why each other line is no transaction, when it knows.
formats::Table extraction_table(const PdfExtraction& extraction);

// What one method found.
struct PdfMethodResult {
  bool success = false;
  std::vector<PdfRow> tables;
  std::vector<std::string> headers;
  int row_count = 0;
  std::optional<std::string> error;
  std::optional<PdfSides> sides;  // the positional and text-line methods
  // Where the rows stand among the lines of the pages; none when the method was given no
  // page words (the table method over tables alone).
  std::optional<PdfLines> lines;
  // The text lines' mark, where every one stands before exactly three digits and no currency
  // decides (line_amounts.h): the reading is the person's choice.
  std::optional<char> figures_either_way;
};

// What the preview tells the person about where the rows' directions came from.
std::string sides_note(PdfSides sides);

// The methods, over the pages' content (exposed for tests and the benchmark).
// page_tables: the ruled tables of each page, in page order; with the words of each page,
// the lines of the pages are accounted for too.
PdfMethodResult extract_tables_method(const std::vector<std::vector<PdfTable>>& page_tables);
PdfMethodResult extract_tables_method(const std::vector<std::vector<RuledTable>>& page_tables,
                                      const std::vector<std::vector<formats::pdf::Word>>& words);
// Year-less dates take their order and year from `statement` (statement_dates.h); "now" for
// the year corrections comes from base::Clock. In a statement that prints the day first,
// numeric dates are written "YYYY-MM-DD".
PdfMethodResult extract_positional(const std::vector<std::vector<formats::pdf::Word>>& page_words,
                                   const StatementDates& statement);
PdfMethodResult extract_from_text(const std::vector<std::string>& page_texts,
                                  const StatementDates& statement,
                                  std::optional<bool> chosen_thousands = std::nullopt);

// Headers of a real transaction list (a date header plus an amount or description
// header), not of a summary table.
bool has_transaction_data(const PdfMethodResult& result);
// Whitespace runs (line breaks included) collapsed to one blank, ends trimmed; a
// missing cell is "".
std::string clean_cell(const PdfCell& cell);
// At least two cells present and not blank.
bool is_valid_data_row(const PdfRow& row);
// The row repeats the headers in at least half of the positions.
bool is_header_row(const PdfRow& row, const std::vector<std::string>& headers);

}  // namespace statements
