// The preparation behind the import preview and its commit: reading the pending file,
// settling its columns, judging its sign convention and the rows shown before anything is
// written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "formats/table.h"
#include "statements/commit/csv_importer.h"
#include "statements/commit/import_result.h"
#include "statements/pending_import.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/date_order.h"
#include "statements/plan/statement_plan.h"
#include "statements/readers/statement_readers.h"

namespace db {
class Session;
}

namespace statements {

// Rows of a CSV, spreadsheet or OFX file shown on one page of the preview (a PDF shows
// every row on one).
inline constexpr std::size_t kPreviewRows = 50;

// Messages for the next page, (text, category).
using Flashes = std::vector<std::pair<std::string, std::string>>;

struct PreviewRow {
  std::string date;                       // "YYYY-MM-DD", or the cell's text
  std::optional<bool> date_parse_failed;  // the date cell holds no readable date
  std::string description;
  base::Decimal amount;          // never negative
  std::string transaction_type;  // "income", "expense" or "unknown"
  std::string type_source;       // "column" or "sign"
  std::string unflipped_type;
  // Why the import leaves the row out (refused or passed over), and its amount cell as
  // written, shown in place of an amount that could not be read; none for a row the import
  // takes.
  std::optional<std::string> refusal = std::nullopt;
  std::string amount_text = {};
  // Where the row stands in the file (its first line, the sheet's row, the OFX transaction's
  // place) and what the import makes of it; none on a commit.
  std::size_t line = 0;
  std::optional<Fate> fate = std::nullopt;
};

struct PreviewOptions {
  bool skip_issue_check = false;  // check_conversion=skip
  bool convert = false;           // convert=yes: the person asked for the spreadsheet
  bool commit = false;            // the POST that imports after preparing
  bool flip_submitted = false;    // flip_signs=on of the commit form
  // The flip the person chose on an earlier page of the preview, over the verdict's.
  std::optional<bool> flip_chosen;
  std::size_t page = 1;   // the page of rows shown, from 1
  bool show_all = false;  // every row on one page, in place of the pages
  // The upload's planning: the file read, its columns settled and its plan made, no row shown.
  bool plan_only = false;
};

struct Preview {
  enum class Outcome { Page, Conversion, MissingFile };
  Outcome outcome = Outcome::Page;
  std::vector<PreviewRow> rows;
  std::optional<std::string> error_message;
  // The upload form's fields naming the columns the file lacks.
  std::vector<std::string> missing_fields;
  std::optional<QualityReport> pdf_quality_report;
  std::optional<SignConvention> sign_verdict;
  bool flip_preview = false;
  // How the dates were read: the date column's order, the reading used, and the file's other
  // date columns (none before the columns are settled).
  std::optional<DateOrder> date_order;
  bool day_first = false;
  std::vector<std::string> other_date_columns;
  // The file's plan: the marks of its amounts and the order of its dates (none before the
  // columns are settled). A commit imports by it.
  std::optional<StatementPlan> plan;
  // A commit's CSV or spreadsheet rows as read here, so the import need not read them again.
  std::optional<formats::Table> table;
  // The file's transaction rows (lines that are no transaction left out).
  std::size_t transaction_rows = 0;
  // The rows the preview pages through, of which `rows` shows one page from `first_shown`
  // (from 0).
  std::size_t listed_rows = 0;
  std::size_t first_shown = 0;
  std::size_t page_rows = kPreviewRows;
  // Every row is listed on one page as the person asked.
  bool show_all = false;
  // What a row's `line` counts: "line" for a text file's lines, "row" for a sheet's rows,
  // empty where the file has no lines a person could find (a PDF, an OFX file).
  std::string line_unit;
  // What the import would make of every line of the file; none on a commit, which imports.
  std::optional<LineFates> fates;
  // The lines counted are the rows of the spreadsheet converted from the person's file, not
  // its lines (the file's lines could not be matched to them).
  bool counted_workbook = false;
  // Lines longer than the header: their extra fields joined no column. Each as its line
  // and "Row {n}: {fields}", the fields joined by the delimiter.
  std::size_t long_lines = 0;
  std::vector<std::pair<std::size_t, std::string>> surplus_fields;
  // The text encoding a CSV file was read in ("utf-8", "windows-1251", ...); empty for others.
  std::string encoding;
  // The header read in that encoding holds letters a wrong charset gives.
  bool header_misdecoded = false;
  // The workbook's sheet read, when it is not the first: the first named no date and amount.
  std::string later_sheet;

  int date_parse_failed_count() const;
};

struct PreviewInputs {
  db::Session& session;
  std::filesystem::path imports_folder;
  // pdf_ai_result_path, already checked to lie in the imports folder.
  std::optional<std::filesystem::path> ai_result;
};

// Runs the preparation over the pending import, bringing its file and columns up to date
// (conversion, the AI switch of an analysed PDF, column repairs). Never throws for a bad
// file: reading failures end in `error_message`.
Preview prepare_preview(PreviewInputs& inputs, PendingImport& pending,
                        const PreviewOptions& options);

// Makes the plan of the pending import's file as it is uploaded (`pending.plan`): read through
// its reader, its columns settled from the person's, the marks of its amounts, the order of its
// dates and its signs judged, so that the preview and the commit read the file by it. A file
// that cannot be planned (a column it lacks, bytes no reader takes) keeps none: its preview
// says why.
void plan_upload(PreviewInputs& inputs, PendingImport& pending);

// Converts the pending CSV, when the issue check finds it troublesome, to a spreadsheet beside
// it, and plans the spreadsheet; what the next page says of it.
Flashes convert_pending_csv(PreviewInputs& inputs, PendingImport& pending);

// The import of the pending file as its preview describes it: its columns and the person's
// choices, the flip as given.
CsvImportRequest import_request(const PendingImport& pending, bool flip_signs);

// The debug log of the import road: the application log at debug level and the import
// debug log file.
void wizard_log(const std::filesystem::path& imports_folder, const std::string& message);

}  // namespace statements
