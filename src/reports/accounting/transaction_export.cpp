#include "reports/accounting/transaction_export.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/byte_scan.h"
#include "base/dates.h"
#include "base/text.h"
#include "formats/csv.h"
#include "formats/table.h"
#include "formats/xlsx.h"
#include "reports/accounting/report_rows.h"

namespace reports::accounting {

namespace {

// Field positions in kExportKeys.
enum Field : std::size_t { kId, kAmount, kDescription, kDate };

// Numbers and dates of our own, written as they stand; every other field is outside text.
formats::CsvCell cell_kind(std::size_t field) {
  return field == kId || field == kAmount || field == kDate ? formats::CsvCell::Verbatim
                                                            : formats::CsvCell::Text;
}

// The bytes a JSON string escapes.
struct JsonEscaped {
  static bool in(std::uint64_t word) {
    return (base::bytes_below(word, 0x20) | base::bytes_equal(word, '"') |
            base::bytes_equal(word, '\\')) != 0;
  }
  static bool is(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }
};

// Those and the bytes past ASCII, until the text is known to be UTF-8.
struct JsonMarked {
  static bool in(std::uint64_t word) {
    return JsonEscaped::in(word) || (word & base::kByteHighBits) != 0;
  }
  static bool is(unsigned char byte) { return JsonEscaped::is(byte) || byte >= 0x80; }
};

// One short escape for the common control characters, \u00xx for the rest, as the JSON
// library writes them.
void append_json_escape(char c, std::string& out) {
  switch (c) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default: {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    }
  }
}

// Text that is not UTF-8, as the JSON library writes it with the bad bytes replaced.
void append_json_chars_replacing(std::string_view text, std::string& out) {
  const std::string literal = nlohmann::json(std::string(text))
                                  .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  out.append(literal, 1, literal.size() - 2);
}

const std::string kRowsSql =
    "SELECT t.id, t.amount, t.description, t.date, COALESCE(c.name, '" +
    std::string(kUncategorized) +
    "'), t.transaction_type, t.payment_method, t.tags, t.notes, s.name, t.account_name "
    "FROM \"transaction\" t {} LEFT JOIN category c ON c.id = t.category_id "
    "LEFT JOIN income_source s ON s.id = t.income_source_id "
    "WHERE t.date >= ? AND t.date < ? ORDER BY t.id";

// Rows come in id order. Through the date index they must be sorted by id afterwards, which
// for most of the ledger costs far more than reading the whole table in its own order; the
// index serves windows that hold a small part of the ledger's date span.
db::Statement rows_statement(db::Session& session, const core::Window& window) {
  // Apart, each is one step down the date index; together they scan the whole ledger.
  db::Statement span = session.prepare(
      "SELECT (SELECT MIN(date) FROM \"transaction\"), (SELECT MAX(date) FROM \"transaction\")");
  span.step();
  const auto first = span.get_datetime(0);
  const auto last = span.get_datetime(1);
  bool whole_table = false;
  if (first && last) {
    const auto from = std::max(*first, window.first);
    const auto to = std::min(*last, window.second);
    const bool covers_all = window.first <= *first && *last < window.second;
    whole_table = covers_all || (to > from && (to - from) * 4 >= (*last - *first));
  }
  static const std::string scanned = fmt::format(fmt::runtime(kRowsSql), "NOT INDEXED");
  static const std::string ranged = fmt::format(fmt::runtime(kRowsSql), "");
  return session.query(whole_table ? scanned : ranged, window.first, window.second);
}

// The stored date as written out: a date-time gives its day. Any other text is written as it
// is stored: a date already is its own day, and text no reader knows is passed on.
std::string_view exported_date(std::string_view stored) {
  if (stored.size() > 10 && base::parse_datetime(stored)) return stored.substr(0, 10);
  return stored;
}

}  // namespace

bool export_has_rows(db::Session& session, const core::Window& window) {
  return session
      .scalar_int("SELECT 1 FROM \"transaction\" WHERE date >= ? AND date < ? LIMIT 1",
                  window.first, window.second)
      .has_value();
}

ExportRows::ExportRows(db::Session& session, const core::Window& window)
    : statement_(rows_statement(session, window)) {}

