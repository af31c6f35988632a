/*
 * Posts a table of malformed and unknown ids to three form routes, then checks both the answer and
 * the database after each post. SetUp leaves one category and one mapping rule, so the cases can
 * pair a bad id with real ones. stored() condenses three tables into one string, which the test
 * takes before the loop and compares after every post.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/session.h"
#include "planning/planning_http_fixture.h"

namespace {

// Ids that a page posts back from its own lists, altered by hand or naming a row deleted in
// another tab: each is refused with the page's message, writes nothing, and never reaches the
// server-error page.
class HostileIdsHttpTest : public planning_test::PlanningHttpTest {
 protected:
  void SetUp() override {
    PlanningHttpTest::SetUp();
    category_ = std::to_string(add_category("Food"));
    // The session ends with SetUp, so the rule has to be committed here for the requests that
    // follow.
    db::Session session(app_.database());
    session.execute("INSERT INTO category_mapping (keyword, category_id) VALUES ('TESCO', ?)",
                    category_);
    session.commit();
  }

  // Every row the refused posts could have touched.
  std::string stored() {
    // Mappings are compared by content, because an edit could change one in place; the other two
    // tables by row count. group_concat over no rows is NULL and would turn the whole string NULL,
    // so this relies on the rule from SetUp.
    return text(
        "SELECT (SELECT group_concat(id || keyword || category_id) FROM category_mapping) || "
        "'|' || (SELECT COUNT(*) FROM \"transaction\") || '|' || "
        "(SELECT COUNT(*) FROM income_source)");
  }

  std::string category_;
};

TEST_F(HostileIdsHttpTest, RefusedWithTheirPagesMessage) {
  // The query selects the id itself, not a count: with one mapping stored, the value is that
  // rule's id.
  const std::string rule = std::to_string(count("SELECT id FROM category_mapping"));
  const std::string csrf = token();
  const char* const kLegacy = "/transactions/category-mappings";
  const web::Params paycheck = {{"csrf_token", csrf},       {"amount", "12.00"},
                                {"description", "Pay"},     {"date", "2025-03-10"},
                                {"category_id", category_}, {"transaction_type", "income"}};
  // Takes the fields by value, so paycheck and income stay unchanged for the next case.
  const auto with = [](web::Params fields, const char* key, const std::string& value) {
    fields.set(key, value);
    return fields;
  };
  const web::Params income = {{"csrf_token", csrf}, {"name", "Wages"},        {"amount", "100"},
                              {"description", ""},  {"frequency", "monthly"}, {"payment_day", "1"},
                              {"notes", ""},        {"active", "on"}};
  struct Case {
    const char* path;
    web::Params fields;
    const char* message;
  };
  // 99999999999999999999 does not fit in 64 bits, and 987 is well formed but names no row. With
  // rule 1 the mapping ids become "-1" and "1abc"; a parser that stopped at the first letter would
  // read the latter as 1 and delete the rule.
  const Case cases[] = {
      {kLegacy,
       {{"action", "add"}, {"keyword", "x"}, {"category_id", "food"}},
       "Please select a valid category"},
      {kLegacy,
       {{"action", "add"}, {"keyword", "x"}, {"category_id", "99999999999999999999"}},
       "Please select a valid category"},
      {kLegacy,
       {{"action", "add"}, {"keyword", "x"}, {"category_id", "987"}},
       "Please select a valid category"},
      {kLegacy,
       {{"action", "edit"}, {"mapping_id", rule}, {"keyword", "x"}, {"category_id", "1.5"}},
       "Please select a valid category"},
      {kLegacy,
       {{"action", "edit"},
        {"mapping_id", "-" + rule},
        {"keyword", "x"},
        {"category_id", category_}},
       "Mapping not found."},
      {kLegacy, {{"action", "delete"}, {"mapping_id", rule + "abc"}}, "Mapping not found."},
      {"/transactions/add", with(paycheck, "income_source_id", "987"),
       "Income source: choose one from the list."},
      {"/transactions/add", with(paycheck, "income_source_id", "x1"),
       "Income source: choose one from the list."},
      {"/income/add", with(income, "category_id", "987"), "The chosen category does not exist."},
  };
  // Taken once, so a write by one case also fails the comparison in the cases after it.
  const std::string before = stored();
  for (const auto& c : cases) {
    const auto response = client_->post_form(c.path, c.fields);
    const std::string page =
        response.status == 302 ? client_->get(response.location()).body : response.body;
    const std::string what = std::string(c.path) + " " + c.fields.get("action") +
                             c.fields.get("category_id") + c.fields.get("mapping_id");
    // The add form answers a refusal with itself and 400; the others flash and redirect.
    EXPECT_TRUE(response.status == 200 || response.status == 302 || response.status == 400)
        << what << " " << response.status;
    EXPECT_NE(page.find(c.message), std::string::npos) << what;
    EXPECT_EQ(stored(), before) << what;
  }
}

}  // namespace
