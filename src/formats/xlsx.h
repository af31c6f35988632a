// Reading the first sheet of an XLSX workbook, and writing a table as an XLSX file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"

namespace formats {

// Limits on a workbook from outside (it is a zip of XML: guard against zip bombs).
struct XlsxLimits {
  std::size_t max_entries = 10000;
  std::size_t max_part_bytes = 256u << 20;   // one uncompressed part
  std::size_t max_total_bytes = 512u << 20;  // every part read, uncompressed
};

// First sheet: its first row (after `skip_rows`) is the header. Cells are typed by
// the workbook: shared and inline strings as text, numbers, booleans, and numbers
// with a date format as date-times (1900 and 1904 date systems). Throws ReadError.
Table read_xlsx(const std::filesystem::path& path, const SheetOptions& options = {},
                const XlsxLimits& limits = {});
Table read_xlsx_bytes(std::string_view bytes, const SheetOptions& options = {},
                      const XlsxLimits& limits = {});

// One sheet's first rows as the workbook stores them, from its first row on (rows without
// cells come back empty, every row as wide as the widest).
struct SheetRows {
  std::string name;
  std::vector<std::vector<Cell>> rows;
  bool more_rows = false;  // the sheet goes on past the rows read
};

// Every sheet in workbook order, each cut after `max_rows` rows; cells hold stored values
// (a formula's last result, never the formula). Throws ReadError.
std::vector<SheetRows> read_xlsx_sheets_bytes(std::string_view bytes, std::size_t max_rows,
                                              const XlsxLimits& limits = {});

// Writes one sheet: the column names, then every row; missing cells stay empty and
// every other cell is written as text (so "=1+1" never becomes a formula).
// Throws std::runtime_error on failure.
void write_xlsx_text(const Table& table, const std::filesystem::path& path);
// The same, except that number cells are written as numbers (whole ones as they are, others
// as money: two places and thousands commas) and date-time cells as dates (yyyy-mm-dd).
// Text cells stay text.
void write_xlsx(const Table& table, const std::filesystem::path& path);

// Spreadsheet serial day number to a date-time (fractions are the time of day).
// In the 1900 system serial 60 is the nonexistent 29 February 1900.
DateTime excel_serial_to_date_time(double serial, bool date1904);

// Whether a number format shows a date or time: built-in ids 14-22 and 45-47, or a
// format code holding d, m, y, h or s outside quotes, brackets and escapes.
bool is_date_format(int format_id, std::string_view format_code);

}  // namespace formats
