// The snapshot's transaction lists: recent rows, annotated rows, and the recent rows with
// receipt or bill lines.

#include <map>

#include "assistant/snapshot/sections.h"
#include "assistant/snapshot/transaction_line.h"
#include "base/dates.h"
#include "core/records/date_bounds.h"

namespace assistant::snapshot {
namespace {

constexpr int ANNOTATED_RECENT_DAYS = 60;
constexpr std::size_t ANNOTATED_RECENT_CAP = 30;
constexpr int DETAIL_DAYS = 60;
constexpr std::size_t DETAIL_TRANSACTIONS = 10;
constexpr std::size_t RECEIPT_ITEMS_SHOWN = 15;

// The rows with tags or notes, as the partial index of them states it (a condition the planner
// matches to that index only when written the same way).
constexpr std::string_view ANNOTATED =
    "(t.tags IS NOT NULL AND t.tags != '') OR "
    "(t.notes IS NOT NULL AND t.notes != '')";
constexpr std::string_view ANNOTATED_INDEX = "ix_transaction_annotated";

core::DateTime days_back(const Context& context, int days) {
  return core::start_of_day(base::add_days(context.today, -days));
}

// The newest rows since `since` that meet `condition`, read through `index` when not empty.
std::vector<ListedTransaction> listed_since(Context& context, std::string_view condition,
                                            std::string_view index, const core::DateTime& since,
                                            std::size_t cap) {
  std::string sql = "SELECT " + listed_columns() + " FROM \"transaction\" t " +
                    (index.empty() ? "" : indexed_by(context.session, index)) +
                    " LEFT JOIN category c ON c.id = t.category_id WHERE t.date >= ?";
  if (!condition.empty()) sql += " AND (" + std::string(condition) + ")";
  sql += " ORDER BY t.date DESC, t.id DESC LIMIT ?";
  db::Statement rows = context.session.query(sql, since, static_cast<std::int64_t>(cap));
  std::vector<ListedTransaction> listed;
  while (rows.step()) listed.push_back(read_listed(rows));
  return listed;
}

bool ledger_has_annotations(Context& context) {
  return context.session
             .scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\" t " +
                         indexed_by(context.session, ANNOTATED_INDEX) + " WHERE " +
                         std::string(ANNOTATED) + ")")
             .value_or(0) != 0;
}

// One item line of a detail section.
struct DetailItem {
  std::string name;
  base::Decimal amount;
};

// The columns of an item table the detail sections show.
struct ItemTable {
  std::string_view table;
  std::string_view name;
  std::string_view price;
};

// The recent transactions that have item lines in `items`, newest first: how many there are and
// the newest ten with their items. The transactions are those the item lines' index names, each
// looked up by id, rather than every row of the window probed for item lines.
void detail_section(Context& context, std::string_view heading, const ItemTable& items,
                    std::optional<std::size_t> items_shown, Lines& out) {
  const core::DateTime since = days_back(context, DETAIL_DAYS);
  const std::string table(items.table);
  db::Statement rows = context.session.query(
      "SELECT t.id, substr(t.date, 1, 10), COALESCE(t.description, ''), t.amount, i." +
          std::string(items.name) + ", i." + std::string(items.price) +
          " FROM \"transaction\" t JOIN " + table +
          " i ON i.transaction_id = t.id WHERE t.id IN (SELECT transaction_id FROM " + table +
          ") AND t.date >= ? ORDER BY t.date DESC, t.id DESC, i.id",
      since);
  struct Detail {
    std::string line;
    std::vector<DetailItem> items = {};
  };
  std::vector<Detail> details;
  std::int64_t current = -1;
  while (rows.step()) {
    if (rows.get_int(0) != current) {
      current = rows.get_int(0);
      details.push_back({"  " + rows.get_text(1) + ": " + rows.get_text(2) + " -" +
                         context.money(rows.get_money(3).abs())});
    }
    details.back().items.push_back({rows.get_text(4), rows.get_money(5)});
  }
  if (details.empty()) return;
  out.emplace_back();
  out.push_back(std::string(heading) + std::to_string(details.size()) + "):");
  for (std::size_t i = 0; i < details.size() && i < DETAIL_TRANSACTIONS; ++i) {
    out.push_back(details[i].line);
    const std::size_t shown =
        items_shown ? std::min(*items_shown, details[i].items.size()) : details[i].items.size();
    for (std::size_t j = 0; j < shown; ++j) {
      out.push_back("    • " + details[i].items[j].name + ": " +
                    context.money(details[i].items[j].amount));
    }
  }
}

}  // namespace

void recent_transactions_section(Context& context, Lines& out) {
  const bool annotated = ledger_has_annotations(context);
  const int days = annotated ? ANNOTATED_RECENT_DAYS : ANNOTATED_LOOKBACK_DAYS;
  const std::size_t cap = annotated ? ANNOTATED_RECENT_CAP : ANNOTATED_ROW_CAP;
  const auto rows = listed_since(context, "", "", days_back(context, days), cap);
  out.emplace_back();
  if (rows.empty()) {
    out.push_back("RECENT TRANSACTIONS: None in last " + std::to_string(days) + " days");
    return;
  }
  out.push_back("RECENT TRANSACTIONS (last " + std::to_string(rows.size()) + ", newest first):");
  const auto texts = category_texts(context.session, context.money, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out.push_back(transaction_line(rows[i], context.money, texts[i], true));
  }
}

void annotated_transactions_section(Context& context, Lines& out) {
  const auto rows = listed_since(context, ANNOTATED, ANNOTATED_INDEX,
                                 days_back(context, ANNOTATED_LOOKBACK_DAYS), ANNOTATED_ROW_CAP);
  const std::string days = std::to_string(ANNOTATED_LOOKBACK_DAYS);
  out.emplace_back();
  if (rows.empty()) {
    out.push_back("ANNOTATED TRANSACTIONS: None in last " + days + " days");
    return;
  }
  out.push_back("ANNOTATED TRANSACTIONS (last " + std::to_string(rows.size()) +
                " with tags or notes, newest first, reaching back " + days + " days):");
  for (const ListedTransaction& row : rows) {
    out.push_back(transaction_line(row, context.money, own_category_text(row), true));
  }
}

void receipt_details_section(Context& context, Lines& out) {
  detail_section(context, "TRANSACTIONS WITH RECEIPT DETAILS (",
                 {"receipt_items", "item_name", "total_price"}, RECEIPT_ITEMS_SHOWN, out);
}

void bill_details_section(Context& context, Lines& out) {
  detail_section(context, "TRANSACTIONS WITH BILL DETAILS (",
                 {"bill_items", "line_description", "amount"}, std::nullopt, out);
}

}  // namespace assistant::snapshot
