/*
 * Turns income sources, bills and budgets into the lines of runway periods and keeps those lines
 * in step with them. The records are loaded once into RunwaySources and passed along; due dates
 * are worked out from their schedules. New periods follow the last one, each starting with the
 * living money of the one before, so a period has to be filled before the next is begun. Syncing
 * retakes planned amounts from the linked records, and closing settles a period against a real
 * balance. Nothing here commits; that is left to the caller.
 */
#include "planning/runway/runway_filling.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "core/records/date_bounds.h"

namespace planning {
namespace {

// A day the month lacks becomes its last day: the 31st gives 28 February in 2026.
base::Date day_in_month(int year, unsigned month, unsigned day) {
  const int last = base::days_in_month(year, month);
  return base::Date{std::chrono::year(year), std::chrono::month(month),
                    std::chrono::day(std::min<unsigned>(day, unsigned(last)))};
}

bool inside(const base::Date& date, const base::Date& start, const base::Date& end) {
  return start <= date && date <= end;
}

// How many months one budget amount covers.
int months_per_budget(const Budget& budget) {
  if (budget.budget_period == "quarterly") return 3;
  if (budget.budget_period == "yearly") return 12;
  return 1;
}

// "400" for a whole amount, "400.50" otherwise.
std::string plain_amount(const base::Decimal& amount) {
  const base::Decimal whole = amount.round(0, base::RoundingMode::Down);
  if (whole == amount) return whole.to_string();
  return amount.to_cents_string();
}

RunwayItem line(const RunwayPeriod& period, std::string name, std::string type,
                const base::Decimal& amount) {
  RunwayItem item;
  item.period_id = period.id;
  item.name = std::move(name);
  item.item_type = std::move(type);
  item.amount = amount.quantize_cents();
  return item;
}

// Insert comes first because it sets the id that the copy in `period.items` must carry. Keeping
// the line in memory lets has_line and living_money see it without a reload.
int add_line(db::Session& session, RunwayPeriod& period, RunwayItem item) {
  item.insert(session);
  period.items.push_back(std::move(item));
  return 1;
}

// Callers test only the link, so a disabled or skipped line also keeps its source from being added
// again.
template <class Linked>
bool has_line(const RunwayPeriod& period, Linked linked) {
  return std::any_of(period.items.begin(), period.items.end(), linked);
}

// A line's amount retaken from its source; true when it changed.
bool retake_amount(RunwayItem& item, const base::Decimal& amount) {
  if (item.amount == amount) return false;
  item.amount = amount;
  return true;
}

bool retake_budget(RunwayItem& item, const Budget& budget, int total_days,
                   std::string_view currency) {
  const BudgetLine fresh = budget_line(budget, total_days, currency);
  if (item.amount == fresh.amount && item.notes == fresh.notes) return false;
  item.amount = fresh.amount;
  item.notes = fresh.notes;
  return true;
}

// Matters only for a line with several links: the first link in this order decides its amount.
enum class LinkOrder { income_first, budget_first };

// Retakes one line from its first link; a link whose record is gone is passed over.
bool retake(RunwayItem& item, const RunwaySources& sources, int total_days, LinkOrder order) {
  // Empty means no budget link, so the next link is tried; false means the line is unchanged or
  // its budget is gone, and ends the search.
  auto by_budget = [&]() -> std::optional<bool> {
    if (!item.budget_id) return std::nullopt;
    const auto budget = sources.budget_by_id.find(*item.budget_id);
    if (budget == sources.budget_by_id.end()) return false;
    return retake_budget(item, *budget->second, total_days, sources.currency);
  };
  if (order == LinkOrder::budget_first) {
    if (const auto changed = by_budget()) return *changed;
  }
  if (item.income_source_id) {
    const auto source = sources.income_by_id.find(*item.income_source_id);
    return source != sources.income_by_id.end() && retake_amount(item, source->second->amount);
  }
  if (item.subscription_id) {
    const auto bill = sources.bill_by_id.find(*item.subscription_id);
    return bill != sources.bill_by_id.end() && retake_amount(item, bill->second->amount);
  }
  return by_budget().value_or(false);
}

// Writes only the lines that changed and returns their count. A line with an actual amount gets a
// new planned amount too, but its effective amount stays the actual one.
int sync_lines(db::Session& session, RunwayPeriod& period, const RunwaySources& sources,
               LinkOrder order) {
  int changed = 0;
  for (auto& item : period.items) {
    if (!retake(item, sources, period.total_days(), order)) continue;
    item.update(session);
    ++changed;
  }
  return changed;
}

}  // namespace

bool is_multi_payday_type(const std::string& schedule_type) {
  return schedule_type == "semi_monthly" || schedule_type == "weekly" ||
         schedule_type == "bi_weekly";
}

RunwaySources RunwaySources::load(db::Session& session, std::string currency) {
  RunwaySources sources;
  sources.currency = std::move(currency);
  sources.income = IncomeSource::load_all(session);
  sources.bills = Subscription::load_all(session);
  sources.budgets = Budget::load_all(session);
  // The maps point into the three vectors, so these must not grow or be copied apart from them.
  // Returning by move keeps the elements where they are.
  for (const auto& source : sources.income) sources.income_by_id[source.id] = &source;
  for (const auto& bill : sources.bills) sources.bill_by_id[bill.id] = &bill;
  for (const auto& budget : sources.budgets) sources.budget_by_id[budget.id] = &budget;
  return sources;
}

std::optional<Payday> find_next_payday(const std::vector<IncomeSource>& sources,
                                       const base::Date& day) {
  std::optional<Payday> earliest;
  for (const auto& source : sources) {
    if (!source.active) continue;
    const auto date = source.get_next_payment_date(base::add_days(day, 1));
    if (date && (!earliest || *date < earliest->date)) {
      earliest = Payday{*date, source.name, source.amount};
    }
  }
  return earliest;
}

std::optional<base::Date> find_next_period_end(const std::vector<IncomeSource>& sources,
                                               const base::Date& start) {
  // Both ends count, so a period of N days ends N - 1 days after its start.
  const base::Date earliest = base::add_days(start, MIN_PERIOD_DAYS - 1);
  std::set<base::Date> paydays;
  for (const auto& source : sources) {
    if (!source.active) continue;
    const auto first = source.get_next_payment_date(start);
    if (!first) continue;
    paydays.insert(*first);
    if (const auto second = source.get_next_payment_date(base::add_days(*first, 1))) {
      paydays.insert(*second);
    }
  }
  if (paydays.empty()) return std::nullopt;
  // The first payday that makes the period long enough, else the latest one found even though it
  // is shorter. With a minimum of 7 days from 1 March, paydays on the 5th and 19th give the 19th;
  // the 3rd and 5th alone give the 5th.
  const auto reaching = paydays.lower_bound(earliest);
  return reaching != paydays.end() ? *reaching : *paydays.rbegin();
}

std::optional<base::Date> get_subscription_payment_in_period(const Subscription& bill,
                                                             const base::Date& start,
                                                             const base::Date& end) {
  if (bill.next_payment_date == core::DateTime{}) return std::nullopt;
  const base::Date base_day = core::day_of(bill.next_payment_date);
  const unsigned pay_day = unsigned(base_day.day());
  const std::string cycle = base::to_lower(base::trim(bill.billing_cycle));
  if (cycle == "monthly") {
    // The stored date lends only its day, clamped afresh for each month. A bill due on the 31st
    // falls on 28 February in a period from 20 February to 5 March 2026.
    for (base::Date month = start.year() / start.month() / 1; month <= end;
         month = base::add_months(month, 1)) {
      const base::Date date = day_in_month(int(month.year()), unsigned(month.month()), pay_day);
      if (inside(date, start, end)) return date;
    }
    return std::nullopt;
  }
  if (cycle == "yearly") {
    // The second year serves periods that cross New Year: from 28 December 2026 to 10 January
    // 2027, a bill due on 5 January is found only in 2027.
    for (const int year : {int(start.year()), int(start.year()) + 1}) {
      if (year > base::kLastYear) break;
      const base::Date date = day_in_month(year, unsigned(base_day.month()), pay_day);
      if (inside(date, start, end)) return date;
    }
    return std::nullopt;
  }
  if (cycle == "weekly") {
    // Days from the start to the due weekday, 0 to 6. `%` may give a negative result in C++, hence
    // the added 7: weekday 1 seen from weekday 5 gives -4, then 3.
    const int shift = ((base::weekday_index(base_day) - base::weekday_index(start)) % 7 + 7) % 7;
    const base::Date date = base::add_days(start, shift);
    return date <= end ? std::optional(date) : std::nullopt;
  }
  if (cycle == "bi-weekly") {
    // A first payment after the start is used as it is, never moved back. One 20 days before the
    // start moves up by (20 + 13) / 14 = 2 steps, 8 days into the period; one exactly 28 days
    // before also takes 2 and lands on the start.
    base::Date date = base_day;
    if (date < start) {
      // Whole fortnights up to the first date on or after the start.
      const int steps = (base::days_between(date, start) + 13) / 14;
      date = base::add_days(date, steps * 14);
    }
    return date <= end ? std::optional(date) : std::nullopt;
  }
  return std::nullopt;
}

BudgetLine budget_line(const Budget& budget, int total_days, std::string_view currency) {
  const int months = months_per_budget(budget);
  BudgetLine line;
  // A month counts as 30 days, and multiplying first leaves a single rounding. 400 a month over 14
  // days is 5600 / 30 = 186.67; 900 a quarter is 12600 / 90 = 140.00.
  line.amount = (budget.amount * total_days).divide(30 * months, 2, base::RoundingMode::HalfUp);
  if (budget.carry_forward && !budget.carried_amount.is_zero()) {
    line.amount += budget.carried_amount.quantize_cents();
  }
  const base::Decimal monthly =
      months == 1 ? budget.amount : budget.amount.divide(months, 2, base::RoundingMode::HalfUp);
  line.notes = std::string(currency) + plain_amount(monthly) + "/mo budget";
  if (budget.carried_amount > 0) {
    line.notes +=
        " + " + std::string(currency) + budget.carried_amount.to_cents_string() + " carried";
  }
  return line;
}

int add_multi_payday_items(db::Session& session, RunwayPeriod& period, const IncomeSource& source) {
  // Lines are counted per date, not just looked up, so a date wanted twice with one line present
  // gets exactly one more. Surplus lines are left alone.
  std::map<base::Date, int> present;
  for (const auto& item : period.items) {
    if (item.income_source_id == source.id && item.due_date) ++present[*item.due_date];
  }
  std::map<base::Date, int> wanted;
  for (const auto& date : source.get_payment_dates_between(period.start_date, period.end_date)) {
    ++wanted[date];
  }
  int added = 0;
  for (const auto& [date, count] : wanted) {
    for (int missing = count - present[date]; missing > 0; --missing) {
      RunwayItem item = line(period, source.name, "income", source.amount);
      item.due_date = date;
      item.income_source_id = source.id;
      added += add_line(session, period, std::move(item));
    }
  }
  return added;
}

// Existing links are checked before a line is added, so the call can be repeated on the same
// period. The period must have been inserted already, since its lines take its id.
int populate_period_items(db::Session& session, RunwayPeriod& period,
                          const RunwaySources& sources) {
  int added = 0;
  for (const auto& source : sources.income) {
    if (!source.active) continue;
    if (is_multi_payday_type(source.payment_schedule_type)) {
      added += add_multi_payday_items(session, period, source);
      continue;
    }
    const auto payday = source.get_next_payment_date(period.start_date);
    if (!payday || *payday > period.end_date) continue;
    if (has_line(period, [&](const RunwayItem& i) { return i.income_source_id == source.id; }))
      continue;
    RunwayItem item = line(period, source.name, "income", source.amount);
    item.due_date = payday;
    item.income_source_id = source.id;
    added += add_line(session, period, std::move(item));
  }
  for (const auto& bill : sources.bills) {
    if (!bill.active) continue;
    const auto due = get_subscription_payment_in_period(bill, period.start_date, period.end_date);
    if (!due) continue;
    if (has_line(period, [&](const RunwayItem& i) { return i.subscription_id == bill.id; }))
      continue;
    RunwayItem item = line(period, bill.name, "expense", bill.amount);
    item.due_date = due;
    item.subscription_id = bill.id;
    added += add_line(session, period, std::move(item));
  }
  for (const auto& budget : sources.budgets) {
    // A budget counts when its dates touch the period at all, and its line then covers the
    // period's full length.
    if (core::day_of(budget.start_date) > period.end_date) continue;
    if (budget.end_date && core::day_of(*budget.end_date) < period.start_date) continue;
    if (budget.category_name.empty()) continue;  // its category is gone
    if (has_line(period, [&](const RunwayItem& i) { return i.budget_id == budget.id; })) continue;
    const BudgetLine amount = budget_line(budget, period.total_days(), sources.currency);
    RunwayItem item = line(period, budget.category_name, "budget", amount.amount);
    item.notes = amount.notes;
    item.budget_id = budget.id;
    added += add_line(session, period, std::move(item));
  }
  return added;
}

GenerateResult generate_periods(db::Session& session, int count, const std::string& currency) {
  GenerateResult result;
  count = std::clamp(count, 1, MAX_GENERATED_PERIODS);
  std::vector<RunwayPeriod> existing = RunwayPeriod::load_all(session);
  if (existing.empty()) return result;
  result.had_periods = true;
  // Points into `existing`, which grows in the loop below and may move its elements, so it must
  // not be read once the loop has begun.
  const RunwayPeriod* last = &existing.front();
  for (const auto& period : existing) {
    if (period.end_date > last->end_date ||
        (period.end_date == last->end_date && period.id > last->id)) {
      last = &period;
    }
  }
  const RunwaySources sources = RunwaySources::load(session, currency);
  base::Date start = base::add_days(last->end_date, 1);
  base::Decimal balance = last->living_money();
  for (int made = 0; made < count; ++made) {
    // Dates past the year 9999 cannot be stored: their text would sort before every other.
    if (int(start.year()) > base::kLastYear) {
      result.past_last_date = true;
      return result;
    }
    // Without a payday the period runs 14 days, the start day included.
    const base::Date end =
        find_next_period_end(sources.income, start).value_or(base::add_days(start, 13));
    if (int(end.year()) > base::kLastYear) {
      result.past_last_date = true;
      return result;
    }
    const std::string name = period_name(start, end);
    for (const auto& other : existing) {
      if (other.start_date <= end && other.end_date >= start) {
        result.overlap_name = name;
        result.overlap_with = other.name;
        return result;
      }
    }
    RunwayPeriod period;
    period.name = name;
    period.start_date = start;
    period.end_date = end;
    period.starting_balance = balance.quantize_cents();
    period.insert(session);
    // Filling must come before the balance is read: from 1000, with 2000 income and 1500 expenses,
    // the next period starts at 1500, but without the lines it would start at 1000.
    populate_period_items(session, period, sources);
    balance = period.living_money();
    result.created.push_back(name);
    start = base::add_days(end, 1);
    existing.push_back(std::move(period));
  }
  return result;
}

int sync_period(db::Session& session, RunwayPeriod& period, const RunwaySources& sources) {
  return sync_lines(session, period, sources, LinkOrder::income_first);
}

SyncAllResult sync_all_periods(db::Session& session, const std::string& currency) {
  SyncAllResult result;
  std::vector<RunwayPeriod> periods = RunwayPeriod::load_all(session);
  const RunwaySources sources = RunwaySources::load(session, currency);
  for (auto& period : periods) {
    if (period.is_reconciled()) continue;
    result.items += sync_lines(session, period, sources, LinkOrder::budget_first);
  }
  // Runs in start order once the lines are synced, so a change carries forward from period to
  // period. The first keeps its starting balance; a closed one keeps its own too, yet passes its
  // living money on.
  for (std::size_t i = 1; i < periods.size(); ++i) {
    RunwayPeriod& period = periods[i];
    if (period.is_reconciled()) continue;
    const base::Decimal chained = periods[i - 1].living_money();
    if (period.starting_balance == chained) continue;
    period.starting_balance = chained;
    period.update(session);
    ++result.balances;
  }
  return result;
}

CloseResult close_period(db::Session& session, RunwayPeriod& period,
                         const base::Decimal& actual_balance, std::string_view currency) {
  const auto earlier =
      std::find_if(period.items.begin(), period.items.end(),
                   [](const RunwayItem& item) { return item.is_reconciliation(); });
  // An earlier adjustment goes first, or the base would already include it and closing again would
  // settle against the wrong figure.
  if (earlier != period.items.end()) {
    RunwayItem::remove(session, earlier->id);
    period.items.erase(earlier);
  }
  CloseResult result;
  result.base = period.living_money();
  // Positive means less money than planned. Base 500 and actual 450 give a reserve of 50; actual
  // 520 gives an income line of 20. Either way the living money becomes the actual balance.
  result.difference = result.base - actual_balance;
  if (result.difference.is_zero()) return result;
  RunwayItem adjustment =
      line(period, std::string(RECONCILIATION_NAME), result.difference > 0 ? "reserve" : "income",
           result.difference.abs());
  // Only a done adjustment counts in living money and marks the period closed.
  adjustment.status = "done";
  adjustment.notes = "Base " + std::string(currency) + result.base.to_cents_string() + ", Actual " +
                     std::string(currency) + actual_balance.to_cents_string();
  add_line(session, period, std::move(adjustment));
  return result;
}

}  // namespace planning
