// Single receipt items and bill lines from the edit page, the list, the JSON items view,
// the notes dialog's search and the review mark, over HTTP.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/settings/config.h"
#include "receipt_pages_support.h"
#include "support/refused_marks.h"

namespace {

using receipts_test::contains;
using test_support::marked_fields;

// Whether the page shows each posted value (but a blank one) in its field.
bool shows_typed(const std::string& page, const web::Params& fields) {
  // The name and value attributes must stand side by side in the page, as in name="price"
  // value="abc". The value is searched for unescaped, so cases should avoid characters that HTML
  // would escape.
  for (const auto& [name, value] : fields) {
    if (!base::trim(value).empty() &&
        !contains(page, "name=\"" + name + "\" value=\"" + value + "\""))
      return false;
  }
  return true;
}

// Each test starts with one transaction, Power Co, whose edit page is where refusals and most
// changes lead back to. Tests put rows straight into the database, act through HTTP requests, and
// then check the redirect, the page after it and the stored rows.
class ItemLinesTest : public receipts_test::ReceiptPagesTest {
 protected:
  void SetUp() override {
    ReceiptPagesTest::SetUp();
    id_ = add_transaction("Power Co", "80.00", "2025-03-01");
    edit_ = "/transactions/edit/" + std::to_string(id_);
  }
  // The table name decides the column names, since receipt items and bill lines store the same
  // three facts under different ones. The commit makes the row visible to the requests that
  // follow.
  void add_row(const char* table, const char* name, const char* money, std::optional<int> line) {
    db::Session session(app_.database());
    const std::string sql = std::string("INSERT INTO ") + table +
                            (std::string(table) == "receipt_items"
                                 ? " (transaction_id, item_name, total_price, line_number)"
                                 : " (transaction_id, line_description, amount, line_number)") +
                            " VALUES (?, ?, ?, ?)";
    session.execute(sql, id_, name, base::Decimal(money), line);
    session.commit();
  }
  // Joins the rows in id order into one string, so a single comparison covers content, count and
  // order. Amounts appear as SQLite prints the stored number: 4.50 reads back as 4.5 and 2.00 as
  // 2.
  std::string lines(const char* table, const char* columns) {
    return text(std::string("SELECT group_concat(") + columns + ", ' ') FROM (SELECT * FROM " +
                table + " ORDER BY id)");
  }

