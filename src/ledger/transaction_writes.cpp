#include "ledger/transaction_writes.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "core/records/category.h"
#include "core/records/ledger_sums_upkeep.h"
#include "db/bulk.h"
#include "db/schema.h"
#include "db/statement.h"
#include "ledger/schema.h"

namespace ledger {

namespace {

constexpr std::string_view kInList = " IN (SELECT value FROM json_each(?))";
const std::string kListed = " WHERE id" + std::string(kInList);

std::string update_listed(std::string_view assignments) {
  return "UPDATE \"transaction\" SET " + std::string(assignments) + kListed;
}

void throw_first(const RowRefusals& refusals) {
  if (!refusals.empty()) throw std::invalid_argument(refusals.front().message);
}

}  // namespace

RowRefusals check_row(db::Session& session, const core::Transaction& row) {
  RowRefusals refusals;
  if (!core::Category::find(session, row.category_id)) {
    refusals.push_back({"category_id", "Category: choose one from the list."});
  }
  if (row.income_source_id &&
      !session.scalar_int("SELECT id FROM income_source WHERE id = ?", *row.income_source_id)) {
    refusals.push_back({"income_source_id", "Income source: choose one from the list."});
  }
  return refusals;
}

RowRefusals add_transaction(db::Session& session, core::Transaction& row) {
  RowRefusals refusals = check_row(session, row);
  if (refusals.empty()) row.insert(session);
  return refusals;
}

void add_transactions(db::Session& session, std::span<core::Transaction* const> rows) {
  if (rows.size() <= core::Transaction::kBulkRows) {
    core::Transaction::insert_all(session, rows);
    return;
  }
  insert_search_texts_in_bulk(session, [&] { core::Transaction::insert_all(session, rows); });
}

void add_transaction_or_throw(db::Session& session, core::Transaction& row) {
  throw_first(add_transaction(session, row));
}

RowRefusals edit_transaction(db::Session& session, const core::Transaction& row,
                             std::optional<std::vector<core::TransactionSplit>> shares) {
  RowRefusals refusals = check_row(session, row);
  if (!refusals.empty()) return refusals;
  if (shares) {
    core::TransactionSplit::delete_for(session, row.id);
    for (auto& share : *shares) {
      share.transaction_id = row.id;
      share.insert(session);
    }
  }
  row.update(session);
  return refusals;
}

void edit_transaction_or_throw(db::Session& session, const core::Transaction& row) {
  throw_first(edit_transaction(session, row));
}

void delete_transactions(db::Session& session, std::span<const std::int64_t> ids) {
  // None of the row's children cascade in the database.
  const std::string list = db::id_list(ids);
  for (const auto* child : {"transaction_splits", "receipt_items", "bill_items"}) {
    session.execute(std::string("DELETE FROM ") + child + " WHERE transaction_id" +
                        std::string(kInList),
                    list);
  }
  session.execute("DELETE FROM \"transaction\"" + kListed, list);
}

void delete_transaction(db::Session& session, std::int64_t id) {
  const std::int64_t ids[] = {id};
  delete_transactions(session, ids);
}

void set_category(db::Session& session, std::int64_t id, std::int64_t category_id) {
  session.execute(R"(UPDATE "transaction" SET category_id = ? WHERE id = ?)", category_id, id);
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

void link_bill(db::Session& session, std::int64_t id, std::int64_t bill_id) {
  session.execute(R"(UPDATE "transaction" SET subscription_id = ? WHERE id = ?)", bill_id, id);
}

void unlink_bill(db::Session& session, std::int64_t bill_id) {
  session.execute(R"(UPDATE "transaction" SET subscription_id = NULL WHERE subscription_id = ?)",
                  bill_id);
}

void unlink_income_source(db::Session& session, std::int64_t source_id) {
  session.execute(R"(UPDATE "transaction" SET income_source_id = NULL WHERE income_source_id = ?)",
                  source_id);
}

std::int64_t link_income_sources(db::Session& session, std::span<const IncomeSourceLink> links) {
  db::ColumnUpdate sources;
  for (const auto& link : links) sources.add(link.transaction_id, link.source_id);
  return sources.apply(session, "transaction", "income_source_id");
}

std::int64_t archive_rows(db::Session& session, int year, const std::string& listed) {
  std::int64_t moved = 0;
  const auto archive = [&] {
    moved = session.execute(
        update_listed("archived_year = ?") + " AND archived_year IS NULL", year, listed);
  };
  archive_search_texts_in_bulk(session, year, listed, [&] {
    core::archive_year_in_bulk(session, year, listed, archive);
  });
  return moved;
}

std::int64_t reopen_year(db::Session& session, int year) {
  std::int64_t moved = 0;
  const auto open = [&] {
    moved = session.execute(
        R"(UPDATE "transaction" SET archived_year = NULL WHERE archived_year = ?)", year);
  };
  reopen_search_texts_in_bulk(session, year, [&] { core::reopen_year_in_bulk(session, year, open); });
  return moved;
}

std::int64_t set_account_of(db::Session& session, const std::string& listed,
                            const std::optional<std::string>& label,
                            const std::optional<std::string>& kind) {
  return session.execute(update_listed("account_name = ?, account_kind = ?"), label, kind, listed);
}

std::int64_t set_category_of_unsplit(db::Session& session, const std::string& listed,
                                     std::int64_t category_id) {
  return session.execute(
      update_listed("category_id = ?") + " AND (is_split IS NULL OR is_split = 0)", category_id,
      listed);
}

std::int64_t set_type_of(db::Session& session, const std::string& listed, const std::string& type) {
  return session.execute(update_listed("transaction_type = ?"), type, listed);
}

std::int64_t repair_none_tags(db::Session& session) {
  constexpr std::string_view kNone = "#None";
  // Each statement repeats the repair index's condition and names the index, so a start reads
  // only the rows it holds: statistics gathered before a first repair count the rows it held
  // then, and by them the planner would rather read the whole ledger.
  const bool indexed = db::index_exists(session, "ix_transaction_tag_repairs");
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
    cleaned.add(statement.get_int(0),
                tags.empty() ? std::nullopt : std::optional<std::string>(core::join_tags(tags)));
  }
  const std::int64_t changed = cleaned.apply(session, "transaction", "tags");
  return changed + session.execute("UPDATE " + table + " SET tags = NULL" + repair_rows +
                                   "tags IN ('', ',')");
}

}  // namespace ledger
