#include "planning/runway/runway.h"

#include <map>

#include "core/records/ledger_sums.h"
#include "planning/forms.h"

namespace planning {
namespace {

constexpr std::string_view kItemColumns =
    "id, period_id, name, item_type, amount, actual_amount, due_date, is_enabled, status, "
    "target_period_id, subscription_id, income_source_id, budget_id, notes, sort_order, "
    "created_at";
constexpr std::string_view kPeriodColumns =
    "id, name, start_date, end_date, starting_balance, notes, created_at";

RunwayItem item_from_row(const db::Statement& row) {
  RunwayItem item;
  item.id = row.get_int(0);
  item.period_id = row.get_int(1);
  item.name = row.get_text(2);
  item.item_type = row.get_text(3);
  item.amount = row.get_money(4);
  item.actual_amount = row.get_optional_money(5);
  item.due_date = row.get_date(6);
  item.is_enabled = row.get_optional_bool(7).value_or(true);
  item.status = row.get_optional_text(8).value_or("pending");
  item.target_period_id = row.get_optional_int(9);
  item.subscription_id = row.get_optional_int(10);
  item.income_source_id = row.get_optional_int(11);
  item.budget_id = row.get_optional_int(12);
  item.notes = row.get_optional_text(13);
  item.sort_order = row.get_optional_int(14).value_or(0);
  item.created_at = row.get_datetime(15);
  return item;
}

RunwayPeriod period_from_row(const db::Statement& row) {
  RunwayPeriod period;
  period.id = row.get_int(0);
  period.name = row.get_text(1);
  period.start_date = row.get_date(2).value_or(base::Date{});
  period.end_date = row.get_date(3).value_or(base::Date{});
  period.starting_balance = row.get_money(4);
  period.notes = row.get_optional_text(5);
  period.created_at = row.get_datetime(6);
  return period;
}

std::vector<RunwayItem> load_items(db::Session& session, std::int64_t period_id) {
  std::vector<RunwayItem> items;
  db::Statement rows = session.query(
      "SELECT " + std::string(kItemColumns) + " FROM runway_item WHERE period_id = ? ORDER BY id",
      period_id);
  while (rows.step()) items.push_back(item_from_row(rows));
  return items;
}

template <class Choose>
base::Decimal sum_items(const std::vector<RunwayItem>& items, Choose choose) {
  base::Decimal total = base::Decimal::from_cents(0);
  for (const auto& item : items) {
    if (item.is_enabled && choose(item)) total += item.effective_amount().quantize_cents();
  }
  return total;
}

base::Decimal sum_counted(const std::vector<RunwayItem>& items, std::string_view type) {
  return sum_items(items, [type](const RunwayItem& item) {
    return item.item_type == type && item.status != "skipped";
  });
}

}  // namespace

bool RunwayItem::is_overdue(const base::Date& today) const {
  if (!due_date || status == "done") return false;
  return today > *due_date;
}

std::optional<base::Decimal> RunwayItem::variance() const {
  if (!actual_amount) return std::nullopt;
  return (*actual_amount - amount).quantize_cents();
}

std::optional<RunwayItem> RunwayItem::find(db::Session& session, std::int64_t id) {
  db::Statement row =
      session.query("SELECT " + std::string(kItemColumns) + " FROM runway_item WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  return item_from_row(row);
}

void RunwayItem::insert(db::Session& session) {
  session.execute(
      "INSERT INTO runway_item (period_id, name, item_type, amount, actual_amount, due_date, "
      "is_enabled, status, target_period_id, subscription_id, income_source_id, budget_id, "
      "notes, sort_order, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      period_id, name, item_type, amount, actual_amount, due_date, is_enabled, status,
      target_period_id, subscription_id, income_source_id, budget_id, notes, sort_order,
      created_at);
  id = session.last_insert_id();
}

void RunwayItem::update(db::Session& session) const {
  session.execute(
      "UPDATE runway_item SET period_id = ?, name = ?, item_type = ?, amount = ?, "
      "actual_amount = ?, due_date = ?, is_enabled = ?, status = ?, target_period_id = ?, "
      "subscription_id = ?, income_source_id = ?, budget_id = ?, notes = ?, sort_order = ? "
      "WHERE id = ?",
      period_id, name, item_type, amount, actual_amount, due_date, is_enabled, status,
      target_period_id, subscription_id, income_source_id, budget_id, notes, sort_order, id);
}

void RunwayItem::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM runway_item WHERE id = ?", id);
}

int RunwayPeriod::total_days() const {
  return base::days_between(start_date, end_date) + 1;
}

int RunwayPeriod::days_remaining(const base::Date& today) const {
  if (today > end_date) return 0;
  if (today < start_date) return total_days();
  return base::days_between(today, end_date) + 1;
}

base::Decimal RunwayPeriod::total_income() const {
  return sum_items(items, [](const RunwayItem& item) {
    return item.item_type == "income" && item.status != "skipped" && !item.is_reconciliation();
  });
}

base::Decimal RunwayPeriod::total_expenses() const {
  return sum_counted(items, "expense");
}

base::Decimal RunwayPeriod::total_budget() const {
  return sum_counted(items, "budget");
}

base::Decimal RunwayPeriod::total_reserves() const {
  return sum_items(items, [](const RunwayItem& item) {
    return item.item_type == "reserve" && item.status == "done" && !item.is_reconciliation();
  });
}

base::Decimal RunwayPeriod::pending_reserves() const {
  return sum_items(items, [](const RunwayItem& item) {
    return item.item_type == "reserve" && item.status == "pending";
  });
}

const RunwayItem* RunwayPeriod::reconciliation_item() const {
  for (const auto& item : items) {
    if (item.is_reconciliation() && item.is_enabled && item.status == "done") return &item;
  }
  return nullptr;
}

base::Decimal RunwayPeriod::reconciliation_amount() const {
  const RunwayItem* item = reconciliation_item();
  if (!item) return base::Decimal::from_cents(0);
  const base::Decimal size = item->effective_amount().quantize_cents();
  return item->item_type == "reserve" ? size : -size;
}

base::Decimal RunwayPeriod::living_money() const {
  return starting_balance + total_income() - total_expenses() - total_budget() - total_reserves() -
         reconciliation_amount();
}

base::Decimal RunwayPeriod::dollars_per_day(const base::Date& today) const {
  const int days = days_remaining(today);
  if (days == 0) return base::Decimal::from_cents(0);
  return living_money().divide(days, 2, base::RoundingMode::HalfUp);
}

std::optional<RunwayPeriod> RunwayPeriod::find(db::Session& session, std::int64_t id) {
  db::Statement row = session.query(
      "SELECT " + std::string(kPeriodColumns) + " FROM runway_period WHERE id = ?", id);
  if (!row.step()) return std::nullopt;
  RunwayPeriod period = period_from_row(row);
  period.items = load_items(session, period.id);
  return period;
}

std::vector<RunwayPeriod> RunwayPeriod::load_headers(db::Session& session) {
  std::vector<RunwayPeriod> periods;
  db::Statement rows = session.prepare("SELECT " + std::string(kPeriodColumns) +
                                       " FROM runway_period ORDER BY start_date, id");
  while (rows.step()) periods.push_back(period_from_row(rows));
  return periods;
}

std::vector<RunwayPeriod> RunwayPeriod::load_all(db::Session& session) {
  std::vector<RunwayPeriod> periods = load_headers(session);
  std::map<std::int64_t, std::size_t> index;
  for (std::size_t at = 0; at < periods.size(); ++at) index[periods[at].id] = at;
  db::Statement items =
      session.prepare("SELECT " + std::string(kItemColumns) + " FROM runway_item ORDER BY id");
  while (items.step()) {
    RunwayItem item = item_from_row(items);
    const auto owner = index.find(item.period_id);
    if (owner != index.end()) periods[owner->second].items.push_back(std::move(item));
  }
  return periods;
}

std::optional<RunwayPeriod> RunwayPeriod::find_last_ending(db::Session& session) {
  const auto id =
      session.scalar_int("SELECT id FROM runway_period ORDER BY end_date DESC, id DESC LIMIT 1");
  if (!id) return std::nullopt;
  return find(session, *id);
}

void RunwayPeriod::insert(db::Session& session) {
  session.execute(
      "INSERT INTO runway_period (name, start_date, end_date, starting_balance, notes, "
      "created_at) VALUES (?, ?, ?, ?, ?, ?)",
      name, start_date, end_date, starting_balance, notes, created_at);
  id = session.last_insert_id();
  for (auto& item : items) item.period_id = id;
}

void RunwayPeriod::update(db::Session& session) const {
  session.execute(
      "UPDATE runway_period SET name = ?, start_date = ?, end_date = ?, starting_balance = ?, "
      "notes = ? WHERE id = ?",
      name, start_date, end_date, starting_balance, notes, id);
}

void RunwayPeriod::remove(db::Session& session, std::int64_t id) {
  session.execute("UPDATE runway_item SET target_period_id = NULL WHERE target_period_id = ?", id);
  session.execute("DELETE FROM runway_item WHERE period_id = ?", id);
  session.execute("DELETE FROM credit_card_entry WHERE period_id = ?", id);
  session.execute("DELETE FROM runway_period WHERE id = ?", id);
}

const RunwayPeriod* current_period(const std::vector<RunwayPeriod>& periods,
                                   const base::Date& today) {
  // The latest start wins when periods overlap.
  for (auto it = periods.rbegin(); it != periods.rend(); ++it) {
    if (it->is_current(today)) return &*it;
  }
  return nullptr;
}

std::string period_name(const base::Date& start, const base::Date& end) {
  const std::string first = short_date(start);
  return first.substr(0, first.find(',')) + " - " + short_date(end);
}

base::Decimal account_balance(db::Session& session) {
  // Whole cents, the column's own precision, of each row; other types move nothing.
  const auto sums = core::sums_between(session, {}, std::nullopt, std::nullopt);
  return base::Decimal::from_cents(sums.of("income").cents - sums.of("expense").cents);
}

}  // namespace planning
