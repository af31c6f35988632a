// core/records: the user, category and transaction records, their sums, date windows, income links.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/decimal.h"
#include "db/session.h"

namespace core {

// One category's share of a split transaction.
struct TransactionSplit {
  std::int64_t id = 0;
  std::int64_t transaction_id = 0;
  std::int64_t category_id = 0;
  base::Decimal amount;
  std::optional<std::string> notes;
  std::optional<std::string> receipt_item_ids;

  // The shares of the given transactions, by transaction id and then id, in one query.
  static std::vector<TransactionSplit> load_for(db::Session& session,
                                                std::span<const std::int64_t> transaction_ids);
};

// One ledger row. `amount` is NUMERIC(10,2); `date` a naive date-time.
struct Transaction {
  static constexpr std::string_view kDefaultPaymentMethod = "debit_card";

  std::int64_t id = 0;
  base::Decimal amount;
  std::optional<std::string> description;
  base::Clock::TimePoint date = base::Clock::now_utc();
  std::int64_t category_id = 0;
  std::string transaction_type;  // "income" or "expense"
  std::optional<std::string> payment_method = std::string(kDefaultPaymentMethod);
  std::optional<std::string> tags;
  std::optional<std::string> notes;
  std::optional<std::string> private_info;
  std::optional<std::string> receipt_image;
  bool receipt_reviewed = true;
  std::optional<std::string> bill_document;
  std::optional<std::int64_t> income_source_id;
  std::optional<std::int64_t> archived_year;
  bool is_split = false;
  std::optional<std::int64_t> subscription_id;
  std::optional<std::string> account_name;
  std::optional<std::string> account_kind;

  // The select list that from_row() reads, for callers that write their own conditions.
  static const std::string& select_columns();  // "id, amount, ..." of "transaction"
  static Transaction from_row(const db::Statement& row);

  // Rows of `SELECT <columns> FROM "transaction" <rest>`; `rest` is fixed SQL (WHERE,
  // ORDER BY) whose values are bound from `args`.
  template <class... Args>
  static std::vector<Transaction> load(db::Session& session, std::string_view rest,
                                       const Args&... args) {
    db::Statement statement = session.query(select_sql(rest), args...);
    std::vector<Transaction> rows;
    while (statement.step()) rows.push_back(from_row(statement));
    return rows;
  }
  static std::optional<Transaction> find(db::Session& session, std::int64_t id);

  // Past this many rows, an insert writes the figures kept beside the ledger for all its rows in
  // one pass, cheaper than a trigger a row (core/records/transaction_writer.h).
  static constexpr std::size_t kBulkRows = 500;

  // Tags in stored order, each piece trimmed, empty pieces dropped.
  std::vector<std::string> tags_list() const;
  // The tags joined by single blanks; "" when there are none.
  std::string display_tags() const;
  // Removes "#tag" when present; the last tag removed leaves "" (not null). Changes this
  // object only: the caller saves it through the gate (ledger/transaction_writes.h).
  bool remove_tag(std::string_view tag);
  // True when the transaction has at least one bill line.
  bool has_bill(db::Session& session) const;

 private:
  static std::string select_sql(std::string_view rest);
};

// Normalises a tag to its stored form: "#" in front unless it already starts with one.
std::string with_hash(std::string_view tag);
// Splits a stored tags text: on ",", each piece trimmed, empty pieces dropped.
std::vector<std::string> split_tags(std::string_view tags);
std::string join_tags(const std::vector<std::string>& tags);

}  // namespace core
