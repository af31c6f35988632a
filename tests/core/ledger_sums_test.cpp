/*
 * Checks that the kept sums, two tables of totals by month and by category, stay equal to the
 * ledger rows and split shares they are built from. Triggers follow single writes, while closing
 * or reopening a year and large inserts go through bulk routines. The tests write rows with plain
 * SQL, then either ask ledger_sums_differences for mismatches or sum the ledger themselves and
 * compare. Rebuilding after damage and reading windows of time are covered too. Dates are compared
 * as text throughout, which is why several tests add a date too short to sort inside its own
 * month.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/dates.h"
#include "core/core_fixture.h"
#include "core/records/ledger_sums.h"
#include "core/records/ledger_sums_upkeep.h"
#include "core/records/totals.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"

namespace {

using core::SumScope;

// Gives each test a fresh set of three categories; Transfer is the one flagged to stay out of the
// totals.
class LedgerSumsTest : public test::DatabaseTest {
 protected:
  void SetUp() override {
    test::DatabaseTest::SetUp();
    food_ = add_category("Food");
    rent_ = add_category("Rent");
    transfer_ = add_category("Transfer", std::nullopt, true);
  }

  // Writes the row with plain SQL instead of the transaction writer, so the upkeep in the database
  // has to do the work. A category of 0 stands for Food. No cents are given, which leaves them to
  // be derived from the amount.
  std::int64_t insert(const std::string& amount, const std::string& date,
                      const std::string& type = "expense", std::int64_t category = 0,
                      std::optional<std::string> account = {},
                      std::optional<std::int64_t> archived = {}, int split = 0) {
    session().execute(
        "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type, account_name, "
        "archived_year, is_split) VALUES (?, ?, ?, ?, ?, ?, ?)",
        base::Decimal(amount), date, category ? category : food_, type, account, archived, split);
    return session().last_insert_id();
  }

  // An empty list means the kept sums match the ledger. The step's name is printed on failure,
  // since one test calls this after many writes.
  void expect_in_step(const std::string& step) {
    EXPECT_EQ(core::ledger_sums_differences(session()), std::vector<std::string>{}) << step;
  }

  // The scope's rows in [start, end) summed straight from the ledger's amounts.
  std::pair<std::string, std::string> direct(const std::string& where) {
    // Everything but income is subtracted, so a refund of -3.00 raises the balance by 3.00.
    const std::string signed_amount =
        "CASE WHEN transaction_type = 'income' THEN amount ELSE -amount END";
    // Rows that are not counted expenses yield NULL, which SUM skips. The flag on the category
    // matters here but not in the balance, which takes in every row.
    const std::string counted_expense = "CASE WHEN transaction_type = 'expense' AND " +
                                        core::counts_toward_totals() + " THEN amount END";
    // Expenses are rounded to cents row by row before they are added, while the balance is added
    // up in micro units. Rounding only the final expense total could differ by a cent.
    db::Statement row = session().prepare(
        "SELECT COALESCE(SUM(" + core::half_up_cents(counted_expense) + "), 0), " +
        core::micro_sum(core::micro_units(signed_amount)) + " FROM \"transaction\" WHERE " + where);
    // An aggregate without GROUP BY gives one row even when nothing matches, so the result of the
    // step needs no check.
    row.step();
    return {core::read_cents(row, 0).to_string(), core::read_micro_sum(row, 1).to_string()};
  }

  std::int64_t food_ = 0, rent_ = 0, transfer_ = 0;
};

TEST_F(LedgerSumsTest, KeptSumsFollowEveryKindOfWrite) {
  // Ids the steps share. The lambdas capture them by reference and fill them in as they run, so a
  // later step depends on the earlier ones having run in the listed order.
  std::int64_t a = 0, b = 0, split = 0, share = 0;
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"rows of each type, account and archive state",
       [&] {
         a = insert("12.345678", "2024-01-31 23:59:59.000000");
         b = insert("100.00", "2024-02-01 00:00:00.000000", "income", rent_, "Checking");
         insert("7.50", "2023-06-15 10:00:00.000000", "expense", transfer_, "Visa", 2023);
         insert("-3.00", "2024-02-10 08:00:00.000000", "refund", food_, "");
         insert("99999999999", "2024-03-01 12:00:00.000000");  // held to the column range
       }},
      {"a date that sorts before its month", [&] { insert("1.00", "2024-03-01"); }},
      {"edit of every summed column",
       [&] {
         // Moves one row to another month, category, type, account and archive state at once. Its
         // old amount has to leave the old keys and the new one has to arrive under the new keys.
         session().execute(
             "UPDATE \"transaction\" SET amount = 20, date = '2024-04-02 00:00:00', "
             "category_id = ?, transaction_type = 'income', account_name = 'Savings', "
             "archived_year = 2024 WHERE id = ?",
             rent_, a);
       }},
      // Another writer's wrong cents are set right again, and the sums follow both changes.
      {"a row written with wrong cents",
       [&] {
         // The amount 2.675 is 268 cents when rounded half up, yet the row is inserted with 1.
         session().execute(
             "INSERT INTO \"transaction\" (amount, cents, date, category_id, transaction_type) "
             "VALUES (2.675, 1, '2024-01-09 00:00:00', ?, 'expense')",
             food_);
       }},
      {"cents changed by hand",
       [&] { session().execute("UPDATE \"transaction\" SET cents = cents + 7 WHERE id = ?", b); }},
      {"a column no sum reads",
       [&] { session().execute("UPDATE \"transaction\" SET description = 'x' WHERE id = ?", b); }},
      {"a split row and its first share",
       [&] {
         // The row is first flagged as split with no share to its name, and gets its first share a
         // moment later. The sums thus pass from a split row without shares to one with shares
         // inside this step.
         split = insert("30.00", "2024-02-20 09:00:00.000000", "expense", food_, "Checking", {}, 1);
         session().execute(
             "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, "
             "10)",
             split, rent_);
         share = session().last_insert_id();
       }},
      {"a second share",
       [&] {
         // Brings the shares to 10 + 20, the full 30.00 of the row, with the second one in the
         // flagged category.
         session().execute(
             "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, "
             "20)",
             split, transfer_);
       }},
      {"a share edited",
       [&] {
         // Changes amount and category together: 10 has to leave Rent and 12.5 has to arrive in
         // Food. The shares now add up to more than the row, and the sums must follow the shares
         // as they stand.
         session().execute(
             "UPDATE transaction_splits SET amount = 12.5, category_id = ? WHERE id = ?", food_,
             share);
       }},
      {"a share's cents changed by hand",
       [&] {
         // Clears the derived cents while the amount stays 12.5.
         session().execute("UPDATE transaction_splits SET cents = NULL WHERE id = ?", share);
       }},
      {"a share moved to a row that is not split",
       [&] {
         // The share now hangs on a row whose split flag is off, so the flag and the presence of
         // shares disagree.
         session().execute("UPDATE transaction_splits SET transaction_id = ? WHERE id = ?", b,
                           share);
       }},
      {"that row made split",
       [&] { session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", b); }},
      {"the share moved back",
       [&] {
         // Leaves the row it came from flagged as split but without shares, and returns the share
         // to a row that still has another.
         session().execute("UPDATE transaction_splits SET transaction_id = ? WHERE id = ?", split,
                           share);
       }},
      {"the split row's date and type edited",
       [&] {
         // The shares carry no date or type of their own, so an edit of the parent alone has to
         // move the sums of both shares, here from February 2024 to December 2023 and from expense
         // to income.
         session().execute(
             "UPDATE \"transaction\" SET date = '2023-12-01 00:00:00', transaction_type = "
             "'income' WHERE id = ?",
             split);
       }},
      {"split flag cleared",
       [&] { session().execute("UPDATE \"transaction\" SET is_split = 0 WHERE id = ?", split); }},
      {"split flag set again",
       [&] { session().execute("UPDATE \"transaction\" SET is_split = 1 WHERE id = ?", split); }},
      {"every share deleted",
       [&] {
         // Removes several shares in one statement and leaves the parent flagged, with nothing to
         // divide it by.
         session().execute("DELETE FROM transaction_splits WHERE transaction_id = ?", split);
       }},
      {"a category flagged",
       [&] {
         // No ledger row or share changes here, yet the flag decides whether Rent counts toward
         // the totals, so the sums are checked after it as well.
         session().execute("UPDATE category SET exclude_from_totals = 1 WHERE id = ?", rent_);
       }},
      {"a year archived in one statement",
       [&] {
         // One statement touches rows of many keys, among them one that already carries the year
         // 2024. The short date 2024-03-01 also falls in the range, as the bounds are compared as
         // text.
         session().execute(
             "UPDATE \"transaction\" SET archived_year = 2024 WHERE date >= '2024-01-01' AND "
             "date < '2025-01-01'");
       }},
      {"many rows inserted at once, in one grouped pass",
       [&] {
         // Takes the batch 101 rows past kBulkRows so that the writer uses its grouped road
         // instead of keeping the sums row by row.
         std::vector<core::Transaction> rows(core::Transaction::kBulkRows + 101);
         // Holds pointers into the vector above, which therefore gets its full size first and must
         // not grow afterwards.
         std::vector<core::Transaction*> order;
         for (std::size_t i = 0; i < rows.size(); ++i) {
           core::Transaction& row = rows[i];
           // The differing divisors mix the keys. Row 27, for example, becomes an expense of 1.75
           // on 2024-04-17 in Transfer, paid from Checking, open and not split. Amounts all end in
           // 5, and whole keys recur across the batch so that grouping has something to gather.
           row.amount = base::Decimal(std::to_string(i % 13) + "." + std::to_string(i % 10) + "5");
           row.date = *base::parse_datetime("2024-0" + std::to_string(1 + i % 6) + "-1" +
                                            std::to_string(i % 10) + " 10:00:00.000000");
           row.category_id = i % 3 == 0 ? transfer_ : i % 3 == 1 ? rent_ : food_;
           row.transaction_type = i % 4 == 0 ? "income" : "expense";
           // Every fifth row has no account, which is a key of its own beside the named ones.
           if (i % 5 != 0) row.account_name = i % 2 ? "Checking" : "Visa";
           if (i % 7 == 0) row.archived_year = 2023;
           row.is_split = i % 11 == 0;  // flagged, though no share
           order.push_back(&row);
         }
         // Reading the kept sums after this shows whether the grouped pass adds to the keys that
         // earlier steps already filled.
         core::insert_transactions(session(), order);
       }},
      {"rows deleted", [&] { session().execute("DELETE FROM \"transaction\" WHERE id = ?", b); }},
      {"a new row reusing the largest id",
       [&] {
         // SQLite hands out the largest id plus one unless told otherwise, so deleting the top row
         // frees its id for the next insert. Nothing kept for the old row may stick to the new
         // one.
         const auto last = session().scalar_int("SELECT MAX(id) FROM \"transaction\"").value();
         session().execute("DELETE FROM \"transaction\" WHERE id = ?", last);
         insert("4.00", "2024-05-05 00:00:00.000000");
       }},
      {"every row deleted",
       [&] {
         // Shares go first, then their rows, so no share is left pointing at a deleted row.
         session().execute("DELETE FROM transaction_splits");
         session().execute("DELETE FROM \"transaction\"");
       }},
  };
  // The sums are checked after every single step, so a failure names the write that broke them
  // instead of showing up at the end.
  for (const auto& [name, step] : steps) {
    step();
    expect_in_step(name);
  }
}

// Closing a year marks the open keys its rows fill whole with the year, and moves the parts of
// the others: a key with an open row left in it, a key the year already holds, a row not filed
// under its month beside one of another year, split rows and their shares, and a listed row of
// another archived year, which stays.
TEST_F(LedgerSumsTest, AClosedYearsWholeKeysMoveInPlace) {
  // The order of the list does not matter, but its content does: the last of these eight is
  // already archived under 2022, and the split row joins as the ninth below.
  std::vector<std::int64_t> listed = {
      insert("12.345", "2023-01-05 10:00:00.000000", "expense", food_, {}),
      insert("40.00", "2023-01-20 10:00:00.000000", "expense", food_, "Visa"),
      insert("2500", "2023-02-01 00:00:00.000000", "income", rent_, "Checking"),
      insert("3.00", "2023-03-01", "expense", rent_, "Visa"),  // sorts before its month
      insert("5.00", "2023-05-05 10:00:00.000000", "expense", food_, {}, {}, 1),
      insert("8.00", "2023-06-01 10:00:00.000000", "expense", food_, "Savings"),
      insert("7.00", "2023-07-02 10:00:00.000000", "expense", food_, "Visa"),
      insert("6.00", "2023-08-01 10:00:00.000000", "expense", food_, "Visa", 2022),
  };
  // Kept in a variable because its two shares need the id, and the end of the test archives this
  // row again.
  const auto split = insert("90.00", "2023-04-10 10:00:00.000000", "expense", food_, "Visa", {}, 1);
  listed.push_back(split);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 60), "
      "(?, ?, 30)",
      split, rent_, split, transfer_);
  insert("3.50", "2024-03-01", "expense", rent_, "Visa");  // the same unfiled key, of 2024
  insert("9.00", "2023-06-02 10:00:00.000000", "expense", food_, "Savings");  // stays open
  // Gives July a key that the year already holds, under the same category and account as the
  // listed 7.00.
  insert("6.50", "2023-07-01 10:00:00.000000", "expense", food_, "Visa", 2023);
  // Builds a JSON array such as [1, 2, 3], which json_each turns back into rows inside the SQL.
  std::string ids;
  for (const auto id : listed) ids += (ids.empty() ? "[" : ", ") + std::to_string(id);
  ids += "]";
  // Counts keys whether or not they still hold rows. A missing answer becomes -1, which no real
  // count equals.
  const auto keys = [&](const char* table) {
    return session().scalar_int("SELECT COUNT(*) FROM " + std::string(table)).value_or(-1);
  };
  // Open keys with no row (the split row's key of before its shares) and all keys, before.
  const auto emptied = [&](const char* table) {
    return session()
        .scalar_int("SELECT COUNT(*) FROM " + std::string(table) +
                    " WHERE archived_year IS NULL AND row_count = 0")
        .value_or(-1);
  };
  // Counted before the year closes, because the expectations below are stated as changes from this
  // state.
  const std::int64_t month_empty = emptied("ledger_month_totals");
  const std::int64_t category_empty = emptied("ledger_category_totals");
  const std::int64_t month_keys = keys("ledger_month_totals");
  const std::int64_t category_keys = keys("ledger_category_totals");
  // The bulk routine is given the year and the ids, and the callback performs the actual update in
  // between. Nine ids are listed and eight rows change, as the row of 2022 fails the archived_year
  // IS NULL test.
  core::archive_year_in_bulk(session(), 2023, ids, [&] {
    EXPECT_EQ(session().execute("UPDATE \"transaction\" SET archived_year = 2023 WHERE "
                                "archived_year IS NULL AND id IN (SELECT value FROM json_each(?))",
                                ids),
              8);
  });
  expect_in_step("the year closed");
  // Only the key beside a key of the year is left empty; only the keys whose rows stay give the
  // year new keys.
  EXPECT_EQ(emptied("ledger_month_totals"), month_empty + 1);
  EXPECT_EQ(emptied("ledger_category_totals"), category_empty + 1);
  EXPECT_EQ(keys("ledger_month_totals"), month_keys + 2);
  EXPECT_EQ(keys("ledger_category_totals"), category_keys + 2);
  // Reopens everything filed under 2023, including the 6.50 that was archived before the year was
  // closed.
  core::reopen_year_in_bulk(session(), 2023, [&] {
    session().execute("UPDATE \"transaction\" SET archived_year = NULL WHERE archived_year = 2023");
  });
  expect_in_step("the year reopened");
  // A single update after the two bulk passes shows that the ordinary upkeep works again, on a row
  // with shares.
  session().execute("UPDATE \"transaction\" SET archived_year = 2023 WHERE id = ?", split);
  expect_in_step("a row archived again, row by row");
}

// Reopening a year moves its kept keys whole onto the open ones: keys the open rows already
// hold and keys they lack, of several accounts and months, split rows and their shares (one in
// a flagged category), a row dated in another year and one not filed under its month; another
// archived year stays as it was.
TEST_F(LedgerSumsTest, AReopenedYearsKeysMoveWhole) {
  // Fixes the archived year at 2023, whatever the date says, so a row dated 2021 can belong to the
  // closed year too.
  const auto archived = [&](const std::string& amount, const std::string& date,
                            const std::string& type, std::int64_t category,
                            std::optional<std::string> account, int split = 0) {
    return insert(amount, date, type, category, account, 2023, split);
  };
  archived("12.345", "2023-01-05 10:00:00.000000", "expense", food_, {});
  archived("40.00", "2023-01-20 10:00:00.000000", "expense", food_, "Visa");
  archived("2500", "2023-02-01 00:00:00.000000", "income", rent_, "Checking");
  archived("70.00", "2023-03-15 10:00:00.000000", "transfer", transfer_, "Checking");
  archived("3.00", "2023-03-01", "expense", rent_, "Visa");  // sorts before its month
  archived("8.50", "2021-07-04 10:00:00.000000", "expense", food_, "Visa");
  // One row with two shares, the smaller in the flagged category; its keys have to move together
  // with the shares' own.
  const auto split = archived("90.00", "2023-04-10 10:00:00.000000", "expense", food_, "Visa", 1);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 60), "
      "(?, ?, 30)",
      split, rent_, split, transfer_);
  archived("5.00", "2023-05-05 10:00:00.000000", "expense", food_, {}, 1);  // marked, no share
  // Open rows under some of the same keys, and another archived year.
  insert("1.00", "2023-01-06 10:00:00.000000", "expense", food_);
  // Shares month, category and account with the archived split row, so the reopened key meets an
  // open one that is already in use.
  insert("2.00", "2023-04-11 10:00:00.000000", "expense", food_, "Visa", {}, 1);
  insert("6.00", "2022-06-01 10:00:00.000000", "expense", food_, "Visa", 2022);
  // Adds up the rows the keys claim to hold instead of counting keys, so a key left behind empty
  // does not count against the year.
  const auto of_year = [&](const char* table, int year) {
    return session()
        .scalar_int("SELECT COALESCE(SUM(row_count), 0) FROM " + std::string(table) +
                        " WHERE archived_year = ?",
                    year)
        .value_or(-1);
  };
  core::reopen_year_in_bulk(session(), 2023, [&] {
    // All eight rows filed under 2023 are reopened; the three inserted as open or under 2022 are
    // not touched.
    EXPECT_EQ(session().execute(
                  "UPDATE \"transaction\" SET archived_year = NULL WHERE archived_year = 2023"),
              8);
  });
  expect_in_step("the year reopened");
  EXPECT_EQ(of_year("ledger_month_totals", 2023), 0);
  EXPECT_EQ(of_year("ledger_category_totals", 2023), 0);
  EXPECT_EQ(of_year("ledger_month_totals", 2022), 1);
  // The row upkeep is back: a later edit is kept up row by row.
  session().execute("UPDATE \"transaction\" SET archived_year = 2023 WHERE id = ?", split);
  expect_in_step("a row archived again");
  // The callback does nothing, as there is no row to reopen. The routine must cope with a year
  // that has no keys.
  core::reopen_year_in_bulk(session(), 2020, [] {});
  expect_in_step("a year with no rows");
}

// Damages the kept tables and triggers in several ways and expects create_ledger_sums to notice
// and rebuild from the ledger.
TEST_F(LedgerSumsTest, MissingSumsAreBuiltFromTheLedger) {
  insert("5.00", "2024-01-05 00:00:00.000000", "expense", food_, "Visa");
  const auto split = insert("9.00", "2024-01-06 00:00:00.000000", "expense", food_, {}, {}, 1);
  session().execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 9)",
      split, rent_);
  // A file from before the kept sums, and one whose trigger went missing.
  for (const char* damage :
       {"DROP TABLE ledger_month_totals", "DROP TRIGGER ledger_sums_share_insert"}) {
    // The second round starts from the state the first one repaired, so each kind of damage is met
    // alone.
    session().execute(damage);
    // Empties the other table as well. Putting back only the dropped table or trigger would leave
    // these sums missing, so the check passes only after a full rebuild.
    session().execute("DELETE FROM ledger_category_totals");
    core::create_ledger_sums(session());
    expect_in_step(damage);
    // The two accounts are Visa and the rows without an account.
    EXPECT_EQ(core::counts_by_account(session(), SumScope::Archived::any).size(), 2u);
  }
  // A trigger an earlier version wrote (its cents rounded the binary value) is written anew.
  session().execute("DROP TRIGGER ledger_sums_row_delete");
  session().execute(
      "CREATE TRIGGER ledger_sums_row_delete AFTER DELETE ON \"transaction\" BEGIN SELECT 1; END");
  session().execute("DELETE FROM ledger_category_totals");
  core::create_ledger_sums(session());
  expect_in_step("an earlier version's trigger");
  // The row count comes from the kept sums, and from the ledger while they are broken.
  EXPECT_EQ(core::ledger_row_count(session()), 2);
  // With the insert trigger gone, the kept count would stay at 2 after the next row. Getting 3
  // shows that the answer came from the ledger.
  session().execute("DROP TRIGGER ledger_sums_row_insert");
  insert("1.00", "2024-01-07 00:00:00.000000", "expense", food_, "Visa");
  EXPECT_EQ(core::ledger_row_count(session()), 3);
}

// An older file's narrower type-led index gives way to the one with whole cents at start.
TEST_F(LedgerSumsTest, AnOlderFilesTypeIndexIsReplaced) {
  // Recreates the state of the older file: the present index is absent and the narrow one stands
  // in its place.
  session().execute("DROP INDEX ix_ledger_category_totals_by_type");
  session().execute(
      "CREATE INDEX ix_ledger_category_totals_spending ON ledger_category_totals "
      "(transaction_type, archived_year, month, kind, category_id, row_count, units, micros)");
  core::create_ledger_sums(session());
  const auto present = [&](const char* name) {
    return session()
        .scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", std::string(name))
        .value_or(0);
  };
  // Both halves matter: the old index has to go, and the new one has to exist.
  EXPECT_EQ(present("ix_ledger_category_totals_spending"), 0);
  EXPECT_EQ(present("ix_ledger_category_totals_by_type"), 1);
}

TEST_F(LedgerSumsTest, WindowsAgreeWithTheLedger) {
  // The dates sit on the edges: the last hour of a year, the first moment of a month, and the last
  // microsecond of a leap day.
  const std::vector<std::string> dates = {
      "2023-12-31 23:00:00.000000", "2024-01-01 00:00:00.000000", "2024-01-15 12:00:00.000000",
      "2024-02-01 00:00:00.000000", "2024-02-29 23:59:59.999999", "2024-03-10 00:00:00.000000"};
  int i = 0;
  for (const auto& date : dates) {
    // Odd rows go to Transfer on Visa, even ones to Food without an account. The third decimal
    // makes the rounding visible: the counted expenses 12.333 and 14.333 give 12.33 + 14.33 =
    // 26.66, while rounding their sum would give 26.67.
    insert(std::to_string(10 + i) + ".333", date, i % 3 ? "expense" : "income",
           i % 2 ? transfer_ : food_, i % 2 ? std::optional<std::string>("Visa") : std::nullopt);
    ++i;
  }
  const auto moment = [](const char* text) { return *base::parse_datetime(text); };
  // Covers a window with no bounds, a whole month, parts of months at both ends, a stretch inside
  // one month, and windows open at one side. The start is included and the end is not.
  const std::vector<std::pair<std::optional<core::DateTime>, std::optional<core::DateTime>>>
      windows = {{std::nullopt, std::nullopt},
                 {moment("2024-01-01 00:00:00"), moment("2024-02-01 00:00:00")},
                 {moment("2024-01-10 00:00:00"), moment("2024-02-15 00:00:00")},
                 {moment("2024-01-10 00:00:00"), moment("2024-01-20 00:00:00")},
                 {std::nullopt, moment("2024-02-10 00:00:00")},
                 {moment("2024-01-01 00:00:00"), std::nullopt}};
  const auto check = [&](const std::string& when) {
    for (const auto& [start, end] : windows) {
      for (const bool visa : {false, true}) {
        SumScope scope;
        // A condition that is true for every row, so that each further one can be appended with
        // AND.
        std::string where = "1";
        if (visa) {
          scope.account = SumScope::Account::label;
          scope.label = "Visa";
          where += " AND account_name = 'Visa'";
        }
        if (start) where += " AND date >= '" + base::format_datetime(*start) + "'";
        if (end) where += " AND date < '" + base::format_datetime(*end) + "'";
        const auto sums = core::sums_between(session(), scope, start, end);
        const auto [expenses, balance] = direct(where);
        // Expenses are compared as counted cents and the balance as the exact sum, the same two
        // roundings that direct() uses. On Visa every expense lies in the flagged category, so
        // there the expected expenses are zero and the balance carries the test.
        EXPECT_EQ(base::Decimal::from_cents(sums.of("expense").counted_cents()).to_string(),
                  expenses)
            << when << where;
        EXPECT_EQ(sums.balance().to_string(), balance) << when << where;
      }
    }
  };
  check("well-formed dates");
  // Its month reads as February, but as text it falls inside a window that ends on 1 February.
  // Whole-month sums would put it on the wrong side.
  insert("1.00", "2024-02");  // sorts before 2024-02-01 00:00:00
  // False says that the kept months can no longer stand in for date ranges; the windows checked
  // next must still agree with the ledger.
  EXPECT_FALSE(core::ledger_sums_by_month(session()));
  check("a date before its month's first moment");
}

// Split rows in several months (one archived, one of another type, one row marked split
// without shares), shares in a plain and a flagged category: the kept road and the row road
// give the same sums of the shares' cents for windows of whole months, parts of months and both.
TEST_F(LedgerSumsTest, CountedSharesAgreeWithTheLedger) {
  // The parent is always 100.00 in Food, whatever its shares add up to. A sum taken from the
  // parent instead of the shares would therefore stand out.
  const auto split_row = [&](const std::string& date, const std::string& type,
                             std::optional<std::int64_t> archived,
                             const std::vector<std::pair<std::int64_t, std::string>>& shares) {
    const auto id = insert("100.00", date, type, food_, std::nullopt, archived, 1);
    for (const auto& [category, amount] : shares) {
      session().execute(
          "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, ?)",
          id, category, base::Decimal(amount));
    }
  };
  // The share of 40.005 rounds half up to 40.01, one cent more than cutting it off would give.
  split_row("2023-12-31 23:59:59.000000", "expense", 2023, {{rent_, "40.005"}, {food_, "60"}});
  split_row("2024-01-01 00:00:00.000000", "expense", {}, {{rent_, "33.333333"}, {transfer_, "7"}});
  split_row("2024-01-20 10:00:00.000000", "income", {}, {{rent_, "5.10"}});
  // The share of 0.004 is zero cents. Food still gets an entry of its own in this window, and the
  // comparison of the maps requires both roads to list it.
  split_row("2024-02-14 08:00:00.000000", "expense", {}, {{rent_, "12.50"}, {food_, "0.004"}});
  split_row("2024-02-15 08:00:00.000000", "expense", {}, {});
  insert("55.00", "2024-02-16 08:00:00.000000", "expense", rent_);  // not split
  split_row("2024-03-01 00:00:00.000000", "expense", {}, {{food_, "9.99"}});
  // Asks for all three categories, the flagged one included, so that leaving it out is up to the
  // code under test.
  const std::string ids = "[" + std::to_string(food_) + "," + std::to_string(rent_) + "," +
                          std::to_string(transfer_) + "]";
  const auto from_rows = [&](const std::string& type, const std::string& first,
                             const std::string& last) {
    // The row road: it reads the shares joined to their parents, takes date and type from the
    // parent, and rounds every share to cents before adding.
    db::Statement rows = session().query(
        "SELECT s.category_id, SUM(" + core::half_up_cents("s.amount") + ")" +
            " FROM transaction_splits s JOIN \"transaction\" t ON t.id = s.transaction_id WHERE "
            "t.is_split = 1 AND t.transaction_type = ? AND t.date >= ? AND t.date < ? AND " +
            core::split_counts_toward_totals("s") + " GROUP BY 1",
        type, first, last);
    std::map<std::int64_t, std::string> sums;
    while (rows.step()) sums[rows.get_int(0)] = core::read_cents(rows, 1).to_string();
    return sums;
  };
  const std::vector<std::pair<const char*, const char*>> windows = {
      {"2023-12-01 00:00:00", "2024-04-01 00:00:00"},  // whole months only
      {"2024-01-01 00:00:00", "2024-02-01 00:00:00"},  // one month
      {"2023-12-31 12:00:00", "2024-02-15 00:00:00"},  // parts at both ends
      {"2024-02-10 00:00:00", "2024-02-20 00:00:00"},  // inside one month
      {"2024-01-15 00:00:00", "2024-03-01 00:00:00"},  // a part, then a whole month
  };
  const auto check = [&](const std::string& when) {
    for (const auto& [first, last] : windows) {
      for (const std::string type : {"expense", "income"}) {
        // A map makes the order of the results irrelevant, while a category that only one side
        // lists still fails the comparison.
        std::map<std::int64_t, std::string> kept;
        for (const auto& [id, sum] : core::counted_shares_between(
                 session(), ids, type, *base::parse_datetime(first), *base::parse_datetime(last))) {
          kept[id] = sum.to_string();
        }
        EXPECT_EQ(kept, from_rows(type, first, last)) << when << " " << type << " " << first;
      }
    }
  };
  check("well-formed dates");
  // By text the row belongs to the window ending on 1 February, though its month reads February,
  // so the kept road has to give the same answer as the rows here too.
  split_row("2024-02", "expense", {}, {{rent_, "1.25"}});  // sorts before 2024-02-01 00:00:00
  check("a date before its month's first moment");
}

}  // namespace
