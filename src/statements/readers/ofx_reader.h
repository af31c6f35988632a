// An OFX or QFX statement read as the table the other statement readers give: one row for
// each transaction, its columns named by the reader itself, so the file needs no mapping.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/dates.h"
#include "formats/table.h"
#include "statements/plan/statement_plan.h"

namespace statements {

// The columns of the table: the three the import reads, then what the statement carries
// beside them (the bank's transaction id, the memo and payee as written, TRNTYPE).
inline constexpr std::string_view kOfxDateColumn = "Date";
inline constexpr std::string_view kOfxDescriptionColumn = "Description";
inline constexpr std::string_view kOfxAmountColumn = "Amount";
inline constexpr std::string_view kOfxIdColumn = "FITID";
inline constexpr std::string_view kOfxMemoColumn = "Memo";
inline constexpr std::string_view kOfxPayeeColumn = "Payee";
inline constexpr std::string_view kOfxTypeColumn = "Type";

// The columns the import reads the table by. The transaction type stays unread: the sign of
// the amount decides every direction.
PlanColumns ofx_columns();

// Every transaction of the file's bank and card statements in file order, the n-th (from 1)
// standing at line n. A transaction without a posted date or a readable amount in range is
// no row: it is refused at its line as "Transaction {index from 0}: Error: …". The bytes
// are read as UTF-8 with bad bytes replaced and trimmed, and empty ORG, FID and INTU.BID
// elements are given "UNKNOWN", which strict readers require. Throws for a file that holds
// no statement, saying so for one that holds only an investment statement.
formats::Table read_ofx_statement(const std::filesystem::path& file);

// Removes a trailing trace number and a trailing "MM-DD-YYYY @ HH:MM" stamp, trimmed.
std::string clean_ofx_memo(std::string_view memo);

// The description from memo and payee; the posted day fills in an empty one, and the
// transaction id follows in " (ID: …)" unless the text already ends with it.
std::string ofx_description(std::string_view memo, std::string_view payee, std::string_view fitid,
                            const base::Date& posted);

}  // namespace statements
