// The import form over HTTP: upload checks, saved mappings, analysed PDFs left behind.

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "statements/import_road_support.h"
#include "support/refused_marks.h"

namespace {

using import_road::contains;
using import_road::ImportRoadTest;

constexpr const char* kCsv = "Date,Description,Amount\n01/15/2024,COFFEE,-4.50\n";

using ImportFormTest = ImportRoadTest;

// A field of the import form, as the refusal marks name it.
std::string form(const char* field) {
  return std::string("/transactions/import-statement|") + field;
}

TEST_F(ImportFormTest, UploadRefusalsStoreNothing) {
  struct Case {
    std::string name;
    web::Params fields;
    std::string message;
    // The refused fields the form comes back with marked, and the typed values it shows.
    std::vector<std::string> marked;
    std::vector<std::string> typed;
  };
  const std::vector<Case> cases = {
      {"statement.txt",
       csv_columns("Visa", "Posted", "Memo", "Value"),
       "File type not supported.",
       {form("statement_file")},
       {"value=\"Visa\"", "value=\"Posted\"", "value=\"Memo\"", "value=\"Value\"",
        "<option value=\"new:\" selected>"}},
      {"statement", csv_columns("Visa"), "File type not supported.", {form("statement_file")}, {}},
      {"", csv_columns("Visa"), "No file selected.", {form("statement_file")}, {}},
      {"s.csv",
       {{"account_choice", "n:"}, {"date_column", "Date"}, {"account_kind", "credit"}},
       "Please pick an account",
       {form("account_choice")},
       {"<option value=\"credit\" selected>"}},
      {"s.csv",
       {{"account_choice", "new:"}, {"new_account_name", "   "}},
       "Please pick an account",
       {form("new_account_name")},
       {}},
      {"s.csv",
       {{"account_choice", "new:"},
        {"new_account_name", "Visa"},
        {"date_column", "Date"},
        {"description_column", "Description"},
        {"amount_debit_column", "Debit"},
        {"save_mappings", "on"}},
       "Please specify all required column names.",
       {form("amount_credit_column")},
       {"value=\"Debit\"", "name=\"save_mappings\" checked"}},
      {"s.csv",
       {{"account_choice", "new:"}, {"new_account_name", "Visa"}, {"amount_column", "Amount"}},
       "Please specify all required column names.",
       {form("date_column"), form("description_column")},
       {}},
  };
  for (const auto& c : cases) {
    const auto answer = upload(c.name, kCsv, c.fields);
    EXPECT_EQ(answer.status, 302) << c.name;
    const std::string page = next_page();
    EXPECT_TRUE(contains(page, c.message)) << c.name << " / " << c.message;
    EXPECT_EQ(test_support::marked_fields(page), c.marked) << c.message;
    for (const auto& part : c.typed)
      EXPECT_TRUE(contains(page, part)) << c.message << ": lost " << part;
  }
  // Only the file of the last refusal waits for the retry; the others had none to keep or
  // were replaced by it.
  EXPECT_EQ(import_files().size(), 1u);
  // The typed values are shown once; the next visit starts afresh.
  EXPECT_FALSE(contains(next_page(), "value=\"Debit\""));
  client_->get("/transactions/import-preview");
  EXPECT_TRUE(contains(next_page(), "No import data found"));
}

// A preview that cannot show the file links back to the form, which comes back as the upload
// left it: the message, what was typed and chosen, and the fields of the missing columns marked.
TEST_F(ImportFormTest, ThePreviewLinksBackToTheFormAsTyped) {
  struct Case {
    std::string name;
    std::string file;
    web::Params fields;
    std::string message;
    std::vector<std::string> marked;
    std::vector<std::string> typed;
  };
  auto chosen = csv_columns("Everyday", "When");
  chosen.set("bank_preset", "chase_checking");
  chosen.set("account_kind", "credit");
  chosen.set("type_column", "Kind");
  chosen.set("save_mappings", "on");
  auto debit_credit = csv_columns("Visa");
  debit_credit.erase("amount_column");
  debit_credit.set("amount_debit_column", "Out");
  debit_credit.set("amount_credit_column", "In");
  const std::vector<Case> cases = {
      {"s.csv",
       "Stamp,Notes,Amount\n01/15/2024,COFFEE,-4.50\n",
       chosen,
       "Missing columns: Date column &apos;When&apos;, Description column &apos;Description&apos;. "
       "Available columns: Stamp, Notes, Amount",
       {form("date_column"), form("description_column")},
       {"<option value=\"chase_checking\" selected>", "<option value=\"new:\" selected>",
        "value=\"Everyday\"", "value=\"When\"", "value=\"Kind\"",
        "<option value=\"credit\" selected>", "name=\"save_mappings\" checked"}},
      {"s.csv",
       "Date,Description,Out,Paid\n01/15/2024,COFFEE,4.50,\n",
       debit_credit,
       "Missing columns: Amount Credit column &apos;In&apos;.",
       {form("amount_credit_column")},
       {"value=\"Out\"", "value=\"In\""}},
      // Not a column's fault: the message alone, and the form as typed.
      {"s.xlsx",
       "not a spreadsheet",
       csv_columns("Savings"),
       "Error processing file",
       {},
       {"value=\"Savings\""}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(upload(c.name, c.file, c.fields).status, 302) << c.message;
    const std::string page = preview();
    ASSERT_TRUE(contains(page, "href=\"/transactions/import-preview/back\"")) << c.message;
    const auto back = client_->get("/transactions/import-preview/back");
    EXPECT_EQ(back.status, 302);
    const std::string returned = next_page(back.location());
    EXPECT_TRUE(contains(returned, c.message)) << c.message << "\n" << returned;
    EXPECT_EQ(test_support::marked_fields(returned), c.marked) << c.message;
    for (const auto& part : c.typed)
      EXPECT_TRUE(contains(returned, part)) << c.message << ": lost " << part;
  }
  // Once: the link followed again finds the form as it starts.
  const std::string again = next_page(client_->get("/transactions/import-preview/back").location());
  EXPECT_TRUE(test_support::marked_fields(again).empty());
  EXPECT_FALSE(contains(again, "value=\"Savings\""));
}

// A refused upload and a preview that could not show the file both keep the chosen file: the
// retry without choosing it again imports it, and choosing another one replaces it.
TEST_F(ImportFormTest, TheRetryKeepsTheChosenFile) {
  // No column word names "Xyz", so the preview does not take "Memo" for it.
  const std::string file = "Stamp,Xyz,Amount\n01/15/2024,COFFEE,-4.50\n01/16/2024,TEA,-2.00\n";
  auto missing = csv_columns("Everyday", "Stamp", "");
  ASSERT_EQ(upload("statement.csv", file, missing).status, 302);
  const std::string refused = next_page();
  EXPECT_TRUE(contains(refused, "Your file \"statement.csv\" is kept for this import"));
  EXPECT_TRUE(contains(refused, "value=\"Stamp\""));
  EXPECT_EQ(test_support::marked_fields(refused),
            std::vector<std::string>{form("description_column")});

  // The retry names a column the file lacks: the preview links back, the file still kept.
  ASSERT_EQ(upload("", "", csv_columns("Everyday", "Stamp", "Memo")).status, 302);
  ASSERT_TRUE(contains(preview(), "Missing columns: Description column &apos;Memo&apos;"));
  const std::string back = next_page(client_->get("/transactions/import-preview/back").location());
  EXPECT_TRUE(contains(back, "Your file \"statement.csv\" is kept for this import"));
  EXPECT_TRUE(contains(back, "value=\"Memo\""));

  ASSERT_EQ(upload("", "", csv_columns("Everyday", "Stamp", "Xyz")).status, 302);
  const std::string page = preview();
  EXPECT_TRUE(contains(page, "Showing all 2 rows; all 2 will be imported."));
  EXPECT_TRUE(
      contains(next_page(commit(page, false).location()), "Successfully imported 2 transactions!"));
  EXPECT_TRUE(import_files().empty());
  // Used up: the next form keeps nothing.
  EXPECT_FALSE(contains(next_page(), "is kept for this import"));
  EXPECT_TRUE(
      contains(next_page(upload("", "", csv_columns("Everyday")).location()), "No file selected."));

  // Another file chosen at the retry replaces the kept one.
  ASSERT_EQ(upload("first.csv", file, missing).status, 302);
  ASSERT_EQ(upload("second.csv", kCsv, csv_columns("Everyday")).status, 302);
  const auto files = import_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(base::read_file(files.front()).value_or(""), kCsv);
}

// The account is a choice the person makes: the form opens on none of the accounts.
TEST_F(ImportFormTest, TheAccountOpensOnAChoiceToMake) {
  import("statement.csv", kCsv, csv_columns("Cash wallet"));
  const std::string page = next_page();
  EXPECT_TRUE(contains(page, "<option value=\"\">Choose an account…</option>"));
  EXPECT_TRUE(contains(page, "<option value=\"l:Cash wallet\">Cash wallet</option>"));
  EXPECT_FALSE(contains(page, " selected>Cash wallet"));
  ASSERT_EQ(upload("card.csv", kCsv,
                   {{"account_choice", ""},
                    {"date_column", "Date"},
                    {"description_column", "Description"},
                    {"amount_column", "Amount"}})
                .status,
            302);
  const std::string refused = next_page();
  EXPECT_EQ(test_support::marked_fields(refused), std::vector<std::string>{form("account_choice")});
  EXPECT_TRUE(contains(refused,
                       "<div class=\"invalid-feedback d-block\" data-refused-message>Please pick "
                       "an account or name a new one.</div>"));
}

TEST_F(ImportFormTest, FormTokenIsRequired) {
  const auto answer = upload("s.csv", kCsv, [] {
    auto fields = csv_columns("Visa");
    fields.set("csrf_token", "stale");
    return fields;
  }());
  EXPECT_EQ(answer.status, 302);
  EXPECT_TRUE(contains(next_page(), "This form has expired"));
  EXPECT_TRUE(import_files().empty());
}

TEST_F(ImportFormTest, UploadStoresUnderProgramNameAndGoesToPreview) {
  const auto first = upload("My Statement.CSV", kCsv, csv_columns("Visa"));
  EXPECT_EQ(first.status, 302);
  EXPECT_TRUE(contains(first.location(), "/transactions/import-preview"));
  upload("My Statement.CSV", kCsv, csv_columns("Visa"));
  const auto files = import_files();
  ASSERT_EQ(files.size(), 2u);  // two uploads in one second never overwrite each other
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    EXPECT_TRUE(name.starts_with("import_")) << name;
    EXPECT_TRUE(name.ends_with(".csv")) << name;
    EXPECT_EQ(base::read_file(file).value_or(""), kCsv);
  }
}

TEST_F(ImportFormTest, SavedMappingsAreUsableEntriesAndClearedByPost) {
  const auto file = std::filesystem::path(app_.config().get_string("COLUMN_MAPPINGS_PATH"));
  const std::string original = R"({"Blank":{"date_column":" ","amount_column":null},"Text":"x",)"
                               R"("Typed":{"type_column":"Kind"}})";
  std::ofstream(file) << original;
  const std::string page = next_page();
  EXPECT_TRUE(contains(page, "Typed"));
  EXPECT_FALSE(contains(page, "Blank"));
  EXPECT_EQ(base::read_file(file).value_or(""), original);  // reading never rewrites

  auto fields = csv_columns("Café Card");
  fields.set("save_mappings", "on");
  fields.set("default_category_id", "99999");  // names no category: left out
  upload("s.csv", kCsv, fields);
  const auto saved = nlohmann::json::parse(base::read_file(file).value_or("{}"));
  EXPECT_EQ(saved.size(), 2u);
  ASSERT_TRUE(saved.contains("Café Card"));
  EXPECT_EQ(saved["Café Card"]["amount_column"], "Amount");
  EXPECT_TRUE(saved["Café Card"]["type_column"].is_null());
  EXPECT_FALSE(saved["Café Card"].contains("default_category_id"));
  EXPECT_TRUE(contains(base::read_file(file).value_or(""), "Caf\\u00e9 Card"));

  // A GET with the old query no longer wipes anything; the form's POST does.
  client_->get("/transactions/import-statement?clear_mappings=true");
  EXPECT_EQ(nlohmann::json::parse(base::read_file(file).value_or("{}")).size(), 2u);
  client_->post_form("/transactions/import-statement/clear-mappings", {{"csrf_token", token()}});
  EXPECT_TRUE(contains(next_page(), "Saved mappings cleared successfully."));
  EXPECT_EQ(base::read_file(file).value_or(""), "{}");
}

TEST_F(ImportFormTest, AbandonedAnalysedPdfsResumeAndDiscard) {
  std::filesystem::create_directories(imports());
  std::ofstream(imports() / "ai_pdf_0f.pdf") << "%PDF-1.4";
  std::ofstream(imports() / "ai_pdf_0f_ai_result.json") << "{}";
  std::ofstream(imports() / "ai_pdf_0f_ai_extracted.csv") << "Date\n";
  std::ofstream(imports() / "import_20240101120000_ai_result.json") << "{}";
  std::ofstream(imports() / "ai_pdf_XYZ_ai_result.json") << "{}";
  std::ofstream(imports() / "ai_pdf__ai_result.json") << "{}";
  const std::string page = next_page();
  EXPECT_TRUE(contains(page, "/transactions/resume-pdf-import/ai_pdf_0f"));
  EXPECT_FALSE(contains(page, "are waiting"));  // only one well-formed stem

  for (const std::string stem : {"ai_pdf_ABC", "import_20240101120000", "ai_pdf_0f%20"}) {
    client_->post_form("/transactions/resume-pdf-import/" + stem, {{"csrf_token", token()}});
    EXPECT_TRUE(contains(next_page(), "That analyzed PDF is no longer available.")) << stem;
    client_->post_form("/transactions/discard-pdf-import/" + stem, {{"csrf_token", token()}});
    EXPECT_TRUE(contains(next_page(), "Nothing to discard.")) << stem;
  }
  for (const std::string path :
       {"/transactions/discard-pdf-import/..", "/transactions/discard-pdf-import/ai_pdf_0f%0A",
        "/transactions/discard-pdf-import/ai_pdf_0f%2F..%2Fx"}) {
    EXPECT_NE(client_->post_form(path, {{"csrf_token", token()}}).status, 500) << path;
  }
  EXPECT_EQ(import_files().size(), 6u);

  client_->post_form("/transactions/resume-pdf-import/ai_pdf_0f", {{"csrf_token", token()}});
  const std::string resumed = next_page();
  EXPECT_TRUE(contains(resumed, "Picked up where you left off"));
  EXPECT_TRUE(contains(resumed, "data-resumed-pdf"));
  EXPECT_FALSE(contains(resumed, "data-pdf-orphan"));

  client_->post_form("/transactions/discard-pdf-import/ai_pdf_0f", {{"csrf_token", token()}});
  const std::string discarded = next_page();
  EXPECT_TRUE(contains(discarded, "Discarded that analyzed PDF."));
  EXPECT_FALSE(contains(discarded, "data-resumed-pdf"));
  EXPECT_FALSE(std::filesystem::exists(imports() / "ai_pdf_0f.pdf"));
  EXPECT_FALSE(std::filesystem::exists(imports() / "ai_pdf_0f_ai_extracted.csv"));
  EXPECT_EQ(import_files().size(), 3u);
}

}  // namespace
