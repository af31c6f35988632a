#include "statements/import_preview.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "base/dates.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/csv.h"
#include "formats/dates.h"
#include "formats/text_decoding.h"
#include "statements/commit/csv_importer.h"
#include "statements/commit/import_result.h"
#include "statements/import_debug_log.h"
#include "statements/import_files.h"
#include "statements/plan/amount_marks.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/header_detection.h"
#include "statements/plan/number_text.h"
#include "statements/plan/row_marks.h"
#include "statements/plan/row_repairs.h"
#include "statements/readers/statement_readers.h"

namespace statements {
namespace {

namespace fs = std::filesystem;
using formats::Cell;
using formats::Table;

// The preview stops here with this message (and the rows made so far).
struct PreviewStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The columns of an import as the pending import, the request and the plan name them: the one
// list every copy between them goes by.
struct ImportColumn {
  std::optional<std::string> PendingImport::*pending;
  std::optional<std::string> CsvImportRequest::*request;
  std::optional<std::string> (*planned)(const PlanColumns&);
};
constexpr ImportColumn kImportColumns[] = {
    {&PendingImport::date_column, &CsvImportRequest::date_column,
     [](const PlanColumns& plan) { return std::optional(plan.date); }},
    {&PendingImport::description_column, &CsvImportRequest::description_column,
     [](const PlanColumns& plan) { return std::optional(plan.description); }},
    {&PendingImport::amount_column, &CsvImportRequest::amount_column,
     [](const PlanColumns& plan) { return plan.amount; }},
    {&PendingImport::amount_debit_column, &CsvImportRequest::amount_debit_column,
     [](const PlanColumns& plan) { return plan.debit; }},
    {&PendingImport::amount_credit_column, &CsvImportRequest::amount_credit_column,
     [](const PlanColumns& plan) { return plan.credit; }},
    {&PendingImport::type_column, &CsvImportRequest::type_column,
     [](const PlanColumns& plan) { return plan.type; }},
};

// The person's readings of what the file reads either way.
PlanChoices plan_choices(const PendingImport& pending) {
  return {day_first_choice(pending.date_order.value_or("")),
          thousands_choice(pending.amount_reading.value_or(""))};
}

bool csv_needs_conversion(const PendingImport& pending, const std::optional<StatementPlan>& plan,
                          bool skip_check);

bool holds_epoch_marker(std::string_view text) {
  return std::any_of(std::begin(EPOCH_DATES), std::end(EPOCH_DATES),
                     [text](std::string_view marker) { return text.find(marker) != text.npos; });
}

bool is_blank_text(std::string_view text) {
  const std::string_view trimmed = base::trim(text);
  if (trimmed.size() > 4) return false;  // longer than any of the blank forms
  const std::string lowered = base::to_lower(trimmed);
  return lowered.empty() || lowered == "nan" || lowered == "none";
}

// A cell as the preview shows it: an empty cell is empty.
std::string shown_text(const Cell& cell) {
  return cell.is_missing() ? std::string() : cell.to_string();
}

std::string date_text(const base::Date& day) {
  return base::format_date(day);
}

// The general date reader, cut to the calendar day.
std::optional<base::Date> read_day(std::string_view text, bool day_first) {
  const auto read = formats::parse_date(text, day_first);
  if (!read) return std::nullopt;
  return base::date_of(*read);
}

// A data-frame's CSV writer: one header line, quotes only where a field needs them.
std::string csv_line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    // Read back by the importer: the statement's own text, as it stands.
    formats::append_csv_cell(line, fields[i], formats::CsvCell::Verbatim);
  }
  return line + "\n";
}

void write_table_csv(const fs::path& file, const Table& table) {
  std::string text = csv_line(table.columns);
  for (const auto& row : table.rows) {
    std::vector<std::string> fields;
    for (const Cell& cell : row) fields.push_back(cell.is_missing() ? "" : cell.text);
    text += csv_line(fields);
  }
  base::write_file_atomic(file, text, 0600);
}

// Reads the pending file and settles its columns; then the rows and the verdict.
class Preparation {
 public:
  Preparation(PreviewInputs& inputs, PendingImport& pending, const PreviewOptions& options)
      : inputs_(inputs), pending_(pending), options_(options) {}

