/*
 * Reads and rewrites the rows that tie income sources to what they fund, with one implementation
 * serving two tables through the names each IncomeLinks object holds. Replacing a set of links is
 * a delete followed by inserts on the caller's session.
 */
#include "core/records/income_links.h"

#include <string>

namespace core {

std::vector<std::int64_t> IncomeLinks::income_sources_of(db::Session& session,
                                                         std::int64_t funded_id) const {
  // SQL parameters can stand for values but not for table or column names, so the names are
  // spliced in and the id is bound.
  db::Statement statement =
      session.query("SELECT income_source_id FROM " + std::string(table_) + " WHERE " +
                        std::string(funded_column_) + " = ? ORDER BY income_source_id",
                    funded_id);
  std::vector<std::int64_t> ids;
  while (statement.step()) ids.push_back(statement.get_int(0));
  return ids;
}

void IncomeLinks::set_income_sources(db::Session& session, std::int64_t funded_id,
                                     const std::vector<std::int64_t>& income_source_ids) const {
  // Clearing first drops links absent from the new list; an empty list therefore leaves none.
  remove_for(session, funded_id);
  // OR IGNORE skips a row that would break a uniqueness rule of the table, instead of failing the
  // call.
  const std::string insert = "INSERT OR IGNORE INTO " + std::string(table_) +
                             " (income_source_id, " + std::string(funded_column_) +
                             ") VALUES (?, ?)";
  for (const auto source : income_source_ids) session.execute(insert, source, funded_id);
}

void IncomeLinks::remove_for(db::Session& session, std::int64_t funded_id) const {
  session.execute(
      "DELETE FROM " + std::string(table_) + " WHERE " + std::string(funded_column_) + " = ?",
      funded_id);
}

void IncomeLinks::remove_income_source(db::Session& session, std::int64_t income_source_id) const {
  session.execute("DELETE FROM " + std::string(table_) + " WHERE income_source_id = ?",
                  income_source_id);
}

void remove_income_source_links(db::Session& session, std::int64_t income_source_id) {
  kBudgetIncomeLinks.remove_income_source(session, income_source_id);
  kBillIncomeLinks.remove_income_source(session, income_source_id);
}

}  // namespace core