  std::int64_t id_ = 0;
  std::string edit_;
};

TEST_F(ItemLinesTest, ReceiptItemsAddEditDelete) {
  add_row("receipt_items", "Milk", "3.99", 1);
  add_row("receipt_items", "Eggs", "4.50", 2);
  // The jump from 2 to 5 tells two numbering rules apart: the next line must get 6, the highest
  // plus one, and not 4, the count plus one.
  add_row("receipt_items", "Jam", "2.00", 5);
  struct Case {
    web::Params fields;
    const char* flash;
    const char* marked;
  };
  // The first case has two faults, and only the price is reported, so the numbers are parsed
  // before the name is checked. The last case has no price at all and gets the message for zero,
  // not the one for a bad format.
  const Case refusals[] = {
      {{{"item_name", ""}, {"price", "abc"}}, "Invalid quantity or price format", "price"},
      {{{"item_name", "Tea"}, {"quantity", "two"}, {"price", "1.00"}},
       "Invalid quantity or price format",
       "quantity"},
      {{{"item_name", "  "}, {"price", "1.00"}}, "Item name is required", "item_name"},
      {{{"item_name", "Tea"}, {"price", "0"}}, "Price must be greater than zero", "price"},
      {{{"item_name", "Tea"}}, "Price must be greater than zero", "price"},
  };
  const std::string add = "/receipts/item/add/" + std::to_string(id_);
  for (const auto& c : refusals) {
    const auto refused = post(add, c.fields);
    EXPECT_EQ(refused.location(), edit_);
    const std::string page = follow(refused);
    EXPECT_TRUE(contains(page, c.flash)) << c.flash;
    // A mark is written as the form's action, a bar and the field name. Comparing the whole list
    // also proves that no other form on the page is marked.
    EXPECT_EQ(marked_fields(page), std::vector<std::string>{add + "|" + c.marked}) << c.flash;
    EXPECT_TRUE(shows_typed(page, c.fields)) << c.flash;
  }
  // A refused line of the list marks that line alone and shows it as typed.
  const auto eggs = scalar("SELECT id FROM receipt_items WHERE item_name = 'Eggs'");
  const std::string edit_eggs = "/receipts/item/edit/" + std::to_string(eggs);
  // The quantity and name are acceptable here, so the zero price is the only reason for the
  // refusal.
  const web::Params duck = {{"item_name", "Duck eggs"}, {"quantity", "6"}, {"price", "0"}};
  const std::string refused_line = follow(post(edit_eggs, duck));
  EXPECT_EQ(marked_fields(refused_line), std::vector<std::string>{edit_eggs + "|price"});
  EXPECT_TRUE(shows_typed(refused_line, duck));
  EXPECT_TRUE(contains(refused_line, "name=\"item_name\" value=\"Milk\""));
  // The delete button still carries the stored name, not the refused "Duck eggs".
  EXPECT_TRUE(contains(refused_line, "aria-label=\"Delete Eggs\""));
  EXPECT_TRUE(marked_fields(client_->get(edit_).body).empty()) << "shown once";
  // The name is posted with spaces around it and the price with three decimals; they are stored as
  // "Tea" and 3.46. The Referer names this server's own host and port, so the redirect returns to
  // the list instead of the edit page.
  const auto added = post(add, {{"item_name", " Tea "}, {"quantity", "2"}, {"price", "3.456"}},
                          {{"Referer", "http://" + client_->host() + ":" +
                                           std::to_string(app_.port()) + "/receipts/all"}});
  EXPECT_EQ(added.location(), "/receipts/all");
  EXPECT_TRUE(contains(follow(added), "Added item: Tea ($3.46)"));
  EXPECT_EQ(lines("receipt_items", "item_name || ':' || total_price || ':' || line_number"),
            "Milk:3.99:1 Eggs:4.5:2 Jam:2:5 Tea:3.46:6");

  const auto tea = scalar("SELECT id FROM receipt_items WHERE item_name = 'Tea'");
  // A Referer from another site is not followed.
  const auto edited = post("/receipts/item/edit/" + std::to_string(tea),
                           {{"item_name", "Green tea"}, {"quantity", "1"}, {"price", "4"}},
                           {{"Referer", "https://evil.example/phish"}});
  EXPECT_EQ(edited.location(), edit_);
  // The message needs the old name as well as the new one, so the old one has to be read before
  // the row is overwritten.
  EXPECT_TRUE(contains(follow(edited), "Updated item: Tea \xE2\x86\x92 Green tea ($4.00)"));

  const auto deleted = post("/receipts/item/delete/" + std::to_string(tea));
  EXPECT_TRUE(contains(follow(deleted), "Deleted item: Green tea"));
  const auto unknown = post("/receipts/item/delete/999");
  // An unknown item belongs to no transaction, so there is no edit page to return to and the
  // redirect goes to the transaction list.
  EXPECT_EQ(unknown.location(), "/transactions/");
  EXPECT_TRUE(contains(follow(unknown), "Error deleting item: "));
  EXPECT_TRUE(contains(follow(post("/receipts/item/add/999", {{"item_name", "X"}, {"price", "1"}})),
                       "Error adding item: "));

  // Without the form token nothing changes.
  const auto stale = client_->post_form("/receipts/delete/" + std::to_string(id_), {});
  EXPECT_TRUE(contains(follow(stale), "This form has expired"));
  // Milk, Eggs and Jam remain; the tea was deleted above.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM receipt_items"), 3);
  {
    db::Session session(app_.database());
    // Gives the transaction an image path, so that the deletion below can be seen to clear it.
    session.execute("UPDATE \"transaction\" SET receipt_image = 'uploads/receipts/r.jpg'");
    session.commit();
  }
  const auto all = post("/receipts/delete/" + std::to_string(id_));
  EXPECT_EQ(all.location(), "/receipts/all");
  EXPECT_TRUE(contains(follow(all), "Successfully deleted 3 receipt items from transaction."));
  EXPECT_EQ(text("SELECT COALESCE(receipt_image, 'none') FROM \"transaction\""), "none");
  // MAX over an empty table is NULL, which the helper reports as -1, so this checks that no item
  // is left.
  EXPECT_EQ(scalar("SELECT MAX(line_number) FROM receipt_items"), -1);
  post(add, {{"item_name", "First"}, {"price", "1"}});
  // With no lines left, numbering starts again at 1.
  EXPECT_EQ(scalar("SELECT line_number FROM receipt_items"), 1);
}

TEST_F(ItemLinesTest, BillLines) {
  add_row("bill_items", "Base charge", "20.00", 1);
  add_row("bill_items", "Usage", "55.00", 3);
  // A receipt item with a bill line's id: a refusal marks the line of its own kind only.
  add_row("receipt_items", "Meter", "1.00", 1);
  const std::string add = "/bills/item/add/" + std::to_string(id_);
  // The marked text doubles as the address to post to: the part before the bar is the form's
  // action. The last case edits the stored Base charge line, while the others try to add a new
  // one.
  const struct {
    web::Params fields;
    const char* flash;
    std::string marked;
  } refusals[] = {
      {{{"line_description", "Tax"}, {"amount", "ten"}, {"item_category", "Fees"}},
       "Invalid amount format",
       add + "|amount"},
      {{{"line_description", ""}, {"amount", "5"}},
       "Line description is required",
       add + "|line_description"},
      {{{"line_description", "Tax"}, {"amount", "-5"}},
       "Amount must be greater than zero",
       add + "|amount"},
      {{{"line_description", "Base"}, {"amount", "x"}, {"item_category", "Fixed"}},
       "Invalid amount format",
       "/bills/item/edit/" + text("SELECT MIN(id) FROM bill_items") + "|amount"},
  };
  for (const auto& c : refusals) {
    // For example, "/bills/item/add/7|amount" is cut to "/bills/item/add/7".
    const std::string path = c.marked.substr(0, c.marked.find('|'));
    const std::string page = follow(post(path, c.fields));
    EXPECT_TRUE(contains(page, c.flash)) << c.flash;
    EXPECT_EQ(marked_fields(page), std::vector<std::string>{c.marked}) << c.flash;
    EXPECT_TRUE(shows_typed(page, c.fields)) << c.flash;
  }
  // Neither the refused additions nor the refused edit of Base charge reached the table.
  EXPECT_EQ(lines("bill_items", "line_description || ':' || amount"), "Base charge:20 Usage:55");
  // The new line gets number 4, one above the highest, although only two lines exist. Its category
  // is stored without the surrounding spaces.
  post(add, {{"line_description", "Tax"}, {"amount", "5"}, {"item_category", " Fees "}});
  EXPECT_EQ(lines("bill_items",
                  "line_description || ':' || line_number || ':' || "
                  "COALESCE(item_category, '-')"),
            "Base charge:1:- Usage:3:- Tax:4:Fees");
  const auto tax = scalar("SELECT id FROM bill_items WHERE line_description = 'Tax'");
  const auto edited =
      post("/bills/item/edit/" + std::to_string(tax),
           {{"line_description", "Sales tax"}, {"amount", "5.5"}, {"item_category", ""}});
  EXPECT_TRUE(contains(follow(edited), "Updated item: Tax \xE2\x86\x92 Sales tax ($5.50)"));
  // COALESCE replaces only NULL, so "none" proves that the blank category was stored as NULL and
  // not as empty text.
  EXPECT_EQ(text("SELECT COALESCE(item_category, 'none') FROM bill_items WHERE id = " +
                 std::to_string(tax)),
            "none");

  // The stored bill document goes only when it lies inside the static folder.
  const std::filesystem::path static_folder = app_.folder() / "static";
  // Seen from the static folder, '../keep.pdf' is this file. It has to exist beforehand, or its
  // survival could not be checked.
  const auto outside = app_.folder() / "keep.pdf";
  std::ofstream(outside) << "x";
  {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET bill_document = '../keep.pdf'");
    session.commit();
  }
  const auto removed = post("/bills/delete/" + std::to_string(id_));
  EXPECT_EQ(removed.location(), edit_);
  EXPECT_TRUE(contains(follow(removed), "Bill items deleted successfully"));
  EXPECT_TRUE(std::filesystem::exists(outside));
  // The transaction lets go of the document even though the file itself was left in place.
  EXPECT_EQ(text("SELECT COALESCE(bill_document, 'none') FROM \"transaction\""), "none");
  // The first call removed the lines and the document reference, so a repeat finds nothing to
  // delete and says so.
  EXPECT_TRUE(contains(follow(post("/bills/delete/" + std::to_string(id_))),
                       "No bill items attached to this transaction"));
  EXPECT_EQ(post("/bills/delete/999").status, 404);
}

TEST_F(ItemLinesTest, OldBillAddressesLeadToTheReceiptPages) {
  // The query string has to survive the redirect, or the upload page would lose the transaction it
  // was opened for.
  EXPECT_EQ(client_->get("/bills/upload?transaction_id=42").location(),
            "/receipts/upload?transaction_id=42");
  EXPECT_EQ(client_->get("/bills/upload").location(), "/receipts/upload");
  EXPECT_EQ(client_->get("/bills/review").location(), "/receipts/review");
  EXPECT_EQ(client_->get("/bills/all").location(), "/receipts/all");
}

TEST_F(ItemLinesTest, ListAndJsonViews) {
  add_row("receipt_items", "Milk", "3.5", 2);
  // A transaction without any lines, there to show that the list leaves it out.
  const auto other = add_transaction("No lines", "1.00", "2025-03-02");
  const std::string list = client_->get("/receipts/all").body;
  EXPECT_TRUE(contains(list, "data-transaction-id=\"" + std::to_string(id_) + "\""));
  EXPECT_FALSE(contains(list, "data-transaction-id=\"" + std::to_string(other) + "\""));

  const auto view = client_->get("/receipts/view/" + std::to_string(id_));
  // The whole object is compared, so an added or renamed key fails too. Money is sent as text with
  // two decimals, 3.5 becoming "3.50", while the quantity is a number and reads 1.0 although the
  // row was added without one.
  EXPECT_EQ(view.json(), (nlohmann::json{{"transaction_id", id_},
                                         {"store_name", "Power Co"},
                                         {"date", "2025-03-01"},
                                         {"total", "80.00"},
                                         {"image_path", nullptr},
                                         {"items",
                                          {{{"id", scalar("SELECT id FROM receipt_items")},
                                            {"item_name", "Milk"},
                                            {"quantity", 1.0},
                                            {"total_price", "3.50"},
                                            {"line_number", 2}}}}}));
  EXPECT_EQ(client_->get("/receipts/view/999").status, 404);

  EXPECT_EQ(client_->post_form("/receipts/mark-reviewed/" + std::to_string(id_), {}).status, 400)
      << "JSON calls only";
  // The same address called with JSON gets past the 400, and the unknown transaction then shows up
  // as a failure in the reply.
  const auto mark = client_->post_json("/receipts/mark-reviewed/999", nlohmann::json::object());
  EXPECT_EQ(mark.status, 500);
  EXPECT_EQ(mark.json()["success"], false);
  {
    db::Session session(app_.database());
    // Starts from 0, so the 1 read at the end can only come from the call.
    session.execute("UPDATE \"transaction\" SET receipt_reviewed = 0");
    session.commit();
  }
  EXPECT_EQ(
      client_->post_json("/receipts/mark-reviewed/" + std::to_string(id_), nlohmann::json::object())
          .json(),
      (nlohmann::json{{"success", true}}));
  EXPECT_EQ(
      scalar("SELECT receipt_reviewed FROM \"transaction\" WHERE id = " + std::to_string(id_)), 1);
}

TEST_F(ItemLinesTest, NotesDialogSearch) {
  add_transaction("Old purchase", "9.00", "2024-12-09");  // 91 days before 2025-03-10
  add_transaction("Hardware Barn", "12.34", "2025-02-01");
  const auto search = [this](const std::string& term) {
    std::vector<std::string> found;
    const nlohmann::json answer =
        client_->post_json("/receipts/search_transactions", {{"search_term", term}}).json();
    // The answer is const, and reading a missing key from a const JSON object is undefined. The
    // reply therefore has to carry a "transactions" list even when nothing is found.
    for (const auto& t : answer["transactions"]) {
      found.push_back(t["description"].get<std::string>());
    }
    return found;
  };
  // "Hardware Barn" contains this letter, so the empty result means that a single character is too
  // short to search for.
  EXPECT_THAT(search("h"), ::testing::IsEmpty());
  // Spaces around the term and its letter case are ignored.
  EXPECT_THAT(search(" BARN "), ::testing::ElementsAre("Hardware Barn"));
  // Part of a date is enough: it finds March 1 and leaves out the February purchase.
  EXPECT_THAT(search("2025-03"), ::testing::ElementsAre("Power Co"));
  EXPECT_THAT(search("12.34"), ::testing::ElementsAre("Hardware Barn"));
  const nlohmann::json found =
      client_->post_json("/receipts/search_transactions", {{"search_term", "barn"}}).json();
  EXPECT_EQ(found["transactions"][0]["amount"], 12.34) << "the amount is a number";
  // The word does occur in "Old purchase", so the row is left out because of its age and not for
  // want of a match.
  EXPECT_THAT(search("purchase"), ::testing::IsEmpty());
  // A lone brace is not valid JSON. The caller still gets a JSON reply, with a fixed message that
  // carries no parser detail.
  const auto bad = client_->send("POST", "/receipts/search_transactions", "{", "application/json");
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.json(), (nlohmann::json{{"error", "Search failed"}}));
}

}  // namespace
