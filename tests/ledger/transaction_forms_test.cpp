#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <random>

#include "base/clock.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "ledger/categories/keyword_rules.h"
#include "ledger/editing/transaction_forms.h"
#include "support/refused_marks.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono;

TEST(TransactionFormsTest, NormalizesTags) {
  EXPECT_EQ(ledger::normalize_tags("food, #Fun ,, travel"), "#food,#Fun,#travel");
  EXPECT_EQ(ledger::normalize_tags(" , ,"), "");
  EXPECT_EQ(ledger::normalize_tags("a,a"), "#a,#a");
}

TEST(TransactionFormsTest, SafeReturnTargets) {
  const std::string host = "127.0.0.1:5000";
  struct Case {
    const char* raw;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {"/transactions/?page=2&account=l%3AIsland", "/transactions/?page=2&account=l%3AIsland"},
      {"http://127.0.0.1:5000/transactions/?page=2#top", "/transactions/?page=2"},
      {"HTTPS://127.0.0.1:5000/x", "/x"},
      {"", std::nullopt},
      {"//evil.example/", std::nullopt},
      {"/\\evil.example", std::nullopt},
      {"/\t/evil.example", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"ftp://127.0.0.1:5000/x", std::nullopt},
      {"transactions/", std::nullopt},
      {"http://evil.example/x", std::nullopt},
      {"http://127.0.0.1:5000@evil.example/x", std::nullopt},
      {"http://user@127.0.0.1:5000/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ledger::safe_return_to(c.raw, host), c.answer) << c.raw;
}

TEST(TransactionFormsTest, SplitRules) {
  const auto rows =
      ledger::parse_split_rows({"1", "2", "", "3"}, {"60.004", "40", ""}, {" note ", ""}, {}).rows;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].amount, base::Decimal("60.00"));
  EXPECT_EQ(rows[0].notes, "note");
  EXPECT_FALSE(rows[1].notes);
  // A share that does not read names its place; the thousands form reads.
  // A share needs a chosen category once it has an amount; without an amount it is passed over.
  for (const char* category : {"x", "", " "}) {
    const auto bad_category = ledger::parse_split_rows({"4", category}, {"1", "1"}, {}, {});
    EXPECT_TRUE(bad_category.rows.empty()) << category;
    EXPECT_EQ(bad_category.error, "Share 2: choose a category from the list.") << category;
    EXPECT_EQ(bad_category.refused_share, 1u) << category;
    EXPECT_FALSE(bad_category.refused_amount) << category;
  }
  EXPECT_EQ(ledger::parse_split_rows({"4", "5"}, {"1", ""}, {}, {}).rows.size(), 1u);
  const auto bad_amount = ledger::parse_split_rows({"4", "5"}, {"abc", "1"}, {}, {});
  EXPECT_EQ(bad_amount.error,
            "Share 1: \"abc\" is not an amount. Type it like 1,234.56 or -12.50.");
  const auto grouped = ledger::parse_split_rows({"4"}, {"1,200.005"}, {}, {});
  EXPECT_EQ(grouped.rows.at(0).amount, base::Decimal("1200.01"));
}

TEST(TransactionFormsTest, ReceiptFilesStayInsideTheFolder) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("corbalt_receipts_" + std::to_string(std::random_device{}()));
  const std::vector<std::string> allowed{"gif", "jpg", "jpeg", "png", "pdf"};
  EXPECT_TRUE(ledger::allowed_receipt("scan.JPG", allowed));
  EXPECT_FALSE(ledger::allowed_receipt("scan.heic", allowed));
  EXPECT_FALSE(ledger::allowed_receipt("jpg", allowed));

  base::Clock::set_fixed_local(local_days{2025y / March / 15} + 12h);
  const auto first = ledger::store_receipt(folder, "../../etc/My Scan.png", "a");
  const auto second = ledger::store_receipt(folder, "../../etc/My Scan.png", "b");
  const auto page_receipt = ledger::save_receipt_image(folder, "..\\C:\\Bon réçu.JPG", "c");
  // A very long sent name is cut, its extension kept; the file is written.
  const auto long_name = ledger::store_receipt(folder, std::string(300, 'r') + ".jpeg", "d");
  EXPECT_EQ(long_name, "uploads/receipt_20250315120000_" + std::string(95, 'r') + ".jpeg");
  EXPECT_TRUE(std::filesystem::exists(*ledger::receipt_path(folder, long_name)));
  const auto no_extension = ledger::save_receipt_image(folder, std::string(300, 'x'), "e");
  EXPECT_LE(no_extension.size(), 200u);
  base::Clock::reset();
  EXPECT_EQ(page_receipt, "uploads/receipts/receipt_20250315_120000_Bon_recu.JPG");
  EXPECT_TRUE(std::filesystem::exists(*ledger::receipt_path(folder, page_receipt)));
  EXPECT_EQ(first, "uploads/receipt_20250315120000_My_Scan.png");
  EXPECT_NE(first, second);  // a clash gets a new name, nothing is overwritten
  EXPECT_TRUE(std::filesystem::exists(*ledger::receipt_path(folder, first)));
  EXPECT_EQ(ledger::receipt_path(folder, "uploads/receipts/r.png"), folder / "receipts/r.png");
  for (const char* outside : {"uploads/../secret", "/etc/passwd", "uploads/a\\b", "uploads/"}) {
    EXPECT_FALSE(ledger::receipt_path(folder, outside)) << outside;
  }
  std::filesystem::remove_all(folder);
}

class TransactionRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");
    db::Session session(app_.database());
    for (const char* name : {"Test Shop", "Test Home"}) {
      core::Category c;
      c.name = name;
      c.insert(session);
      categories_.push_back(c.id);
    }
    session.commit();
  }
  web::Params fields(const char* amount, const char* description = "Costco run") {
    return {{"amount", amount},
            {"description", description},
            {"date", "2025-03-10"},
            {"category_id", std::to_string(categories_[0])},
            {"transaction_type", "expense"}};
  }
  core::Transaction stored(std::int64_t id) {
    db::Session session(app_.database());
    return *core::Transaction::find(session, id);
  }
  std::int64_t last_id() {
    db::Session session(app_.database());
    return session.scalar_int("SELECT MAX(id) FROM \"transaction\"").value_or(0);
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::vector<std::int64_t> categories_;
};

TEST_F(TransactionRoutesTest, AddStoresRoundedAmountTagsAccountAndRule) {
  {
    db::Session session(app_.database());
    core::Transaction t;
    t.amount = base::Decimal(1);
    t.category_id = categories_[1];
    t.transaction_type = "expense";
    t.account_name = "Island";
    core::insert_transaction(session, t);
    session.commit();
  }
  auto form = fields("12.345");
  form.add("tags", "food, #Fun ,, travel");
  form.add("account_choice", "new:");
  form.add("new_account_name", "  island ");
  form.add("create_mapping", "true");
  form.add("mapping_keyword", " costco ");
  const auto response = client_->post_form("/transactions/add", form);
  ASSERT_EQ(response.status, 302) << response.body;
  const auto id = last_id();
  EXPECT_EQ(response.location(), "/transactions/?highlight_id=" + std::to_string(id));
  const auto t = stored(id);
  EXPECT_EQ(t.amount, base::Decimal("12.35"));
  EXPECT_EQ(t.tags, "#food,#Fun,#travel");
  EXPECT_EQ(t.account_name, "Island");
  EXPECT_EQ(t.payment_method, "debit_card");
  db::Session session(app_.database());
  EXPECT_EQ(ledger::find_matching_category(session, "COSTCO WHOLESALE #12"), categories_[0]);
  EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM learned_tag_association WHERE tag = '#Fun'"),
            2);  // "costco" and "run"

  const auto page = client_->get("/transactions/");
  EXPECT_NE(page.body.find("Used your existing account &quot;Island&quot;"), std::string::npos);
  EXPECT_NE(page.body.find("Category mapping created: &quot;COSTCO&quot;"), std::string::npos);
}

TEST_F(TransactionRoutesTest, AddReadsTypedAmountsToTheCent) {
  const struct {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"1,200.00", "1200.00"}, {"$1,234.56", "1234.56"},         {"-$5", "-5.00"},
      {"61,98", "61.98"},      {"1.234,56", "1234.56"},          {" 12.345 ", "12.35"},
      {"(12.50)", "-12.50"},   {"99,999,999.99", "99999999.99"},
  };
  for (const auto& c : cases) {
    const auto response = client_->post_form("/transactions/add", fields(c.typed));
    ASSERT_EQ(response.status, 302) << c.typed;
    EXPECT_EQ(stored(last_id()).amount.to_string(), c.stored) << c.typed;
  }
}

