#pragma once
// The export of ledger rows as export records, CSV text and a spreadsheet file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/date_bounds.h"
#include "db/session.h"

namespace reports::accounting {

inline constexpr std::array<std::string_view, 11> kExportKeys = {
    "id",       "amount",           "description",    "date",
    "category", "transaction_type", "payment_method", "tags",
    "notes",    "income_source",    "account_name"};

// One exported row; every field but the id is text as it is written out ("12.50",
// "2026-03-31"), nullopt where the stored value is missing.
struct ExportRow {
  std::int64_t id = 0;
  std::array<std::optional<std::string>, kExportKeys.size()> values;  // values[0] is the id
};

// Every row dated in the window, archived rows and excluded categories included, in the
// database's row order.
std::vector<ExportRow> export_rows(db::Session& session, const core::Window& window);

// Whether export_rows gives any row for the window.
bool export_has_rows(db::Session& session, const core::Window& window);

// The same rows read one at a time and written out as they are read, with no value kept per
// row: a CSV line or a JSON record of the current row appended to a text.
class ExportRows {
 public:
  ExportRows(db::Session& session, const core::Window& window);
  // The current row's values point into the statement and into the reader itself.
  ExportRows(const ExportRows&) = delete;
  ExportRows& operator=(const ExportRows&) = delete;
  bool next();
  // A line feed, then the values in key order joined by commas; text that a spreadsheet
  // program would take for a formula gets a leading apostrophe.
  void append_csv_line(std::string& out) const;
  // One JSON object of the keys above: the id a number, every other value a text or null.
  // Compact, or indented as an item of a list indented by two spaces.
  enum class Layout { compact, indented };
  void append_record(std::string& out, Layout layout = Layout::compact) const;
  // The current row as a value of its own.
  ExportRow row() const;

 private:
  bool present(std::size_t field) const { return present_[field]; }

  db::Statement statement_;
  // The current row, valid until the next step: the texts as the statement holds them, the id
  // and amount as written here.
  std::array<std::string_view, kExportKeys.size()> values_;
  std::array<bool, kExportKeys.size()> present_{};  // false: NULL
  std::array<char, 24> id_text_{};
  std::string amount_text_;
};

// The CSV header line: the quoted keys joined by commas, no line feed.
std::string export_csv_header();

// A text as a JSON string literal appended to `out` (bytes that are not UTF-8 replaced).
void append_json_string(std::string_view text, std::string& out);
// The same without the quotes around it: a part of a longer literal.
void append_json_chars(std::string_view text, std::string& out);

// One sheet: the keys, then the rows, the id and amount as numbers and everything else as text
// (so nothing becomes a formula). Throws std::runtime_error when the file cannot be written.
void write_export_xlsx(const std::vector<ExportRow>& rows, const std::filesystem::path& path);

}  // namespace reports::accounting
