// Mending legacy workbooks whose writers left records that the XLS library trusts and
// other readers ignore.
#pragma once

#include <optional>
#include <string>

namespace formats {

// The workbook's bytes with every worksheet's DIMENSION record widened to the cells the
// sheet really holds; none when no record needed it or the compound file cannot be walked.
// Some writers store the last used row and column where one past them belongs, and the
// library then drops the whole sheet.
std::optional<std::string> widen_xls_dimensions(std::string bytes);

}  // namespace formats
