#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/account_lens.h"

namespace ledger {

// The conditions of a filtered list of transactions, joined by AND, each with the values
// it binds in order. Every value is bound; the SQL text holds only fixed pieces.
class RowFilter {
 public:
  using Value = std::variant<std::string, base::Decimal, std::int64_t>;

  RowFilter& where(std::string condition);
  RowFilter& where(std::string condition, Value value);
  RowFilter& where(std::string condition, Value first, Value second);
  RowFilter& where(std::string condition, std::vector<Value> values);

  RowFilter& archived_scope(bool show_archived);
  RowFilter& on_or_after(const core::DateTime& start);
  RowFilter& before(const core::DateTime& end);
  RowFilter& account(const AccountCondition& condition);
  // category_id among the ids, bound as one list.
  RowFilter& category_in(const std::vector<std::int64_t>& ids);

  bool empty() const { return conditions_.empty(); }
  // " WHERE ..." or "".
  std::string where_sql() const;
  // Binds the values from `index`; returns the next free position.
  int bind(db::Statement& statement, int index = 1) const;
  // The conditions with their values, telling apart any two filters that select differently.
  std::string key() const;
  // Whether the filter is only an archive scope, an account and a date window, whose totals
  // the kept sums hold.
  bool summable() const { return summable_; }
  const core::SumScope& scope() const { return scope_; }
  const std::optional<core::DateTime>& start() const { return start_; }
  const std::optional<core::DateTime>& end() const { return end_; }

 private:
  RowFilter& add(std::string condition, std::vector<Value> values);

  std::vector<std::string> conditions_;
  std::vector<Value> values_;
  bool summable_ = true;
  core::SumScope scope_;
  std::optional<core::DateTime> start_, end_;
};

struct FilteredTotals {
  base::Decimal income;    // counted rows of type "income"
  base::Decimal expenses;  // counted rows of type "expense"
  std::int64_t count = 0;  // every row
};
// Both are kept per write generation: with no date bound they read every row the filter
// selects, which may be the whole ledger.
FilteredTotals filtered_totals(db::Session& session, const RowFilter& filter);
std::int64_t filtered_count(db::Session& session, const RowFilter& filter);

// Rows of the filter, in `order` (fixed SQL), optionally one page of them.
std::vector<core::Transaction> filtered_rows(db::Session& session, const RowFilter& filter,
                                             std::string_view order, std::int64_t limit = -1,
                                             std::int64_t offset = 0);

}  // namespace ledger
