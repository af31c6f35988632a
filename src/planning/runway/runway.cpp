/*
 * Stores runway periods with their planned items and computes how much money is left per day. find
 * and load_all fill a period's items, and the totals are computed from that list on each call.
 * load_headers leaves the list empty, so totals on its result see no items. living_money combines
 * the totals, and dollars_per_day spreads the result over the days left.
 */
#include "planning/runway/runway.h"

#include <map>

#include "core/records/ledger_sums.h"
#include "db/record_columns.h"
#include "planning/forms.h"
#include "planning/schema.h"

namespace planning {
namespace {

using Item = RunwayItem;
using Period = RunwayPeriod;

// A NULL is_enabled reads as true and a NULL status as "pending", so such a row takes part in the
// totals like a newly planned item.
const auto kItemColumns = db::record_columns<Item>(
    "runway_item", db::key("id", &Item::id, "INTEGER PRIMARY KEY"),
    db::column("period_id", &Item::period_id, "INTEGER NOT NULL REFERENCES runway_period (id)"),
    db::column("name", &Item::name, "VARCHAR(100) NOT NULL"),
    db::column("item_type", &Item::item_type, "VARCHAR(20) NOT NULL"),
    db::column("amount", &Item::amount, "NUMERIC(10, 2) NOT NULL"),
    db::column("actual_amount", &Item::actual_amount, "NUMERIC(10, 2)"),
    db::column("due_date", &Item::due_date, "DATE"),
    db::column("is_enabled", &Item::is_enabled, "BOOLEAN").null_as(true),
    db::column("status", &Item::status, "VARCHAR(20)").null_as("pending"),
    db::column("target_period_id", &Item::target_period_id,
               "INTEGER REFERENCES runway_period (id)"),
    db::column("subscription_id", &Item::subscription_id, "INTEGER REFERENCES subscription (id)"),
    db::column("income_source_id", &Item::income_source_id,
               "INTEGER REFERENCES income_source (id)"),
    db::column("budget_id", &Item::budget_id, "INTEGER REFERENCES budget (id)"),
    db::column("notes", &Item::notes, "TEXT"),
    db::column("sort_order", &Item::sort_order, "INTEGER"),
    db::set_once("created_at", &Item::created_at, "DATETIME"));

const auto kPeriodColumns = db::record_columns<Period>(
    "runway_period", db::key("id", &Period::id, "INTEGER PRIMARY KEY"),
    db::column("name", &Period::name, "VARCHAR(100) NOT NULL"),
    db::column("start_date", &Period::start_date, "DATE NOT NULL"),
    db::column("end_date", &Period::end_date, "DATE NOT NULL"),
    db::column("starting_balance", &Period::starting_balance, "NUMERIC(10, 2) NOT NULL"),
    db::column("notes", &Period::notes, "TEXT"),
    db::set_once("created_at", &Period::created_at, "DATETIME"));

std::vector<RunwayItem> load_items(db::Session& session, std::int64_t period_id) {
  return kItemColumns.load(session, "WHERE period_id = ? ORDER BY id", period_id);
}

// Leaves out disabled items before asking the caller's test. Rounding comes before adding: two
// amounts of 10.004 total 20.00, not 20.01.
template <class Choose>
base::Decimal sum_items(const std::vector<RunwayItem>& items, Choose choose) {
  base::Decimal total = base::Decimal::from_cents(0);
  for (const auto& item : items) {
    if (item.is_enabled && choose(item)) total += item.effective_amount().quantize_cents();
  }
  return total;
}

// Pending and done items both count here, so planned costs lower the living money before they are
// paid.
base::Decimal sum_counted(const std::vector<RunwayItem>& items, std::string_view type) {
  return sum_items(items, [type](const RunwayItem& item) {
    return item.item_type == type && item.status != "skipped";
  });
}

}  // namespace

db::TableDefinition runway_period_table() {
  return kPeriodColumns.table_definition();
}

db::TableDefinition runway_item_table() {
  return kItemColumns.table_definition(
      {"CREATE INDEX ix_runway_item_period_id ON runway_item (period_id)"});
}

// An item due on the 10th is first overdue on the 11th.
bool RunwayItem::is_overdue(const base::Date& today) const {
  if (!due_date || status == "done") return false;
  return today > *due_date;
}

// Positive when more was paid or received than planned: 45.50 against a planned 50.00 gives -4.50.
std::optional<base::Decimal> RunwayItem::variance() const {
  if (!actual_amount) return std::nullopt;
  return (*actual_amount - amount).quantize_cents();
}

std::optional<RunwayItem> RunwayItem::find(db::Session& session, std::int64_t id) {
  return kItemColumns.load_one(session, "WHERE id = ?", id);
}

void RunwayItem::insert(db::Session& session) {
  kItemColumns.insert(session, *this);
}

void RunwayItem::update(db::Session& session) const {
  kItemColumns.update(session, *this);
}

void RunwayItem::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM runway_item WHERE id = ?", id);
}