  Preview run() {
    const fs::path file(pending_.file_path);
    std::error_code error;
    if (!fs::exists(file, error)) {
      preview_.outcome = Preview::Outcome::MissingFile;
      return std::move(preview_);
    }
    take_stored_plan();
    if (!options_.plan_only && needs_conversion_prompt()) return conversion();
    try {
      if (!read_table()) return std::move(preview_);
      settle_columns();
      if (!missing_columns()) {
        purpose_ = purpose_column(table_.columns, *pending_.description_column);
        payer_ = payer_column(table_.columns, *pending_.description_column);
        marks_.emplace(table_, split_ ? std::nullopt : pending_.amount_column, pending_.type_column,
                       row_rules_of(pending_.file_path));
        judge_signs();
        // A commit imports the rows and the upload only plans them: neither shows any.
        const bool shown = !options_.commit && !options_.plan_only;
        if (shown) {
          build_rows();
          count_fates();
          mark_row_fates();
        }
        if (shown && final_date_check_fails()) return conversion();
        pending_.plan = plan_to_text(*preview_.plan);
        if (options_.commit) preview_.table = std::move(table_);
      }
    } catch (const PreviewStop& stop) {
      preview_.error_message = stop.what();
    } catch (const std::exception& failure) {
      preview_.error_message = std::string("Error processing file: ") + failure.what();
    }
    return std::move(preview_);
  }

 private:
  void log(const std::string& message) { wizard_log(inputs_.imports_folder, message); }

  Preview conversion() {
    preview_.outcome = Preview::Outcome::Conversion;
    return std::move(preview_);
  }

  // The plan kept with the pending import, when it is of the pending file (a converted or
  // extracted file gets one of its own); an older pending import has none.
  void take_stored_plan() {
    if (pending_.plan) stored_plan_ = plan_from_text(*pending_.plan);
    if (stored_plan_ && stored_plan_->file != pending_.file_path) stored_plan_.reset();
  }

  // A troublesome CSV is offered as a spreadsheet first, unless the person chose to go on with
  // it (check_conversion=skip) or asked for the conversion (convert=yes: either it is a
  // spreadsheet by now, or its conversion failed and the CSV is read as it is).
  bool needs_conversion_prompt() {
    if (options_.convert) return false;
    return csv_needs_conversion(pending_, stored_plan_, options_.skip_issue_check);
  }

  // The rows of the page asked for, [first, end) of `listed`, the last page when the one
  // asked for lies beyond it.
  std::pair<std::size_t, std::size_t> page_span(std::size_t listed) {
    preview_.listed_rows = listed;
    preview_.show_all = options_.show_all;
    if (options_.show_all) preview_.page_rows = std::max<std::size_t>(1, listed);
    const std::size_t per_page = preview_.page_rows;
    const std::size_t pages = std::max<std::size_t>(1, (listed + per_page - 1) / per_page);
    const std::size_t page = std::clamp<std::size_t>(options_.page, 1, pages);
    preview_.first_shown = (page - 1) * per_page;
    return {preview_.first_shown, std::min(listed, preview_.first_shown + per_page)};
  }

  // False when the preview already has its answer (a PDF that gave nothing).
  bool read_table() {
    const std::string& type = pending_.file_type;
    if (type == "csv") {
      read_by_plan();
      preview_.encoding = table_.encoding;
      preview_.header_misdecoded = formats::looks_misdecoded(base::join(table_.columns, " "));
    } else if (type == "xlsx" || type == "xls") {
      read_spreadsheet();
      if (table_.sheet_index > 0) preview_.later_sheet = table_.sheet_name;
      if (pending_.converted_from) take_uploaded_lines();
    } else if (type == "pdf") {
      return read_pdf();
    } else if (pending_.is_ofx()) {
      read_ofx();
    } else {
      throw PreviewStop("Unsupported file type: " + type);
    }
    if (!stored_plan_) use_extended_description();
    return true;
  }

  // The file's rows by its reader, in the plan's layout when the file is planned.
  void read_by_plan() {
    const std::optional<FileLayout> planned =
        stored_plan_ ? std::optional(stored_plan_->layout) : std::nullopt;
    ReadTable read = statement_reader(pending_.file_type)
                         ->read(pending_.file_path, planned, plan_choices(pending_));
    table_ = std::move(read.table);
    layout_ = std::move(read.layout);
    pdf_ = std::move(read.pdf);
  }

