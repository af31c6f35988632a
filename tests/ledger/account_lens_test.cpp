/*
 * Tests how account labels filter, name and count the ledger's transactions. The first group
 * checks pure functions: decoding filter values, flipping the sign for credit accounts and
 * matching typed names. The fixture's tests run against a database and check kinds, balance
 * visibility and the roster. The later ones commit, roll back and write from other threads to pin
 * when roster counts may be reused and when they must be taken afresh.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/text.h"
#include "db/database.h"
#include "ledger/account_lens.h"
#include "ledger_fixture.h"

namespace {

using ledger::AccountCondition;

TEST(AccountFilterTest, DecodesEncodedValues) {
  struct Case {
    std::string raw;
    bool recognized;
    AccountCondition::Kind kind;
    std::string label;
  };
  // The prefix is matched with its case and the rest is taken as it stands, trailing blank
  // included. "l:" is therefore a label with empty text, which differs from "n:", no label at all.
  // Unrecognized values come back with kind None, so callers need the recognized flag to tell them
  // from no filter.
  const Case cases[] = {
      {"", true, AccountCondition::Kind::None, ""},
      {"n:", true, AccountCondition::Kind::Unlabeled, ""},
      {"l:Island", true, AccountCondition::Kind::Label, "Island"},
      {"l:Island ", true, AccountCondition::Kind::Label, "Island "},
      {"l:", true, AccountCondition::Kind::Label, ""},
      {"L:Island", false, AccountCondition::Kind::None, ""},
      {"new:", false, AccountCondition::Kind::None, ""},
      {"bank", false, AccountCondition::Kind::None, ""},
      {"credit", false, AccountCondition::Kind::None, ""},
  };
  for (const auto& c : cases) {
    const auto decoded = ledger::account_filter(c.raw);
    EXPECT_EQ(decoded.recognized, c.recognized) << c.raw;
    EXPECT_EQ(decoded.condition.kind, c.kind) << c.raw;
    EXPECT_EQ(decoded.condition.label, c.label) << c.raw;
  }
  // The test has to be IS NULL, since in SQL a comparison by = with NULL is never true.
  EXPECT_EQ(ledger::account_filter("n:").condition.sql("account_name"), "account_name IS NULL");
}

TEST(AccountFilterTest, PickerValuesAndKinds) {
  EXPECT_EQ(ledger::account_label("l:Visa"), "Visa");
  EXPECT_EQ(ledger::account_label("l:"), "");
  // The result is an optional, so this checks that there is no label at all; "l:" above does hold
  // one, the empty text.
  for (const char* raw : {"", "n:", "new:", "Visa"}) EXPECT_FALSE(ledger::account_label(raw));
  EXPECT_EQ(ledger::account_kind_value("credit"), "credit");
  EXPECT_EQ(ledger::account_kind_value("bank"), "bank");
  EXPECT_FALSE(ledger::account_kind_value("Credit"));
  EXPECT_FALSE(ledger::account_kind_value(""));

  // Credit flips the sign, so -500.00 owed shows as 500.00, and applying it twice gives the amount
  // back. A bank account or an unknown kind leaves it alone.
  const base::Decimal owed("-500.00");
  EXPECT_EQ(ledger::as_statement(owed, "credit"), base::Decimal("500.00"));
  EXPECT_EQ(ledger::as_statement(owed, "bank"), owed);
  EXPECT_EQ(ledger::as_statement(owed, std::nullopt), owed);
  EXPECT_EQ(ledger::as_statement(ledger::as_statement(owed, "credit"), "credit"), owed);
}

TEST(AccountFilterTest, ResolvesTypedNames) {
  struct Case {
    std::optional<std::string> typed;
    std::vector<std::string> existing;
    std::optional<std::string> label;
    bool matched;
  };
  // Typed names have blanks trimmed and runs of them collapsed, no-break spaces included, then are
  // compared without case, so that STRASSE finds Straße. A match returns the existing spelling,
  // the first in the list when several fit. Existing labels are not trimmed: "Island" does not
  // match "Island ".
  const Case cases[] = {
      {"  first \t interstate  ", {"First Interstate"}, "First Interstate", true},
      {"   ", {"Visa"}, std::nullopt, false},
      {std::nullopt, {"Visa"}, std::nullopt, false},
      {"Visa", {}, "Visa", false},
      {"ISLAND", {"island", "Island"}, "island", true},
      {"Island", {"Island "}, "Island", false},
      {"STRASSE", {"Straße"}, "Straße", true},
      {"Main\u00a0\u00a0Bank", {}, "Main Bank", false},
  };
  for (const auto& c : cases) {
    const auto resolved = ledger::resolve_new_account(c.typed, c.existing);
    EXPECT_EQ(resolved.label, c.label) << c.typed.value_or("<none>");
    EXPECT_EQ(resolved.matched, c.matched) << c.typed.value_or("<none>");
  }
}

class AccountLensTest : public ledger_test::LedgerTest {
 protected:
  // The roster's count for label in a unit of work of its own on this thread.
  std::int64_t counted(const std::string& label, bool show_archived = false) {
    // The read leaves the session's unit of work open, so the tests roll back after it when the
    // next count must see newer commits. A label missing from the roster counts as 0.
    const auto roster = ledger::account_roster(session(), show_archived);
    for (const auto& [name, count] : roster.labeled) {
      if (name == label) return count;
    }
    return 0;
  }

  // Adds a row through a unit of work of its own on another thread, as another request would.
  void add_elsewhere(std::int64_t category, const char* label, db::Database* database = nullptr) {
    // Joining at once keeps the captured references valid and means the row is committed when this
    // returns. The session is created inside the thread, so it is never shared with the caller's.
    std::thread([&] {
      db::Session writer(database ? *database : *database_);
      core::Transaction t;
      t.amount = base::Decimal("1");
      t.category_id = category;
      t.transaction_type = "expense";
      t.account_name = label;
      core::insert_transaction(writer, t);
      writer.commit();
    }).join();
  }
};

TEST_F(AccountLensTest, EmptyLedger) {
  const auto roster = ledger::account_roster(session(), true);
  EXPECT_TRUE(roster.labeled.empty());
  EXPECT_EQ(roster.unlabeled_count, 0);
  EXPECT_FALSE(ledger::ledger_has_labels(session()));
}

TEST_F(AccountLensTest, KindOfLatestDeclaringRow) {
  const auto food = add_category("Food");
  add_row(food, "1", "Visa", "bank");
  add_row(food, "1", "Visa", "credit", 2020);
  add_row(food, "1", "Visa");
  add_row(food, "1", "Other", "bank");
  // The archived row of 2020 is the last one to state a kind for Visa, so "credit" wins over the
  // earlier "bank". The later row without a kind does not clear it, and the bank row of another
  // account has no say.
  EXPECT_EQ(ledger::account_kind_for(session(), "Visa"), "credit");
  EXPECT_FALSE(ledger::account_kind_for(session(), ""));
  EXPECT_FALSE(ledger::account_kind_for(session(), std::nullopt));
  EXPECT_FALSE(ledger::account_kind_for(session(), "visa"));
}

TEST_F(AccountLensTest, BalanceScopeDependsOnLabelsAnywhere) {
  const auto food = add_category("Food");
  add_row(food, "1");
  for (const char* raw : {"", "n:"})
    EXPECT_TRUE(ledger::balance_scope(session(), raw).show_balance);
  EXPECT_FALSE(ledger::balance_scope(session(), "new:").show_balance);

  // One labeled row is enough to hide the balance from views not tied to a label, even when it is
  // archived. A view of a single label still shows it.
  add_row(food, "1", "Old", std::nullopt, 2019);
  for (const char* raw : {"", "n:", "junk"}) {
    EXPECT_FALSE(ledger::balance_scope(session(), raw).show_balance) << raw;
  }
  const auto scoped = ledger::balance_scope(session(), "l:Old");
  EXPECT_TRUE(scoped.show_balance);
  EXPECT_EQ(scoped.label, "Old");
  EXPECT_EQ(ledger::balance_scope(session(), "l:").label, "");
}

TEST_F(AccountLensTest, RosterCountsAndSortsCaseInsensitively) {
  const auto food = add_category("Food");
  add_row(food, "1", "zeta");
  add_row(food, "1", "Alpha");
  add_row(food, "1", "alpha");
  add_row(food, "1", "Beta");
  add_row(food, "1", "Archived", std::nullopt, 2020);
  add_row(food, "1");
  add_row(food, "1", std::nullopt, std::nullopt, 2020);
  add_row(food, "1", "");  // the empty text is a label of its own, not "no account"

  const auto current = ledger::account_roster(session(), false);
  std::vector<std::string> labels;
  for (const auto& [label, count] : current.labeled) labels.push_back(label);
  // Labels differing only in case stay separate entries but sort side by side, with Alpha before
  // alpha. Plain byte order would have put Beta ahead of alpha.
  ASSERT_EQ(labels.size(), 5u);
  EXPECT_EQ(labels[0], "");
  EXPECT_EQ(labels[1], "Alpha");
  EXPECT_EQ(labels[2], "alpha");
  EXPECT_EQ(labels[3], "Beta");
  EXPECT_EQ(labels[4], "zeta");
  EXPECT_EQ(current.unlabeled_count, 1);

  const auto all = ledger::account_roster(session(), true);
  // The empty label sorts first, so Alpha is at index 1. Archived rows add one label and a second
  // row without an account.
  EXPECT_EQ(all.labeled[1], (std::pair<std::string, std::int64_t>{"Alpha", 1}));
  EXPECT_EQ(all.labeled.size(), 6u);
  EXPECT_EQ(all.unlabeled_count, 2);
}

TEST_F(AccountLensTest, TheRosterFollowsCommittedWritesAndAUnitsOwnRowsButNoUndoneOnes) {
  const auto food = add_category("Food");
  add_row(food, "1", "Visa");
  session().commit();
  EXPECT_EQ(counted("Visa"), 1);
  // Ends the unit the count was read in, so the next step starts from the committed state.
  session().rollback();

  // A unit that writes, then shows the roster, sees its own row; once undone, nothing of it
  // stays in the roster.
  add_row(food, "1", "Visa");
  EXPECT_EQ(counted("Visa"), 2);
  session().rollback();
  // The count of 2 included a row that was never committed. Had it been kept for later units, this
  // would still read 2.
  EXPECT_EQ(counted("Visa"), 1);
  session().rollback();

  add_row(food, "1", "Visa");
  EXPECT_EQ(counted("Visa"), 2);
  session().commit();
  EXPECT_EQ(counted("Visa"), 2);
  session().rollback();

  // Rows changed by plain SQL must reach the roster just like inserted ones: both Visa rows leave
  // the current view and remain in the one with archived rows.
  session().execute("UPDATE \"transaction\" SET archived_year = 2024");
  session().commit();
  EXPECT_EQ(counted("Visa"), 0);
  EXPECT_EQ(counted("Visa", true), 2);
  session().rollback();

  session().execute("DELETE FROM \"transaction\"");
  session().commit();
  EXPECT_EQ(counted("Visa", true), 0);
}

TEST_F(AccountLensTest, CountsReadInASnapshotOlderThanACommitAreNotShownAfterIt) {
  const auto food = add_category("Food");
  add_row(food, "1", "Visa");
  session().commit();
  // This unit's snapshot is taken, then another unit commits a row before it counts.
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 1);
  add_elsewhere(food, "Visa");
  // The unit still sees its own snapshot, so 1 is right here. That count must not be kept as the
  // state after the other commit, or the next unit would read 1 instead of 2.
  EXPECT_EQ(counted("Visa"), 1);
  session().rollback();
  EXPECT_EQ(counted("Visa"), 2);
}

TEST_F(AccountLensTest, TheRosterIsCountedOncePerWriteGeneration) {
  const auto food = add_category("Food");
  add_row(food, "1", "Visa");
  session().commit();
  EXPECT_EQ(counted("Visa"), 1);
  session().rollback();
  // A row written to the file past this database object: the roster kept since the last
  // commit here is what shows, until this database next commits a write.
  db::Database other(path_);
  add_elsewhere(food, "Visa", &other);
  EXPECT_EQ(counted("Visa"), 1);
  session().rollback();
  add_elsewhere(food, "Visa");
  // The commit through database_ forces a new count, which also picks up the row written past it:
  // 1 + 1 + 1 = 3.
  EXPECT_EQ(counted("Visa"), 3);
}

TEST_F(AccountLensTest, ReadersSideBySideWithAWriterEndOnTheLastCommittedCounts) {
  const auto food = add_category("Food");
  // Commits the category first, so that the writer threads' own sessions can refer to it.
  session().commit();
  constexpr int kRows = 30;
  std::atomic<bool> writing = true;
  std::atomic<int> out_of_range = 0;
  std::vector<std::thread> readers;
  for (int r = 0; r < 16; ++r) {
    readers.emplace_back([&] {
      while (writing) {
        // A new session on each turn gives each read a fresh view instead of one snapshot held for
        // the whole run.
        db::Session reader(*database_);
        const auto roster = ledger::account_roster(reader, false);
        // Visa is the only label written, so the first entry is its count; before the first commit
        // the list is empty and counts as 0.
        const auto count = roster.labeled.empty() ? 0 : roster.labeled.front().second;
        if (count < 0 || count > kRows) ++out_of_range;
      }
    });
  }
  for (int i = 0; i < kRows; ++i) add_elsewhere(food, "Visa");
  // The readers loop until this is cleared, so it must come before the joins or they would never
  // return.
  writing = false;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(out_of_range, 0);
  EXPECT_EQ(counted("Visa"), kRows);
}

}  // namespace