// Both end dates count, so the 1st to the 14th is 13 + 1 = 14 days.
int RunwayPeriod::total_days() const {
  return base::days_between(start_date, end_date) + 1;
}

// Today counts as a full day, so the last day gives 1, and 0 means the period is over. Before the
// start, the whole length remains.
int RunwayPeriod::days_remaining(const base::Date& today) const {
  if (today > end_date) return 0;
  if (today < start_date) return total_days();
  return base::days_between(today, end_date) + 1;
}

// Reconciliation items stay out because living_money takes them in through reconciliation_amount,
// and counting them here too would double them.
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

// A reserve lowers the living money once it is done. Pending ones are reported by pending_reserves
// and do not enter living_money.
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

// The first match wins, which is the lowest id for loaded items. The pointer goes into `items` and
// is invalid once that vector changes.
const RunwayItem* RunwayPeriod::reconciliation_item() const {
  for (const auto& item : items) {
    if (item.is_reconciliation() && item.is_enabled && item.status == "done") return &item;
  }
  return nullptr;
}

// The sign suits the subtraction in living_money: a reserve of 20.00 returns 20.00 and lowers the
// result, while another type returns -20.00 and raises it.
base::Decimal RunwayPeriod::reconciliation_amount() const {
  const RunwayItem* item = reconciliation_item();
  if (!item) return base::Decimal::from_cents(0);
  const base::Decimal size = item->effective_amount().quantize_cents();
  return item->item_type == "reserve" ? size : -size;
}

// With a start of 500.00, income 1200.00, expenses 600.00, budget 300.00, reserves 100.00 and a
// reconciliation of 20.00, this gives 680.00.
base::Decimal RunwayPeriod::living_money() const {
  return starting_balance + total_income() - total_expenses() - total_budget() - total_reserves() -
         reconciliation_amount();
}

base::Decimal RunwayPeriod::dollars_per_day(const base::Date& today) const {
  const int days = days_remaining(today);
  // Avoids dividing by zero after the period has ended. With 680.00 and 14 days left the result is
  // 48.57.
  if (days == 0) return base::Decimal::from_cents(0);
  return living_money().divide(days, 2, base::RoundingMode::HalfUp);
}

std::optional<RunwayPeriod> RunwayPeriod::find(db::Session& session, std::int64_t id) {
  auto period = kPeriodColumns.load_one(session, "WHERE id = ?", id);
  if (period) period->items = load_items(session, period->id);
  return period;
}

std::vector<RunwayPeriod> RunwayPeriod::load_headers(db::Session& session) {
  return kPeriodColumns.load(session, "ORDER BY start_date, id");
}

std::vector<RunwayPeriod> RunwayPeriod::load_all(db::Session& session) {
  std::vector<RunwayPeriod> periods = load_headers(session);
  std::map<std::int64_t, std::size_t> index;
  for (std::size_t at = 0; at < periods.size(); ++at) index[periods[at].id] = at;
  // One query fetches the items of all periods, and the map sends each to its owner. Ordering by
  // id gives each period the same item order as load_items.
  db::Statement items = session.prepare(kItemColumns.select("ORDER BY id"));
  while (items.step()) {
    RunwayItem item = kItemColumns.read(items);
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

// The period's id exists only after its row is inserted, so the items get it here, in memory.
// Their rows are not written; the caller inserts them afterwards.
void RunwayPeriod::insert(db::Session& session) {
  kPeriodColumns.insert(session, *this);
  for (auto& item : items) item.period_id = id;
}

// Writes the period's own row; changed items need their own update.
void RunwayPeriod::update(db::Session& session) const {
  kPeriodColumns.update(session, *this);
}

// Items in other periods may point here, so those links are cleared first, and the period goes
// last, after the rows that reference it. Card balances are not adjusted for the deleted card
// entries.
void RunwayPeriod::remove(db::Session& session, std::int64_t id) {
  session.execute("UPDATE runway_item SET target_period_id = NULL WHERE target_period_id = ?", id);
  session.execute("DELETE FROM runway_item WHERE period_id = ?", id);
  session.execute("DELETE FROM credit_card_entry WHERE period_id = ?", id);
  session.execute("DELETE FROM runway_period WHERE id = ?", id);
}

// Walks backwards, so the periods must be in ascending start order, as load_all returns them. The
// result points into the caller's vector and lasts no longer than its elements.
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
  // Drops the start's text from its first comma on. Without a comma, find returns npos and the
  // whole text stays.
  return first.substr(0, first.find(',')) + " - " + short_date(end);
}

base::Decimal account_balance(db::Session& session) {
  // Whole cents, the column's own precision, of each row; other types move nothing.
  const auto sums = core::sums_between(session, {}, std::nullopt, std::nullopt);
  // Subtracts in whole cents: 150000 of income less 92050 of expenses is 57950, or 579.50.
  return base::Decimal::from_cents(sums.of("income").cents - sums.of("expense").cents);
}

}  // namespace planning