  // A statement whose reader names its columns; its failure is told in the OFX reader's words.
  void read_ofx() {
    try {
      read_by_plan();
    } catch (const std::exception& failure) {
      throw PreviewStop(std::string("Error processing OFX file: ") + failure.what());
    }
    own_columns_ = statement_reader(pending_.file_type)->own_columns();
  }

  // A spreadsheet converted from the person's CSV is counted by the CSV's lines, where each
  // of its rows stands for one of the CSV's; else the page says whose lines it counts.
  void take_uploaded_lines() {
    const fs::path csv(*pending_.converted_from);
    std::error_code error;
    if (csv.parent_path() == fs::path(pending_.file_path).parent_path() && fs::exists(csv, error)) {
      try {
        if (take_converted_lines(table_, read_csv_to_convert(csv))) return;
      } catch (const std::exception& failure) {
        log(std::string("Converted file's lines not read: ") + failure.what());
      }
    }
    preview_.counted_workbook = true;
  }

  // A reader's failure names the stored file by its own name, never by its folder.
  void read_spreadsheet() {
    try {
      read_by_plan();
    } catch (const formats::ReadError& failure) {
      throw PreviewStop(std::string("Error processing file: ") + failure.what() + ": " +
                        fs::path(pending_.file_path).filename().string());
    }
  }

  // The importer picks its reader by the file's extension, the preview by the file type.
  bool read_as_importer_reads() const {
    const std::string& type = pending_.file_type;
    return (type == "csv" || type == "xlsx" || type == "xls") &&
           base::to_lower(fs::path(pending_.file_path).extension().string()) == "." + type;
  }

  // The rows AI vision read from the pending PDF, when the person had it analysed.
  std::optional<ReadTable> vision_reading() {
    if (!inputs_.ai_result) return std::nullopt;
    std::error_code error;
    if (!fs::exists(*inputs_.ai_result, error)) return std::nullopt;
    const auto text = base::read_file(*inputs_.ai_result);
    auto read = text ? read_pdf_vision_result(*text) : std::nullopt;
    if (!read) log("Error reading AI result file: not an extraction result");
    return read;
  }

  bool read_pdf() {
    std::optional<ReadTable> read;
    try {
      read = vision_reading();
      log(std::string("PDF AI result: ") + (read ? "found" : "not found"));
      if (read) {
        table_ = std::move(read->table);
        switch_to_extracted_csv();
      } else {
        read_by_plan();
      }
    } catch (const PdfRefusal& refusal) {
      preview_.pdf_quality_report = refusal.quality;
      preview_.error_message = refusal.what();
      return false;
    }
    const PdfReading& pdf = read ? *read->pdf : *pdf_;
    preview_.pdf_quality_report = pdf.quality;
    detect_pdf_columns(pdf);
    return true;
  }

  // An analysed PDF is imported from its AI rows, written once as a CSV beside it.
  void switch_to_extracted_csv() {
    const fs::path pdf(pending_.file_path);
    const fs::path csv =
        pdf.parent_path() / (pdf.stem().string() + std::string(kAiExtractedSuffix));
    std::error_code error;
    if (!fs::exists(csv, error)) write_table_csv(csv, table_);
    pending_.file_path = csv.string();
    pending_.file_type = "csv";
  }

  void detect_pdf_columns(const PdfReading& pdf) {
    const auto detected = auto_detect_columns(pdf.headers);
    const auto take = [&detected](ColumnKind kind, std::optional<std::string>& field) {
      if (const auto found = detected.find(kind); found != detected.end()) field = found->second;
    };
    take(ColumnKind::Date, pending_.date_column);
    if (pdf.date_column) pending_.date_column = pdf.date_column;
    take(ColumnKind::Description, pending_.description_column);
    take(ColumnKind::Amount, pending_.amount_column);
    if (detected.contains(ColumnKind::Debit) && detected.contains(ColumnKind::Credit)) {
      take(ColumnKind::Debit, pending_.amount_debit_column);
      take(ColumnKind::Credit, pending_.amount_credit_column);
      pending_.amount_column.reset();
    }
  }

  void use_extended_description() {
    for (const std::string& name : table_.columns) {
      if (base::to_lower(name) == "extended description") {
        pending_.description_column = name;
        return;
      }
    }
  }

