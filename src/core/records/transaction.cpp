#include "core/records/transaction.h"

#include "base/text.h"
#include "core/records/ledger_sums.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>

namespace core {

namespace {

constexpr std::string_view kColumns =
    "id, amount, description, date, category_id, transaction_type, payment_method, tags, "
    "notes, private_info, receipt_image, receipt_reviewed, bill_document, income_source_id, "
    "archived_year, is_split, subscription_id, account_name, account_kind";

std::mutex learner_mutex;
TagLearner tag_learner;

TagLearner current_learner() {
  const std::lock_guard lock(learner_mutex);
  return tag_learner;
}

}  // namespace

void set_tag_learner(TagLearner learner) {
  const std::lock_guard lock(learner_mutex);
  tag_learner = std::move(learner);
}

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
  std::string joined;
  for (const auto& tag : tags) {
    if (!joined.empty()) joined += ',';
    joined += tag;
  }
  return joined;
}

// --- TransactionSplit ---

std::vector<TransactionSplit> TransactionSplit::load_for(
    db::Session& session, std::span<const std::int64_t> transaction_ids) {
  db::Statement statement = session.query(
      "SELECT id, transaction_id, category_id, amount, notes, receipt_item_ids "
      "FROM transaction_splits WHERE transaction_id IN (SELECT value FROM json_each(?)) "
      "ORDER BY transaction_id, id",
      db::id_list(transaction_ids));
  std::vector<TransactionSplit> splits;
  while (statement.step()) {
    splits.push_back({statement.get_int(0), statement.get_int(1), statement.get_int(2),
                      statement.get_money(3), statement.get_optional_text(4),
                      statement.get_optional_text(5)});
  }
  return splits;
}

void TransactionSplit::insert(db::Session& session) {
  session.execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount, notes, "
      "receipt_item_ids) VALUES (?, ?, ?, ?, ?)",
      transaction_id, category_id, amount, notes, receipt_item_ids);
  id = session.last_insert_id();
}

void TransactionSplit::delete_for(db::Session& session, std::int64_t transaction_id) {
  session.execute("DELETE FROM transaction_splits WHERE transaction_id = ?", transaction_id);
}

// --- Transaction ---

const std::string& Transaction::select_columns() {
  static const std::string columns(kColumns);
  return columns;
}

std::string Transaction::select_sql(std::string_view rest) {
  std::string sql = "SELECT ";
  sql += kColumns;
  sql += " FROM \"transaction\" ";
  sql += rest;
  return sql;
}

Transaction Transaction::from_row(const db::Statement& row) {
  Transaction t;
  t.id = row.get_int(0);
  t.amount = row.get_money(1);
  t.description = row.get_optional_text(2);
  t.date = row.get_datetime(3).value_or(base::Clock::TimePoint());
  t.category_id = row.get_int(4);
  t.transaction_type = row.get_text(5);
  t.payment_method = row.get_optional_text(6);
  t.tags = row.get_optional_text(7);
  t.notes = row.get_optional_text(8);
  t.private_info = row.get_optional_text(9);
  t.receipt_image = row.get_optional_text(10);
  t.receipt_reviewed = row.get_optional_bool(11).value_or(true);
  t.bill_document = row.get_optional_text(12);
  t.income_source_id = row.get_optional_int(13);
  t.archived_year = row.get_optional_int(14);
  t.is_split = row.get_bool(15);
  t.subscription_id = row.get_optional_int(16);
  t.account_name = row.get_optional_text(17);
  t.account_kind = row.get_optional_text(18);
  return t;
}

std::optional<Transaction> Transaction::find(db::Session& session, std::int64_t id) {
  auto rows = load(session, "WHERE id = ?", id);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

namespace {

constexpr std::string_view kInsertTransaction =
    "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
    "payment_method, tags, notes, private_info, receipt_image, receipt_reviewed, "
    "bill_document, income_source_id, archived_year, is_split, subscription_id, "
    "account_name, account_kind) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr int kInsertedColumns = 18;

// Binds one row's values from position `first` on, in kInsertTransaction's column order.
// The texts are bound without copies, so the row and `date_text` must outlive the run.
// SQLite keeps a binding until it is replaced, so a value equal to that of `before` (the row
// the previous run bound at these positions, still alive) is left as it is: most columns of
// an import's rows are alike.
void bind_row(db::Statement& statement, int first, const Transaction& t, const Transaction* before,
              std::string& date_text) {
  int index = first;
  const auto value = [&](const auto Transaction::*field) {
    if (!before || !(before->*field == t.*field)) statement.bind(index, t.*field);
    ++index;
  };
  const auto text = [&](std::optional<std::string> Transaction::*field) {
    const std::optional<std::string>& v = t.*field;
    if (!before || before->*field != v) {
      if (v) {
        statement.bind_kept_text(index, *v);
      } else {
        statement.bind(index, std::nullopt);
      }
    }
    ++index;
  };
  date_text = base::format_datetime(t.date);
  value(&Transaction::amount), text(&Transaction::description);
  statement.bind_kept_text(index++, date_text);
  value(&Transaction::category_id);
  if (!before || before->transaction_type != t.transaction_type) {
    statement.bind_kept_text(index, t.transaction_type);
  }
  ++index;
  text(&Transaction::payment_method), text(&Transaction::tags), text(&Transaction::notes);
  text(&Transaction::private_info), text(&Transaction::receipt_image);
  value(&Transaction::receipt_reviewed), text(&Transaction::bill_document);
  value(&Transaction::income_source_id), value(&Transaction::archived_year);
  value(&Transaction::is_split), value(&Transaction::subscription_id);
  text(&Transaction::account_name), text(&Transaction::account_kind);
}

// The insert with `rows` value lists.
std::string insert_of_rows(std::size_t rows) {
  constexpr std::string_view kValues = " VALUES ";
  const std::string_view one = kInsertTransaction;
  const std::size_t values_at = one.find(kValues) + kValues.size();
  const std::string_view tuple = one.substr(values_at);
  std::string sql(one);
  for (std::size_t row = 1; row < rows; ++row) sql.append(", ").append(tuple);
  return sql;
}

// Rows go in through one statement per batch, so SQLite opens its cursors and ends a
// statement once per batch rather than once per row. A batch's rows take consecutive ids:
// each new row's id is one more than the largest, and the caller holds the write.
void insert_batch(db::Session& session, db::Statement& statement,
                  std::span<Transaction* const> rows, std::span<Transaction* const> before) {
  std::vector<std::string> date_texts(rows.size());
  for (std::size_t row = 0; row < rows.size(); ++row) {
    bind_row(statement, static_cast<int>(row) * kInsertedColumns + 1, *rows[row],
             before.empty() ? nullptr : before[row], date_texts[row]);
  }
  statement.run();
  statement.reset();
  const std::int64_t last = session.last_insert_id();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    rows[row]->id = last - static_cast<std::int64_t>(rows.size() - 1 - row);
  }
}

}  // namespace

