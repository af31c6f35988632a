/*
 * Writes the ledger's transaction rows and their split shares. The checks collect refusals as
 * values, and an insert or edit goes on only when that list is empty, so a refused call leaves the
 * database as it was. Changes over many rows take their ids as one JSON array bound to a single
 * placeholder. Large inserts, year moves and the full delete are passed as callbacks to the search
 * text upkeep, and the last two also to the upkeep of the kept sums.
 */
#include "ledger/transaction_writes.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/records/ledger_sums_upkeep.h"
#include "core/records/transaction_writer.h"
#include "db/bulk.h"
#include "db/schema.h"
#include "db/statement.h"
#include "ledger/schema.h"

namespace ledger {

namespace {

constexpr std::string_view kInList = " IN (SELECT value FROM json_each(?))";
// The leading space lets this follow a table name or an assignment list directly. Its one
// placeholder takes the whole JSON array, so the statement text is the same for one id or ten
// thousand.
const std::string kListed = " WHERE id" + std::string(kInList);

// The placeholders of `assignments` come before the list's, so callers bind the new values first
// and the id array after them. A further condition may be appended, since the text ends in its
// WHERE clause.
std::string update_listed(std::string_view assignments) {
  return "UPDATE \"transaction\" SET " + std::string(assignments) + kListed;
}

// Whether every id given names a row of `table`, in one query.
bool all_exist(db::Session& session, std::string_view table, std::vector<std::int64_t> ids) {
  if (ids.empty()) return true;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The inner query looks for one id the table lacks: with 1 and 3 asked of a table holding 1 and
  // 2, it finds 3, NOT EXISTS gives 0 and the answer is false. `table` goes into the text unbound,
  // so it must be a name written in the code.
  return session.scalar_int(
             "SELECT NOT EXISTS (SELECT 1 FROM json_each(?) WHERE value NOT IN "
             "(SELECT id FROM " +
                 std::string(table) + "))",
             db::id_list(ids)) == 1;
}

const RowRefusal kUnknownCategory{"category_id", "Category: choose one from the list."};
const RowRefusal kUnknownSource{"income_source_id", "Income source: choose one from the list."};
const RowRefusal kUnknownType{"transaction_type", "Type: choose income or expense."};

void append(RowRefusals& refusals, const RowRefusals& more) {
  refusals.insert(refusals.end(), more.begin(), more.end());
}

// An empty set of shares is not the same as none given: std::nullopt would send check_shares to
// the stored shares of the row's id.
std::optional<std::vector<core::TransactionSplit>> no_shares() {
  return std::vector<core::TransactionSplit>{};
}

bool is_split_row(db::Session& session, std::int64_t id) {
  return session.scalar_int(R"(SELECT is_split FROM "transaction" WHERE id = ?)", id).value_or(0) !=
         0;
}

}  // namespace

bool is_transaction_type(std::string_view type) {
  return type == "income" || type == "expense";
}

RowRefusals check_row(db::Session& session, const core::Transaction& row) {
  const core::Transaction* const rows[] = {&row};
  return check_rows(session, rows);
}

RowRefusals check_rows(db::Session& session, std::span<const core::Transaction* const> rows) {
  std::vector<std::int64_t> categories;
  std::vector<std::int64_t> sources;
  bool typed = true;
  for (const auto* row : rows) {
    categories.push_back(row->category_id);
    if (row->income_source_id) sources.push_back(*row->income_source_id);
    typed = typed && is_transaction_type(row->transaction_type);
  }
  RowRefusals refusals;
  if (!all_exist(session, "category", std::move(categories))) refusals.push_back(kUnknownCategory);
  if (!all_exist(session, "income_source", std::move(sources))) refusals.push_back(kUnknownSource);
  if (!typed) refusals.push_back(kUnknownType);
  return refusals;
}

// `shares` has three cases: absent means the stored shares stand and are loaded for checking,
// empty means the row is to have none, and filled means these replace them. The sum and category
// rules are both tried, so one call can return both refusals.
RowRefusals check_shares(db::Session& session, const core::Transaction& row,
                         const std::optional<std::vector<core::TransactionSplit>>& shares) {
  if (!shares && !row.is_split) return {};
  const std::int64_t ids[] = {row.id};
  const std::vector<core::TransactionSplit> checked =
      shares ? *shares : core::TransactionSplit::load_for(session, ids);
  if (!row.is_split) {
    if (checked.empty()) return {};
    return {{"split_amounts", "A transaction that is not split has no shares."}};
  }
  if (checked.size() < 2) return {{"split_amounts", "A split needs at least two shares."}};
  base::Decimal sum(0);
  std::vector<std::int64_t> categories;
  for (const auto& share : checked) {
    sum += share.amount;
    categories.push_back(share.category_id);
  }
  RowRefusals refusals;
  // Each share is kept to the cent, so shares that add up match the amount to the cent.
  if ((sum - row.amount).abs() >= base::Decimal("0.005")) {
    // For an amount of 10.00, three shares of 3.33 are 0.01 short and refused, while 3.33, 3.33
    // and 3.34 pass.
    refusals.push_back({"split_amounts", "Split amounts must equal the transaction total."});
  }
  if (!all_exist(session, "category", std::move(categories))) {
    refusals.push_back({"split_category_ids", "Share category: choose one from the list."});
  }
  return refusals;
}

RowRefusals add_transaction(db::Session& session, core::Transaction& row) {
  core::Transaction* const rows[] = {&row};
  return add_transactions(session, rows);
}

RowRefusals add_transactions(db::Session& session, std::span<core::Transaction* const> rows) {
  RowRefusals refusals = check_rows(session, rows);
  // A new row has no shares yet.
  const auto split =
      std::find_if(rows.begin(), rows.end(), [](auto* row) { return row->is_split; });
  // With an empty set of shares a split row fails the two-share rule, so a new row marked split is
  // refused. The first one found is enough to name the rule once for the whole batch.
  if (split != rows.end()) append(refusals, check_shares(session, **split, no_shares()));
  if (!refusals.empty()) return refusals;
  // Exactly kBulkRows rows still take the plain insert. The grouped path relies on the new ids
  // being above every id present.
  if (rows.size() <= core::Transaction::kBulkRows) {
    core::insert_transactions(session, rows);
  } else {
    insert_search_texts_in_bulk(session, [&] { core::insert_transactions(session, rows); });
  }
  return refusals;
}

// The search starts from zero, so a share of zero or less never wins and an empty set returns
// `chosen`. Shares of 40 in category 2, 60 in 5 and 60 in 7 give 5.
std::int64_t category_of_largest_share(std::span<const core::TransactionSplit> shares,
                                       std::int64_t chosen) {
  base::Decimal largest(0);
  for (const auto& share : shares) {
    if (share.amount > largest) {
      largest = share.amount;
      chosen = share.category_id;
    }
  }
  return chosen;
}

RowRefusals edit_transaction(db::Session& session, core::Transaction& row,
                             std::optional<std::vector<core::TransactionSplit>> shares) {
  RowRefusals refusals = check_row(session, row);
  append(refusals, check_shares(session, row, shares));
  if (!refusals.empty()) return refusals;
  // This has to come before the row is written below, as update_transaction stores the category
  // from `row`. Without new shares the category given in `row` is kept.
  if (shares && row.is_split) row.category_id = category_of_largest_share(*shares, row.category_id);
  if (shares) {
    core::delete_splits_of(session, row.id);
    for (auto& share : *shares) {
      share.transaction_id = row.id;
      core::insert_split(session, share);
    }
  }
  core::update_transaction(session, row);
  return refusals;
}

RowsDeleted delete_transactions(db::Session& session, std::span<const std::int64_t> ids) {
  // None of the row's children cascade in the database.
  const std::string list = db::id_list(ids);
  const auto children = [&](std::string_view table) {
    return session.execute(
        "DELETE FROM " + std::string(table) + " WHERE transaction_id" + std::string(kInList), list);
  };
  RowsDeleted deleted;
  deleted.shares = children("transaction_splits");
  deleted.receipt_lines = children("receipt_items");
  deleted.bill_lines = children("bill_items");
  // The rows go last: while a child still names one, a foreign key without cascade refuses its
  // delete.
  deleted.rows = session.execute("DELETE FROM \"transaction\"" + kListed, list);
  return deleted;
}

void delete_transaction(db::Session& session, std::int64_t id) {
  const std::int64_t ids[] = {id};
  delete_transactions(session, ids);
}

void delete_every_transaction(db::Session& session) {
  const auto delete_rows = [&] {
    for (const auto* table :
         {"transaction_splits", "receipt_items", "bill_items", "\"transaction\""}) {
      session.execute(std::string("DELETE FROM ") + table);
    }
  };
  // The search texts are set aside first and the sums inside that, so both are out of the way when
  // the DELETE statements run.
  delete_search_texts_in_bulk(session,
                              [&] { core::delete_every_row_in_bulk(session, delete_rows); });
}

RowRefusals set_category(db::Session& session, std::int64_t id, std::int64_t category_id) {
  if (!all_exist(session, "category", {category_id})) return {kUnknownCategory};
  // An id that names no row passes here, and the update below then changes nothing without a
  // refusal.
  if (is_split_row(session, id)) {
    return {{"category_id", "A split transaction's category follows its shares."}};
  }
  session.execute(R"(UPDATE "transaction" SET category_id = ? WHERE id = ?)", category_id, id);
  return {};
}

void set_tags(db::Session& session, std::int64_t id, const std::optional<std::string>& tags) {
  session.execute(R"(UPDATE "transaction" SET tags = ? WHERE id = ?)", tags, id);
}

void set_receipt_image(db::Session& session, std::int64_t id,
                       const std::optional<std::string>& path) {
  session.execute(R"(UPDATE "transaction" SET receipt_image = ? WHERE id = ?)", path, id);
}

bool mark_receipt_reviewed(db::Session& session, std::int64_t id) {
  return session.execute(R"(UPDATE "transaction" SET receipt_reviewed = 1 WHERE id = ?)", id) > 0;
}

void clear_bill_document(db::Session& session, std::int64_t id) {
  session.execute(R"(UPDATE "transaction" SET bill_document = NULL WHERE id = ?)", id);
}

RowRefusals link_bill(db::Session& session, std::int64_t id, std::int64_t bill_id) {
  if (!all_exist(session, "subscription", {bill_id})) {
    return {{"subscription_id", "Bill: choose one from the list."}};
  }
  session.execute(R"(UPDATE "transaction" SET subscription_id = ? WHERE id = ?)", bill_id, id);
  return {};
}

void unlink_bill(db::Session& session, std::int64_t bill_id) {
  session.execute(R"(UPDATE "transaction" SET subscription_id = NULL WHERE subscription_id = ?)",
                  bill_id);
}

void unlink_income_source(db::Session& session, std::int64_t source_id) {
  session.execute(R"(UPDATE "transaction" SET income_source_id = NULL WHERE income_source_id = ?)",
                  source_id);
}

RowsChanged link_income_sources(db::Session& session, std::span<const IncomeSourceLink> links) {
  std::vector<std::int64_t> named;
  db::ColumnUpdate sources;
  for (const auto& link : links) {
    named.push_back(link.source_id);
    sources.add(link.transaction_id, link.source_id);
  }
  if (!all_exist(session, "income_source", std::move(named))) return {0, {kUnknownSource}};
  return {sources.apply(session, "transaction", "income_source_id"), {}};
}

// The wrappers take a callback that returns nothing, so the count comes out through `moved`.
// `year` is bound before `listed` because the assignment comes first in the text. Rows already
// archived keep their year: with 4, 5 and 6 listed and 5 filed under 2022, archiving 2023 moves
// two rows.
std::int64_t archive_rows(db::Session& session, int year, const std::string& listed) {
  std::int64_t moved = 0;
  const auto archive = [&] {
    moved = session.execute(update_listed("archived_year = ?") + " AND archived_year IS NULL", year,
                            listed);
  };
  archive_search_texts_in_bulk(session, year, listed,
                               [&] { core::archive_year_in_bulk(session, year, listed, archive); });
  return moved;
}

std::int64_t reopen_year(db::Session& session, int year) {
  std::int64_t moved = 0;
  const auto open = [&] {
    moved = session.execute(
        R"(UPDATE "transaction" SET archived_year = NULL WHERE archived_year = ?)", year);
  };
  reopen_search_texts_in_bulk(session, year,
                              [&] { core::reopen_year_in_bulk(session, year, open); });
  return moved;
}

std::int64_t set_account_of(db::Session& session, const std::string& listed,
                            const std::optional<std::string>& label,
                            const std::optional<std::string>& kind) {
  return session.execute(update_listed("account_name = ?, account_kind = ?"), label, kind, listed);
}

// The added condition has no placeholder, so the id array remains the last value bound. A null
// is_split counts as unsplit.
RowsChanged set_category_of_unsplit(db::Session& session, const std::string& listed,
                                    std::int64_t category_id) {
  if (!all_exist(session, "category", {category_id})) return {0, {kUnknownCategory}};
  return {
      session.execute(update_listed("category_id = ?") + " AND (is_split IS NULL OR is_split = 0)",
                      category_id, listed),
      {}};
}

RowsChanged set_type_of(db::Session& session, const std::string& listed, const std::string& type) {
  if (!is_transaction_type(type)) return {0, {kUnknownType}};
  return {session.execute(update_listed("transaction_type = ?"), type, listed), {}};
}

// Works in two passes. The first reads rows whose tags contain the text #None and rewrites those
// that hold it as a whole tag; the second sets blank texts to null. A blank text cannot contain
// #None, so the passes pick different rows and their counts can be added.
std::int64_t repair_none_tags(db::Session& session) {
  constexpr std::string_view kNone = "#None";
  // Each statement repeats the repair index's condition and names the index, so a start reads
  // only the rows it holds: statistics gathered before a first repair count the rows it held
  // then, and by them the planner would rather read the whole ledger.
  const bool indexed = db::index_exists(session, "ix_transaction_tag_repairs");
  // SQLite fails a statement whose INDEXED BY names a missing index, so the plain table is used
  // when there is none.
  const std::string table =
      indexed ? R"("transaction" INDEXED BY ix_transaction_tag_repairs)" : R"("transaction")";
  const std::string repair_rows = " WHERE (instr(tags, '#None') > 0 OR tags IN ('', ',')) AND ";
  db::Statement statement =
      session.prepare("SELECT id, tags FROM " + table + repair_rows + "instr(tags, '#None') > 0");
  db::ColumnUpdate cleaned;
  while (statement.step()) {
    auto tags = core::split_tags(statement.get_text(1));
    if (std::erase(tags, std::string(kNone)) == 0)
      continue;  // only look-alikes such as #Nonessential
    // The tags #Food and #None leave #Food; #None alone leaves nothing and is stored as null
    // rather than as an empty text.
    cleaned.add(statement.get_int(0),
                tags.empty() ? std::nullopt : std::optional<std::string>(core::join_tags(tags)));
  }
  const std::int64_t changed = cleaned.apply(session, "transaction", "tags");
  return changed + session.execute("UPDATE " + table + " SET tags = NULL" + repair_rows +
                                   "tags IN ('', ',')");
}

}  // namespace ledger
