/*
 * Checks category records: listing order, subtree walks, deletion with everything that hangs
 * below, unique names and the default seed. Each test starts on its own database from the fixture,
 * adds rows through the fixture's helpers, and compares what the record functions return, or what
 * plain SQL counts, with fixed values. Where a rollback or a second session is involved, the place
 * of each commit is part of what is being tested.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/core_fixture.h"
#include "core/records/category.h"
#include "core/records/default_categories.h"
#include "db/error.h"
#include "ledger/transaction_writes.h"

namespace {

class CategoryTest : public test::DatabaseTest {};

std::vector<std::string> names_of(const std::vector<core::Category>& categories) {
  std::vector<std::string> names;
  for (const auto& c : categories) names.push_back(c.name);
  return names;
}

TEST_F(CategoryTest, TreeListings) {
  // Food goes in before Bills and so has the lower id. That is why Dining and Groceries precede
  // rent in the full listing although Bills precedes Food by name. Bakery comes last because its
  // parent, Groceries, was added after both.
  const auto food = add_category("Food");
  const auto bills = add_category("Bills");
  add_category("rent", bills);
  const auto groceries = add_category("Groceries", food);
  add_category("Bakery", groceries);  // a grandchild
  add_category("Dining", food);

  // Top level first (NULL parent), then by parent id; names in byte order.
  EXPECT_EQ(names_of(core::Category::get_alphabetical(session())),
            (std::vector<std::string>{"Bills", "Food", "Dining", "Groceries", "rent", "Bakery"}));
  EXPECT_EQ(names_of(core::Category::get_top_level(session())),
            (std::vector<std::string>{"Bills", "Food"}));

  // Groups follow the parent's name and hold direct children only, so the grandchild Bakery
  // appears in neither.
  const auto groups = core::Category::get_hierarchical(session());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].parent.name, "Bills");
  EXPECT_EQ(names_of(groups[0].children), (std::vector<std::string>{"rent"}));
  EXPECT_EQ(groups[1].parent.name, "Food");
  EXPECT_EQ(names_of(groups[1].children), (std::vector<std::string>{"Dining", "Groceries"}));
}

TEST_F(CategoryTest, AllCategoryIdsWalksTheSubtreeDepthFirst) {
  const auto parent = add_category("Parent");
  const auto child = add_category("Child", parent);
  const auto grandchild = add_category("Grandchild", child);
  const auto second_child = add_category("Second", parent);
  const auto leaf = add_category("Leaf");

  EXPECT_EQ(core::Category::find(session(), leaf)->get_all_category_ids(session()),
            (std::vector<std::int64_t>{leaf}));
  // A breadth-first walk would put second_child before grandchild, so this order tells the two
  // apart.
  EXPECT_EQ(core::Category::find(session(), parent)->get_all_category_ids(session()),
            (std::vector<std::int64_t>{parent, child, grandchild, second_child}));

  // A damaged file with a cycle still ends, each id once.
  session().execute("UPDATE category SET parent_category_id = ? WHERE id = ?", grandchild, parent);
  // Parent is now also a child of Grandchild, yet the result is unchanged: the walk does not take
  // up the starting id a second time.
  EXPECT_EQ(core::Category::find(session(), parent)->get_all_category_ids(session()),
            (std::vector<std::int64_t>{parent, child, grandchild, second_child}));
}

TEST_F(CategoryTest, DeleteTakesRulesAndSubcategoriesOrNothing) {
  const auto parent = add_category("Parent");
  const auto child = add_category("Child", parent);
  add_category("Grandchild", child);
  session().execute("INSERT INTO category_mapping (keyword, category_id) VALUES ('shop', ?)",
                    child);
  const auto other = add_category("Other");
  // Committed so that the rollback after the refused delete cannot take the setup with it.
  session().commit();

  // The transaction sits on Child, not on Parent, so the refusal below depends on looking through
  // the whole subtree.
  const auto used = add_transaction(child, "5.00");
  session().commit();
  EXPECT_THROW(core::delete_category(session(), parent), db::Error);
  session().rollback();
  EXPECT_EQ(count("SELECT count(*) FROM category"), 4);
  EXPECT_EQ(count("SELECT count(*) FROM category_mapping"), 1);

  // With the transaction gone the same delete succeeds and takes three of the four categories,
  // leaving Other.
  ledger::delete_transaction(session(), used.id);
  core::delete_category(session(), parent);
  session().commit();
  EXPECT_EQ(count("SELECT count(*) FROM category"), 1);
  EXPECT_TRUE(core::Category::find(session(), other));
  EXPECT_EQ(count("SELECT count(*) FROM category_mapping"), 0);
}

TEST_F(CategoryTest, NamesAreUnique) {
  add_category("Food");
  EXPECT_THROW(add_category("Food"), db::Error);
}

TEST_F(CategoryTest, SeedFillsOnlyAnEmptyTable) {
  EXPECT_EQ(core::seed_default_categories(session()), 12);
  session().commit();
  const auto all = core::Category::get_alphabetical(session());
  ASSERT_EQ(all.size(), 12u);
  db::Statement rows = session().prepare(
      "SELECT name, description, icon, color, parent_category_id, exclude_from_totals "
      "FROM category ORDER BY id");
  std::vector<std::string> order;
  while (rows.step()) {
    order.push_back(rows.get_text(0));
    EXPECT_TRUE(rows.is_null(4));
    EXPECT_EQ(rows.get_int(5), 0);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"Housing", "Utilities", "Groceries", "Transportation",
                                      "Dining Out", "Entertainment", "Healthcare", "Personal Care",
                                      "Education", "Accounts Payable", "Business", "Income"}));
  const auto housing = core::Category::find_by_name(session(), "Housing");
  EXPECT_EQ(housing->description, "Rent, mortgage, property taxes, etc.");
  EXPECT_EQ(housing->icon, "fa-home");
  EXPECT_EQ(housing->color, "#4e73df");
  // The result is the number of rows added, so 0 means the filled table was left alone.
  EXPECT_EQ(core::seed_default_categories(session()), 0);

  session().execute("DELETE FROM category");
  // One category of the user's own is enough to keep the defaults out.
  add_category("Mine");
  session().commit();
  EXPECT_EQ(core::seed_default_categories(session()), 0);
  EXPECT_EQ(count("SELECT count(*) FROM category"), 1);
}

TEST_F(CategoryTest, SeedJoinsTheCallersUnitOfWork) {
  EXPECT_EQ(core::seed_default_categories(session()), 12);
  // Counts the rows through a separate session, which sees only committed data. A query without a
  // value gives -1, which cannot be mistaken for an empty table. The join makes sure the count is
  // written before it is returned.
  auto seen_elsewhere = [&] {
    std::int64_t seen = -1;
    std::thread([&] {
      db::Session other(*database_);
      seen = other.scalar_int("SELECT count(*) FROM category").value_or(-1);
    }).join();
    return seen;
  };
  // Still 0, because seeding leaves the commit to its caller.
  EXPECT_EQ(seen_elsewhere(), 0);
  session().commit();
  EXPECT_EQ(seen_elsewhere(), 12);
}

}  // namespace
