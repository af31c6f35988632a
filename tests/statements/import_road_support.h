#pragma once
// The import road over real HTTP: a signed-in browser, the form token, uploads and the
// ledger rows they leave.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/files.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "formats/xlsx.h"
#include "statements/fate_checks.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace import_road {

using test_support::form_token;
using test_support::contains;

// A file that is not UTF-8 is offered the spreadsheet conversion first; this query reads it as
// it is.
constexpr const char* kAsItIs = "?check_conversion=skip";
// The preview's note on a file whose every date fits both day orders.
constexpr const char* kEitherWay = "Every date in this file reads either way";

class ImportRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = app_.client();
    client_->get("/auth/login");  // the walk-in account signs this browser in
  }

  std::filesystem::path imports() { return app_.config().get_string("IMPORTS_PATH"); }
  std::string token() { return form_token(client_->get("/transactions/import-statement").body); }

  // Posts the import form with a file (none when `name` is empty).
  test_support::HttpResponse upload(const std::string& name, const std::string& content,
                                    web::Params fields) {
    uploaded_name_ = name;
    uploaded_lines_ = statements_test::statement_lines(name, content);
    if (!fields.contains("csrf_token")) fields.set("csrf_token", token());
    std::vector<test_support::FilePart> files;
    if (!name.empty())
      files.push_back({"statement_file", name, "application/octet-stream", content});
    return client_->post_multipart("/transactions/import-statement", fields, files);
  }

  static web::Params csv_columns(const std::string& account, const std::string& date = "Date",
                                 const std::string& description = "Description",
                                 const std::string& amount = "Amount") {
    return {{"account_choice", "new:"},
            {"new_account_name", account},
            {"date_column", date},
            {"description_column", description},
            {"amount_column", amount}};
  }

  // The preview page after an upload.
  std::string preview(const std::string& query = "") {
    return client_->get("/transactions/import-preview" + query).body;
  }

  // Confirms the preview shown last, as its form would post it. Whatever the test, the
  // page's count of the file's lines covers every line, and a commit that reaches the
  // ledger stores the rows the page said it would import.
  test_support::HttpResponse commit(const std::string& page, bool flip,
                                    const std::string& query = "") {
    web::Params fields{{"csrf_token", form_token(page)}, {"pending_file", pending_file(page)}};
    if (flip) fields.set("flip_signs", "on");
    const auto counted = counted_lines(page);
    if (counted && uploaded_lines_) {
      EXPECT_EQ(counted->lines, *uploaded_lines_) << uploaded_name_;
    }
    const std::size_t before = ledger().size();
    auto answer = client_->post_form("/transactions/import-preview" + query, fields);
    if (counted && answer.status == 302 && answer.location() == "/transactions/") {
      EXPECT_EQ(ledger().size() - before, static_cast<std::size_t>(counted->imported))
          << uploaded_name_;
    }
    return answer;
  }

  // "This file has {lines} lines: {imported} to import, ..." of a preview page.
  struct CountedLines {
    int lines = 0;
    int imported = 0;
  };
  static std::optional<CountedLines> counted_lines(const std::string& page) {
    const std::string marker = "This file has ";
    const auto at = page.find(marker);
    if (at == std::string::npos) return std::nullopt;
    CountedLines counted;
    const char* text = page.c_str() + at + marker.size();
    char* end = nullptr;
    counted.lines = static_cast<int>(std::strtol(text, &end, 10));
    const auto colon = std::string_view(end).find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    counted.imported = static_cast<int>(std::strtol(end + colon + 2, nullptr, 10));
    return counted;
  }

  static std::string pending_file(const std::string& page) {
    const std::string marker = "name=\"pending_file\" value=\"";
    const auto start = page.find(marker);
    if (start == std::string::npos) return "";
    const auto from = start + marker.size();
    return page.substr(from, page.find('"', from) - from);
  }

  // Upload, preview and commit in one go; the flashes of the page that follows.
  std::string import(const std::string& name, const std::string& content, web::Params fields,
                     bool flip = false) {
    EXPECT_EQ(upload(name, content, std::move(fields)).status, 302);
    const std::string page = preview();
    const auto done = commit(page, flip);
    EXPECT_EQ(done.status, 302);
    return next_page(done.location());
  }

  // The flashes of the next page.
  std::string next_page(const std::string& path = "/transactions/import-statement") {
    return client_->get(path).body;
  }

  std::vector<core::Transaction> ledger() {
    db::Session session(app_.database());
    return core::Transaction::load(session, "ORDER BY date, id");
  }

  // The account's ledger rows as "date amount type description", in date order.
  std::vector<std::string> lines_of(const std::string& account) {
    std::vector<std::string> lines;
    for (const auto& row : ledger()) {
      if (row.account_name != account) continue;
      lines.push_back(base::format_date(core::day_of(row.date)) + " " + row.amount.to_string() +
                      " " + row.transaction_type + " " + row.description.value_or(""));
    }
    return lines;
  }

  // The header scan's answer for a file, as the import form's script asks for it.
  nlohmann::json scan(const std::string& name, const std::string& content) {
    const auto answer =
        client_->post_multipart("/transactions/scan-file-headers", {},
                                {test_support::FilePart{"file", name, "text/csv", content}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  // The bytes of a workbook written here whose one sheet holds these rows as text, the first
  // row as its column names; an empty text is an empty cell.
  std::string text_sheet(const std::string& name, std::vector<std::vector<std::string>> rows) {
    formats::Table sheet;
    sheet.columns = std::move(rows.front());
    for (auto row = rows.begin() + 1; row != rows.end(); ++row) {
      std::vector<formats::Cell> cells;
      for (std::string& text : *row) {
        cells.push_back(text.empty() ? formats::Cell::missing_cell()
                                     : formats::Cell::text_cell(std::move(text)));
      }
      sheet.rows.push_back(std::move(cells));
    }
    const auto file = app_.folder() / name;
    formats::write_xlsx_text(sheet, file);
    return base::read_file(file).value_or("");
  }

  // The spreadsheet conversion the prompt's button posts; the preview page it leads to.
  std::string convert(const std::string& prompt) {
    const auto done = client_->post_form("/transactions/import-preview/convert",
                                         {{"csrf_token", form_token(prompt)}});
    EXPECT_EQ(done.status, 302);
    return client_->get(done.location()).body;
  }

  // The pending import as the browser's session keeps it on the server, as its stored text;
  // empty when no session holds one.
  std::string pending_import() {
    std::error_code error;
    const std::filesystem::path sessions = app_.config().get_string("SESSION_FILE_DIR");
    for (const auto& entry : std::filesystem::directory_iterator(sessions, error)) {
      const auto record =
          nlohmann::json::parse(base::read_file(entry.path()).value_or(""), nullptr, false);
      if (record.is_object() && record["data"].contains("import_params"))
        return record["data"]["import_params"].dump();
    }
    return {};
  }

  std::vector<std::filesystem::path> import_files() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(imports(), error)) {
      files.push_back(entry.path());
    }
    return files;
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::string uploaded_name_;
  std::optional<int> uploaded_lines_;  // of the last upload, when a test can count them
};

}  // namespace import_road