TEST_F(TransactionRoutesTest, AddRefusesWhatDoesNotReadAndKeepsTheForm) {
  auto missing = fields("1");
  missing.erase("date");
  EXPECT_EQ(client_->post_form("/transactions/add", missing).status, 400);
  const struct {
    const char* field;
    const char* value;
    const char* message;
  } cases[] = {
      {"amount", "ten", "Amount: &quot;ten&quot; is not an amount."},
      {"amount", "12,5", "Amount: &quot;12,5&quot; is not an amount."},
      {"amount", "", "Amount: Enter an amount."},
      {"amount", "99999999999999999999.999", "Amounts must be between -99,999,999.99"},
      {"amount", "-100000000", "Amounts must be between -99,999,999.99"},
      {"date", "2024-02-30", "Date: &quot;2024-02-30&quot; is not a date."},
      {"date", "0000-01-01", "is not a date"},
      {"date", "10000-01-01", "is not a date"},
      {"category_id", "", "Category: choose one from the list."},
      {"category_id", "abc", "Category: choose one from the list."},
      {"category_id", "999", "Category: choose one from the list."},
      {"income_source_id", "x", "Income source: choose one from the list."},
  };
  for (const auto& c : cases) {
    auto form = fields("1,200.00", "Costco & co");
    form.set(c.field, c.value);
    form.add("tags", "#food");
    form.add("notes", "kept note");
    form.set("transaction_type", "income");
    form.add("payment_method", "cash");
    form.add("mapping_keyword", "COSTCO");
    const auto page = client_->post_form("/transactions/add", form);
    EXPECT_EQ(page.status, 400) << c.value;
    EXPECT_NE(page.body.find(c.message), std::string::npos) << c.value;
    // Everything typed comes back.
    for (const std::string kept :
         {"value=\"Costco &amp; co\"", "value=\"#food\"", ">kept note</textarea>",
          "value=\"income\" selected", "value=\"cash\" selected", "value=\"COSTCO\""}) {
      EXPECT_NE(page.body.find(kept), std::string::npos) << c.value << ": " << kept;
    }
    if (std::string(c.field) != "amount") {
      EXPECT_NE(page.body.find("value=\"1,200.00\""), std::string::npos) << c.value;
    }
  }
  EXPECT_EQ(last_id(), 0);
}

TEST_F(TransactionRoutesTest, TheCategoryStartsUnchosenUnlessARuleSuggestsOne) {
  const auto category_picker = [](const std::string& page) {
    const auto start = page.find("id=\"category_id\"");
    return page.substr(start, page.find("</select>", start) - start);
  };
  const std::string opened = category_picker(client_->get("/transactions/add").body);
  EXPECT_NE(opened.find("<option value=\"\">Choose a category</option>"), std::string::npos);
  EXPECT_EQ(opened.find(" selected"), std::string::npos) << opened;
  {
    db::Session session(app_.database());
    ledger::CategoryMapping rule{0, "COSTCO", categories_[1], std::nullopt};
    rule.insert(session);
    session.commit();
  }
  const std::string home = std::to_string(categories_[1]);
  // Offered while the description is typed...
  EXPECT_EQ(client_->get("/transactions/api/suggest-category?description=Costco%20run").body,
            "{\"category_id\":" + home + "}");
  EXPECT_EQ(client_->get("/transactions/api/suggest-category?description=Corner%20shop").body,
            "{\"category_id\":null}");
  // ...chosen on a form that comes back refused for another field...
  auto left = fields("ten");
  left.set("category_id", "");
  const std::string refused = category_picker(client_->post_form("/transactions/add", left).body);
  EXPECT_NE(refused.find("<option value=\"" + home + "\" selected>"), std::string::npos);
  // ...and taken when the picker was left on the placeholder.
  left.set("amount", "7.00");
  ASSERT_EQ(client_->post_form("/transactions/add", left).status, 302);
  EXPECT_EQ(stored(last_id()).category_id, categories_[1]);
}

TEST_F(TransactionRoutesTest, AReceiptWithAVeryLongNameIsStored) {
  const std::string name = std::string(300, 'a') + ".png";
  const auto response = client_->post_multipart("/transactions/add", fields("4.20"),
                                                {{"receipt_image", name, "image/png", "png"}});
  ASSERT_EQ(response.status, 302) << response.body.substr(0, 500);
  const auto receipt = stored(last_id()).receipt_image;
  ASSERT_TRUE(receipt);
  EXPECT_LE(receipt->size(), 200u);
  EXPECT_TRUE(receipt->ends_with(".png"));
}

