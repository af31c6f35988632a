#include "reports/accounting/transaction_export.h"

#include "base/dates.h"
#include "formats/table.h"
#include "formats/xlsx.h"
#include "reports/accounting/report_rows.h"

namespace reports::accounting {

namespace {

enum Field : std::size_t { kId, kAmount, kDescription, kDate };

// Fields written as numbers or dates of our own: never mistaken for a formula.
bool is_plain_field(std::size_t field) {
  return field == kId || field == kAmount || field == kDate;
}

bool looks_like_formula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
}

std::string csv_field(std::size_t field, const std::optional<std::string>& value) {
  if (!value || value->empty()) return "";
  std::string text = *value;
  if (!is_plain_field(field) && looks_like_formula(text)) text.insert(0, "'");
  if (text.find_first_of("\",\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::vector<ExportRow> export_rows(db::Session& session, const core::Window& window) {
  static const std::string sql =
      "SELECT t.id, t.amount, t.description, t.date, COALESCE(c.name, '" +
      std::string(kUncategorized) +
      "'), t.transaction_type, t.payment_method, t.tags, t.notes, s.name, t.account_name "
      "FROM \"transaction\" t LEFT JOIN category c ON c.id = t.category_id "
      "LEFT JOIN income_source s ON s.id = t.income_source_id "
      "WHERE t.date >= ? AND t.date < ? ORDER BY t.id";
  db::Statement statement = session.query(sql, window.first, window.second);
  std::vector<ExportRow> rows;
  while (statement.step()) {
    ExportRow row;
    row.id = statement.get_int(0);
    row.values[kId] = std::to_string(row.id);
    row.values[kAmount] = statement.get_money(1).to_string();
    row.values[kDescription] = statement.get_optional_text(2);
    const auto date = statement.get_datetime(3);
    row.values[kDate] = date ? base::format_date(base::date_of(*date)) : statement.get_text(3);
    for (int column = 4; column < static_cast<int>(kExportKeys.size()); ++column) {
      row.values[static_cast<std::size_t>(column)] = statement.get_optional_text(column);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string export_csv(const std::vector<ExportRow>& rows) {
  std::string text;
  for (std::size_t key = 0; key < kExportKeys.size(); ++key) {
    if (key > 0) text += ',';
    text += '"';
    text += kExportKeys[key];
    text += '"';
  }
  for (const auto& row : rows) {
    text += '\n';
    for (std::size_t field = 0; field < row.values.size(); ++field) {
      if (field > 0) text += ',';
      text += csv_field(field, row.values[field]);
    }
  }
  return text;
}

void write_export_xlsx(const std::vector<ExportRow>& rows, const std::filesystem::path& path) {
  formats::Table table;
  for (const auto key : kExportKeys) table.columns.emplace_back(key);
  table.rows.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<formats::Cell> cells;
    cells.reserve(row.values.size());
    for (std::size_t field = 0; field < row.values.size(); ++field) {
      const auto& value = row.values[field];
      if (!value || value->empty()) {
        cells.push_back(formats::Cell::missing_cell());
      } else if (field == kId || field == kAmount) {
        cells.push_back(formats::Cell::number_cell(std::stod(*value), *value, field == kId));
      } else if (const auto day = field == kDate ? base::parse_date(*value) : std::nullopt) {
        cells.push_back(formats::Cell::date_time_cell(base::midnight(*day)));
      } else {
        cells.push_back(formats::Cell::text_cell(*value));
      }
    }
    table.rows.push_back(std::move(cells));
  }
  formats::write_xlsx(table, path);
}

}  // namespace reports::accounting