  void repair(std::optional<std::string>& stored, ColumnKind kind, const char* label) {
    if (!stored) return;
    const ColumnMatch match = find_column_match(*stored, table_.columns, kind);
    if (!match.column || *match.column == *stored) return;
    log(std::string("Updating ") + label + " column from '" + *stored + "' to '" + *match.column +
        "'");
    stored = match.column;
  }

  void take_columns(const PlanColumns& columns) {
    for (const ImportColumn& column : kImportColumns)
      pending_.*column.pending = column.planned(columns);
  }

  // A planned file's columns are the plan's, those of a file whose reader names them the
  // reader's; else the names asked for are resolved against the file's.
  void settle_columns() {
    if (stored_plan_ || own_columns_) {
      take_columns(stored_plan_ ? stored_plan_->columns : *own_columns_);
      return;
    }
    repair(pending_.date_column, ColumnKind::Date, "date");
    repair(pending_.description_column, ColumnKind::Description, "description");
    repair(pending_.amount_column, ColumnKind::Amount, "amount");
  }

  bool present(const std::optional<std::string>& column) const {
    return column && table_.has_column(*column);
  }

  bool missing_columns() {
    split_ = present(pending_.amount_debit_column) && present(pending_.amount_credit_column);
    single_ = present(pending_.amount_column);
    std::vector<std::string> items;
    std::vector<std::string>& fields = preview_.missing_fields;
    const auto missing = [&](const char* label, const std::optional<std::string>& column,
                             const char* field) {
      items.push_back(std::string(label) + " column '" + column.value_or("") + "'");
      fields.push_back(field);
    };
    if (!present(pending_.date_column)) missing("Date", pending_.date_column, "date_column");
    if (!present(pending_.description_column)) {
      missing("Description", pending_.description_column, "description_column");
    }
    if (!single_ && !split_) {
      if (pending_.amount_column) {
        missing("Amount", pending_.amount_column, "amount_column");
      } else {
        if (pending_.amount_debit_column && !present(pending_.amount_debit_column)) {
          missing("Amount Debit", pending_.amount_debit_column, "amount_debit_column");
        }
        if (pending_.amount_credit_column && !present(pending_.amount_credit_column)) {
          missing("Amount Credit", pending_.amount_credit_column, "amount_credit_column");
        }
      }
    }
    if (items.empty()) return false;
    preview_.error_message =
        "Missing columns: " + base::join(items, ", ") +
        ". Available columns: " + base::join_dropping_leading_empty(table_.columns, ", ");
    return true;
  }

  const Cell* cell(std::size_t row, const std::optional<std::string>& column) const {
    if (!present(column)) return nullptr;
    return &table_.rows[row][table_.column_index(*column)];
  }

  std::optional<std::string> type_value(std::size_t row) const {
    return marks_->type_value(row, split_ ? nullptr : cell(row, pending_.amount_column));
  }

  // The description cell extended by a purpose column, or the "Description" column's when it
  // is blank. `income`: the row's direction, where its payer and payee stand in columns of
  // their own.
  std::string description_text(std::size_t row, bool income = false) const {
    std::string description = shown_text(*cell(row, pending_.description_column));
    if (payer_) {
      const std::string payer = shown_text(*cell(row, payer_));
      description = other_party(is_blank_text(description) ? std::string() : description,
                                is_blank_text(payer) ? std::string() : payer, income);
    }
    if (purpose_) {
      const std::string extra = shown_text(*cell(row, purpose_));
      return with_purpose(is_blank_text(description) ? std::string() : description,
                          is_blank_text(extra) ? std::string() : extra);
    }
    if (is_blank_text(description) && table_.has_column("Description") &&
        *pending_.description_column != "Description") {
      const std::string fallback = shown_text(table_.at(row, "Description"));
      if (!is_blank_text(fallback)) description = fallback;
    }
    return description;
  }

  // Why the row is no transaction (a balance or turnover line), or none: read for every row
  // once, as the verdict and the page both ask.
  const std::optional<std::string>& skip_reason(std::size_t row) {
    if (skip_reasons_.size() != table_.row_count()) {
      skip_reasons_.clear();
      skip_reasons_.reserve(table_.row_count());
      for (std::size_t each = 0; each < table_.row_count(); ++each)
        skip_reasons_.push_back(marks_->skip_reason(each, description_text(each)));
    }
    return skip_reasons_[row];
  }