TEST_F(TransactionRoutesTest, DatesAreStoredAsTyped) {
  for (const char* day : {"2262-04-12", "3025-06-01", "1500-01-01", "0001-01-01", "9999-12-31"}) {
    auto form = fields("1");
    form.set("date", day);
    ASSERT_EQ(client_->post_form("/transactions/add", form).status, 302) << day;
    db::Session session(app_.database());
    auto row = session.query("SELECT date FROM \"transaction\" WHERE id = ?", last_id());
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.get_text(0), std::string(day) + " 00:00:00.000000");
  }
  EXPECT_EQ(client_->get("/transactions/view-all").status, 200);
}

TEST_F(TransactionRoutesTest, EditSplitsAndReturnTargets) {
  client_->post_form("/transactions/add", fields("100.00"));
  const auto id = last_id();
  const std::string path = "/transactions/edit/" + std::to_string(id);
  {
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (?, ?, ?)", id,
        "Paper towels", base::Decimal("7.5"));
    session.execute(
        "INSERT INTO bill_items (transaction_id, line_description, amount) VALUES (?, ?, ?)", id,
        "Delivery fee", base::Decimal("2"));
    session.commit();
  }
  const auto edit_page = client_->get(path);
  EXPECT_EQ(edit_page.status, 200);
  // The lines are listed in the forms that change them.
  EXPECT_NE(edit_page.body.find("value=\"Paper towels\""), std::string::npos);
  EXPECT_NE(edit_page.body.find("value=\"7.50\""), std::string::npos);
  EXPECT_NE(edit_page.body.find("value=\"Delivery fee\""), std::string::npos);
  EXPECT_EQ(client_->get("/transactions/edit/999").status, 404);
  // A new share opens on "Choose a category", as the add form does: no category is chosen for it.
  const std::string share = edit_page.body.substr(edit_page.body.find("id=\"split-row-template\""));
  const std::string new_share = share.substr(0, share.find("</template>"));
  EXPECT_NE(new_share.find("<option value=\"\">Choose a category</option>"), std::string::npos);
  EXPECT_EQ(new_share.find(" selected"), std::string::npos);

  auto mismatch = fields("100.00", "Changed");
  for (const auto& [category, amount] : {std::pair{0, "60.00"}, std::pair{1, "30.00"}}) {
    mismatch.add("split_category_ids[]", std::to_string(categories_[category]));
    mismatch.add("split_amounts[]", amount);
  }
  mismatch.add("split_notes[]", "milk");
  const auto refused = client_->post_form(path, mismatch);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("Split amounts must equal the transaction total."),
            std::string::npos);
  // The typed shares and the changed description come back; nothing is saved.
  EXPECT_NE(refused.body.find("value=\"Changed\""), std::string::npos);
  EXPECT_NE(refused.body.find("name=\"split_amounts[]\" value=\"60.00\""), std::string::npos);
  EXPECT_NE(refused.body.find("name=\"split_amounts[]\" value=\"30.00\""), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"milk\""), std::string::npos);
  EXPECT_EQ(stored(id).description, "Costco run");
  auto bad_share = mismatch;
  bad_share.set("split_amounts[]", "lots");
  const auto unread = client_->post_form(path, bad_share);
  EXPECT_EQ(unread.status, 400);
  EXPECT_NE(unread.body.find("Share 1: &quot;lots&quot; is not an amount."), std::string::npos);
  EXPECT_FALSE(stored(id).is_split);
  // A share naming a category that is not in the ledger (none, or one deleted meanwhile), or with
  // its amount typed and its picker left on "Choose a category", is refused in its own select,
  // before the database would refuse it; the rule asked for is left.
  for (const char* gone : {"0", "999", ""}) {
    auto stale = fields("100.00", "Changed");
    stale.add("create_mapping", "true");
    stale.add("mapping_keyword", "costco");
    for (const auto& [category, amount] :
         {std::pair<std::string, const char*>{gone, "60.00"},
          std::pair<std::string, const char*>{std::to_string(categories_[1]), "40.00"}}) {
      stale.add("split_category_ids[]", category);
      stale.add("split_amounts[]", amount);
    }
    const auto page = client_->post_form(path, stale);
    EXPECT_EQ(page.status, 400) << gone;
    EXPECT_NE(page.body.find("Share 1: choose a category from the list."), std::string::npos);
    EXPECT_EQ(page.body.find("Cannot create mapping"), std::string::npos) << gone;
    EXPECT_EQ(test_support::marked_fields(page.body),
              std::vector<std::string>{path + "|split_category_ids[]"})
        << gone;
    EXPECT_NE(page.body.find("name=\"split_amounts[]\" value=\"60.00\""), std::string::npos);
  }
  EXPECT_EQ(stored(id).description, "Costco run");
  EXPECT_FALSE(stored(id).is_split);

  auto split = fields("100.00", "Changed");
  split.set("category_id", std::to_string(categories_[0]));
  split.add("tags", "#B");
  split.add("return_to", "//evil.example/");
  for (const auto& [category, amount] : {std::pair{0, "40.00"}, std::pair{1, "60.00"}}) {
    split.add("split_category_ids[]", std::to_string(categories_[category]));
    split.add("split_amounts[]", amount);
  }
  const auto saved = client_->post_form(path, split);
  EXPECT_EQ(saved.location(), "/transactions/");
  auto t = stored(id);
  EXPECT_TRUE(t.is_split);
  EXPECT_EQ(t.category_id, categories_[1]);
  EXPECT_EQ(t.description, "Changed");
  {
    db::Session session(app_.database());
    const std::int64_t ids[] = {id};
    EXPECT_EQ(core::TransactionSplit::load_for(session, ids).size(), 2u);
  }

  auto cancel = fields("100.00", "Changed");
  cancel.add("cancel_split", "1");
  cancel.add("account_name", "Visa ");
  cancel.add("return_to", "/transactions/?page=2");
  EXPECT_EQ(client_->post_form(path, cancel).location(), "/transactions/?page=2");
  t = stored(id);
  EXPECT_FALSE(t.is_split);
  EXPECT_EQ(t.account_name, "Visa ");
}

