// The account picker's counts after each kind of change a person makes from the ledger.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ledger_http_fixture.h"

namespace {

using nlohmann::json;

class AccountRosterHttpTest : public ledger_test::LedgerHttpTest {
 protected:
  // The account field's name is a parameter because the two forms differ: adding posts
  // `account_choice` with a prefixed value such as "l:Visa", while editing posts `account_name`
  // with the bare label.
  web::Params form(const std::string& account_field, const std::string& account) const {
    return {{"amount", "4.00"},
            {"description", "Picker row"},
            {"date", "2025-03-04"},
            {"category_id", std::to_string(groceries_)},
            {"transaction_type", "expense"},
            {account_field, account}};
  }
};

TEST_F(AccountRosterHttpTest, ThePickerCountsFollowEveryChange) {
  const auto first = add({.label = "Visa"});
  // Filled in by the "add" step and captured by reference. The later steps build their request
  // bodies when they run, so they see the new row's id and not this 0.
  std::int64_t second = 0;
  // After `act`, the page must contain the texts in `shown` and none of those in `gone`. A text
  // such as "Cash (" stops at the bracket, so it rules the account out whatever its count.
  struct Step {
    const char* action;
    std::function<void()> act;
    std::vector<std::string> shown;
    std::vector<std::string> gone;
  };
  // The steps build on each other's rows and can't be reordered. The add gives Visa two rows, the
  // edit moves one to Cash and the relabel the other, then the two deletes take Cash from 2 to 1
  // to unlisted.
  const Step steps[] = {
      {"nothing yet", [] {}, {"Visa (1)"}, {"Cash ("}},
      {"add",
       [&] {
         EXPECT_EQ(client_->post_form("/transactions/add", form("account_choice", "l:Visa")).status,
                   302);
         second = count("SELECT MAX(id) FROM \"transaction\"");
       },
       {"Visa (2)"},
       {}},
      {"edit",
       [&] {
         const auto path = "/transactions/edit/" + std::to_string(first);
         EXPECT_EQ(client_->post_form(path, form("account_name", "Cash")).status, 302);
       },
       {"Visa (1)", "Cash (1)"},
       {}},
      {"relabel",
       [&] {
         const json body = {{"ids", {second}}, {"account", "l:Cash"}};
         EXPECT_EQ(client_->post_json("/transactions/bulk-relabel-account", body).status, 200);
       },
       {"Cash (2)"},
       {"Visa ("}},
      {"delete",
       [&] {
         const auto path = "/transactions/delete/" + std::to_string(first);
         EXPECT_EQ(client_->post_form(path, {}).status, 302);
       },
       {"Cash (1)"},
       {}},
      {"bulk delete",
       [&] {
         const json body = {{"ids", {second}}};
         EXPECT_EQ(client_->post_json("/transactions/bulk-delete", body).status, 200);
       },
       {},
       {"Cash ("}},
  };
  for (const auto& step : steps) {
    step.act();
    const std::string page = client_->get("/transactions/").body;
    for (const auto& text : step.shown) {
      EXPECT_NE(page.find(text), std::string::npos) << step.action << ": " << text;
    }
    for (const auto& text : step.gone) {
      EXPECT_EQ(page.find(text), std::string::npos) << step.action << ": " << text;
    }
  }
}

}  // namespace