bool ExportRows::next() {
  if (!statement_.step()) return false;
  const auto id_end =
      std::to_chars(id_text_.data(), id_text_.data() + id_text_.size(), statement_.get_int(0)).ptr;
  values_[kId] =
      std::string_view(id_text_.data(), static_cast<std::size_t>(id_end - id_text_.data()));
  amount_text_.clear();
  statement_.append_money_text(1, amount_text_);
  values_[kAmount] = amount_text_;
  values_[kDate] = exported_date(statement_.get_text_view(3));
  present_[kId] = present_[kAmount] = present_[kDate] = true;
  for (const int column : {2, 4, 5, 6, 7, 8, 9, 10}) {
    const auto field = static_cast<std::size_t>(column);
    const auto text = statement_.get_optional_text_view(column);
    present_[field] = text.has_value();
    values_[field] = text.value_or(std::string_view());
  }
  return true;
}

void ExportRows::append_csv_line(std::string& out) const {
  out += '\n';
  for (std::size_t field = 0; field < values_.size(); ++field) {
    if (field > 0) out += ',';
    if (present(field)) formats::append_csv_cell(out, values_[field], cell_kind(field));
  }
}

namespace {

// The text before each member of a record and after the last, as the JSON library writes
// them compact and indented: '{"id":', ',"amount":', ... and '}'.
struct RecordText {
  std::array<std::string, kExportKeys.size()> openings;
  std::string close;
};

RecordText record_text(std::string_view open, std::string_view member_indent,
                       std::string_view colon, std::string_view separator, std::string_view close) {
  RecordText text;
  for (std::size_t field = 0; field < kExportKeys.size(); ++field) {
    text.openings[field] = fmt::format("{}{}\"{}\"{}", field == 0 ? open : separator, member_indent,
                                       kExportKeys[field], colon);
  }
  text.close = close;
  return text;
}

const RecordText& layout_text(ExportRows::Layout layout) {
  static const RecordText compact = record_text("{", "", ":", ",", "}");
  static const RecordText indented = record_text("  {\n", "    ", ": ", ",\n", "\n  }");
  return layout == ExportRows::Layout::compact ? compact : indented;
}

}  // namespace

void ExportRows::append_record(std::string& out, Layout layout) const {
  const RecordText& text = layout_text(layout);
  for (std::size_t field = 0; field < values_.size(); ++field) {
    out += text.openings[field];
    if (field == kId) {
      out += values_[kId];
    } else if (present(field)) {
      append_json_string(values_[field], out);
    } else {
      out += "null";
    }
  }
  out += text.close;
}

ExportRow ExportRows::row() const {
  ExportRow row;
  row.id = statement_.get_int(0);
  for (std::size_t field = 0; field < values_.size(); ++field) {
    if (present(field)) row.values[field] = std::string(values_[field]);
  }
  return row;
}

std::string export_csv_header() {
  std::string text;
  for (std::size_t key = 0; key < kExportKeys.size(); ++key) {
    if (key > 0) text += ',';
    text += '"';
    text += kExportKeys[key];
    text += '"';
  }
  return text;
}

void append_json_string(std::string_view text, std::string& out) {
  out += '"';
  append_json_chars(text, out);
  out += '"';
}

void append_json_chars(std::string_view text, std::string& out) {
  const std::size_t start = out.size();
  std::size_t plain = 0;  // start of the run not yet written
  bool ascii = true;      // so far
  for (std::size_t at = base::first_marked<JsonMarked>(text, 0); at != std::string_view::npos;
       at = ascii ? base::first_marked<JsonMarked>(text, at + 1)
                  : base::first_marked<JsonEscaped>(text, at + 1)) {
    if (static_cast<unsigned char>(text[at]) >= 0x80) {
      // What comes before is ASCII, so the text is UTF-8 when the rest is.
      if (!base::is_valid_utf8(text.substr(at))) {
        out.resize(start);
        append_json_chars_replacing(text, out);
        return;
      }
      ascii = false;
      continue;
    }
    out.append(text, plain, at - plain);
    append_json_escape(text[at], out);
    plain = at + 1;
  }
  out.append(text, plain);
}

std::vector<ExportRow> export_rows(db::Session& session, const core::Window& window) {
  std::vector<ExportRow> rows;
  ExportRows reader(session, window);
  while (reader.next()) rows.push_back(reader.row());
  return rows;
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
