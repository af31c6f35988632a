/*
 * Gives report tests a fixed "today" and short helpers that store one record each. A helper fills
 * a record, inserts it through the shared session() and returns the new id; the category id it
 * takes usually comes from an earlier call. The helpers don't commit, so a test that needs
 * committed data does that itself.
 */
#pragma once
// A fresh database with every table, the clock held at 10 March 2026 noon, and helpers that lay
// down ledger rows and plans for the dashboard figures.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "core/core_fixture.h"
#include "core/records/transaction_writer.h"
#include "core/records/user.h"
#include "planning/bills/bills.h"
#include "planning/budgets/budgets.h"
#include "planning/goals/goals.h"
#include "planning/income/income_sources.h"

namespace reports_test {

// The day must be a valid date such as "2026-03-10", since the parsed result is used unchecked.
// The default of 9 o'clock puts a row dated today before the fixture's noon.
inline core::DateTime at(const char* day, int hour = 9) {
  return core::start_of_day(*base::parse_date(day)) + std::chrono::hours(hour);
}

// The less common fields of a ledger row. Designated initializers must follow the order of
// declaration, so description comes before type.
struct Row {
  std::string description = "Row";
  std::string type = "expense";
  std::optional<std::int64_t> income_source = {};
  std::optional<std::string> account = {};
  std::optional<std::int64_t> archived_year = {};
};

class ReportsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    // The clock is fixed before the database is set up, so anything dated during the set-up sees
    // the same day. TearDown goes in the reverse order.
    base::Clock::set_fixed_local(local_days{2026y / March / 10} + 12h);
    DatabaseTest::SetUp();
  }
  void TearDown() override {
    DatabaseTest::TearDown();
    base::Clock::reset();
  }
  // Must name the same moment as the clock fixed in SetUp, or rows and "now" would drift apart.
  static core::DateTime now() { return at("2026-03-10", 12); }

  std::int64_t row(std::int64_t category, const char* amount, const char* day, Row r = {}) {
    core::Transaction t;
    // Amounts are given as text, so 800.01 arrives as exactly that and not as the nearest double.
    t.amount = base::Decimal(amount);
    t.category_id = category;
    t.transaction_type = r.type;
    t.description = r.description;
    t.income_source_id = r.income_source;
    t.account_name = r.account;
    t.archived_year = r.archived_year;
    t.date = at(day);
    core::insert_transaction(session(), t);
    return t.id;
  }
  std::int64_t income(std::int64_t category, const char* amount, const char* day,
                      std::string description) {
    // Income keeps a positive amount; the type alone sets it apart from an expense.
    return row(category, amount, day, {.description = std::move(description), .type = "income"});
  }
  std::int64_t bill(const std::string& name, const char* amount, const char* next,
                    std::int64_t category, const char* cycle = "monthly",
                    std::optional<std::string> account = {}) {
    planning::Subscription b;
    b.name = name;
    b.amount = base::Decimal(amount);
    b.start_date = at("2025-01-01", 0);
    // Bills fall due at midnight, so one due today already lies before now().
    b.next_payment_date = at(next, 0);
    b.billing_cycle = cycle;
    b.category_id = category;
    b.account_name = std::move(account);
    b.insert(session());
    return b.id;
  }
  std::int64_t budget(std::int64_t category, const char* amount, const char* start = "2025-01-01",
                      std::optional<const char*> end = {}) {
    planning::Budget b;
    b.category_id = category;
    b.amount = base::Decimal(amount);
    b.start_date = at(start, 0);
    // Without an end the budget stays open and covers later months too.
    if (end) b.end_date = at(*end, 0);
    b.insert(session());
    return b.id;
  }
  std::int64_t source(const std::string& name, const char* amount, int payment_day,
                      bool active = true) {
    planning::IncomeSource s;
    s.name = name;
    s.amount = base::Decimal(amount);
    s.payment_day = payment_day;
    s.active = active;
    s.insert(session());
    return s.id;
  }
  std::int64_t goal(const std::string& name, const char* target, const char* current) {
    planning::FinancialGoal g;
    g.name = name;
    g.target_amount = base::Decimal(target);
    g.current_amount = base::Decimal(current);
    g.start_date = at("2026-01-01", 0);
    g.insert(session());
    return g.id;
  }
  std::int64_t user() {
    core::User person;
    person.username = "pat";
    person.insert(session());
    return person.id;
  }
};

}  // namespace reports_test
