// The upload road over HTTP: each kind of receipt read, counted and matched, then attached,
// created or saved to notes; and the refusals along the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/settings/config.h"
#include "receipt_pages_support.h"
#include "support/receipt_documents.h"
#include "support/refused_marks.h"
#include "support/temp_dir.h"

namespace {

using receipts_test::contains;
using test_support::AiProvider;
using ::testing::ElementsAre;

const std::filesystem::path kReceiptFixtures =
    std::filesystem::path(CORBALT_FIXTURES_DIR) / "receipts";

// Binary mode keeps the bytes as stored, line endings included. A file that cannot be opened gives
// an empty string, not an error.
std::string fixture(const char* name) {
  std::ifstream in(kReceiptFixtures / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The writer takes a path, so the PDF goes through a real file. Its bytes are copied into the
// returned string before the folder object goes out of scope, and callers hold no path into it.
std::string text_pdf(const std::vector<std::string>& lines) {
  const test_support::TempDir folder;
  const auto file = folder.path() / "receipt.pdf";
  test_receipts::write_text_receipt_pdf(file, lines);
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ReceiptUploadTest : public receipts_test::ReceiptPagesTest {
 protected:
  // There is no WHERE clause: the tests work with the one account that SetUp signs in, so a single
  // usage row is expected.
  std::int64_t receipts_counted() { return scalar("SELECT receipt_count FROM user_usage"); }
  // Joins name and line number so that one comparison checks both, as in "Bananas:1". Rows come in
  // insertion order, not by line number. A NULL line number would make the whole joined value
  // NULL, so this suits items that have one.
  std::vector<std::string> item_names(std::int64_t id) {
    db::Session session(app_.database());
    db::Statement rows = session.query(
        "SELECT item_name || ':' || line_number FROM receipt_items WHERE transaction_id = ? "
        "ORDER BY id",
        id);
    std::vector<std::string> names;
    while (rows.step()) names.push_back(rows.get_text(0));
    return names;
  }
  std::size_t stored_files() {
    const std::filesystem::path folder =
        std::filesystem::path(app_.config().get_string("UPLOAD_FOLDER")) / "receipts";
    // The folder may not exist before a first receipt is kept, and directory_iterator would throw
    // on it, so a missing folder counts as zero files.
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
};

// A reading of 20.10 on 10 March accepts amounts from 15.10 to 25.10 and dates from 7 to 13 March,
// that is 5.00 and three days either way. The test then takes one receipt through matching,
// attaching, a second upload of the same bytes and a refused second attachment.
TEST_F(ReceiptUploadTest, PhotoIsReadMatchedAndAttached) {
  ai_.answers(AiProvider::Anthropic,
              "STORE: Trader Joe's\nDATE: 2025-03-10\nTOTAL: 20.10\nITEMS:\nBananas | 1 | 2.10\n"
              "Coffee | 2 | 18.00");
  // Both ends of the amount and date windows are in; one cent or one day beyond is out.
  const auto low = add_transaction("TRADER JOE'S #552", "15.10", "2025-03-07", "00:00:00");
  const auto high = add_transaction("trader joes market", "25.10", "2025-03-13", "23:59:59");
  // Each of these three rows breaks one condition: 15.09 is a cent under the lower bound, midnight
  // on 14 March is a second past the last accepted moment, and Corner shop fits amount and date
  // but not the store.
  add_transaction("Trader Joe's", "15.09", "2025-03-10");
  add_transaction("Trader Joe's", "20.10", "2025-03-14", "00:00:00");
  add_transaction("Corner shop", "20.10", "2025-03-10");

  const auto sent = upload("shop.jpg", "jpeg bytes");
  EXPECT_EQ(sent.location(), "/receipts/match");
  const std::string match = follow(sent);
  EXPECT_TRUE(contains(match,
                       "Receipt processed! Found 2 items. Select which transaction to "
                       "attach this receipt to."));
  EXPECT_TRUE(contains(match, "data-transaction-id=\"" + std::to_string(high) + "\""));
  EXPECT_LT(match.find("data-transaction-id=\"" + std::to_string(high) + "\""),
            match.find("data-transaction-id=\"" + std::to_string(low) + "\""))
      << "newest first";
  EXPECT_EQ(match.find("Corner shop"), std::string::npos);
  EXPECT_EQ(receipts_counted(), 1);
  EXPECT_EQ(stored_files(), 1u);

  // Picks the older candidate, which is listed second, so the attachment has to follow the posted
  // id and not the first entry.
  const auto attached = post("/receipts/match", {{"transaction_id", std::to_string(low)}});
  EXPECT_EQ(attached.location(), "/transactions/");
  EXPECT_THAT(item_names(low), ElementsAre("Bananas:1", "Coffee:2"));
  // The stored name carries the fixed clock, noon on 10 March 2025 as 20250310_120000, ahead of
  // the uploaded name.
  EXPECT_TRUE(text("SELECT receipt_image FROM \"transaction\" WHERE id = " + std::to_string(low))
                  .starts_with("uploads/receipts/receipt_20250310_120000_shop.jpg"));
  EXPECT_TRUE(
      contains(follow(attached), "Receipt attached successfully! Added 2 items to transaction."));
  // The receipt is used up.
  EXPECT_EQ(client_->get("/receipts/match").location(), "/receipts/upload");

  // The same photo again: read from the cache, so neither asked nor counted.
  later();
  // The name differs and the bytes do not, which shows that a cached reading is found without
  // regard to the file name.
  upload("again.jpg", "jpeg bytes");
  EXPECT_EQ(ai_.requests_to(AiProvider::Anthropic).size(), 1u);
  EXPECT_EQ(receipts_counted(), 1);
  // Attaching to a transaction that has items is refused and keeps the receipt.
  const auto refused = post("/receipts/match", {{"transaction_id", std::to_string(low)}});
  EXPECT_EQ(refused.location(), "/receipts/match");
  EXPECT_TRUE(contains(follow(refused), "This transaction already has 2 receipt items attached."));
  EXPECT_THAT(item_names(low), ElementsAre("Bananas:1", "Coffee:2"));
  // The refused choice is marked on each candidate of its own form, and comes back chosen.
  const std::string chosen = "value=\"" + std::to_string(low) + "\"";
  // In the rows, {2, text} builds a vector of two equal strings, since 2 cannot become a string:
  // one mark for each matching candidate, low and high. Two marks also mean that the 15.09 and 14
  // March rows were left out. The notes form has one select for all candidates, hence a single
  // mark.
  const struct {
    std::string path;
    web::Params fields;
    std::vector<std::string> marked;
    std::string kept;
  } refusals[] = {
      {"/receipts/match", {{"transaction_id", ""}}, {2, "/receipts/match|transaction_id"}, ""},
      {"/receipts/match",
       {{"transaction_id", std::to_string(low)}},
       {2, "/receipts/match|transaction_id"},
       chosen + " checked"},
      {"/receipts/save_text_to_notes",
       {{"transaction_id", std::to_string(low)}},
       {"/receipts/save_text_to_notes|transaction_id"},
       "<option " + chosen + " selected>"},
  };
  // The rows share one pending receipt, so each refusal has to leave it in place for the next row
  // to reach its form.
  for (const auto& c : refusals) {
    const std::string page = follow(post(c.path, c.fields));
    EXPECT_EQ(test_support::marked_fields(page), c.marked) << c.path;
    EXPECT_TRUE(contains(page, c.kept)) << c.path;
  }
}

// "Lunch" has nothing in common with CORNER MARKET, so the transaction is offered only because the
// upload named its id. That id has to survive the redirect and come back as the checked choice.
TEST_F(ReceiptUploadTest, TextPdfIsReadLocallyAndGoesStraightToItsTransaction) {
  const auto id = add_transaction("Lunch", "3.00", "2025-01-02");
  const auto sent = upload("till.pdf", text_pdf(test_receipts::till_receipt_lines()),
                           {{"transaction_id", std::to_string(id)}});
  const std::string match = follow(sent);
  EXPECT_TRUE(
      contains(match, "Receipt processed! Found 4 items. Review and attach to transaction."));
  EXPECT_TRUE(contains(match, "CORNER MARKET"));
  EXPECT_TRUE(contains(match, "value=\"" + std::to_string(id) + "\" checked"));
  // Counts requests to the whole fake, not to one provider, so zero means the PDF's own text was
  // enough.
  EXPECT_EQ(ai_.peer().request_count(), 0u);
  post("/receipts/match", {{"transaction_id", std::to_string(id)}});
  EXPECT_THAT(item_names(id),
              ElementsAre("Whole Milk:1", "Rye Bread:2", "Cheddar Block:3", "Green Apples:4"));
  const std::string edit = client_->get("/transactions/edit/" + std::to_string(id)).body;
  EXPECT_TRUE(contains(edit, "value=\"Cheddar Block\""));
}

// With no items in the text, the PDF goes to the provider as a fallback. When that fails too, the
// page warns, yet the store read locally still finds the Corner Market expense. A single request
// in total means the 400 was not retried.
TEST_F(ReceiptUploadTest, PdfWithoutReadableItemsWarnsAndStillOffersCandidates) {
  add_transaction("Corner Market", "20.00", "2025-03-10");
  ai_.fails(AiProvider::Anthropic, 400);  // the whole PDF is refused
  auto lines = test_receipts::till_receipt_lines();
  // The range is half open: indexes 5 to 8 go, four lines for the four items of the till receipt,
  // and the lines around them stay. A change to the layout of that receipt has to be followed
  // here.
  lines.erase(lines.begin() + 5, lines.begin() + 9);  // no item lines
  const std::string match = follow(upload("till.pdf", text_pdf(lines)));
  EXPECT_TRUE(contains(match, "We couldn&apos;t read the items on this PDF.")) << match;
  EXPECT_TRUE(contains(match, "Corner Market"));
  EXPECT_EQ(ai_.requests_to(AiProvider::Anthropic).size(), 1u);
}

TEST_F(ReceiptUploadTest, PdfWithoutATextLayerIsReadFromItsFirstPageThenWhole) {
  // The rendered page's reading has no total, so the whole PDF is asked for as well.
  ai_.peer().answer_once(ai_.path(AiProvider::Anthropic),
                         {200, R"({"content": [{"text": "STORE: Corner Market\nTOTAL: 0"}]})"});
  ai_.answers(AiProvider::Anthropic,
              "STORE: Corner Market\nDATE: 2025-03-10\nTOTAL: 9.00\nITEMS:\nTea | 1 | 9.00");
  // The lone word "Hi" is too little to read a receipt from, so the PDF is treated as a scan. The
  // one-time answer serves the first request and the standing answer the second, whose single item
  // is the one the page reports.
  const std::string match = follow(upload("scan.pdf", text_pdf({"Hi"})));
  const auto asked = ai_.requests_to(AiProvider::Anthropic);
  // Stops the test on a wrong count, because the checks below index both requests.
  ASSERT_EQ(asked.size(), 2u);
  // content[1] is the attachment in the request body, and its media type tells a rendered page
  // from the PDF itself. The value is returned by copy, so nothing refers to the parsed temporary
  // after the call.
  const auto media = [&](std::size_t i) {
    return nlohmann::json::parse(
        asked[i].body)["messages"][0]["content"][1]["source"]["media_type"];
  };
  EXPECT_EQ(media(0), "image/png");
  EXPECT_EQ(media(1), "application/pdf");
  EXPECT_TRUE(contains(match, "Receipt processed! Found 1 items."));
  EXPECT_TRUE(contains(match, "=== AI EXTRACTION FROM PDF ==="));
  EXPECT_TRUE(contains(match, "=== ORIGINAL PDF TEXT ==="));
}

TEST_F(ReceiptUploadTest, EmailAndTextReceiptsAreCountedAndNotKept) {
  for (const char* name : {"grocer_receipt.eml", "grocer_receipt.txt"}) {
    // Without this step the second upload would come at the same fixed moment as the first and run
    // into the throttle.
    later();
    const std::string match = follow(upload(name, fixture(name)));
    EXPECT_TRUE(contains(match, "No matching transactions found - you can create a new one."))
        << name;
  }
  EXPECT_EQ(receipts_counted(), 2);
  EXPECT_EQ(stored_files(), 0u);

  // A new expense from the last one keeps the items' own line numbers.
  const auto created = post("/receipts/review", {{"category_id", std::to_string(category_)}});
  EXPECT_EQ(created.location(), "/transactions/");
  EXPECT_TRUE(
      contains(follow(created), "Receipt saved successfully! Transaction created with 2 items."));
  const auto id = scalar("SELECT MAX(id) FROM \"transaction\"");
  // Joins four columns so that one comparison covers them. NULL would swallow the whole joined
  // string, so COALESCE turns the absent image into 'none', the expected result when no file was
  // kept.
  EXPECT_EQ(text("SELECT description || '|' || amount || '|' || date || '|' || "
                 "COALESCE(receipt_image, 'none') FROM \"transaction\" WHERE id = " +
                 std::to_string(id)),
            "Smiths|1303.29|2025-03-07 00:00:00.000000|none");
  EXPECT_THAT(item_names(id), ElementsAre("Kroger 2% Milk:1", "Big Screen Monitor:2"));
}

// One upload serves the whole test. The unchanged row count shows that no refusal wrote a
// transaction, and the successful save at the end shows that the receipt outlived all four.
TEST_F(ReceiptUploadTest, ReviewErrorsKeepTheReceiptAndWriteNothing) {
  upload("grocer_receipt.txt", fixture("grocer_receipt.txt"));
  const auto before = scalar("SELECT COUNT(*) FROM \"transaction\"");
  const std::string category = std::to_string(category_);
  // A row holds the posted fields, the fields to be marked and the text to find on the page. In
  // the first row only the date is refused, yet store, total, notes and category must come back as
  // typed. The last row leaves out the category, so that is the field marked.
  const struct {
    web::Params fields;
    std::vector<std::string> marked;
    // What the form comes back with, as typed and not as read from the receipt.
    std::vector<std::string> typed;
  } cases[] = {
      {{{"category_id", category},
        {"date", "09/03/2025"},
        {"store_name", "Smiths Downtown"},
        {"total", "12.00"},
        {"notes", "Work lunch"}},
       {"/receipts/review|date"},
       {"value=\"09/03/2025\"", "value=\"Smiths Downtown\"", "value=\"12.00\"",
        "value=\"Work lunch\"", "<option value=\"" + category + "\" selected>"}},
      {{{"category_id", category}, {"total", "lots"}}, {"/receipts/review|total"}, {}},
      // The items come from the page's script; none of the form's fields is at fault.
      {{{"category_id", category}, {"items", "[not json"}}, {}, {}},
      {{{"total", "9.50"}}, {"/receipts/review|category_id"}, {"value=\"9.50\""}},
  };
  for (const auto& c : cases) {
    const auto refused = post("/receipts/review", c.fields);
    EXPECT_EQ(refused.location(), "/receipts/review");
    const std::string page = follow(refused);
    EXPECT_TRUE(contains(page, "Error saving receipt: "));
    EXPECT_EQ(test_support::marked_fields(page), c.marked) << page;
    for (const auto& part : c.typed) EXPECT_TRUE(contains(page, part)) << "lost " << part;
  }
  // Without a refusal the form shows what was read.
  EXPECT_TRUE(contains(client_->get("/receipts/review").body, "value=\"Smiths\""));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM \"transaction\""), before);
  // Posted items replace the ones read, so Tea and Jam are the whole table afterwards. A price may
  // be a number or a string: 2.499 is stored rounded as 2.5, and "3.10" as 3.1. A missing line
  // number stays NULL, shown as '-', and is not filled in from the position.
  const auto made =
      post("/receipts/review",
           {{"category_id", std::to_string(category_)},
            {"items", R"([{"item_name": "Tea", "total_price": 2.499}, )"
                      R"({"item_name": "Jam", "total_price": "3.10", "line_number": 7}])"}});
  EXPECT_EQ(made.location(), "/transactions/");
  EXPECT_EQ(text("SELECT group_concat(item_name || ':' || total_price || ':' || "
                 "COALESCE(line_number, '-'), ' ') FROM receipt_items"),
            "Tea:2.5:- Jam:3.1:7");
}

// The clock does not move between the rows of the table, so a refused upload must not start the
// throttle wait; otherwise the second row would get the waiting message in place of its own.
TEST_F(ReceiptUploadTest, RefusalsComeInTheirOrder) {
  struct Case {
    const char* name;
    const char* content;
    const char* message;
    bool file_marked;  // a file that could not be read is told of by the message alone
  };
  // "notes" has no extension and scan.webp has one that is not accepted, so both are refused as a
  // file type. The last two pass that check and fail on content; a lone E9 byte is an accented e
  // in Latin-1 but not valid UTF-8.
  const Case cases[] = {
      {"", "", "No file uploaded", true},
      {"notes", "x",
       "Invalid file type. Please upload an image file (PNG, JPG, JPEG), PDF, or "
       "email file (.eml, .txt)",
       true},
      {"scan.webp", "x", "Invalid file type.", true},
      {"broken.eml", "not a message at all", "Could not parse receipt from email.", false},
      {"latin.txt", "caf\xE9", "Could not parse receipt from text file.", false},
  };
  // Each comes back still for the transaction it was meant for.
  const std::string meant = std::to_string(add_transaction("Grocer", "5.00", "2025-03-09"));
  for (const auto& c : cases) {
    const auto refused = upload(c.name, c.content, {{"transaction_id", meant}});
    EXPECT_EQ(refused.location(), "/receipts/upload") << c.name;
    const std::string page = follow(refused);
    EXPECT_TRUE(contains(page, c.message)) << c.name;
    EXPECT_EQ(test_support::marked_fields(page),
              c.file_marked ? std::vector<std::string>{"/receipts/upload|receipt_image"}
                            : std::vector<std::string>{})
        << c.name;
    EXPECT_TRUE(contains(page, "name=\"transaction_id\" value=\"" + meant + "\"")) << c.name;
  }
  EXPECT_EQ(receipts_counted(), 0);

  // At the cap the quota refusal comes first, even without a file.
  {
    db::Session session(app_.database());
    session.execute("UPDATE user_usage SET receipt_count = 100");
    session.commit();
  }
  EXPECT_TRUE(
      contains(follow(upload("", "")), "Monthly receipt limit reached (100). Resets on the 1st."));
  {
    db::Session session(app_.database());
    // The count goes back to 3 so that the quota no longer answers first. The last upload is put
    // 5.4 seconds before the fixed clock, at 11:59:54.6, and the message gives the remaining wait
    // in whole seconds, here 6.
    session.execute("UPDATE user_usage SET receipt_count = 3, last_upload_timestamp = ?",
                    base::Clock::now_utc() - std::chrono::milliseconds(5400));
    session.commit();
  }
  EXPECT_TRUE(
      contains(follow(upload("a.jpg", "x")), "Please wait 6 seconds before uploading again."));
  // A form without its token is refused before anything is read.
  later();
  // Supplying a token keeps upload() from fetching a valid one. The same file is read without
  // trouble in other tests, so the token alone explains the refusal, and the count stays at the 3
  // set above.
  EXPECT_TRUE(contains(follow(upload("grocer_receipt.txt", fixture("grocer_receipt.txt"),
                                     {{"csrf_token", "stale"}})),
                       "This form has expired"));
  EXPECT_EQ(receipts_counted(), 3);
}

// Three causes of an empty reading end alike: the upload is accepted, its file is kept and the
// match page gives the reason. Nothing undoes a row's set_up, so each row starts from what the one
// before it left.
TEST_F(ReceiptUploadTest, APictureNothingWasReadFromSaysWhyAndIsKept) {
  const struct {
    const char* what;
    std::function<void()> set_up;
    const char* reason;
  } cases[] = {
      {"the provider failed", [this] { ai_.fails(AiProvider::Anthropic, 500); },
       "the AI service failed ("},
      {"no text on the picture", [this] { ai_.answers(AiProvider::Anthropic, "TOTAL: 0\nITEMS:"); },
       "no items or total could be found in the picture. Try a sharper"},
      // Last: the key stays gone.
      {"no AI set up", [this] { app_.config().set("ANTHROPIC_API_KEY", ""); },
       "no AI service is set up to read receipt pictures. Add an API key (ANTHROPIC_API_KEY"},
  };
  // A running total: each picture must add exactly one file, although nothing was read from it.
  std::size_t kept = stored_files();
  for (const auto& c : cases) {
    c.set_up();
    later();
    // Putting the row's label into the content gives each picture different bytes, so no row can
    // be answered from a reading cached for another.
    const auto sent = upload("till.jpg", std::string("jpeg of ") + c.what);
    // Stops the test if the upload led elsewhere, as the checks below would then run on the wrong
    // page.
    ASSERT_EQ(sent.location(), "/receipts/match") << c.what;
    const std::string match = follow(sent);
    EXPECT_TRUE(contains(match, std::string("Nothing was read from this receipt: ") + c.reason))
        << c.what;
    EXPECT_TRUE(contains(match, "type the details yourself")) << c.what;
    EXPECT_FALSE(contains(match, "Receipt processed")) << c.what;
    EXPECT_TRUE(contains(match, "id=\"receipt-store\">Nothing read yet</h2>")) << c.what;
    EXPECT_FALSE(contains(match, "· Total")) << c.what;
    EXPECT_EQ(stored_files(), ++kept) << c.what;
    // The picture is shown, and the receipts list leads back to it.
    EXPECT_TRUE(contains(
        match, "<img class=\"img-fluid border rounded mb-2\" src=\"/static/uploads/receipts/"))
        << c.what;
    const std::string list = client_->get("/receipts/all").body;
    EXPECT_TRUE(contains(list, "id=\"pending-upload\"")) << c.what;
    EXPECT_TRUE(contains(list, "href=\"/receipts/match\"")) << c.what;
  }
  // Once the person types the details, the upload is saved with them and no longer pending.
  const auto saved = post("/receipts/review", {{"date", "2025-03-09"},
                                               {"total", "8.40"},
                                               {"store_name", "Corner shop"},
                                               {"category_id", std::to_string(category_)},
                                               {"notes", ""}});
  EXPECT_EQ(saved.location(), "/transactions/");
  // Needs no WHERE clause, since this test lays down no ledger rows and the saved expense is the
  // only one. The path shows that the picture kept at upload was carried over to the transaction.
  EXPECT_TRUE(contains(text("SELECT receipt_image FROM \"transaction\""), "uploads/receipts/"));
  EXPECT_FALSE(contains(client_->get("/receipts/all").body, "id=\"pending-upload\""));
}

// A total of 0 and an empty item list leave nothing to attach, so the text posted with the form
// goes to the chosen transaction's notes.
TEST_F(ReceiptUploadTest, TextGoesToNotesWhenNoItemsWereRead) {
  ai_.answers(AiProvider::Anthropic, "STORE: Hardware Barn\nTOTAL: 0\nITEMS:");
  const auto with_notes = add_transaction("Hardware Barn", "4.00", "2025-03-09");
  {
    // Committed before the request, so the page finds existing notes and has to append to them,
    // not overwrite them.
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET notes = 'Paid cash' WHERE id = ?", with_notes);
    session.commit();
  }
  upload("bolts.png", "png bytes");
  const auto saved =
      post("/receipts/save_text_to_notes", {{"transaction_id", std::to_string(with_notes)},
                                            {"receipt_info", "Hardware Barn"},
                                            {"receipt_text",
                                             "Hardware Barn\nwww.barn.example\nBolts 4.00\n"
                                             "Thank you for shopping"}});
  EXPECT_EQ(saved.location(), "/transactions/edit/" + std::to_string(with_notes));
  // The old notes stay first, followed by a blank line, the header and the text. Two of the four
  // posted lines remain, as the web address and the thank-you line are dropped. receipt_info adds
  // no line of its own, so Hardware Barn appears once.
  EXPECT_EQ(text("SELECT notes FROM \"transaction\" WHERE id = " + std::to_string(with_notes)),
            "Paid cash\n\n--- Receipt Text ---\nHardware Barn\nBolts 4.00");
  // Saving to notes uses up the receipt just as attaching does.
  EXPECT_EQ(client_->get("/receipts/match").location(), "/receipts/upload");

  // No receipt is pending by now, so both refusals come from the posted values: first an empty
  // choice, then id 999, which no transaction here has.
  const auto missing = post("/receipts/save_text_to_notes", {{"transaction_id", ""}});
  EXPECT_TRUE(contains(follow(missing), "Missing transaction selection"));
  const auto unknown =
      post("/receipts/save_text_to_notes", {{"transaction_id", "999"}, {"receipt_text", "x"}});
  EXPECT_TRUE(contains(follow(unknown), "Error saving text to notes: "));
}

}  // namespace
