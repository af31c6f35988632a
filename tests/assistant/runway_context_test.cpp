/*
 * Checks the runway text given to the assistant: the long context, with its rules and the full
 * detail of a period, and the short summary. The fixture pins the clock to noon on March 10, 2026,
 * and its helpers insert periods and items by SQL. A test fills the tables first, then builds the
 * text and compares it with literal strings. Neither builder takes a date, so the day counts and
 * the choice of the active period hang on that pinned clock.
 */
#include "assistant/runway_context.h"

#include <gtest/gtest.h>

#include "assistant/rules/blocks.h"
#include "base/clock.h"
#include "core/core_fixture.h"
#include "core/records/transaction_writer.h"

namespace {

using namespace assistant;

class RunwayContextTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    test::DatabaseTest::SetUp();
    clock_ = std::make_unique<base::FixedClock>(
        base::midnight(
            base::Date{std::chrono::year{2026}, std::chrono::month{3}, std::chrono::day{10}}) +
        std::chrono::hours(12));
  }
  // The clock goes first and the database fixture after it, the reverse of SetUp, so the pinned
  // time does not outlast the test.
  void TearDown() override {
    clock_.reset();
    test::DatabaseTest::TearDown();
  }

  // Returns the id of the new row, which has to be read before another insert on this session
  // replaces it.
  std::int64_t period(const char* name, const char* start, const char* end, const char* balance) {
    session().execute(
        "INSERT INTO runway_period (name, start_date, end_date, starting_balance) VALUES (?, ?, "
        "?, ?)",
        name, start, end, base::Decimal(balance));
    return session().last_insert_id();
  }
  // The bind order differs from the parameter order: actual is bound before due, and enabled
  // before status. sort_order is 0 for each row, so it cannot decide the order within a section:
  // Fuel is expected before groceries although it is inserted later.
  void item(std::int64_t period_id, const char* name, const char* type, const char* amount,
            const char* status = "pending", std::optional<std::string> due = {},
            std::optional<std::string> actual = {}, bool enabled = true,
            std::optional<std::string> notes = {}, std::optional<std::int64_t> target = {}) {
    session().execute(
        "INSERT INTO runway_item (period_id, name, item_type, amount, actual_amount, due_date, "
        "is_enabled, status, target_period_id, notes, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, 0)",
        period_id, name, type, base::Decimal(amount),
        actual ? std::optional<base::Decimal>(base::Decimal(*actual)) : std::nullopt, due, enabled,
        status, target, notes);
  }
  std::string context(std::string_view symbol = "$") {
    return build_runway_context(session(), symbol);
  }
  // Cuts off the rules and the two line breaks after them, so that expected texts need not repeat
  // the rules. The test of the active period checks that this prefix is really there.
  std::string data() {
    const std::string text = context();
    return text.substr(rules::RUNWAY_RULES.size() + 2);
  }

  std::unique_ptr<base::FixedClock> clock_;
};

TEST_F(RunwayContextTest, WithoutPeriods) {
  EXPECT_EQ(data(),
            "\n=== RUNWAY DATA ===\nNo Runway periods created yet.\nThe user has not started "
            "using Runway.");
  EXPECT_EQ(build_runway_summary(session(), "$"), "\nRUNWAY: Not set up yet.");
}

