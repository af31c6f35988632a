// Turning an importer's counts into the commit's summary messages.
#pragma once

#include <string>
#include <vector>

namespace statements {

// The first five error texts, one per line, then "...and {n} more error(s)"; "Unknown error
// occurred" for an empty list.
std::string error_details(const std::vector<std::string>& errors);

// "Skipped {n} line(s) that are no transactions:" and the first five texts, one per line;
// empty for none.
std::string skipped_details(const std::vector<std::string>& skipped);

// "Repaired {n} row(s):" and the first five texts, one per line; empty for none.
std::string repaired_details(const std::vector<std::string>& repaired);

}  // namespace statements
