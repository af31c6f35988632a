/*
 * Builds a sizeable ledger through plain SQL on the caller's session. fill_ledger first inserts
 * the category tree, then draws each transaction from one seeded generator and adds two shares to
 * the rows it splits. add_plans has to run after it on the same ledger, because its budgets are
 * selected from the category table and its bills name category ids 1 to 30 directly. Dates count
 * back from today, so the same arguments give different dates on another day.
 */
#include "ledger_database.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/dates.h"
#include "base/decimal.h"

namespace bench {

namespace {

// The positions matter: fill_ledger marks labels 2 and 3, Visa and Amex, as credit accounts.
constexpr std::array<const char*, 8> kLabels = {"Checking", "Savings", "Visa",   "Amex",
                                                "Cash",     "Joint",   "Travel", "Kids"};

// Returns the ids in insertion order, each parent directly before its four children, so index 0 is
// the first group and index 5 the second.
std::vector<std::int64_t> add_category_tree(db::Session& session) {
  std::vector<std::int64_t> ids;
  for (int parent = 0; parent < 8; ++parent) {
    const std::string name = "Bench group " + std::to_string(parent);
    session.execute("INSERT INTO category (name) VALUES (?)", name);
    // Read before the children go in, since each insert moves the last id on.
    const auto parent_id = session.last_insert_id();
    ids.push_back(parent_id);
    for (int child = 1; child < 5; ++child) {
      session.execute("INSERT INTO category (name, parent_category_id) VALUES (?, ?)",
                      name + "." + std::to_string(child), parent_id);
      ids.push_back(session.last_insert_id());
    }
  }
  return ids;
}

}  // namespace

void fill_ledger(db::Session& session, int rows, int years, Descriptions descriptions) {
  const auto categories = add_category_tree(session);
  // The fixed seed repeats the same numbers on each run; one draw more or less shifts all later
  // rows.
  std::mt19937 random(42);
  const auto description = [&random, years, descriptions] {
    // Five years give merchants 0 to 499. A years value of 0 would make this a division by zero.
    const auto merchant = random() % (100 * years);
    if (descriptions == Descriptions::merchants) return "Merchant " + std::to_string(merchant);
    char text[40];
    std::snprintf(text, sizeof text, "MERCHANT %04u STORE #%02u", unsigned(merchant),
                  unsigned(random() % 44));
    return std::string(text);
  };
  const auto today = std::chrono::sys_days{base::Clock::today_local()};
  // In 2026 this is 2025: rows from 2024 or earlier get their year as archived_year, later ones
  // none.
  const int last_open_year = static_cast<int>(base::Clock::today_local().year()) - 1;
  db::Statement insert = session.prepare(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "payment_method, tags, archived_year, is_split, account_name, account_kind) "
      "VALUES (?, ?, ?, ?, ?, 'debit_card', ?, ?, ?, ?, ?)");
  db::Statement share = session.prepare(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, ?)");
  for (int i = 0; i < rows; ++i) {
    const auto day = today - std::chrono::days(random() % (years * 365));
    const int year = static_cast<int>(std::chrono::year_month_day{day}.year());
    // One value more than there are labels: 0 to 7 pick a label, 8 leaves the account name and
    // kind empty.
    const std::size_t label = random() % (kLabels.size() + 1);
    const bool split = i % 50 == 0;
    // From 2 to 50001 cents; the minimum of 2 leaves at least one cent for each half of a split.
    const auto cents = static_cast<std::int64_t>(random() % 50000) + 2;
    const auto category = categories[random() % categories.size()];
    insert.reset();
    insert.bind_all(
        base::Decimal::from_cents(cents), description(),
        base::Clock::TimePoint(day) + std::chrono::hours(random() % 24), category,
        i % 10 == 0 ? "income" : "expense",
        i % 7 == 0 ? std::optional<std::string>("#food,#weekly") : std::nullopt,
        year < last_open_year ? std::optional<std::int64_t>(year) : std::nullopt, split,
        label < kLabels.size() ? std::optional<std::string>(kLabels[label]) : std::nullopt,
        label == 2 || label == 3 ? std::optional<std::string>("credit") : std::nullopt);
    insert.run();
    if (!split) continue;
    // Kept in a local because inserting the first share changes the last id.
    const auto id = session.last_insert_id();
    // The second share takes the odd cent, so the shares add up to the row: 101 becomes 50 and 51.
    const auto half = cents / 2;
    for (const auto& [share_category, share_cents] :
         {std::pair{category, half}, std::pair{categories[0], cents - half}}) {
      share.reset();
      share.bind_all(id, share_category, base::Decimal::from_cents(share_cents));
      share.run();
    }
  }
}

void add_plans(db::Session& session) {
  const std::string start = base::format_date(base::add_months(base::Clock::today_local(), -60));
  // Ids divisible by 3 get a quarterly budget and the others a monthly one; id <= 10 is stored as
  // 1 or 0.
  session.execute(
      "INSERT INTO budget (category_id, amount, start_date, budget_period, notes, carry_forward, "
      "carried_amount) SELECT id, 400, ?, CASE id % 3 WHEN 0 THEN 'quarterly' ELSE 'monthly' END, "
      "'', id <= 10, 0 FROM category ORDER BY id LIMIT 40",
      start + " 00:00:00.000000");
  const char* cycles[] = {"weekly", "bi-weekly", "monthly", "quarterly", "yearly"};
  for (int i = 0; i < 30; ++i) {
    // Bill 0 costs 25 and was due ten days ago, bill 10 is due today and bill 29 in 19 days; each
    // cycle comes up six times.
    session.execute(
        "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
        "category_id, active, vendor_url) VALUES (?, ?, ?, ?, ?, ?, 1, '')",
        "Merchant " + std::to_string(i * 7), 25 + i, start + " 00:00:00.000000", cycles[i % 5],
        base::format_date(base::add_days(base::Clock::today_local(), i - 10)) + " 00:00:00.000000",
        1 + i);
  }
  const char* schedules[] = {"fixed_day", "nth_weekday", "weekly", "bi_weekly", "semi_monthly"};
  for (int i = 0; i < 10; ++i) {
    session.execute(
        "INSERT INTO income_source (name, amount, frequency, payment_day, payment_schedule_type, "
        "payment_nth, payment_weekday, anchor_date, active) VALUES (?, 1500, 'monthly', 15, ?, 2, "
        "4, '2026-01-02', 1)",
        "Source " + std::to_string(i), schedules[i % 5]);
  }
}

}  // namespace bench
