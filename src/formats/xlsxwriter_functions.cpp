// The libxlsxwriter functions the workbook writer calls, handed on to libxlsxwriter, which is
// opened on the first call (see base/shared_library.h).
#include <xlsxwriter.h>

#include "base/shared_library.h"

// Each definition below repeats a declaration of xlsxwriter.h under the same name, so callers
// include the library's header and link to these. The parameters must match the header exactly:
// with others a definition would be a separate C++ overload, and the caller's symbol would stay
// undefined.
#define XLSXWRITER_FUNCTION(name) BASE_LIBRARY_FUNCTION(CORBALT_XLSXWRITER_LIBRARY, name)

lxw_workbook* workbook_new(const char* path) {
  return XLSXWRITER_FUNCTION(workbook_new)(path);
}

lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* name) {
  return XLSXWRITER_FUNCTION(workbook_add_worksheet)(workbook, name);
}

lxw_format* workbook_add_format(lxw_workbook* workbook) {
  return XLSXWRITER_FUNCTION(workbook_add_format)(workbook);
}

// Closing writes the file and frees the workbook with its sheets and formats, so none of those
// pointers may be used afterwards, even when an error comes back.
lxw_error workbook_close(lxw_workbook* workbook) {
  return XLSXWRITER_FUNCTION(workbook_close)(workbook);
}

void format_set_num_format(lxw_format* format, const char* number_format) {
  XLSXWRITER_FUNCTION(format_set_num_format)(format, number_format);
}

lxw_error worksheet_write_number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                                 double number, lxw_format* format) {
  return XLSXWRITER_FUNCTION(worksheet_write_number)(sheet, row, column, number, format);
}

lxw_error worksheet_write_string(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                                 const char* text, lxw_format* format) {
  return XLSXWRITER_FUNCTION(worksheet_write_string)(sheet, row, column, text, format);
}

// The library stores a date as a serial number, so without a date format the cell shows a plain
// number.
lxw_error worksheet_write_datetime(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column,
                                   lxw_datetime* date_time, lxw_format* format) {
  return XLSXWRITER_FUNCTION(worksheet_write_datetime)(sheet, row, column, date_time, format);
}

char* lxw_strerror(lxw_error error) {
  return XLSXWRITER_FUNCTION(lxw_strerror)(error);
}
