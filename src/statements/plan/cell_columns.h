// Suggesting the columns of a file without a header from what its cells hold.
#pragma once

#include <map>
#include <string>

#include "formats/table.h"
#include "statements/plan/column_synonyms.h"

namespace statements {

// The date column (most cells read as dates; the first such column, the booking day), the
// amount column (most cells read as amounts with a fraction or a sign, and not as dates)
// and the description column (the longest texts among the rest). A kind no column fits is
// left out.
std::map<ColumnKind, std::string> detect_columns_from_cells(const formats::Table& table);

}  // namespace statements
