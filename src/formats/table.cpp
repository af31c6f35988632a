/*
 * Builds cells of each kind, settles a table's column names and number columns, and turns cell
 * values back into text. A cell's kind decides which of its fields counts, and to_string reads
 * back the one the factory functions filled. settle_number_columns changes only the `integral`
 * flag, which in turn decides whether to_string shows a whole number as "3" or "3.0".
 */
#include "formats/table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <system_error>

namespace formats {

Cell Cell::text_cell(std::string value) {
  Cell cell;
  cell.kind = CellKind::Text;
  cell.text = std::move(value);
  return cell;
}

// `written` is kept in `text`, but to_string prints from `number`: 2.5 written as "2.50" shows as
// "2.5".
Cell Cell::number_cell(double value, std::string written, bool integral) {
  Cell cell;
  cell.kind = CellKind::Number;
  cell.number = value;
  cell.text = std::move(written);
  cell.integral = integral;
  return cell;
}

Cell Cell::boolean_cell(bool value) {
  Cell cell;
  cell.kind = CellKind::Boolean;
  // Booleans share the `number` field; to_string tests it against zero.
  cell.number = value ? 1.0 : 0.0;
  return cell;
}

Cell Cell::date_time_cell(DateTime value) {
  Cell cell;
  cell.kind = CellKind::DateTime;
  cell.date_time = value;
  return cell;
}

std::string Cell::to_string() const {
  switch (kind) {
    case CellKind::Missing:
      return "nan";
    case CellKind::Text:
      return text;
    case CellKind::Number:
      // The bound stays below the largest long long, about 9.22e18, so the cast is defined; larger
      // values go through float_repr.
      if (integral && std::abs(number) < 9.2e18) {
        return std::to_string(static_cast<long long>(number));
      }
      return float_repr(number);
    case CellKind::Boolean:
      return number != 0.0 ? "True" : "False";
    case CellKind::DateTime:
      return format_date_time(date_time);
  }
  return text;
}

// The first match wins; npos means there is none.
std::size_t Table::column_index(std::string_view name) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == name) return i;
  }
  return npos;
}

const Cell& Table::at(std::size_t row, std::string_view column) const {
  const std::size_t index = column_index(column);
  if (index == npos) throw std::out_of_range("no column named " + std::string(column));
  // Both at() calls are checked, so a row out of range, or one shorter than the column list,
  // throws std::out_of_range as well.
  return rows.at(row).at(index);
}

std::vector<std::string> positional_column_names(std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 1; i <= count; ++i) names.push_back("Column " + std::to_string(i));
  return names;
}

std::vector<std::string> settle_column_names(const std::vector<std::string>& raw) {
  std::vector<std::string> names;
  names.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Blank names count from 0: a blank second column becomes "Unnamed: 1".
    names.push_back(raw[i].empty() ? "Unnamed: " + std::to_string(i) : raw[i]);
  }
  // A repeat takes the first free ".n" suffix; the counts carry over to names made
  // that way, so "A", "A", "A.1" becomes "A", "A.1", "A.1.1".
  std::map<std::string, int> counts;
  for (auto& name : names) {
    int count = counts[name];
    while (count > 0) {
      // The count is raised before `name` changes, as `name` is the key. For "A", "A", "A" the
      // second finds 1 and becomes "A.1", leaving 2, so the third becomes "A.2".
      counts[name] = count + 1;
      name += "." + std::to_string(count);
      count = counts[name];
    }
    counts[name] = count + 1;
  }
  return names;
}

// Each row must already have a cell for each column, because row[column] is not range-checked;
// grid_to_table widens the rows first.
void settle_number_columns(Table& table) {
  for (std::size_t column = 0; column < table.columns.size(); ++column) {
    bool has_number = false;
    bool numeric = true;  // numbers and gaps only
    bool whole = true;    // whole numbers without gaps stay an integer column
    for (const auto& row : table.rows) {
      const Cell& cell = row[column];
      if (cell.is_number()) {
        has_number = true;
        whole = whole && cell.integral;
      } else if (cell.is_missing()) {
        whole = false;
      } else {
        numeric = false;
      }
    }
    // Columns with text, dates or booleans, without numbers, or with whole numbers only stay as
    // they are. In the rest one gap or fraction changes the whole column: 1, gap, 3 then shows as
    // "1.0", "nan", "3.0".
    if (!has_number || !numeric || whole) continue;
    for (auto& row : table.rows) row[column].integral = false;
  }
}

std::string float_repr(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double.
  // 1234.5 comes out as "1.2345e+03", so the digits are "12345" and the exponent is 3.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string scientific(buffer, result.ptr);
  // scientific is "[-]d[.ddd]e[+-]XX"
  const std::size_t e = scientific.find('e');
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') digits += scientific[i];
  }
  const int exponent = std::stoi(scientific.substr(e + 1));
  std::string out = negative ? "-" : "";
  // Very small and very large values keep the exponent form: 0.00001 gives "1e-05" and 1e16 gives
  // "1e+16", while 0.0001 is written out.
  if (exponent < -4 || exponent >= 16) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    return out + exp_text;
  }
  if (exponent < 0) {
    // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the digits.
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  // `point` is the number of digits before the decimal point. 1200 has digits "12" and point 4, so
  // it is padded to "1200.0"; 1234.5 is split after its fourth digit.
  const auto point = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= point) {
    return out + digits + std::string(point - digits.size(), '0') + ".0";
  }
  return out + digits.substr(0, point) + "." + digits.substr(point);
}

std::string format_date_time(DateTime value) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day positive before 1970: one second before
  // the epoch is 1969-12-31 23:59:59.
  const auto day = floor<days>(value);
  const year_month_day date{day};
  const auto micro = duration_cast<microseconds>(value - day);
  const hh_mm_ss<microseconds> clock{micro};
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), long(clock.hours().count()),
                long(clock.minutes().count()), long(clock.seconds().count()));
  std::string out = buffer;
  const auto fraction = clock.subseconds().count();
  // Whole seconds show no fraction; otherwise six digits are written, so 1500 microseconds give
  // ".001500".
  if (fraction != 0) {
    std::snprintf(buffer, sizeof buffer, ".%06ld", long(fraction));
    out += buffer;
  }
  return out;
}

}  // namespace formats
