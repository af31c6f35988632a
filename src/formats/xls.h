// Reading the first sheet of a legacy XLS (BIFF) workbook.
#pragma once

#include <filesystem>

#include "formats/table.h"

namespace formats {

// Same table shape as the XLSX reader: header row after `skip_rows`, typed cells
// (text, numbers, date and date-time cells). Throws ReadError.
Table read_xls(const std::filesystem::path& path, const SheetOptions& options = {});

}  // namespace formats