  // Totals and footers have no date or no description, and balance lines are no
  // transactions; they say nothing of the signs.
  bool is_statement_row(std::size_t row) {
    return !is_blank_text(shown_text(*cell(row, pending_.date_column))) &&
           !is_blank_text(shown_text(*cell(row, pending_.description_column))) && !skip_reason(row);
  }

  // An amount cell of `row` read with the file's marks (its currency's, where each row names
  // one); a cell that holds none shows 0.
  base::Decimal amount_of(const Cell& amount_cell, std::size_t row) const {
    return read_amount_cell(amount_cell, preview_.plan->money_marks.of_row(table_, row))
        .value_or(base::Decimal());
  }

  // The signed amount of split cells: a nonzero debit goes out, else a nonzero credit comes in.
  base::Decimal split_amount(std::size_t row) const {
    const Cell* debit = cell(row, pending_.amount_debit_column);
    const Cell* credit = cell(row, pending_.amount_credit_column);
    const auto magnitude = [this, row](const Cell* c) {
      if (c == nullptr || c->is_missing() || base::trim(c->to_string()).empty())
        return base::Decimal();
      return amount_of(*c, row).abs();
    };
    const base::Decimal out = magnitude(debit);
    if (out > base::Decimal()) return -out;
    const base::Decimal in = magnitude(credit);
    if (in > base::Decimal()) return in;
    return {};
  }

  // Sign detection reads the whole file, and so does the day-first sniff, so the preview
  // reads dates the way the import will. A commit takes the flip the person submitted, so
  // it needs no verdict. A file whose reader names its columns writes its amounts and dates
  // in one form, the bank's own: it has no verdict, no flip and no reading to choose.
  void judge_signs() {
    read_date_order();
    if (own_columns_) return;
    if (options_.commit) {
      preview_.flip_preview = options_.flip_submitted;
      return;
    }
    if (!preview_.plan->sign_verdict) preview_.plan->sign_verdict = sign_verdict();
    preview_.sign_verdict = preview_.plan->sign_verdict;
    // The extractor wrote a PDF's rows into debit and credit columns of its own making; the
    // note names how the statement itself marked them.
    if (split_ && pdf_ && pdf_->sides_note)
      preview_.sign_verdict->direction_note = *pdf_->sides_note;
    preview_.flip_preview = options_.flip_chosen.value_or(preview_.sign_verdict->inverted);
  }

  // Whether the file writes its expenses above zero, judged from all its rows.
  SignConvention sign_verdict() {
    std::vector<SignDetectionRow> rows;
    rows.reserve(table_.row_count());
    // Text cells are viewed in place; the few other cells are shown as text kept here.
    std::deque<std::string> shown;
    const std::size_t description = table_.column_index(*pending_.description_column);
    for (std::size_t row = 0; row < table_.row_count(); ++row) {
      if (!is_statement_row(row)) continue;
      const base::Decimal amount =
          split_ ? split_amount(row) : amount_of(*cell(row, pending_.amount_column), row);
      const Cell& described = table_.rows[row][description];
      const std::string_view text =
          described.is_text() ? std::string_view(described.text)
                              : std::string_view(shown.emplace_back(described.to_string()));
      rows.push_back({amount, text, type_value(row)});
    }
    SignConvention verdict =
        detect_sign_convention(rows, pending_.type_column, pending_.account_kind, split_);
    log("Sign detection over " + std::to_string(rows.size()) + " rows: " + verdict.confidence +
        ", inverted=" + (verdict.inverted ? "True" : "False"));
    return verdict;
  }

