/*
 * Drives the keyword rule pages over HTTP and checks both the message shown to the user and the
 * rules left in the database. Requests go through one client, while stored rules are read back in
 * a fresh session each time, so a check sees what a request really saved. Two sets of routes are
 * covered, the mappings pages and an older single-page editor, and they treat the same input
 * differently.
 */
#include <gtest/gtest.h>

#include "core/records/category.h"
#include "db/session.h"
#include "ledger/categories/keyword_rules.h"
#include "support/test_app.h"

namespace {

class KeywordRuleRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");
    db::Session session(app_.database());
    // The last two names hold the SQL LIKE wildcards _ and %, so a lookup by pattern instead of by
    // literal text would match too much. Tests rely on this order: ids_[0] is "Shops Test" and
    // ids_[1] is "Fun_Test".
    for (const char* name : {"Shops Test", "Fun_Test", "Fun%Test"}) {
      core::Category c;
      c.name = name;
      c.insert(session);
      ids_.push_back(c.id);
    }
    // The requests and rules() use other sessions, so the categories must be committed first.
    session.commit();
  }
  std::vector<ledger::CategoryMapping> rules() {
    db::Session session(app_.database());
    return ledger::CategoryMapping::all(session);
  }
  // The message appears on the page the redirect leads to, so it is fetched with the same client.
  std::string flashed(const test_support::HttpResponse& response) {
    return client_->get(response.location()).body;
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::vector<std::int64_t> ids_;
};

TEST_F(KeywordRuleRoutesTest, AddRefusesDuplicatesAndBadCategories) {
  const auto shops = std::to_string(ids_[0]);
  auto added = client_->post_form("/categories/mappings/add",
                                  {{"keyword", " Target, COSTCO "}, {"category_id", shops}});
  EXPECT_NE(flashed(added).find("Category mapping added successfully!"), std::string::npos);
  // One term of a stored comma-separated keyword is enough for a clash, whatever its case:
  // "costco" meets "Target, COSTCO".
  auto duplicate = client_->post_form("/categories/mappings/add",
                                      {{"keyword", "costco"}, {"category_id", shops}});
  EXPECT_NE(flashed(duplicate).find("A mapping for &quot;costco&quot; already exists in category "
                                    "&quot;Shops Test&quot;"),
            std::string::npos);
  auto bad =
      client_->post_form("/categories/mappings/add", {{"keyword", "x"}, {"category_id", "0"}});
  EXPECT_NE(flashed(bad).find("Please select a valid category"), std::string::npos);
  // A missing field is answered with status 400, whereas a category id of 0 gets a message.
  EXPECT_EQ(client_->post_form("/categories/mappings/add", {{"keyword", "x"}}).status, 400);
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0].keyword, "Target, COSTCO");

  const auto id = std::to_string(rules()[0].id);
  EXPECT_EQ(client_->get("/categories/mappings/edit/" + id).status, 200);
  EXPECT_EQ(client_->get("/categories/mappings/edit/999").status, 404);
  // "costco" is accepted here although the add was refused, since the only rule holding it is the
  // one being edited.
  client_->post_form("/categories/mappings/edit/" + id,
                     {{"keyword", "costco"}, {"category_id", shops}, {"payment_method", " cash "}});
  EXPECT_EQ(rules()[0].keyword, "costco");
  EXPECT_EQ(rules()[0].payment_method, "cash");
  client_->post_form("/categories/mappings/delete/" + id, {});
  EXPECT_TRUE(rules().empty());
  EXPECT_EQ(client_->get("/categories/mappings").status, 200);
}

TEST_F(KeywordRuleRoutesTest, BulkAddMatchesNamesLiterallyIgnoringAsciiCase) {
  const auto response = client_->post_form(
      "/categories/mappings/bulk-add",
      {{"mappings_text",
        "7-ELEVEN - Shops Test\n\nNetflix - shops test\nGames - fun_test\nCards - FUNXTEST\n"
        "Netflix - Shops Test\nNoCategory - Nowhere\nJust text"}});
  EXPECT_NE(flashed(response).find("Added 2 mappings successfully! Skipped 5 mappings."),
            std::string::npos);
  const auto stored = rules();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].category_id, ids_[1]);
}

TEST_F(KeywordRuleRoutesTest, OlderEditorActions) {
  const std::string page = "/transactions/category-mappings";
  const auto cat = std::to_string(ids_[0]);
  client_->post_form(page, {{"action", "add"}, {"keyword", " raw "}, {"category_id", cat}});
  ASSERT_EQ(rules().size(), 1u);
  // This editor stores the keyword with its spaces, unlike the add route above, which trims them.
  EXPECT_EQ(rules()[0].keyword, " raw ");
  const auto id = std::to_string(rules()[0].id);
  EXPECT_NE(flashed(client_->post_form(page, {{"action", "edit"},
                                              {"mapping_id", "999"},
                                              {"keyword", "k"},
                                              {"category_id", cat}}))
                .find("Mapping not found."),
            std::string::npos);
  EXPECT_NE(flashed(client_->post_form(page, {{"action", "delete"}})).find("Missing mapping ID."),
            std::string::npos);
  client_->post_form(page, {{"action", "delete"}, {"mapping_id", id}});
  EXPECT_TRUE(rules().empty());
  EXPECT_EQ(client_->get(page).status, 200);
}

}  // namespace
