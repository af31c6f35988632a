#include <gtest/gtest.h>

#include <tuple>

#include <nlohmann/json.hpp>

#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "db/session.h"
#include "support/category_seeds.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace {

class TagRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");
    category_ = test_support::add_category(app_.database(), "Dining Out Test");
  }
  std::int64_t add(const char* tags, const char* description = "Cafe") {
    db::Session session(app_.database());
    core::Transaction t;
    t.amount = base::Decimal(1);
    t.category_id = category_;
    t.transaction_type = "expense";
    t.description = description;
    t.tags = tags;
    core::insert_transaction(session, t);
    session.commit();
    return t.id;
  }
  std::string tags_of(std::int64_t id) {
    db::Session session(app_.database());
    return core::Transaction::find(session, id)->tags.value_or("");
  }
  std::int64_t pairs(const char* tag) {
    db::Session session(app_.database());
    return session
        .scalar_int(
            "SELECT COALESCE(SUM(count), 0) FROM learned_tag_association "
            "WHERE tag = ?",
            std::string(tag))
        .value_or(0);
  }
  void learn(const char* keyword, const char* tag, int count) {
    db::Session session(app_.database());
    session.execute("INSERT INTO learned_tag_association (keyword, tag, count) VALUES (?, ?, ?)",
                    std::string(keyword), std::string(tag), count);
    session.commit();
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t category_ = 0;
};

TEST_F(TagRoutesTest, MergeRenameAndDeleteTouchExactMembersOnly) {
  const auto both = add("#cafe,#espresso,#coffee");
  const auto lookalike = add("#cafeteria");
  const auto gas = add("#gas,#car");
  learn("beans", "#cafe", 2);
  learn("beans", "#coffee", 1);

  web::Params merge{
      {"source_tags", "#cafe"}, {"source_tags", "#espresso"}, {"target_tag", "coffee"}};
  EXPECT_EQ(client_->post_form("/manage/tags/merge", merge).location(), "/manage/tags");
  EXPECT_EQ(tags_of(both), "#coffee");
  EXPECT_EQ(tags_of(lookalike), "#cafeteria");
  EXPECT_EQ(pairs("#coffee"), 3);
  EXPECT_EQ(pairs("#cafe"), 0);

  client_->post_form("/manage/tags/rename", {{"old_tag", "#gas"}, {"new_tag", "fuel"}});
  EXPECT_EQ(tags_of(gas), "#car,#fuel");

  client_->post_form("/manage/tags/delete/%23car", {});
  EXPECT_EQ(tags_of(gas), "#fuel");
  const auto page = client_->get("/manage/tags");
  EXPECT_NE(page.body.find("Successfully deleted tag #car"), std::string::npos);

  const auto refused = client_->post_form("/manage/tags/rename", {{"old_tag", "#x"}});
  client_->get(refused.location());
}

// Every tag link on the tag pages opens the search of that very tag.
TEST_F(TagRoutesTest, TagLinksRoundTrip) {
  add("#food", "Lunch");
  add("#r&d,#50%", "Lab");
  const auto link_for = [](const std::string& page, const std::string& text) {
    return test_support::link_address(page, "\">" + text);
  };
  for (const char* listing : {"/manage/tags", "/manage/tags/by-category"}) {
    const auto page = client_->get(listing).body;
    for (const auto& [tag, shown, description] :
         {std::tuple{"#food", "#food", "Lunch"}, std::tuple{"#r&d", "#r&amp;d", "Lab"},
          std::tuple{"#50%", "#50%", "Lab"}}) {
      const auto found = client_->get(link_for(page, shown));
      ASSERT_EQ(found.status, 200) << listing << " " << tag;
      EXPECT_NE(found.body.find(std::string("value=\"") + shown + "\""), std::string::npos)
          << listing << " " << tag;
      EXPECT_NE(found.body.find(description), std::string::npos) << listing << " " << tag;
    }
  }
}

TEST_F(TagRoutesTest, SuggestionsAndSearch) {
  learn("starbucks", "#coffee", 2);
  const auto get = client_->get("/manage/api/tags/suggest?description=STARBUCKS%208812");
  EXPECT_EQ(get.json()["tags"], nlohmann::json::array({"#coffee"}));
  const auto post =
      client_->post_json("/manage/api/tags/suggest", {{"description", "Diner"},
                                                      {"category_id", std::to_string(category_)},
                                                      {"transaction_type", "expense"}});
  EXPECT_EQ(post.json()["tags"], nlohmann::json::array({"#DiningOutTest", "#Expense"}));
  EXPECT_EQ(client_->get("/manage/api/tags/suggest").json()["tags"], nlohmann::json::array());
  EXPECT_EQ(client_->post_json("/manage/api/tags/suggest", nlohmann::json::array()).status, 400);

  add("#Food", "Upper");
  add("#foodtruck", "Truck");
  add("#100%", "Percent");
  add("#100x", "Other");
  const auto food = client_->get("/manage/tags/search?tag=food");
  EXPECT_NE(food.body.find("Upper"), std::string::npos);
  EXPECT_NE(food.body.find("Truck"), std::string::npos);
  const auto percent = client_->get("/manage/tags/search?tag=100%25");
  EXPECT_NE(percent.body.find("Percent"), std::string::npos);
  EXPECT_EQ(percent.body.find(">Other<"), std::string::npos);
  EXPECT_EQ(client_->get("/manage/tags/by-category").status, 200);
}

// What is learned from an add's tags is stored after the add, in a unit of its own: learning
// that fails leaves the person's row as it was saved.
TEST_F(TagRoutesTest, AnAddKeepsItsRowWhateverItsTagLearningMeets) {
  const auto post_add = [&](const char* description) {
    const web::Params fields = {
        {"csrf_token", test_support::form_token(client_->get("/transactions/add").body)},
        {"amount", "4.20"},
        {"description", description},
        {"date", "2025-03-10"},
        {"category_id", std::to_string(category_)},
        {"transaction_type", "expense"},
        {"tags", "#coffee"}};
    return client_->post_form("/transactions/add", fields);
  };
  const auto stored = [&](const char* description) {
    db::Session session(app_.database());
    return session
        .scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE description = ?",
                    std::string(description))
        .value_or(-1);
  };
  EXPECT_EQ(post_add("Corner Roastery").status, 302);
  EXPECT_EQ(stored("Corner Roastery"), 1);
  const auto learned = pairs("#coffee");
  EXPECT_GT(learned, 0);

  {
    db::Session session(app_.database());
    session.execute(
        "CREATE TRIGGER refuse_learning BEFORE UPDATE ON learned_tag_association "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    session.commit();
  }
  EXPECT_EQ(post_add("Corner Roastery").status, 302);
  EXPECT_EQ(stored("Corner Roastery"), 2);
  EXPECT_EQ(pairs("#coffee"), learned);
}

}  // namespace