void Transaction::insert(db::Session& session) {
  Transaction* const row[] = {this};
  insert_all(session, row);
}

namespace {

// Rows per insert statement. A statement that writes several rows keeps, until it ends, a copy of
// every page it changes that it did not create (so it can be undone alone); in a large import each
// statement changes pages all over the ledger's indexes, so fewer, larger statements copy far
// fewer pages. Past a few thousand rows the gain is gone; SQLite's limit on bound values caps it.
std::size_t rows_per_statement(db::Session& session) {
  constexpr std::size_t kMostRows = 4096;
  const std::size_t by_limit = session.bound_value_limit() / kInsertedColumns;
  return std::clamp<std::size_t>(by_limit, 1, kMostRows);
}

void insert_batches(db::Session& session, std::span<Transaction* const> rows) {
  if (rows.empty()) return;
  const std::size_t batch = std::min(rows.size(), rows_per_statement(session));
  const std::size_t whole = rows.size() - rows.size() % batch;
  if (whole > 0) {
    db::Statement statement = session.prepare(insert_of_rows(batch));
    for (std::size_t at = 0; at < whole; at += batch) {
      insert_batch(session, statement, rows.subspan(at, batch),
                   at == 0 ? std::span<Transaction* const>() : rows.subspan(at - batch, batch));
    }
  }
  if (whole < rows.size()) {
    db::Statement statement = session.prepare(insert_of_rows(rows.size() - whole));
    insert_batch(session, statement, rows.subspan(whole), {});
  }
}

}  // namespace

void Transaction::insert_all(db::Session& session, std::span<Transaction* const> rows) {
  if (rows.size() > kBulkRows) {
    insert_rows_in_bulk(session, [&] { insert_batches(session, rows); });
  } else {
    insert_batches(session, rows);
  }
}

void Transaction::update(db::Session& session) const {
  session.execute(
      "UPDATE \"transaction\" SET amount = ?, description = ?, date = ?, category_id = ?, "
      "transaction_type = ?, payment_method = ?, tags = ?, notes = ?, private_info = ?, "
      "receipt_image = ?, receipt_reviewed = ?, bill_document = ?, income_source_id = ?, "
      "archived_year = ?, is_split = ?, subscription_id = ?, account_name = ?, "
      "account_kind = ? WHERE id = ?",
      amount, description, date, category_id, transaction_type, payment_method, tags, notes,
      private_info, receipt_image, receipt_reviewed, bill_document, income_source_id, archived_year,
      is_split, subscription_id, account_name, account_kind, id);
}

std::vector<std::string> Transaction::tags_list() const {
  return tags ? split_tags(*tags) : std::vector<std::string>{};
}

std::string Transaction::display_tags() const {
  std::string text;
  for (const auto& tag : tags_list()) {
    if (!text.empty()) text += ' ';
    text += tag;
  }
  return text;
}

bool Transaction::add_tag(db::Session& session, std::string_view tag) {
  const std::string wanted = with_hash(tag);
  auto list = tags_list();
  if (std::find(list.begin(), list.end(), wanted) != list.end()) return false;
  list.push_back(wanted);
  tags = join_tags(list);
  if (id > 0) session.execute("UPDATE \"transaction\" SET tags = ? WHERE id = ?", tags, id);
  if (const auto learner = current_learner()) learner(session, *this, wanted);
  return true;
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

void delete_transactions(db::Session& session, std::span<const std::int64_t> ids) {
  const std::string list = db::id_list(ids);
  for (const auto* child : {"transaction_splits", "receipt_items", "bill_items"}) {
    session.execute(std::string("DELETE FROM ") + child +
                        " WHERE transaction_id IN (SELECT value FROM json_each(?))",
                    list);
  }
  session.execute("DELETE FROM \"transaction\" WHERE id IN (SELECT value FROM json_each(?))", list);
}

void delete_transaction(db::Session& session, std::int64_t id) {
  const std::int64_t ids[] = {id};
  delete_transactions(session, ids);
}

}  // namespace core