TEST_F(TransactionRoutesTest, DeleteAndGroceryPage) {
  client_->post_form("/transactions/add", fields("5"));
  const auto id = last_id();
  EXPECT_EQ(client_->post_form("/transactions/delete/" + std::to_string(id), {}).status, 302);
  EXPECT_EQ(last_id(), 0);
  EXPECT_EQ(client_->post_form("/transactions/delete/" + std::to_string(id), {}).status, 404);
  EXPECT_EQ(client_->get("/transactions/upload-grocery").status, 200);
  EXPECT_EQ(client_->post_form("/transactions/upload-grocery", {}).location(), "/transactions/");
}

TEST_F(TransactionRoutesTest, IncomeSourcesOnTheFormsAndTheirLink) {
  std::int64_t salary = 0, retired = 0;
  {
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO income_source (name, amount, frequency, active) VALUES "
        "('Zeta pay', 10, 'monthly', 1), ('Old job', 10, 'monthly', 0), "
        "('Acme salary', 10, 'monthly', 1)");
    salary = *session.scalar_int("SELECT id FROM income_source WHERE name = 'Acme salary'");
    retired = *session.scalar_int("SELECT id FROM income_source WHERE name = 'Old job'");
    session.commit();
  }
  const auto add_page = client_->get("/transactions/add").body;
  const auto acme = add_page.find(">Acme salary<");
  ASSERT_NE(acme, std::string::npos);
  EXPECT_LT(acme, add_page.find(">Zeta pay<")) << "ordered by name";
  EXPECT_EQ(add_page.find("Old job"), std::string::npos) << "only active sources";

  auto form = fields("2500.00", "Pay day");
  form.set("transaction_type", "income");
  form.add("income_source_id", std::to_string(salary));
  client_->post_form("/transactions/add", form);
  const auto id = last_id();
  EXPECT_EQ(stored(id).income_source_id, salary);

  // A link to a source that is no longer active stays on the edit form and survives a save.
  {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET income_source_id = ? WHERE id = ?", retired, id);
    session.commit();
  }
  const std::string path = "/transactions/edit/" + std::to_string(id);
  EXPECT_NE(client_->get(path).body.find("selected>Old job<"), std::string::npos);
  form.set("income_source_id", std::to_string(retired));
  client_->post_form(path, form);
  EXPECT_EQ(stored(id).income_source_id, retired);
  form.set("income_source_id", "");
  client_->post_form(path, form);
  EXPECT_FALSE(stored(id).income_source_id);
}

}  // namespace
