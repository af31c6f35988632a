// Statement lines that carry a balance or a turnover total rather than a transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace statements {

// Why a row is a balance or turnover line and no transaction, or none for a transaction.
// A row is one when its whole description, trimmed of punctuation, is such a phrase in a
// common language ("Opening balance", "|SALDO FINALE", "Likutis pradžiai", "Apyvarta");
// a longer text that merely holds one ("Saldo nach Abschluss") stays a transaction. Or
// when its record-type cell marks a balance or turnover (record_type_column).
std::optional<std::string> balance_line_reason(std::string_view description,
                                               std::optional<std::string_view> record_type);

// The column that tells a statement's record types apart ("Row type", "Record type",
// "Reatüüp", …), by its name; none when the file has none.
std::optional<std::string> record_type_column(const std::vector<std::string>& columns);

}  // namespace statements
