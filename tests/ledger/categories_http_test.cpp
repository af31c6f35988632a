/*
 * Checks the category pages from the outside: the two-level list, the JSON list, adding, editing
 * and deleting. Tests create categories and the records that refer to them directly in the
 * database, post a form, follow its redirect and look for the message on the page reached. They
 * then read the category back to confirm that a refusal changed nothing. The delete tests carry
 * the most weight: a category goes with its whole subtree, and a record that uses any level of
 * that tree must block it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/records/category.h"
#include "db/session.h"
#include "ledger/categories/keyword_rules.h"
#include "support/category_seeds.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace {

using test_support::unescaped;

class CategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");
  }

  std::int64_t add_category(const std::string& name, std::optional<std::int64_t> parent = {}) {
    return test_support::add_category(app_.database(), name, parent);
  }
  // Opens a new session for each lookup, so it reads the stored state after a request and not a
  // copy held by the test.
  std::optional<core::Category> find(std::int64_t id) {
    db::Session session(app_.database());
    return core::Category::find(session, id);
  }
  std::optional<core::Category> find(const std::string& name) {
    db::Session session(app_.database());
    return core::Category::find_by_name(session, name);
  }
  // Runs one statement whose only parameter is the category id.
  void hold(const char* sql, std::int64_t category) {
    db::Session session(app_.database());
    session.execute(sql, category);
    session.commit();
  }
  std::int64_t add_transaction(std::int64_t category) {
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) "
        "VALUES (1, '2025-01-01', ?, 'expense')",
        category);
    // Must be read before this session inserts anything else, since it reports the latest insert.
    const auto id = session.last_insert_id();
    session.commit();
    return id;
  }
  // Writes the share without touching the transaction's own row, whose category can therefore
  // differ from the share's.
  void add_split(std::int64_t transaction, std::int64_t category) {
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO transaction_splits (transaction_id, category_id, amount) VALUES (?, ?, 1)",
        transaction, category);
    session.commit();
  }
  // Posts and returns the page the redirect leads to, unescaped.
  std::string post(const std::string& path, const web::Params& fields) {
    // The outcome message appears on the page behind the redirect, so that page is what callers
    // get. It is unescaped because the messages contain apostrophes and names that HTML writes as
    // entities.
    const auto response = client_->post_form(path, fields);
    EXPECT_EQ(response.status, 302) << path;
    return unescaped(client_->get(response.location()).body);
  }
  // The defaults describe a top-level category that counts in totals. The icon has spaces around
  // it on purpose: the add test expects them to be stored as sent.
  static web::Params form(const std::string& name, const std::string& parent = "",
                          bool excluded = false) {
    web::Params fields{{"name", name},
                       {"description", ""},
                       {"icon", " fa-x "},
                       {"color", ""},
                       {"parent_category_id", parent}};
    // A browser sends a checkbox only when it is ticked, so "off" is expressed by leaving the
    // field out, not by an empty value.
    if (excluded) fields.add("exclude_from_totals", "y");
    return fields;
  }
  static bool has(const std::string& page, const std::string& text) {
    return page.find(text) != std::string::npos;
  }

  // Declared before the client so that it is destroyed after it.
  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
};

// Like the statements below, takes the category id as its single parameter, which is what `hold`
// binds.
constexpr const char* kBill =
    "INSERT INTO subscription (name, amount, start_date, billing_cycle, next_payment_date, "
    "category_id) VALUES ('Phone', 5, '2025-01-01', 'monthly', '2025-02-01', ?)";
// The period ended in 2000, yet the delete test expects this budget to block: its dates make no
// difference.
constexpr const char* kBudget =
    "INSERT INTO budget (category_id, amount, start_date, end_date, budget_period) "
    "VALUES (?, 5, '2000-01-01', '2000-02-01', 'monthly')";
// Already completed, and still expected to hold its category.
constexpr const char* kReminder =
    "INSERT INTO reminder (title, due_date, category_id, completed) VALUES ('Pay', '2025-01-01', "
    "?, 1)";
// Inactive, to show that the guard doesn't look at the flag.
constexpr const char* kIncome =
    "INSERT INTO income_source (name, amount, frequency, category_id, active) "
    "VALUES ('Job', 5, 'monthly', ?, 0)";
// A completed goal still refers to its category and so still blocks the delete.
constexpr const char* kGoal =
    "INSERT INTO financial_goal (name, target_amount, start_date, category_id, status) "
    "VALUES ('Car', 5, '2025-01-01', ?, 'completed')";

TEST_F(CategoriesTest, ListShowsTwoLevelsAndApiListsAllByName) {
  const auto top = add_category("Tree Top");
  // "branch" is created before "Aardvark Child" but must be listed after it, so subcategories are
  // ordered by name and not by id.
  const auto child = add_category("branch", top);
  add_category("Leaf Deep", child);
  add_category("Aardvark Child", top);
  const auto page = client_->get("/categories/");
  ASSERT_EQ(page.status, 200);
  const auto at_top = page.body.find("Tree Top");
  const auto at_upper_child = page.body.find("Aardvark Child");
  const auto at_lower_child = page.body.find("branch");
  ASSERT_NE(at_top, std::string::npos);
  EXPECT_LT(at_top, at_upper_child);
  EXPECT_LT(at_upper_child, at_lower_child);
  // The third level is left off the page; the JSON list below must still contain it.
  EXPECT_FALSE(has(page.body, "Leaf Deep"));

  const auto list = client_->get("/categories/api/categories").json();
  ASSERT_TRUE(list.is_array());
  std::vector<std::string> names;
  for (const auto& entry : list) names.push_back(entry["name"]);
  // Compares bytes, so capitals come before small letters and "branch" belongs after "Tree Top".
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto leaf = std::find(names.begin(), names.end(), "Leaf Deep");
  ASSERT_NE(leaf, names.end());
  // `names` was filled in list order, so a position in it is also the entry's index in the JSON
  // list.
  const auto& entry = list[leaf - names.begin()];
  EXPECT_EQ(entry.size(), 5u);
  // A category without a description or color still has both keys, with null as the value.
  EXPECT_TRUE(entry["description"].is_null());
  EXPECT_TRUE(entry["color"].is_null());
}

TEST_F(CategoriesTest, AddStoresFieldsAndRefusesExactDuplicates) {
  const auto top = add_category("Parent Pick");
  EXPECT_EQ(client_->get("/categories/add").status, 200);
  EXPECT_TRUE(has(post("/categories/add", form("Market", std::to_string(top), true)),
                  "Category added successfully!"));
  const auto market = find("Market");
  ASSERT_TRUE(market);
  EXPECT_EQ(market->parent_category_id, top);
  EXPECT_EQ(market->icon, " fa-x ");
  EXPECT_TRUE(market->exclude_from_totals);

  struct Case {
    web::Params fields;
    const char* flash;
  };
  web::Params missing{{"name", "No Icon"}, {"description", ""}, {"color", ""}};
  // "market" differs from the stored "Market" in case alone and is accepted, while the exact name
  // is refused. The parent "none" means top level. A form without the icon field and one with an
  // unknown parent both end in the general error.
  const std::vector<Case> cases{
      {form("market", "none"), "Category added successfully!"},
      {form("Market"), "A category with this name already exists"},
      {missing, "Error adding category: "},
      {form("Orphan", "999999"), "Error adding category: "},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(has(post("/categories/add", c.fields), c.flash)) << c.fields.get("name");
  }
  EXPECT_FALSE(find("market")->parent_category_id);
  // The two failed adds must leave no category behind.
  EXPECT_FALSE(find("No Icon"));
  EXPECT_FALSE(find("Orphan"));
}

TEST_F(CategoriesTest, EditChecksNameAndParent) {
  const auto top = add_category("Home Base");
  const auto child = add_category("Home Child", top);
  add_category("Taken Name");
  const auto path = "/categories/edit/" + std::to_string(top);
  EXPECT_EQ(client_->get(path).status, 200);

  struct Case {
    web::Params fields;
    const char* flash;
  };
  // All four are posted to the same top category. Placing it under itself or under its child would
  // close a loop in the tree, so both are refused, each with its own message.
  const std::vector<Case> cases{
      {form("Taken Name"), "A category with this name already exists"},
      {form("Home Base", std::to_string(top)), "A category cannot be its own parent"},
      {form("Home Base", std::to_string(child)),
       "A category cannot be placed under its own subcategory"},
      {form("Home Base", "abc"), "Error updating category: "},
  };
  for (const auto& c : cases) EXPECT_TRUE(has(post(path, c.fields), c.flash)) << c.flash;
  // The parent was empty at first, so it would be set now if one of the refused edits had been
  // saved in part.
  EXPECT_FALSE(find(top)->parent_category_id);

  const auto child_path = "/categories/edit/" + std::to_string(child);
  // Keeps its own name, which must not count as a duplicate of itself, and moves to the top level
  // because the parent field is empty.
  EXPECT_TRUE(
      has(post(child_path, form("Home Child", "", true)), "Category updated successfully!"));
  EXPECT_FALSE(find(child)->parent_category_id);
  EXPECT_TRUE(find(child)->exclude_from_totals);
  // Leaves the checkbox field out, which has to clear the flag set by the previous edit and not
  // keep it.
  post(child_path, form("Home Child", std::to_string(top)));
  EXPECT_EQ(find(child)->parent_category_id, top);
  EXPECT_FALSE(find(child)->exclude_from_totals);

  // An unknown id leads back by redirect with a message; it is not a 404.
  const auto missing = client_->get("/categories/edit/999999");
  EXPECT_EQ(missing.status, 302);
  EXPECT_TRUE(has(client_->get(missing.location()).body, "Error loading category: "));
}

TEST_F(CategoriesTest, DeleteGuardNamesTheFirstHolder) {
  // `setup` gets the ids of a three-level chain and attaches holders to the levels it chooses.
  // `message` is the full text expected when the top is deleted.
  struct Case {
    const char* name;
    std::function<void(std::int64_t self, std::int64_t child, std::int64_t grandchild)> setup;
    const char* message;
  };
  // Makes three uses of one category: a transaction of its own, a share of a transaction filed
  // elsewhere, and another of its own. That is the 3 in the first message, so shares count as
  // well. The id in the other category's name keeps it unique between cases.
  const auto transactions = [this](std::int64_t category) {
    add_transaction(category);
    const auto other = add_category("Elsewhere " + std::to_string(category));
    add_split(add_transaction(other), category);
    add_transaction(category);
  };
  const std::vector<Case> cases{
      {"Groceries Own", [&](auto self, auto, auto) { transactions(self); },
       "Can't delete Groceries Own \u2014 3 transaction(s) are assigned to it. Reassign them to "
       "a different category first."},
      {"Food Tree", [&](auto, auto, auto grandchild) { hold(kReminder, grandchild); },
       "Can't delete Food Tree \u2014 its subcategory Food Tree 2 has reminders assigned to it. "
       "Delete or reassign those reminders first."},
      {"Both Held",
       [&](auto self, auto child, auto) {
         // The child is held first and the category itself second, but the message names the
         // category's own goal: the order of writing doesn't matter, and the category comes before
         // its subcategories.
         hold(kIncome, child);
         hold(kGoal, self);
       },
       "Can't delete Both Held \u2014 it's linked to a financial goal. Reassign or delete the "
       "goal first."},
      {"Bill First",
       [&](auto, auto child, auto) {
         // The same child has three transactions and two bills. Bills are reported ahead of
         // transactions, and with their number.
         transactions(child);
         hold(kBill, child);
         hold(kBill, child);
       },
       "Can't delete Bill First \u2014 its subcategory Bill First 1 is used by 2 bill(s). "
       "Delete or reassign those bills first on the Bills page."},
      {"Old Budget", [&](auto self, auto, auto) { hold(kBudget, self); },
       "Can't delete Old Budget \u2014 it has an active budget. Delete the budget first on the "
       "Budgets page."},
      {"Paid Off", [&](auto, auto child, auto) { hold(kIncome, child); },
       "Can't delete Paid Off \u2014 its subcategory Paid Off 1 is linked to an income source. "
       "Reassign the income source first."},
  };
  for (const auto& c : cases) {
    const auto self = add_category(c.name);
    // The suffixes 1 and 2 mark child and grandchild, so a name such as "Food Tree 2" in a message
    // shows which level the guard stopped at.
    const auto child = add_category(std::string(c.name) + " 1", self);
    const auto grandchild = add_category(std::string(c.name) + " 2", child);
    c.setup(self, child, grandchild);
    const auto page = post("/categories/delete/" + std::to_string(self), {});
    EXPECT_TRUE(has(page, c.message)) << c.name;
    // A refused delete must leave the tree whole, from the top down to the lowest level.
    EXPECT_TRUE(find(self) && find(grandchild)) << c.name;
  }
}

TEST_F(CategoriesTest, DeleteRemovesWholeTreeOrNothing) {
  const auto top = add_category("Gone Top");
  const auto child = add_category("Gone Child", top);
  const auto grandchild = add_category("Gone Grandchild", child);
  {
    db::Session session(app_.database());
    // One mapping points at the lowest level and one at the top, so the delete has to clear
    // mappings throughout the tree. Mappings don't block it the way bills or goals do.
    ledger::CategoryMapping{0, "gone", grandchild, std::nullopt}.insert(session);
    ledger::CategoryMapping{0, "top", top, std::nullopt}.insert(session);
    session.commit();
  }
  EXPECT_TRUE(
      has(post("/categories/delete/" + std::to_string(top), {}), "Category deleted successfully!"));
  EXPECT_FALSE(find(top) || find(child) || find(grandchild));
  {
    db::Session session(app_.database());
    EXPECT_TRUE(ledger::CategoryMapping::all(session).empty());
  }

  // Shared by an id that doesn't exist and a delete the database turns down.
  const char* failed = "Could not delete this category. Nothing was changed.";
  EXPECT_TRUE(has(post("/categories/delete/999999", {}), failed));

  // A share left behind by a deleted transaction is not a holder, but the database still
  // refuses the delete while it exists.
  const auto kept = add_category("Kept Top");
  const auto kept_child = add_category("Kept Child", kept);
  // Switched off so that a share can be stored for transaction 999999, which doesn't exist, and on
  // again so that the delete is checked. SQLite ignores this setting inside a transaction, so both
  // switches stand outside the session in `add_split`.
  app_.database().connection()->exec("PRAGMA foreign_keys=OFF");
  add_split(999999, kept_child);
  app_.database().connection()->exec("PRAGMA foreign_keys=ON");
  EXPECT_TRUE(has(post("/categories/delete/" + std::to_string(kept), {}), failed));
  // The share hangs on the child, yet the parent must survive too: the tree is deleted as one
  // unit.
  EXPECT_TRUE(find(kept) && find(kept_child));
}

}  // namespace
