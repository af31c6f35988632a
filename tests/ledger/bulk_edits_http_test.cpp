/*
 * Exercises the bulk actions on chosen transactions: deleting them, moving them to an account or
 * category, and changing their type. Requests go out as JSON, and both the reply and the stored
 * rows are checked, because the counts and wording in a reply must match what was really written.
 * Ids pass through one parser, tested directly first, so its strict rules hold for the requests
 * that follow. Ids without a row are left out of the counts and are no error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ledger/editing/bulk_edits.h"
#include "ledger_http_fixture.h"

namespace {

using nlohmann::json;

class BulkEditsTest : public ledger_test::LedgerHttpTest {
 protected:
  test_support::HttpResponse post(const char* path, const json& body) {
    return client_->post_json(path, body);
  }
};

TEST(BulkIds, OnlyWholeNumbersAndDigitTextsAreIds) {
  // Three accepted forms: an integer, a text of digits, and a floating-point number with no
  // fraction.
  EXPECT_EQ(ledger::parse_transaction_ids(json::parse(R"([1, "22", 3.0])")),
            (std::vector<std::int64_t>{1, 22, 3}));
  // Covers values a lenient parser would let through: a bare text that could be read digit by
  // digit, a boolean, a fraction, signs, a leading space, null, a nested list, and an object in
  // place of a list.
  for (const char* bad : {R"("123")", R"([true])", R"([3.7])", R"([[1]])", R"(["1a"])", R"(["-1"])",
                          R"([" 1"])", R"([null])", R"({"a": 1})", R"(["+1"])"}) {
    EXPECT_FALSE(ledger::parse_transaction_ids(json::parse(bad))) << bad;
  }
}

TEST_F(BulkEditsTest, RefusalsComeInOrderAndChangeNothing) {
  const auto id = add({});
  // The cases also fix which check answers first. No row here is labelled Visa, yet the bad id "x"
  // sent with "l:Visa" gets 400 and not the 404 for an unknown account, so ids are judged before
  // the account is looked up. "new:Visa" is refused because relabelling assigns to existing
  // accounts and doesn't create one.
  const struct {
    const char* path;
    json body;
    int status;
    const char* error;
  } cases[] = {
      {"/transactions/bulk-delete", json::object(), 400, "No transaction IDs provided"},
      {"/transactions/bulk-delete", {{"ids", json::array()}}, 400, "No transactions selected"},
      {"/transactions/bulk-delete", {{"ids", {true}}}, 400, "Invalid transaction IDs"},
      {"/transactions/bulk-delete", {{"ids", "123"}}, 400, "Invalid transaction IDs"},
      {"/transactions/bulk-delete", {{"ids", {3.7}}}, 400, "Invalid transaction IDs"},
      {"/transactions/bulk-relabel-account", {{"ids", {id}}}, 400, "Missing required fields"},
      {"/transactions/bulk-relabel-account",
       {{"ids", {id}}, {"account", "new:Visa"}},
       400,
       "Choose an account to assign to"},
      {"/transactions/bulk-relabel-account",
       {{"ids", {id}}, {"account", ""}},
       400,
       "Choose an account to assign to"},
      {"/transactions/bulk-relabel-account",
       {{"ids", {id}}, {"account", 5}},
       400,
       "Choose an account to assign to"},
      {"/transactions/bulk-relabel-account",
       {{"ids", {"x"}}, {"account", "l:Visa"}},
       400,
       "Invalid transaction IDs"},
      {"/transactions/bulk-relabel-account",
       {{"ids", {id}}, {"account", "l:Nowhere"}},
       404,
       "No account named \"Nowhere\" exists in this ledger"},
      {"/transactions/bulk-update-category", {{"ids", {id}}}, 400, "Missing required fields"},
      {"/transactions/bulk-update-category",
       {{"ids", json::array()}, {"category_id", 1}},
       400,
       "No transactions selected"},
      {"/transactions/bulk-update-category",
       {{"ids", {id}}, {"category_id", "abc"}},
       400,
       "Invalid category ID"},
      {"/transactions/bulk-update-category",
       {{"ids", {id}}, {"category_id", 9999}},
       404,
       "Category not found"},
      {"/transactions/bulk-update-category",
       {{"ids", {false}}, {"category_id", household_}},
       400,
       "Invalid transaction IDs"},
      {"/transactions/bulk-update-type",
       {{"ids", {id}}, {"type", "transfer"}},
       400,
       "Invalid transaction type. Must be \"income\" or \"expense\""},
      {"/transactions/bulk-update-type",
       {{"ids", {1.5}}, {"type", "income"}},
       400,
       "Invalid transaction IDs"},
  };
  // The cases share one row, so a refusal that wrote something would show in the checks after the
  // loop.
  for (const auto& c : cases) {
    const auto response = post(c.path, c.body);
    EXPECT_EQ(response.status, c.status) << c.path << " " << c.body.dump();
    EXPECT_EQ(response.json()["success"], false);
    EXPECT_EQ(response.json()["error"], c.error) << c.path << " " << c.body.dump();
  }
  const auto unchanged = find(id);
  // Must stop the test if the row is gone, since the next lines dereference it.
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->category_id, groceries_);
  EXPECT_EQ(unchanged->transaction_type, "expense");
}

TEST_F(BulkEditsTest, BodyCountsOnlyWhenSentAsJson) {
  const auto id = add({});
  // The body is valid JSON with a real id, but its content type is plain text. It is treated as if
  // no ids had been sent, and the row survives.
  const auto response =
      client_->send("POST", "/transactions/bulk-delete", json{{"ids", {id}}}.dump(), "text/plain");
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.json()["error"], "No transaction IDs provided");
  EXPECT_TRUE(find(id));
}

TEST_F(BulkEditsTest, DeleteTakesTheRowsWithTheirSharesAndCountsOnlyExistingOnes) {
  const auto split = add({.split = true});
  add_split(split, groceries_, "6.00");
  add_split(split, household_, "4.00");
  const auto archived = add({.archived = 2024});
  const auto kept = add({});
  // Mixes a number, a digit text and an id without a row. The two existing rows are counted,
  // archived or not, and 999 is passed over.
  const auto response =
      post("/transactions/bulk-delete", {{"ids", {split, std::to_string(archived), 999}}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.json()["deleted_count"], 2);
  EXPECT_EQ(response.json()["message"], "Successfully deleted 2 transaction(s)");
  EXPECT_FALSE(find(split));
  EXPECT_FALSE(find(archived));
  EXPECT_TRUE(find(kept));
  // Both shares must go with their transaction, or they would be left pointing at a row that no
  // longer exists.
  EXPECT_EQ(count("SELECT COUNT(*) FROM transaction_splits"), 0);
}

TEST_F(BulkEditsTest, RelabelStampsTheKindOfTheTargetAccount) {
  // The only Visa row is archived, which is still enough for "l:Visa" to name an existing account
  // and to supply its kind.
  add({.label = "Visa", .kind = "credit", .archived = 2024});
  const auto bank = add({.label = "Checking", .kind = "bank"});
  const auto archived = add({.archived = 2023});
  // The bank row has its own kind, "bank", which must be overwritten: a row's kind follows the
  // account it is moved to.
  auto response = post("/transactions/bulk-relabel-account",
                       {{"ids", {bank, archived}}, {"account", "l:Visa"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.json()["message"],
            "Assigned 2 transaction(s) to \"Visa\". 1 of them are archived.");
  EXPECT_EQ(response.json()["updated_count"], 2);
  EXPECT_EQ(response.json()["archived_count"], 1);
  EXPECT_EQ(find(bank)->account_name, "Visa");
  EXPECT_EQ(find(bank)->account_kind, "credit");

  // Labels are matched with their case, so "visa" is not the Visa account.
  EXPECT_EQ(
      post("/transactions/bulk-relabel-account", {{"ids", {bank}}, {"account", "l:visa"}}).status,
      404);
  // "n:" stands for no account. It clears the kind together with the name, so no kind is left
  // without an account.
  response = post("/transactions/bulk-relabel-account", {{"ids", {bank}}, {"account", "n:"}});
  EXPECT_EQ(response.json()["message"], "Removed the account label from 1 transaction(s).");
  EXPECT_FALSE(find(bank)->account_name);
  EXPECT_FALSE(find(bank)->account_kind);
}

TEST_F(BulkEditsTest, CategoryChangeSkipsSplitRowsAndTypeChangeDoesNot) {
  const auto first = add({});
  const auto second = add({});
  const auto split = add({.split = true});
  // The category id is sent as text here and as a number further down; both are accepted.
  auto response =
      post("/transactions/bulk-update-category",
           {{"ids", {first, second, split}}, {"category_id", std::to_string(household_)}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.json()["updated_count"], 2);
  EXPECT_EQ(response.json()["skipped_count"], 1);
  // The split row is skipped because its categories live in its shares, and the reply says so.
  // Without skipped rows the shorter message further down is used.
  EXPECT_EQ(
      response.json()["message"],
      "Updated 2 transaction(s) to \"Home Goods\". Skipped 1 split transaction(s) \u2014 edit "
      "those individually to change split categories.");
  EXPECT_EQ(find(first)->category_id, household_);
  EXPECT_EQ(find(split)->category_id, groceries_);

  response =
      post("/transactions/bulk-update-category", {{"ids", {first}}, {"category_id", groceries_}});
  EXPECT_EQ(response.json()["message"],
            "Successfully updated 1 transaction(s) to category \"Food Shop\"");

  // A type belongs to the whole transaction and not to its shares, so the split row is changed and
  // counted as well.
  response = post("/transactions/bulk-update-type", {{"ids", {first, split}}, {"type", "income"}});
  EXPECT_EQ(response.json()["message"], "Successfully updated 2 transaction(s) to type \"income\"");
  EXPECT_EQ(find(split)->transaction_type, "income");
}

TEST_F(BulkEditsTest, ManyIdsTravelAsOneValue) {
  // Far past SQLite's limit of bound variables.
  json ids = json::array();
  // Starts at 1000000 to stay clear of the id the new row gets, so exactly one of the 40001 ids
  // has a row and the count must be 1.
  for (int i = 0; i < 40000; ++i) ids.push_back(i + 1000000);
  const auto id = add({});
  ids.push_back(id);
  const auto response = post("/transactions/bulk-update-type", {{"ids", ids}, {"type", "income"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.json()["updated_count"], 1);
}

}  // namespace
