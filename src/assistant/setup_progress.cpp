/*
 * Grades how far the database has been filled: it counts rows for each area, turns the counts into
 * missing, partial or done, averages the grades into a percentage and picks the first unfinished
 * step from a fixed order. Budgets need more than a count, because a spending category without a
 * budget may still be covered by tracked bills. Callers that can live with a slightly old answer
 * go through get_setup_progress, which shares one immutable record from a mutex-guarded cache.
 * compute_setup_progress runs the queries afresh and leaves that cache alone.
 */
#include "assistant/setup_progress.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "assistant/bill_costs.h"
#include "base/clock.h"
#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "core/records/totals.h"

namespace assistant {
namespace {

// A missing category whose tracked bills cost at least this share of its monthly spending
// is covered by the bills and needs no budget.
constexpr double BILL_COVER_RATIO = 0.7;
// avg_monthly_spending_by_category divides by a fixed 2 because 60 days stand for two months, so
// changing this number means changing that divisor as well.
constexpr int SPENDING_LOOKBACK_DAYS = 60;

// A query that yields no value counts as 0, so callers need no separate check.
std::int64_t count_of(db::Session& session, std::string_view sql) {
  return session.scalar_int(sql).value_or(0);
}

// One row is enough for done, and partial cannot come out of here. `suffix` brings its own leading
// space, as in "12" + " active subscriptions", while `none` replaces the whole note when the count
// is 0.
SetupArea counted_area(std::int64_t count, const std::string& suffix, std::string_view none) {
  SetupArea area;
  area.count = count;
  area.done = count > 0 ? AreaState::done : AreaState::missing;
  area.note = count > 0 ? std::to_string(count) + suffix : std::string(none);
  return area;
}

// Unlike the plain counted areas, this one needs more than three rows: 3 categories are still
// missing, 4 are done.
SetupArea categories_area(db::Session& session) {
  SetupArea area;
  area.count = count_of(session, "SELECT COUNT(*) FROM category");
  const std::int64_t children =
      count_of(session, "SELECT COUNT(*) FROM category WHERE parent_category_id IS NOT NULL");
  area.done = area.count > 3 ? AreaState::done : AreaState::missing;
  area.note = std::to_string(area.count) + " categories";
  if (children > 0) area.note += " (" + std::to_string(children) + " subcategories)";
  return area;
}

// Takes the statement over and steps it to its end; ids that occur twice collapse in the set.
std::set<std::int64_t> ids_of(db::Statement statement) {
  std::set<std::int64_t> ids;
  while (statement.step()) ids.insert(statement.get_int(0));
  return ids;
}

// Monthly cost of the active bills per category.
std::map<std::int64_t, double> subscription_monthly_by_category(db::Session& session) {
  // A new key starts at 0, so several bills in one category simply add up.
  std::map<std::int64_t, double> monthly;
  db::Statement rows =
      session.query("SELECT category_id, amount, billing_cycle FROM subscription WHERE active = 1");
  while (rows.step()) {
    monthly[rows.get_int(0)] += monthly_bill_cost(rows.get_double(1), rows.get_text(2));
  }
  return monthly;
}

// Counted expense spending of the last 60 days per category, as a monthly average.
std::map<std::int64_t, double> avg_monthly_spending_by_category(db::Session& session) {
  // The absolute value below makes the average positive whichever sign the sum has: a sum of -300
  // or 300 over the window gives 150 a month.
  const base::Date since = base::add_days(base::Clock::today_local(), -SPENDING_LOOKBACK_DAYS);
  std::map<std::int64_t, double> average;
  db::Statement rows = session.query(
      "SELECT category_id, SUM(amount) FROM \"transaction\" WHERE transaction_type = 'expense' "
      "AND date >= ? AND " +
          core::counts_toward_totals() + " GROUP BY category_id",
      core::start_of_day(since));
  while (rows.step()) average[rows.get_int(0)] = std::abs(rows.get_double(1)) / 2;
  return average;
}

// Starts from the categories with counted expenses of any date, takes away those with a budget,
// then those whose bills explain most of their recent spending. What remains is named in `missing`
// and decides between done and partial.
SetupArea budgets_area(db::Session& session) {
  const std::set<std::int64_t> budgeted =
      ids_of(session.query("SELECT DISTINCT category_id FROM budget"));
  const std::set<std::int64_t> spending = ids_of(session.query(
      "SELECT DISTINCT category_id FROM \"transaction\" WHERE transaction_type = 'expense' AND " +
      core::counts_toward_totals()));
  std::set<std::int64_t> missing;
  for (std::int64_t id : spending) {
    if (!budgeted.contains(id)) missing.insert(id);
  }

  std::size_t covered = 0;
  // The two per-category maps are read only when some category lacks a budget, which spares two
  // queries otherwise.
  if (!missing.empty()) {
    const auto bills = subscription_monthly_by_category(session);
    const auto spent = avg_monthly_spending_by_category(session);
    for (auto it = missing.begin(); it != missing.end();) {
      const auto bill = bills.find(*it);
      const auto spend = spent.find(*it);
      // Both figures must exist and be above zero, which also keeps the division from a zero
      // divisor. Bills of 80 against average spending of 100 give 0.8 and cover the category; 60
      // against 100 gives 0.6 and does not. A category with no spending inside the lookback has no
      // average, so it stays missing.
      const bool by_bills = bill != bills.end() && spend != spent.end() && bill->second > 0 &&
                            spend->second > 0 && bill->second / spend->second >= BILL_COVER_RATIO;
      if (by_bills) {
        ++covered;
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns; this
        // is why the loop header has no increment.
        it = missing.erase(it);
      } else {
        ++it;
      }
    }
  }

  SetupArea area;
  if (!missing.empty()) {
    db::Statement names = session.query(
        "SELECT name FROM category WHERE id IN (SELECT value FROM json_each(?)) ORDER BY name",
        db::id_list(std::vector<std::int64_t>(missing.begin(), missing.end())));
    while (names.step()) area.missing.push_back(names.get_text(0));
  }
  area.count = static_cast<std::int64_t>(budgeted.size());
  // Categories covered by bills leave the total: with 10 spending categories and 2 covered, the
  // note speaks of 8.
  const std::size_t spending_total = spending.size() - covered;
  const std::string count = std::to_string(area.count);
  if (spending_total == 0) {
    area.done = area.count > 0 ? AreaState::done : AreaState::missing;
    area.note = area.count > 0 ? "All spending categories covered (by budgets or tracked bills)"
                               : "No budgets set (no spending categories yet)";
  } else if (missing.empty()) {
    area.done = AreaState::done;
    area.note = "All " + count + " spending categories have budgets";
    if (covered > 0) {
      area.note += " (" + std::to_string(covered) + " more covered by tracked bills)";
    }
  } else {
    area.done = AreaState::partial;
    area.note =
        count + " of " + std::to_string(spending_total) + " spending categories have budgets";
  }
  return area;
}

// A partial area is worth half a done one in the overall percentage.
double score(AreaState state) {
  return state == AreaState::done ? 1.0 : state == AreaState::partial ? 0.5 : 0.0;
}

// `record` and `made_at` belong together and are read and written under `mutex`. `record` is null
// until the first computation is stored.
struct ProgressCache {
  std::mutex mutex;
  std::shared_ptr<const SetupProgress> record;
  base::Clock::TimePoint made_at;
};

// A function-local static is built on the first call, and the language makes that safe when
// several threads arrive at once.
ProgressCache& progress_cache() {
  static ProgressCache instance;
  return instance;
}

}  // namespace

SetupProgress compute_setup_progress(db::Session& session) {
  SetupProgress progress;
  progress.transactions = counted_area(count_of(session, "SELECT COUNT(*) FROM \"transaction\""),
                                       " transactions imported", "No transactions yet");
  progress.categories = categories_area(session);
  progress.budgets = budgets_area(session);
  progress.subscriptions =
      counted_area(count_of(session, "SELECT COUNT(*) FROM subscription WHERE active = 1"),
                   " active subscriptions", "No recurring bills added yet");
  progress.income_sources =
      counted_area(count_of(session, "SELECT COUNT(*) FROM income_source WHERE active = 1"),
                   " income sources configured", "No income sources configured");
  progress.goals = counted_area(count_of(session, "SELECT COUNT(*) FROM financial_goal"),
                                " financial goals set", "No financial goals set");
  progress.receipts = counted_area(count_of(session, "SELECT COUNT(*) FROM receipt_items"),
                                   " receipt items uploaded", "No receipt items uploaded");

  // All seven areas weigh the same. The divisor below repeats this array's size, so an added area
  // must change both.
  const std::array<const SetupArea*, 7> all = {
      &progress.transactions,   &progress.categories, &progress.budgets, &progress.subscriptions,
      &progress.income_sources, &progress.goals,      &progress.receipts};
  double total = 0;
  for (const SetupArea* area : all) total += score(area->done);
  // Four done areas and one partial make 4.5, and 4.5 / 7 * 100 = 64.3 is rounded to 64.
  progress.overall_pct = static_cast<int>(std::lround(total / 7 * 100));

  // The order here is the order of advice. Categories and receipts count in the percentage but are
  // not recommended.
  const std::array<std::pair<const char*, const SetupArea*>, 5> recommendable = {{
      {"transactions", &progress.transactions},
      {"budgets", &progress.budgets},
      {"subscriptions", &progress.subscriptions},
      {"income_sources", &progress.income_sources},
      {"goals", &progress.goals},
  }};
  for (const auto& [key, area] : recommendable) {
    // A partial area qualifies too: with transactions done and budgets partial, the advice is
    // "budgets".
    if (area->done != AreaState::done) {
      progress.next_recommended = key;
      break;
    }
  }
  return progress;
}

// A forced refresh skips the lookup but still stores its result, so later callers get the new
// record. Holders of an older record keep it alive through their shared pointer after it has been
// replaced.
std::shared_ptr<const SetupProgress> get_setup_progress(db::Session& session, bool force_refresh) {
  ProgressCache& shared = progress_cache();
  // Taken before the queries run, so the record's age counts from the start of the computation and
  // not from its end.
  const auto now = base::Clock::now_utc();
  if (!force_refresh) {
    const std::lock_guard lock(shared.mutex);
    if (shared.record && now - shared.made_at < SETUP_CACHE_TTL) return shared.record;
  }
  // Computed outside the lock: two callers that find the record old may both compute it, and
  // the later one stays.
  auto fresh = std::make_shared<const SetupProgress>(compute_setup_progress(session));
  const std::lock_guard lock(shared.mutex);
  shared.record = fresh;
  shared.made_at = now;
  return fresh;
}

}  // namespace assistant
