/*
 * Turns a spreadsheet upload into a table, choosing the reader from the file's leading bytes. A
 * read comes in two forms: the first finds the sheet and header itself and can report the layout,
 * while a repeat takes both from that layout. On either path text goes straight to the statement
 * CSV functions; workbooks and HTML pages share one dispatch and differ only in the options handed
 * to it.
 */
#include "statements/readers/statement_sheet.h"

#include <algorithm>
#include <fstream>

#include "base/files.h"
#include "formats/html_table.h"
#include "formats/text_decoding.h"
#include "formats/xls.h"
#include "formats/xlsx.h"
#include "statements/commit/csv_importer.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/header_detection.h"

namespace statements {
namespace {

constexpr std::string_view kXlsSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kXlsxSignature = "PK\x03\x04";
// 65,536 bytes: an HTML table that starts later than this goes unseen, and the file counts as
// text.
constexpr std::size_t kSniffBytes = 64 * 1024;

std::string file_head(const std::filesystem::path& path, std::size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file shorter than `size` puts the stream in a failed state, but gcount() still tells what
  // arrived: 10 bytes on disk give a 10-byte string, and a file that cannot be opened gives an
  // empty one.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// A sheet of account details ahead of the transactions is passed over: the statement is the
// first sheet whose header names a date and an amount.
bool names_date_and_amount(const formats::Table& table) {
  const auto kinds = auto_detect_columns(table.columns);
  // One side of a split amount is enough, since such a statement may have no single amount column.
  return kinds.contains(ColumnKind::Date) &&
         (kinds.contains(ColumnKind::Amount) || kinds.contains(ColumnKind::Debit) ||
          kinds.contains(ColumnKind::Credit));
}

formats::SheetOptions sheet_options(std::optional<std::size_t> max_rows) {
  formats::SheetOptions options;
  options.max_rows = max_rows;
  options.find_header = detect_header_index;
  options.accepts_sheet = names_date_and_amount;
  return options;
}

formats::Table read_html(const std::filesystem::path& path, const formats::SheetOptions& options) {
  const auto bytes = base::read_file(path);
  if (!bytes) throw formats::ReadError("cannot read the file");
  return formats::read_html_table(formats::decode_text(*bytes).text, options);
}

formats::Table read_sheet(const std::filesystem::path& path, SheetBytes bytes,
                          const formats::SheetOptions& options) {
  switch (bytes) {
    case SheetBytes::Xls:
      return formats::read_xls(path, options);
    case SheetBytes::Xlsx:
      return formats::read_xlsx(path, options);
    case SheetBytes::Html:
    case SheetBytes::Text:
      break;
  }
  return read_html(path, options);
}

// The sheet of the plan, its header the first row at the plan's header row (or none).
formats::SheetOptions planned_options(const FileLayout& layout) {
  formats::SheetOptions options;
  if (layout.header_line > 0) options.skip_rows = layout.header_line - 1;
  // After the skip the header is the first row left, hence index 0, and no search is made. The
  // flag is captured by value, so the callback does not depend on `layout` staying alive.
  options.find_header = [header = layout.header](const std::vector<std::vector<std::string>>&) {
    return header ? std::size_t{0} : formats::SheetOptions::kNoHeader;
  };
  options.accepts_sheet = [sheet = layout.sheet_index](const formats::Table& table) {
    return table.sheet_index == sheet;
  };
  return options;
}

}  // namespace

SheetBytes sniff_sheet_bytes(const std::filesystem::path& path) {
  const std::string head = file_head(path, kSniffBytes);
  if (head.starts_with(kXlsSignature)) return SheetBytes::Xls;
  if (head.starts_with(kXlsxSignature)) return SheetBytes::Xlsx;
  if (formats::holds_html_table(formats::decode_text(head).text)) return SheetBytes::Html;
  return SheetBytes::Text;
}

formats::Table read_statement_sheet(const std::filesystem::path& path,
                                    std::optional<std::size_t> max_rows, FileLayout* found) {
  const SheetBytes bytes = sniff_sheet_bytes(path);
  if (bytes == SheetBytes::Text) return read_statement_csv(path, max_rows, found);
  formats::Table table = read_sheet(path, bytes, sheet_options(max_rows));
  // Only workbooks and HTML get here; for text the CSV reader was handed `found` to fill itself.
  if (found) *found = layout_of(table);
  return table;
}

formats::Table read_statement_sheet(const std::filesystem::path& path, const FileLayout& layout) {
  const SheetBytes bytes = sniff_sheet_bytes(path);
  if (bytes == SheetBytes::Text) return read_statement_csv(path, layout);
  return read_sheet(path, bytes, planned_options(layout));
}

}  // namespace statements
