/*
 * Fills a database with a known set of categories, transactions and one income source, and
 * supplies the clock time they are dated around. fill_ledger builds it all from add_category and
 * add_row, which tests also call to add rows of their own. The helpers write plain SQL through the
 * caller's session and do not commit, so the caller must do so before another session can see the
 * rows. Expected totals in the tests are worked out from these figures, so a changed amount or
 * date has to be followed up there.
 */
#pragma once
// A small ledger for the accounting tests, dated around a clock fixed at 15 March 2028, with
// the totals worked out by hand:
//   March 2028: income 3000 (Salary, Checking) and 1000 (no source, no account); a split
//   expense of 100 (Visa) with 60 in Produce (under Food) and 40 in the excluded Card
//   Transfer; rent 500 on 31 March at 23:30 (Checking); a 200 card transfer (excluded).
//   February 2028: income 2000 (Salary), rent 1400. June 2027: produce 50, archived.
//   April 2028: 3000 from Salary, 1000 without a source, 2000 of rent.
//   May 2028: produce 80, no income.

#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "db/session.h"

namespace accounting_test {

// Noon keeps the time well away from both ends of the day. The rent of 31 March and the rows of
// April and May lie in the future as seen from here, so a default window ending today leaves them
// out.
inline base::Clock::LocalTime fixture_now() {
  return base::midnight(*base::make_date(2028, 3, 15)) + std::chrono::hours(12);
}

// The ids a test may need for further rows or queries; the Pay category is not among them.
struct Ids {
  std::int64_t food = 0, produce = 0, rent = 0, transfer = 0, salary = 0, split = 0;
};

// Without a parent the column is set to NULL, which makes a top-level category. The id is that of
// the session's latest insert, so it is read before anything else is written.
inline std::int64_t add_category(db::Session& session, const std::string& name,
                                 std::optional<std::int64_t> parent = {}, bool excluded = false) {
  session.execute(
      "INSERT INTO category (name, parent_category_id, exclude_from_totals) VALUES (?, ?, ?)", name,
      parent, excluded);
  return session.last_insert_id();
}

// Filled by position in the tests, so a new field belongs at the end; one put in the middle would
// shift the values after it. The three pointers are not copied and are meant for string literals.
// Optional fields left empty are stored as NULL, which differs from an empty text.
struct Row {
  const char* type;
  const char* amount;
  const char* date;
  std::int64_t category;
  std::optional<std::int64_t> source = {};
  std::optional<std::string> account = {};
  std::optional<std::int64_t> archived_year = {};
  // Sets the flag alone; the shares have to be inserted into transaction_splits separately.
  bool split = false;
  std::optional<std::string> description = {};
  std::optional<std::string> tags = {};
  std::optional<std::string> notes = {};
};

inline std::int64_t add_row(db::Session& session, const Row& row) {
  // The amount is given as text and cast to a number by SQLite. The payment method is the same for
  // each row, so the values bound after the type continue with the tags, not with a method.
  session.execute(
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type, "
      "payment_method, tags, notes, income_source_id, archived_year, is_split, account_name) "
      "VALUES (CAST(? AS REAL), ?, ?, ?, ?, 'debit_card', ?, ?, ?, ?, ?, ?)",
      row.amount, row.description, row.date, row.category, row.type, row.tags, row.notes,
      row.source, row.archived_year, row.split, row.account);
  return session.last_insert_id();
}

inline Ids fill_ledger(db::Session& session) {
  Ids ids;
  // Food comes first because Produce needs its id as the parent.
  ids.food = add_category(session, "Food");
  ids.produce = add_category(session, "Produce", ids.food);
  ids.rent = add_category(session, "Rent");
  ids.transfer = add_category(session, "Card Transfer", {}, true);
  const std::int64_t pay = add_category(session, "Pay");
  session.execute(
      "INSERT INTO income_source (name, amount, frequency, payment_schedule_type, payment_day, "
      "active) VALUES ('Salary', 3000, 'monthly', 'fixed_day', 1, 1)");
  ids.salary = session.last_insert_id();

  // The first transaction inserted: the export tests look for this row under id 1.
  add_row(session, {"income",
                    "3000",
                    "2028-03-01 09:00:00.000000",
                    pay,
                    ids.salary,
                    "Checking",
                    {},
                    false,
                    "Pay"});
  add_row(session, {"income",
                    "1000",
                    "2028-03-05 10:00:00.000000",
                    pay,
                    {},
                    {},
                    {},
                    false,
                    "Gift",
                    "#gift, #family",
                    "from\ngrandma"});
  ids.split = add_row(session, {"expense",
                                "100",
                                "2028-03-10 12:00:00.000000",
                                ids.produce,
                                {},
                                "Visa",
                                {},
                                true,
                                "=HYPERLINK(\"x\")"});
  // The shares add up to the 100 of the purchase. The 40 goes to the excluded category, so the
  // breakdown by category shows 60 for it, under Food.
  session.execute(
      "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 60), "
      "(?, ?, 40)",
      ids.split, ids.produce, ids.split, ids.transfer);
  // Late in the evening of the month's last day, to catch a window that stops at the start of its
  // end date.
  add_row(session, {"expense",
                    "500",
                    "2028-03-31 23:30:00.000000",
                    ids.rent,
                    {},
                    "Checking",
                    {},
                    false,
                    "Rent"});
  add_row(session, {"expense",
                    "200",
                    "2028-03-12 08:00:00.000000",
                    ids.transfer,
                    {},
                    "Checking",
                    {},
                    false,
                    "Card payment"});
  add_row(session, {"income", "2000", "2028-02-01 09:00:00.000000", pay, ids.salary, "Checking"});
  add_row(session, {"expense", "1400", "2028-02-10 09:00:00.000000", ids.rent, {}, "Checking"});
  // The sole row of 2027, which makes June the first month of the ledger; the year it is archived
  // under hides it unless archived rows are asked for.
  add_row(session, {"expense", "50", "2027-06-01 09:00:00.000000", ids.produce, {}, "Visa", 2027});
  add_row(session, {"income", "3000", "2028-04-01 09:00:00.000000", pay, ids.salary});
  add_row(session,
          {"income", "1000", "2028-04-02 09:00:00.000000", pay, {}, {}, {}, false, "Refund"});
  add_row(session, {"expense", "2000", "2028-04-03 09:00:00.000000", ids.rent});
  add_row(session, {"expense", "80", "2028-05-03 09:00:00.000000", ids.produce});
  return ids;
}

}  // namespace accounting_test