// Living Money of the active period is 1,000 + 1,500 - 780 - 100 - 300 = 1,320. Rent counts with
// its actual 780, not the planned 800; the skipped Phone and the disabled groceries count for
// nothing. March 10 to 20, both ends included, are 11 days, so the rate is 1,320 / 11 = 120.
TEST_F(RunwayContextTest, ListsTheActivePeriodItsCardsAndTheOthers) {
  const auto earlier = period("Feb 21 - Mar 06, 2026", "2026-02-21", "2026-03-06", "900");
  const auto active = period("Mar 07 - Mar 20, 2026", "2026-03-07", "2026-03-20", "1000");
  const auto next = period("Mar 21 - Apr 03, 2026", "2026-03-21", "2026-04-03", "0");
  item(earlier, "Old pay", "income", "100", "done");
  // The note has 100 characters, and the listing is expected to keep the first 60.
  item(active, "Pay", "income", "1500", "pending", "2026-03-14", {}, true, std::string(100, 'x'));
  item(active, "Rent", "expense", "800", "done", "2026-03-08", "780");
  item(active, "Phone", "expense", "50", "skipped");
  item(active, "groceries", "budget", "200", "pending", {}, {}, false);
  item(active, "Fuel", "budget", "100");
  // The reserve points at the next period, yet that period stays at 0.00: the target is a label,
  // while the 300 still comes off the active period.
  item(active, "Rent next", "reserve", "300", "done", {}, {}, true, {}, next);
  // Amex has a limit of 0 and is printed without one. The inactive Old is missing from the list
  // and from the total, 450 + 100 = 550.
  session().execute(
      "INSERT INTO credit_card (name, current_balance, credit_limit, is_active) VALUES "
      "('Visa', 450, 2000, 1), ('Amex', 100, 0, 1), ('Old', 5, 100, 0)");
  session().execute(
      "INSERT INTO credit_card_entry (period_id, card_id, card_name, entry_type, amount, "
      "entry_date) VALUES (?, 1, 'Visa', 'charge', 120, '2026-03-08'), (?, 1, 'Visa', "
      "'payment', 50, '2026-03-09')",
      active, active);

  const std::string expected =
      "\n=== RUNWAY DATA (FULL DETAIL) ===\n\nACTIVE PERIOD: Mar 07 - "
      "Mar 20, 2026\n"
      "  Dates: Mar 07 – Mar 20, 2026\n"
      "  Total Days: 14 | Days Remaining: 11\n"
      "  Starting Balance: $1,000.00\n"
      "  Living Money: $1,320.00\n"
      "  Per-Day Rate: $120.00/day\n"
      "\n"
      "  INCOME (1 items, total $1,500.00):\n"
      "    ○ Pay: $1,500.00 due Mar 14 — " +
      std::string(60, 'x') +
      "\n\n"
      "  EXPENSES (2 items, total $780.00):\n"
      "    ✓ Rent: $780.00 (planned $800.00) due Mar 08\n"
      "    — Phone: $50.00\n"
      "\n"
      "  BUDGETS (2 items, total $100.00):\n"
      "    ○ Fuel: $100.00\n"
      "    ○ groceries: $200.00 [DISABLED]\n"
      "\n"
      "  RESERVES (1 items, total $300.00):\n"
      "    ✓ Rent next: $300.00 → labeled for [Mar 21 - Apr 03, 2026] "
      "(user's planning note — no money moves)\n"
      "\n"
      "  STATUS SUMMARY (Income/Bills/Reserves): 2 done, 1 pending, 1 "
      "skipped, 1 disabled\n"
      "  BUDGETS: 2 budget items (no Done/Pending status — ongoing "
      "spending allowances)\n"
      "\n"
      "  CREDIT CARDS (2 active, total balance $550.00):\n"
      "    Amex: $100.00\n"
      "    Visa: $450.00 / $2,000.00 limit\n"
      "    Period CC charges: $120.00 | Payments: $50.00\n"
      "\n"
      "  OTHER PERIODS:\n"
      "    Mar 21 - Apr 03, 2026: Living Money $0.00\n"
      "    Feb 21 - Mar 06, 2026: Living Money $1,000.00";
  EXPECT_EQ(data(), expected);
  EXPECT_TRUE(context().starts_with(std::string(rules::RUNWAY_RULES) + "\n\n"));

  // A real income of 2,200 gives the summary its second rate, 2,200 / 11 days = 200 a day. The
  // runway's own Pay item does not enter that balance.
  core::Transaction pay;
  pay.amount = base::Decimal("2200.00");
  pay.category_id = add_category("Salary");
  pay.transaction_type = "income";
  core::insert_transaction(session(), pay);
  EXPECT_EQ(build_runway_summary(session(), "€"),
            "\nRUNWAY (current period: Mar 07 - Mar 20, 2026):\n  Living Money: €1,320.00\n  "
            "Actual Per-Day (real balance €2,200.00 ÷ 11 days): €200.00/day\n  Planned Per-Day "
            "(formula): €120.00/day\n  Days Remaining: 11 of 14");
}

// When no period holds today, the one that ended last stands in. Its rate is 0.00 although its
// Living Money is 700, since no days remain to share it over. The status line drops the disabled
// count when there is none.
TEST_F(RunwayContextTest, OnlyPastPeriods) {
  period("Jan 01 - Jan 14, 2026", "2026-01-01", "2026-01-14", "500");
  period("Feb 01 - Feb 14, 2026", "2026-02-01", "2026-02-14", "700");
  const std::string text = data();
  EXPECT_NE(text.find("ACTIVE PERIOD: Feb 01 - Feb 14, 2026\n"), std::string::npos);
  EXPECT_NE(text.find("  Total Days: 14 (not current)\n"), std::string::npos);
  EXPECT_NE(text.find("  Per-Day Rate: $0.00/day\n"), std::string::npos);
  EXPECT_NE(text.find("\n  INCOME: None\n\n  EXPENSES: None\n\n  BUDGETS: None\n\n  RESERVES: "
                      "None\n\n  STATUS SUMMARY (Income/Bills/Reserves): 0 done, 0 pending, 0 "
                      "skipped\n  BUDGETS: 0 budget items"),
            std::string::npos);
  EXPECT_EQ(build_runway_summary(session(), "$"),
            "\nRUNWAY: No active period today. Most recent: Feb 01 - Feb 14, 2026 (ended Feb 14, "
            "Living Money was $700.00).");
}

}  // namespace