  // The file's plan, made once: its layout and columns, the marks of its amounts and the order
  // of its dates, the person's readings standing only where the file reads either way. The
  // plan kept with the pending import stands while the person's choices do; a new choice reads
  // its amounts and dates again, in the same layout and columns.
  void read_date_order() {
    const PlanChoices choices = plan_choices(pending_);
    if (stored_plan_ && stored_plan_->choices == choices) {
      preview_.plan = *stored_plan_;
    } else {
      preview_.plan = plan_statement(table_, settled_columns(), choices);
      preview_.plan->file = pending_.file_path;
      preview_.plan->layout = stored_plan_ ? stored_plan_->layout : layout_;
      // A PDF's rows hold figures the reader has already read; the reading it gave its text
      // lines' figures is the one the person may choose the other of.
      if (pdf_ && pdf_->figures_either_way)
        preview_.plan->money_marks = either_way_marks(*pdf_->figures_either_way, choices.thousands);
    }
    const DateOrder& order = preview_.plan->date_order;
    day_first_ = preview_.plan->day_first;
    if (!own_columns_) preview_.date_order = order;
    preview_.day_first = day_first_;
    preview_.other_date_columns = preview_.plan->columns.other_dates;
    log(std::string("Date format detection: dayfirst=") + (day_first_ ? "True" : "False") +
        " for column '" + *pending_.date_column + "'" +
        (order.either_way() ? " (the dates read either way)" : ""));
  }

  // The columns as the file names them, settled.
  PlanColumns settled_columns() const {
    PlanColumns columns;
    columns.date = *pending_.date_column;
    columns.description = *pending_.description_column;
    if (split_) {
      columns.debit = pending_.amount_debit_column;
      columns.credit = pending_.amount_credit_column;
    } else {
      columns.amount = pending_.amount_column;
    }
    columns.type = pending_.type_column;
    columns.purpose = purpose_column(table_.columns, columns.description);
    columns.payer = payer_column(table_.columns, columns.description);
    columns.other_dates = other_date_columns(table_.columns, columns.date);
    return columns;
  }

  // Every row is counted and every skipped line listed; one page of the rows is shown (a
  // PDF's all of them).
  void build_rows() {
    std::vector<std::size_t> listed;
    for (std::size_t row = 0; row < table_.row_count(); ++row) {
      if (!skip_reason(row)) listed.push_back(row);
    }
    preview_.transaction_rows = listed.size();
    if (pending_.file_type == "pdf") preview_.page_rows = std::max<std::size_t>(1, listed.size());
    preview_.line_unit = line_unit();
    const auto [first, end] = page_span(listed.size());
    for (std::size_t index = first; index < end; ++index) {
      preview_.rows.push_back(preview_row(listed[index]));
      preview_.rows.back().line = line_of_row(table_, listed[index]);
      shown_amounts_.push_back(written_amount(listed[index]));
    }
    preview_.long_lines = table_.long_lines;
    for (const auto& surplus : table_.surplus_fields) {
      preview_.surplus_fields.emplace_back(
          line_of_row(table_, surplus.row),
          "Row " + std::to_string(surplus.row + 1) + ": " + surplus.text);
    }
  }

  // A CSV file's lines (those of a CSV converted to a spreadsheet too) and a sheet's rows are
  // where the person finds a row again; a PDF's text lines, a file this program wrote (an
  // analysed PDF's rows, a spreadsheet whose rows could not be matched to its CSV's lines) are
  // not.
  std::string line_unit() const {
    const std::string& type = pending_.file_type;
    if (pending_.converted_from && !preview_.counted_workbook) return "line";
    const std::string uploaded =
        base::to_lower(fs::path(pending_.original_filename.value_or("")).extension().string());
    if (uploaded != "." + type || !read_as_importer_reads()) return {};
    return type == "csv" ? "line" : "row";
  }

  // The importer's own reading of every line, against the ledger, writing nothing: what the
  // page counts is what the commit will do. The page is built by then, so the importer takes
  // the table and frees its cells as it reads them.
  void count_fates() {
    CsvImportRequest request = import_request(pending_, preview_.flip_preview);
    request.plan = preview_.plan;
    ImportContext context{inputs_.session, inputs_.imports_folder, {}};
    ImportResult counted = preview_csv_fates(context, request, std::move(table_));
    preview_.fates = std::move(counted.fates);
    preview_.transaction_rows = static_cast<std::size_t>(
        preview_.fates->total() - preview_.fates->count(Fate::not_transaction));
  }

