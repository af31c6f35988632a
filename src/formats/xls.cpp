#include "formats/xls.h"

#include <freexl.h>

#include <memory>
#include <string>

#include "formats/dates.h"
#include "formats/sheet_grid.h"

namespace formats {
namespace {

struct XlsCloser {
  void operator()(const void* handle) const { freexl_close(handle); }
};

Cell read_cell(const FreeXL_CellValue& value) {
  switch (value.type) {
    case FREEXL_CELL_INT:
      return sheet_number_cell(static_cast<double>(value.value.int_value));
    case FREEXL_CELL_DOUBLE:
      return sheet_number_cell(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
      return value.value.text_value == nullptr || *value.value.text_value == '\0'
                 ? Cell{}
                 : Cell::text_cell(value.value.text_value);
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
      if (value.value.text_value != nullptr) {
        if (const auto when = parse_date(value.value.text_value))
          return Cell::date_time_cell(*when);
      }
      return {};
    case FREEXL_CELL_TIME:
      return value.value.text_value == nullptr ? Cell{} : Cell::text_cell(value.value.text_value);
    default:
      return {};
  }
}

}  // namespace

Table read_xls(const std::filesystem::path& path, const SheetOptions& options) {
  const void* raw = nullptr;
  if (freexl_open(path.string().c_str(), &raw) != FREEXL_OK) {
    if (raw != nullptr) freexl_close(raw);
    throw ReadError("cannot read XLS workbook");
  }
  const std::unique_ptr<const void, XlsCloser> handle(raw);
  unsigned int row_count = 0;
  unsigned short column_count = 0;
  if (freexl_select_active_worksheet(raw, 0) != FREEXL_OK ||
      freexl_worksheet_dimensions(raw, &row_count, &column_count) != FREEXL_OK) {
    throw ReadError("XLS workbook has no readable sheet");
  }
  SheetGrid grid;
  std::size_t kept = 0;
  const auto needed = rows_needed(options);
  for (unsigned int row = 0; row < row_count; ++row) {
    if (needed && kept >= *needed) break;
    std::vector<Cell> cells(column_count);
    bool any = false;
    for (unsigned short column = 0; column < column_count; ++column) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(raw, row, column, &value) != FREEXL_OK) continue;
      cells[column] = read_cell(value);
      any = any || !cells[column].is_missing();
    }
    if (any && row >= options.skip_rows) ++kept;
    grid.rows.emplace_back(row, std::move(cells));
  }
  return grid_to_table(std::move(grid), options);
}

}  // namespace formats
