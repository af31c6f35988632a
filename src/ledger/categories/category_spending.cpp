/*
 * Adds up the money booked to a set of categories inside a date window, either as one total or per
 * category. Each figure joins two sources: the unsplit rows, summed by the SQL here, and the
 * shares of split rows from core::counted_shares_between. Both get the same id array, window and
 * type, and rounding to cents waits until the two are added.
 */
#include "ledger/categories/category_spending.h"

#include <string>

#include "core/records/ledger_sums.h"
#include "core/records/totals.h"

namespace ledger {

namespace {

// The id set travels as one bound JSON array, so any number of ids fits.
std::string id_array(std::span<const std::int64_t> ids) {
  // The text has size 1 while it holds only the bracket, so a comma goes before each id but the
  // first: 3 and 7 give [3,7].
  std::string json = "[";
  for (const auto id : ids) {
    if (json.size() > 1) json += ',';
    json += std::to_string(id);
  }
  return json + "]";
}

// Split rows go by their shares, read apart (core::counted_shares_between).
const std::string& unsplit_sql(bool grouped) {
  // Both forms share this text, so their placeholders bind in one order: ids, window start, window
  // end, type. The end bound is exclusive, and a null is_split counts as unsplit.
  static const std::string base =
      "FROM \"transaction\" WHERE \"transaction\".category_id IN (SELECT value FROM json_each(?)) "
      "AND date >= ? AND date < ? AND transaction_type = ? AND (is_split IS NULL OR is_split = 0) "
      "AND " +
      core::counts_toward_totals();
  static const std::string total = "SELECT " + core::stored_cents_sum() + " " + base;
  static const std::string by_id = "SELECT \"transaction\".category_id, " +
                                   core::stored_cents_sum() + " " + base + " GROUP BY 1";
  return grouped ? by_id : total;
}

}  // namespace

base::Decimal category_spending(db::Session& session, std::span<const std::int64_t> category_ids,
                                const core::Window& window, std::string_view txn_type) {
  if (category_ids.empty()) return base::Decimal(0);
  const std::string ids = id_array(category_ids);
  base::Decimal total(0);
  db::Statement row =
      session.query(unsplit_sql(false), ids, window.first, window.second, std::string(txn_type));
  if (row.step()) total += core::read_cents(row, 0);
  for (const auto& [id, shares] : core::counted_shares_between(session, ids, std::string(txn_type),
                                                               window.first, window.second)) {
    total += shares;
  }
  return total.quantize_cents();
}

std::map<std::int64_t, base::Decimal> category_spending_breakdown(
    db::Session& session, std::span<const std::int64_t> category_ids, const core::Window& window,
    std::string_view txn_type) {
  std::map<std::int64_t, base::Decimal> totals;
  if (category_ids.empty()) return totals;
  const std::string ids = id_array(category_ids);
  totals = core::counted_shares_between(session, ids, std::string(txn_type), window.first,
                                        window.second);
  db::Statement rows =
      session.query(unsplit_sql(true), ids, window.first, window.second, std::string(txn_type));
  while (rows.step()) {
    // A category that already has split shares adds to them; one with unsplit rows only starts
    // from zero. An id that neither source returns has no entry in the result.
    auto [entry, inserted] = totals.try_emplace(rows.get_int(0), base::Decimal(0));
    entry->second += core::read_cents(rows, 1);
  }
  for (auto& [id, total] : totals) total = total.quantize_cents();
  return totals;
}

}  // namespace ledger