  // Each shown row carries what the import makes of it. A row it leaves out carries the
  // reason, and its amount cell as written, so the page never shows an amount the file does
  // not hold.
  void mark_row_fates() {
    std::unordered_map<std::size_t, std::size_t> shown_at;  // line -> position in rows
    for (std::size_t i = 0; i < preview_.rows.size(); ++i) {
      PreviewRow& shown = preview_.rows[i];
      shown.fate = preview_.fates->fate_of(shown.line);
      if (shown.fate == Fate::refused || shown.fate == Fate::not_transaction) {
        shown_at.emplace(shown.line, i);
        shown.transaction_type = shown.unflipped_type = "unknown";
        if (i < shown_amounts_.size()) shown.amount_text = shown_amounts_[i];
      }
    }
    for (const LineFate& noted : preview_.fates->noted()) {
      const auto found = shown_at.find(noted.line);
      if (found != shown_at.end()) preview_.rows[found->second].refusal = noted.reason;
    }
  }

  // The row's amount cell as the file writes it: of split columns, the one that holds text.
  std::string written_amount(std::size_t row) const {
    if (!split_) return shown_text(*cell(row, pending_.amount_column));
    for (const auto& column : {pending_.amount_debit_column, pending_.amount_credit_column}) {
      const std::string text = shown_text(*cell(row, column));
      if (!is_blank_text(text)) return text;
    }
    return {};
  }

  void set_direction(PreviewRow& shown, const base::Decimal& amount, std::size_t row) const {
    const auto value = type_value(row);
    const ResolvedType resolved = resolve_transaction_type(amount, value, preview_.flip_preview);
    shown.transaction_type = to_string(resolved.direction);
    shown.type_source = to_string(resolved.source);
    shown.unflipped_type = to_string(resolve_transaction_type(amount, value, false).direction);
    shown.amount = amount.abs();
  }

  PreviewRow preview_row(std::size_t row) const {
    const std::string date_cell = shown_text(*cell(row, pending_.date_column));
    const std::string description = description_text(row);
    PreviewRow shown{date_cell, false, description, {}, "unknown", "sign", "unknown"};
    if (const auto shifted = shifted_row(row, date_cell, description)) return *shifted;
    read_date(shown, row);
    read_amount(shown, row);
    if (payer_ && shown.transaction_type == to_string(Direction::Income))
      shown.description = description_text(row, true);
    return shown;
  }

  std::optional<PreviewRow> shifted_row(std::size_t row, const std::string& date_cell,
                                        const std::string& description) const {
    if (!date_cell.starts_with('-') || date_cell.find('.') == std::string::npos)
      return std::nullopt;
    const auto amount = read_decimal(date_cell);
    if (!amount || !amount->is_negative() || !parse_plausible_date(description, false)) {
      return std::nullopt;
    }
    const auto day = parse_plausible_date(description, day_first_)
                         .value_or(*parse_plausible_date(description, false));
    PreviewRow shown{date_text(day), false, {}, {}, "unknown", "sign", "unknown"};
    set_direction(shown, *amount, row);
    const RowColumns columns{*pending_.date_column, *pending_.description_column,
                             pending_.amount_column};
    const Cell* amount_cell = cell(row, pending_.amount_column);
    shown.description = shifted_description(table_, row, columns,
                                            amount_cell ? *amount_cell : Cell::missing_cell(), day);
    return shown;
  }

  void read_date(PreviewRow& shown, std::size_t row) const {
    if (holds_epoch_marker(shown.date) && is_date_like(shown.description)) {
      if (const auto day = parse_plausible_date(shown.description, day_first_)) {
        shown.date = date_text(*day);
        shown.description = placeholder_description(*day);
      }
      return;
    }
    const auto day = read_day(shown.date, day_first_);
    if (!day) {
      shown.date_parse_failed = true;
      return;
    }
    // A text date before 1980 shows the date the import's repair will store; a calendar-zero
    // date stays as written, for the final date check to offer the conversion.
    const bool repaired = static_cast<int>(day->year()) < kFirstPlausibleYear &&
                          !cell(row, pending_.date_column)->is_date_time() &&
                          !holds_epoch_marker(shown.date);
    shown.date = date_text(
        repaired ? repair_old_date(Cell::text_cell(shown.description), day_first_) : *day);
  }

  void read_amount(PreviewRow& shown, std::size_t row) const {
    if (split_) {
      const base::Decimal amount = split_amount(row);
      if (!amount.is_zero()) set_direction(shown, amount, row);
      return;
    }
    const Cell* amount_cell = cell(row, pending_.amount_column);
    const base::Decimal amount = amount_cell ? amount_of(*amount_cell, row)
                                             : parse_amount_string(std::string_view(shown.date));
    set_direction(shown, amount, row);
  }

