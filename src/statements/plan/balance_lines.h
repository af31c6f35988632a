// Statement lines that carry a balance, a turnover or a total rather than a transaction: one
// table of the banks' words for them, read by the CSV and sheet rows and the PDF lines alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace statements {

// What a line that is no transaction sums up.
enum class SummaryLine {
  OpeningBalance,  // "Opening balance", "Brought forward", "Solde précédent", "Saldo anterior"
  Balance,         // "Closing balance", "Available balance", "Kontostand", "Nouveau solde"
  Turnover,        // "Turnover", "Apyvarta", "Umsatz"
  Total,           // "Total", "Subtotal", "Total purchases", "Summe", "Итого"
};

// What a line's text sums up, or none for a transaction. The text, without the dates and
// figures before and after it and without a tail such as "as of 31/01/2024", is one of the
// phrases in a common language ("Opening balance", "|SALDO FINALE", "Likutis pradžiai",
// "BALANCE FORWARD 990.00", "Kontostand am 31.01.2024"), or begins with a word of totals
// followed by nothing or by what it totals ("Total", "Subtotal:", "Total new charges"). A
// longer text that merely holds one ("Saldo nach Abschluss", "TOTAL WINE") is a transaction.
std::optional<SummaryLine> summary_line(std::string_view text);

// Why a line of that kind is no transaction: "a balance line, not a transaction", "a turnover
// line, …", "a total line, …".
std::string summary_line_reason(SummaryLine kind);

// Why a row is a balance, turnover or total line and no transaction, or none for a
// transaction: its record-type cell marks a balance or turnover (record_type_column), or its
// description is a summary line.
std::optional<std::string> balance_line_reason(std::string_view description,
                                               std::optional<std::string_view> record_type);

// The column that tells a statement's record types apart ("Row type", "Record type",
// "Reatüüp", …), by its name; none when the file has none.
std::optional<std::string> record_type_column(const std::vector<std::string>& columns);

}  // namespace statements
