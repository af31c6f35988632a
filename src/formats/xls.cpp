/*
 * Reads a binary Excel workbook (XLS) into a Table through the freexl library. read_xls loads the
 * bytes and checks their claims before the library opens the file; if the library refuses it, the
 * bytes are mended, checked again and read from a temporary copy. try_read_xls picks the sheet,
 * and read_sheet gathers its filled cells into a grid that grid_to_table shapes into the table. A
 * refusal by the library travels as nullopt, so that mending can follow, and turns into a
 * ReadError only at the end.
 */
#include "formats/xls.h"

#include <freexl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "formats/dates.h"
#include "formats/sheet_grid.h"
#include "formats/xls_repair.h"

namespace formats {
namespace {

// Lets unique_ptr close the workbook on every way out, an exception from a sheet included.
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
    // Text held in the cell and text from the workbook's shared strings both arrive in text_value;
    // an empty one counts as a missing cell.
    case FREEXL_CELL_SST_TEXT:
      return value.value.text_value == nullptr || *value.value.text_value == '\0'
                 ? Cell{}
                 : Cell::text_cell(value.value.text_value);
    case FREEXL_CELL_DATE:
    // freexl hands dates over as text, so they are parsed back; one that does not parse becomes a
    // missing cell.
    case FREEXL_CELL_DATETIME:
      if (value.value.text_value != nullptr) {
        if (const auto when = parse_date(value.value.text_value))
          return Cell::date_time_cell(*when);
      }
      return {};
    case FREEXL_CELL_TIME:
      // A time of day has no date to make a DateTime of and stays text.
      return value.value.text_value == nullptr ? Cell{} : Cell::text_cell(value.value.text_value);
    default:
      return {};
  }
}

constexpr std::string_view kSaveItOtherwise =
    " (save it as XLSX or CSV in your spreadsheet program and import that instead)";

// One sheet of an open workbook, or none when the library refuses it.
std::optional<Table> read_sheet(const void* raw, unsigned short index,
                                const SheetOptions& options) {
  unsigned int row_count = 0;
  unsigned short column_count = 0;
  // Must come first: the dimensions and cell values are those of the active sheet.
  if (freexl_select_active_worksheet(raw, index) != FREEXL_OK ||
      freexl_worksheet_dimensions(raw, &row_count, &column_count) != FREEXL_OK) {
    return std::nullopt;
  }
  SheetGrid grid;
  SheetCells placed;
  std::size_t kept = 0;
  const auto needed = rows_needed(options);
  for (unsigned int row = 0; row < row_count; ++row) {
    // Without a value in needed, the sheet is read to its end.
    if (needed && kept >= *needed) break;
    // Only the cells up to the row's last value: blank rows and the empty stretch of a wide
    // grid cost nothing.
    std::vector<Cell> cells;
    for (unsigned short column = 0; column < column_count; ++column) {
      FreeXL_CellValue value;
      if (freexl_get_cell_value(raw, row, column, &value) != FREEXL_OK) continue;
      Cell cell = read_cell(value);
      // Missing cells are not placed, so a blank row leaves cells empty and is dropped below.
      if (!cell.is_missing()) placed.place(cells, column, std::move(cell));
    }
    if (cells.empty()) continue;
    // Rows before skip_rows go into the grid but do not use up the limit: with skip_rows at 3,
    // counting starts at row 3.
    if (row >= options.skip_rows) ++kept;
    // The sheet's own row number goes along, since dropped blank rows leave gaps.
    grid.rows.emplace_back(row, std::move(cells));
  }
  Table table = grid_to_table(std::move(grid), options);
  const char* name = nullptr;
  // A name that cannot be had is no failure; sheet_name then stays empty.
  if (freexl_get_worksheet_name(raw, index, &name) == FREEXL_OK && name != nullptr)
    table.sheet_name = name;
  table.sheet_index = index;
  return table;
}

// The first sheet the options accept, else the first; none when the library refuses the
// workbook.
std::optional<Table> try_read_xls(const std::filesystem::path& path, const SheetOptions& options) {
  const void* raw = nullptr;
  if (freexl_open(path.string().c_str(), &raw) != FREEXL_OK || raw == nullptr) {
    // A failed open may still leave a handle, and unique_ptr has not taken it over yet.
    if (raw != nullptr) freexl_close(raw);
    return std::nullopt;
  }
  const std::unique_ptr<const void, XlsCloser> handle(raw);
  auto first = read_sheet(raw, 0, options);
  // An empty first makes read_xls try mending. A ReadError from the first sheet is not caught
  // here, unlike one from a later sheet.
  if (!first || !options.accepts_sheet || options.accepts_sheet(*first)) return first;
  unsigned int sheets = 0;
  if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) return first;
  // The library takes a 16-bit index; beyond 0xFFFF the cast would wrap round to sheet 0.
  for (unsigned int index = 1; index < sheets && index <= 0xFFFF; ++index) {
    try {
      auto table = read_sheet(raw, static_cast<unsigned short>(index), options);
      if (table && options.accepts_sheet(*table)) return table;
    } catch (const ReadError&) {
      // a sheet laid out as no statement is: the next one may be
    }
  }
  return first;
}

// A mended workbook written where the library can open it, removed again afterwards.
struct TemporaryCopy {
  std::optional<std::filesystem::path> path;

  explicit TemporaryCopy(const std::string& bytes)
      : path(base::create_temp_file(std::filesystem::temp_directory_path(), "corbalt_xls_", ".xls",
                                    bytes, 0600)) {}
  ~TemporaryCopy() {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    if (path) std::filesystem::remove(*path, ignored);
  }
  // Two owners of one path would remove the file while the other still needs it.
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
};

// The library is handed only a workbook whose claims it may believe.
void check_claims(std::string_view bytes) {
  if (const auto refusal = xls_claims_refusal(bytes)) {
    // The reason is optional: an empty refusal leaves out the colon and goes straight to the
    // advice.
    throw ReadError("cannot read XLS workbook" + (refusal->empty() ? "" : ": " + *refusal) +
                    std::string(kSaveItOtherwise));
  }
}

}  // namespace

Table read_xls(const std::filesystem::path& path, const SheetOptions& options) {
  const auto bytes = base::read_file(path);
  if (!bytes) throw ReadError("cannot open the file");
  check_claims(*bytes);
  if (auto table = try_read_xls(path, options)) return std::move(*table);
  if (const auto mended = widen_xls_dimensions(*bytes)) {
    // Mending gives new bytes, so the check on the original does not cover them.
    check_claims(*mended);
    const TemporaryCopy copy(*mended);
    if (copy.path) {
      if (auto table = try_read_xls(*copy.path, options)) return std::move(*table);
    }
  }
  throw ReadError("cannot read XLS workbook" + std::string(kSaveItOtherwise));
}

}  // namespace formats