  // Epoch dates left after the repairs mean a broken CSV export: offer the conversion.
  bool final_date_check_fails() {
    bool broken = false;
    for (PreviewRow& shown : preview_.rows) {
      if (!holds_epoch_marker(shown.date)) continue;
      if (is_date_like(shown.description)) {
        if (const auto day = parse_plausible_date(shown.description, false)) {
          shown.date = date_text(*day);
          shown.description = placeholder_description(*day);
          continue;
        }
      }
      broken = true;
    }
    return broken && pending_.file_type == "csv" && !options_.convert;
  }

  PreviewInputs& inputs_;
  PendingImport& pending_;
  const PreviewOptions& options_;
  Preview preview_;
  Table table_;
  std::optional<RowMarks> marks_;
  // The purpose column that extends a counterparty description, settled with the columns.
  std::optional<std::string> purpose_;
  // The payer's column beside a payee's description column.
  std::optional<std::string> payer_;
  std::vector<std::optional<std::string>> skip_reasons_;  // of each row, once read
  std::vector<std::string> shown_amounts_;  // the amount cell as written of each row shown
  bool split_ = false;
  // A local PDF extraction's reading, with its own debit and credit sorting.
  std::optional<PdfReading> pdf_;
  std::optional<StatementPlan> stored_plan_;  // kept with the pending import, of its file
  FileLayout layout_;                         // as the reader found it
  std::optional<PlanColumns> own_columns_;    // named by the file's reader
  bool single_ = false;
  bool day_first_ = false;
};

// Whether the pending file is a CSV the issue check, reading it as its plan does, finds
// troublesome.
bool csv_needs_conversion(const PendingImport& pending, const std::optional<StatementPlan>& plan,
                          bool skip_check) {
  if (skip_check || pending.file_type != "csv" ||
      pending.file_path.find("_ai_extracted") != std::string::npos)
    return false;
  return check_csv_import_issues(pending.file_path,
                                 plan ? std::optional(plan->layout) : std::nullopt)
      .has_issues;
}

std::optional<std::int64_t> category_id_of(const PendingImport& pending) {
  if (!pending.default_category_id) return std::nullopt;
  try {
    return std::stoll(*pending.default_category_id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int Preview::date_parse_failed_count() const {
  return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const PreviewRow& row) {
    return row.date_parse_failed.value_or(false);
  }));
}

CsvImportRequest import_request(const PendingImport& pending, bool flip_signs) {
  CsvImportRequest request;
  request.file_path = pending.file_path;
  for (const ImportColumn& column : kImportColumns)
    request.*column.request = pending.*column.pending;
  request.default_category_id = category_id_of(pending);
  request.flip_signs = flip_signs;
  request.account_name = pending.account_name;
  request.account_kind = pending.account_kind;
  request.choices = plan_choices(pending);
  return request;
}

Preview prepare_preview(PreviewInputs& inputs, PendingImport& pending,
                        const PreviewOptions& options) {
  return Preparation(inputs, pending, options).run();
}

Flashes convert_pending_csv(PreviewInputs& inputs, PendingImport& pending) {
  const std::optional<StatementPlan> plan =
      pending.plan ? plan_from_text(*pending.plan) : std::nullopt;
  if (!csv_needs_conversion(pending, plan, false)) return {};
  try {
    fs::path target(pending.file_path);
    target.replace_extension(".xlsx");
    const std::string csv = pending.file_path;
    pending.file_path = csv_to_xlsx(csv, target).string();
    pending.file_type = "xlsx";
    pending.converted_from = csv;
  } catch (const std::exception& failure) {
    return {{std::string("Could not convert CSV to XLSX: ") + failure.what() +
                 ". Proceeding with original CSV file.",
             "warning"}};
  }
  plan_upload(inputs, pending);
  return {{"CSV file has been converted to XLSX format for better import reliability.", "success"}};
}

void plan_upload(PreviewInputs& inputs, PendingImport& pending) {
  PreviewOptions options;
  options.plan_only = true;
  pending.plan.reset();
  Preparation(inputs, pending, options).run();
}

void wizard_log(const fs::path& imports_folder, const std::string& message) {
  base::log::debug(message);
  debug_log(imports_folder, message);
}

}  // namespace statements
