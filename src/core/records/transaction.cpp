#include "core/records/transaction.h"

#include "base/text.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/row_cents.h"
#include "core/records/totals.h"
#include "core/records/transaction_writer.h"
#include "core/schema.h"
#include "db/record_columns.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace core {

std::string with_hash(std::string_view tag) {
  if (!tag.empty() && tag.front() == '#') return std::string(tag);
  return "#" + std::string(tag);
}

std::vector<std::string> split_tags(std::string_view tags) {
  std::vector<std::string> pieces;
  while (true) {
    const auto comma = tags.find(',');
    const auto piece = base::trim_ascii(tags.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    tags.remove_prefix(comma + 1);
  }
  return pieces;
}

std::string join_tags(const std::vector<std::string>& tags) {
  return base::join_dropping_leading_empty(tags, ",");
}

// --- TransactionSplit ---

namespace {

using Split = TransactionSplit;

// The cents each row's totals add (core/records/row_cents.h), written with the row.
template <class Row>
std::int64_t cents_of(const Row& row) {
  return half_up_cents(row.amount);
}

const auto kSplitColumns = db::record_columns<Split>(
    "transaction_splits", db::key("id", &Split::id, "INTEGER PRIMARY KEY"),
    db::column("transaction_id", &Split::transaction_id,
               "INTEGER NOT NULL REFERENCES \"transaction\" (id)"),
    db::column("category_id", &Split::category_id, "INTEGER NOT NULL REFERENCES category (id)"),
    db::column("amount", &Split::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("notes", &Split::notes, "VARCHAR(200)"),
    db::column("receipt_item_ids", &Split::receipt_item_ids, "TEXT").added_later(5),
    db::derived("cents", &cents_of<Split>, "INTEGER").added_later(22));

}  // namespace

db::TableDefinition transaction_split_table() {
  return kSplitColumns.table_definition(
      {"CREATE INDEX ix_transaction_splits_transaction_id ON transaction_splits (transaction_id)",
       "CREATE INDEX ix_transaction_splits_category_id ON transaction_splits (category_id)"});
}

std::vector<TransactionSplit> TransactionSplit::load_for(
    db::Session& session, std::span<const std::int64_t> transaction_ids) {
  return kSplitColumns.load(
      session,
      "WHERE transaction_id IN (SELECT value FROM json_each(?)) ORDER BY transaction_id, id",
      db::id_list(transaction_ids));
}

void insert_split(db::Session& session, TransactionSplit& share) {
  kSplitColumns.insert(session, share);
}

void delete_splits_of(db::Session& session, std::int64_t transaction_id) {
  session.execute("DELETE FROM transaction_splits WHERE transaction_id = ?", transaction_id);
}

// --- Transaction ---

namespace {

using T = Transaction;

const auto kTransactionColumns = db::record_columns<T>(
    "\"transaction\"", db::key("id", &T::id, "INTEGER PRIMARY KEY"),
    db::column("amount", &T::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("description", &T::description, "VARCHAR(200)"),
    db::column("date", &T::date, "DATETIME NOT NULL"),
    db::column("category_id", &T::category_id, "INTEGER NOT NULL REFERENCES category (id)"),
    db::column("transaction_type", &T::transaction_type, "VARCHAR(10) NOT NULL"),
    db::column("payment_method", &T::payment_method, "VARCHAR(50)"),
    db::column("tags", &T::tags, "VARCHAR(500)"), db::column("notes", &T::notes, "TEXT"),
    db::column("private_info", &T::private_info, "TEXT"),
    db::column("receipt_image", &T::receipt_image, "VARCHAR(200)"),
    db::column("receipt_reviewed", &T::receipt_reviewed, "BOOLEAN NOT NULL DEFAULT '1'")
        .null_as(true)
        .added_as(8, "BOOLEAN DEFAULT 1"),
    db::column("bill_document", &T::bill_document, "VARCHAR(200)"),
    db::column("income_source_id", &T::income_source_id, "INTEGER REFERENCES income_source (id)")
        .added_later(7),
    db::column("archived_year", &T::archived_year, "INTEGER"),
    db::column("is_split", &T::is_split, "BOOLEAN DEFAULT 0").added_later(4),
    db::column("subscription_id", &T::subscription_id, "INTEGER REFERENCES subscription (id)")
        .added_later(6),
    db::column("account_name", &T::account_name, "VARCHAR(100)").added_later(12),
    db::column("account_kind", &T::account_kind, "VARCHAR(20)").added_later(13),
    db::derived("cents", &cents_of<T>, "INTEGER").added_later(21));

}  // namespace

db::TableDefinition transaction_table() {
  return kTransactionColumns.table_definition();
}

const std::string& Transaction::select_columns() {
  return kTransactionColumns.select_list();
}

std::string Transaction::select_sql(std::string_view rest) {
  return kTransactionColumns.select(rest);
}

Transaction Transaction::from_row(const db::Statement& row) {
  return kTransactionColumns.read(row);
}

std::optional<Transaction> Transaction::find(db::Session& session, std::int64_t id) {
  auto rows = load(session, "WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

namespace {

// Rows go in through one statement per batch, so SQLite opens its cursors and ends a
// statement once per batch rather than once per row. A batch's rows take consecutive ids:
// each new row's id is one more than the largest, and the caller holds the write.
// A value equal to the one the previous batch bound at its place stays bound: most columns of
// an import's rows are alike.
void insert_batch(db::Session& session, db::Statement& statement,
                  std::span<Transaction* const> rows, std::span<Transaction* const> before) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    kTransactionColumns.bind_inserted(
        statement, static_cast<int>(row) * kTransactionColumns.inserted_count() + 1, *rows[row],
        before.empty() ? nullptr : before[row]);
  }
  statement.run();
  statement.reset();
  const std::int64_t last = session.last_insert_id();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rows[row]->id = last - static_cast<std::int64_t>(rows.size() - 1 - row);
  }
}

}  // namespace

void insert_transaction(db::Session& session, Transaction& row) {
  Transaction* const rows[] = {&row};
  insert_transactions(session, rows);
}

namespace {

// Rows per insert statement. A statement that writes several rows keeps, until it ends, a copy of
// every page it changes that it did not create (so it can be undone alone); in a large import each
// statement changes pages all over the ledger's indexes, so fewer, larger statements copy far
// fewer pages. Past a few thousand rows the gain is gone; SQLite's limit on bound values caps it.
std::size_t rows_per_statement(db::Session& session) {
  constexpr std::size_t kMostRows = 4096;
  const std::size_t by_limit = session.bound_value_limit() / kTransactionColumns.inserted_count();
  return std::clamp<std::size_t>(by_limit, 1, kMostRows);
}

void insert_batches(db::Session& session, std::span<Transaction* const> rows) {
  if (rows.empty()) return;
  const std::size_t batch = std::min(rows.size(), rows_per_statement(session));
  const std::size_t whole = rows.size() - rows.size() % batch;
  if (whole > 0) {
    db::Statement statement = session.prepare(kTransactionColumns.insert_sql(batch));
    for (std::size_t at = 0; at < whole; at += batch) {
      insert_batch(session, statement, rows.subspan(at, batch),
                   at == 0 ? std::span<Transaction* const>() : rows.subspan(at - batch, batch));
    }
  }
  if (whole < rows.size()) {
    db::Statement statement = session.prepare(kTransactionColumns.insert_sql(rows.size() - whole));
    insert_batch(session, statement, rows.subspan(whole), {});
  }
}

}  // namespace

void insert_transactions(db::Session& session, std::span<Transaction* const> rows) {
  if (rows.size() > Transaction::kBulkRows) {
    insert_rows_in_bulk(session, [&] {
      insert_rows_with_their_cents(session, [&] { insert_batches(session, rows); });
    });
  } else {
    insert_batches(session, rows);
  }
}

void update_transaction(db::Session& session, const Transaction& row) {
  kTransactionColumns.update(session, row);
}

std::vector<std::string> Transaction::tags_list() const {
  return tags ? split_tags(*tags) : std::vector<std::string>{};
}

std::string Transaction::display_tags() const {
  return base::join_dropping_leading_empty(tags_list(), " ");
}

bool Transaction::remove_tag(std::string_view tag) {
  const std::string unwanted = with_hash(tag);
  auto list = tags_list();
  const auto found = std::find(list.begin(), list.end(), unwanted);
  if (found == list.end()) return false;
  list.erase(found);
  tags = join_tags(list);
  return true;
}

bool Transaction::has_bill(db::Session& session) const {
  return session.scalar_int("SELECT EXISTS (SELECT 1 FROM bill_items WHERE transaction_id = ?)",
                            id) == 1;
}

}  // namespace core
