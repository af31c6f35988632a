#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/totals.h"
#include "ledger/review/reconciliation.h"
#include "ledger_fixture.h"

namespace {

// The totals add the cents each row keeps where they once rounded each row's amount in SQL. On
// a random ledger of awkward amounts (half cents, fractions of a cent, negative amounts, an
// older writer's text and values past the column's range), written through the gate and by hand,
// the stored forms give what the rounding of the amounts gave.
class StoredCentsTotalsTest : public ledger_test::LedgerTest {
 protected:
  void SetUp() override {
    LedgerTest::SetUp();
    const std::int64_t food = add_category("Food");
    const std::int64_t moved = add_category("Moved", std::nullopt, true);
    std::mt19937 random(71);
    const auto pick = [&random](auto&& options) {
      return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(random)];
    };
    const std::vector<std::string> fractions = {"",     ".5",    ".25",  ".005", ".125", ".675",
                                                ".995", ".0049", ".015", ".07",  ".335", ".9999"};
    const std::vector<std::string> types = {"income", "expense", "refund", "transfer"};
    const std::vector<std::optional<std::string>> accounts = {std::nullopt, "Checking", "Visa"};
    std::vector<core::Transaction> rows(core::Transaction::kBulkRows + 400);
    std::vector<core::Transaction*> order;
    for (auto& row : rows) {
      const int whole = std::uniform_int_distribution<int>(-300, 3000)(random);
      row.amount = base::Decimal(std::to_string(whole) + pick(fractions));
      const int day = std::uniform_int_distribution<int>(0, 150)(random);
      row.date =
          core::start_of_day(base::add_days(base::Date{std::chrono::year(2024) / 1 / 1}, day)) +
          std::chrono::minutes(day * 7 % 1440);
      row.category_id = day % 5 == 0 ? moved : food;
      row.transaction_type = pick(types);
      row.account_name = pick(accounts);
      order.push_back(&row);
    }
    core::insert_transactions(session(), order);
    for (const auto& amount :
         {"'2.675'", "'about 100'", "1e12", "-1e12", "0.0049999", "-0.005", "1.005", "-2.675"}) {
      session().execute(
          std::string("INSERT INTO \"transaction\" (amount, date, category_id, transaction_type, "
                      "account_name) VALUES (") +
              amount + ", '2024-03-01 00:00:00.000000', ?, 'expense', 'Visa')",
          food);
    }
    session().execute(
        "INSERT INTO transaction_splits (transaction_id, category_id, amount) SELECT id, "
        "category_id, amount / 3 FROM \"transaction\" WHERE id % 9 = 0");
  }
};

TEST_F(StoredCentsTotalsTest, StoredFormsGiveWhatTheAmountsRoundedGave) {
  // The forms the sums add, row by row: the cents, their negation and their size.
  for (const std::string table : {"\"transaction\"", "transaction_splits"}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM " + table + " WHERE cents IS NOT " +
                    core::half_up_cents("amount") + " OR -cents IS NOT " +
                    core::half_up_cents("-amount") + " OR ABS(cents) IS NOT " +
                    core::half_up_cents("ABS(amount)")),
              0)
        << table;
  }
  EXPECT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{});
}

// The reconciled balance comes from the kept sums and the last month's rows; it is the sum of
// every row before the day, each rounded alone, for every account and for all of them.
TEST_F(StoredCentsTotalsTest, ReconciledBalanceIsTheRoundedRowsBeforeTheDay) {
  const auto rounded_rows = [&](const std::optional<std::string>& label, const base::Date& day) {
    db::Statement row = session().query(
        "SELECT COALESCE(SUM(" +
            core::half_up_cents(
                "CASE WHEN transaction_type = 'income' THEN amount ELSE -amount END") +
            "), 0) FROM \"transaction\" WHERE date < ? AND (?2 IS NULL OR account_name = ?2)",
        core::exclusive_end(day), label);
    row.step();
    return base::Decimal::from_cents(row.get_int(0));
  };
  for (const std::optional<std::string> label :
       {std::optional<std::string>{}, std::optional<std::string>{"Checking"},
        std::optional<std::string>{"Visa"}}) {
    for (const auto day :
         {base::Date{std::chrono::year(2023) / 12 / 31},
          base::Date{std::chrono::year(2024) / 1 / 31},
          base::Date{std::chrono::year(2024) / 2 / 29}, base::Date{std::chrono::year(2024) / 3 / 1},
          base::Date{std::chrono::year(2024) / 4 / 17},
          base::Date{std::chrono::year(2025) / 1 / 1}}) {
      EXPECT_EQ(ledger::balance_as_of(session(), label, day), rounded_rows(label, day))
          << label.value_or("all") << " " << base::format_date(day);
    }
  }
}

}  // namespace
