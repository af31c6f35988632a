// Chat attachments: which way each file goes, what text it becomes (bounded and defused),
// and the two vision calls against the loopback fakes.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "assistant/chat/attachments.h"
#include "base/crypto.h"
#include "base/log.h"
#include "support/fake_ai_providers.h"
#include "support/fake_cloud_proxy.h"
#include "support/pdf_documents.h"
#include "support/temp_dir.h"

namespace assistant {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
// The classification table and the zip bomb test both pass this MIME type, so it is spelled once
// here.
constexpr std::string_view kXlsx =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Binary mode keeps the bytes as they are on disk, which PDF and zip data need. A path that cannot
// be opened gives an empty string, not an error, so a failed write shows up later as an unreadable
// attachment.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Counts line breaks and adds one for the last line, which has no break after it. Empty text
// therefore counts as 1, and text ending in a break counts one more than its visible lines.
std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Builds real files in a temporary directory and hands back their bytes. Each builder reuses one
// file name, so a second call replaces the file of the first; the bytes already returned are not
// affected.
class AttachmentTest : public ::testing::Test {
 protected:
  // A PDF of `pages` pages, each with `line` written on it (none: an image only).
  std::string pdf(int pages, std::optional<std::string> line) {
    test_pdf::PdfBuilder builder;
    for (int i = 1; i <= pages; ++i) {
      builder.new_page();
      // The page number stands in front of the text so that the page limit test can look for one
      // particular page. Without a line the page gets a picture and no text at all, like a scan.
      if (line) {
        builder.text(50, 50, "Page " + std::to_string(i) + " " + *line);
      } else {
        builder.image(50, 50, 300);
      }
    }
    const auto path = dir_.path() / "doc.pdf";
    builder.save(path);
    return read_file(path);
  }

  // A workbook of sheets named Jan, Feb, Mar with `rows` rows each: text, a negative number
  // and a formula-looking text.
  std::string workbook(int rows) {
    const auto path = dir_.path() / "book.xlsx";
    // The library holds the workbook and its sheets until workbook_close; the sheet pointers are
    // not freed here.
    lxw_workbook* book = workbook_new(path.c_str());
    for (const char* name : {"Jan", "Feb", "Mar"}) {
      lxw_worksheet* sheet = workbook_add_worksheet(book, name);
      for (int r = 0; r < rows; ++r) {
        worksheet_write_string(sheet, r, 0, name, nullptr);
        worksheet_write_number(sheet, r, 1, -12.5, nullptr);
        // Written as a string cell, not as a formula, so the reader meets text that merely begins
        // with an equals sign.
        worksheet_write_string(sheet, r, 2, "=SUM(A1)", nullptr);
      }
    }
    // Closing is what writes the file and frees the workbook, so the bytes can be read back only
    // after it.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return read_file(path);
  }

  test_support::TempDir dir_;
};

TEST_F(AttachmentTest, ClassifyByMimeTypeAndPdfText) {
  // Each page carries 66 characters with its "Page N " prefix, about 132 for the two. The short
  // PDF has just the 12 of "Page 1 Short" and is sent to vision, so the amount of text needed lies
  // between the two.
  const std::string text_pdf =
      base::base64_encode(pdf(2, "Groceries 45.10 Rent 1200.00 Utilities 88.20 statement text"));
  const std::string short_pdf = base::base64_encode(pdf(1, "Short"));
  const std::string scanned_pdf = base::base64_encode(pdf(1, std::nullopt));
  struct Case {
    std::string mime;
    std::string data;
    bool visual;
    bool has_text;
  };
  // The rows that are not PDFs share one payload and still part ways, so for them the MIME type
  // alone decides. A PDF is judged by its content: one that is empty, broken or short of text goes
  // the visual way and carries no text.
  const std::vector<Case> cases = {
      {"image/png", "aGk=", true, false},
      {"image/webp", "aGk=", true, false},
      {"text/csv", "aGk=", false, false},
      {std::string(kXlsx), "aGk=", false, false},
      {"application/vnd.ms-excel", "aGk=", false, false},
      {"application/pdf", text_pdf, false, true},
      {"application/pdf", short_pdf, true, false},
      {"application/pdf", scanned_pdf, true, false},
      {"application/pdf", "", true, false},
      {"application/pdf", base::base64_encode("not a pdf"), true, false},
  };
  for (const auto& c : cases) {
    const FileRoute route = classify_file(c.mime, c.data);
    EXPECT_EQ(route.visual, c.visual) << c.mime;
    EXPECT_EQ(route.pdf_text.has_value(), c.has_text) << c.mime;
  }
  // Caught by hand because the exact message matters: the chat endpoint gives the same words back
  // in its 400 answer. ADD_FAILURE is reached only when nothing was thrown.
  try {
    classify_file("application/zip", "aGk=");
    ADD_FAILURE() << "a zip archive was accepted";
  } catch (const UnsupportedFileType& error) {
    EXPECT_STREQ(error.what(), "Unsupported file type: application/zip");
  }
}

TEST_F(AttachmentTest, CsvRowsAreCutAndFormulaCellsDefused) {
  // The header and the 149 rows added below make 150 rows, which is past the limit of 100.
  std::string csv = "date,amount,note\n";
  for (int i = 1; i < 150; ++i)
    csv += "2024-01-" + std::to_string(i % 28 + 1) + ",-4.50,\"=HYPERLINK(\"\"x\"\")\"\n";
  const std::string text = extract_csv(csv);
  // The header counts as one of the 100 rows, and the closing note adds one line: 100 + 1 = 101.
  EXPECT_EQ(line_count(text), 101u);
  // For i = 1 the day is 1 % 28 + 1 = 2, hence 2024-01-2. The amount starts with a minus and the
  // note with an equals sign, so each gets a space of its own after the separator's, and the
  // doubled quotes shrink to single ones.
  EXPECT_TRUE(text.starts_with("date | amount | note\n2024-01-2 |  -4.50 |  =HYPERLINK(\"x\")\n"));
  EXPECT_TRUE(text.ends_with("\n... (100 rows shown of more)"));

  // A quote left open: the first lines as they stand.
  EXPECT_EQ(extract_csv("a,b\n\"open,x\nc,d\n"), "a,b\n\"open,x\nc,d");
  // Not UTF-8: read as Latin-1.
  EXPECT_EQ(extract_csv("caf\xE9,1\n"), "caf\xC3\xA9 | 1");
  // The byte EF followed by a plain v is not valid UTF-8, so plain text falls back to Latin-1 just
  // as CSV does, and the byte becomes the pair C3 AF.
  EXPECT_EQ(extract_txt("na\xEFve"), "na\xC3\xAFve");
  // One space in front keeps the sign from being the first character of the cell; text that starts
  // with a letter comes back unchanged.
  EXPECT_EQ(sanitize_cell("@cmd"), " @cmd");
  EXPECT_EQ(sanitize_cell("+1"), " +1");
  EXPECT_EQ(sanitize_cell("plain"), "plain");
}

TEST_F(AttachmentTest, ChoiceOfReaderByMimeTypeAndName) {
  const std::string csv = base::base64_encode("a,=b\n");
  // The extension wins over text/plain, whatever its case, and the CSV reader drops the last line
  // break. The same bytes under a .txt name come back untouched, break included.
  EXPECT_EQ(extract_text_content(csv, "export.CSV", "text/plain"), "a |  =b");
  EXPECT_EQ(extract_text_content(csv, "notes.txt", "text/plain"), "a,=b\n");
  // Content that cannot be read becomes a bracketed note naming the file, which can still go into
  // the prompt. A payload that is not base64 is a different matter and throws, as the next check
  // shows.
  EXPECT_EQ(extract_text_content(base::base64_encode("x"), "scan.pdf", "application/pdf"),
            "[Could not extract text from scan.pdf]");
  EXPECT_THROW(extract_text_content("%%%", "a.txt", "text/plain"), AttachmentDecodeError);

  std::string long_text(60000, 'x');
  const std::string cut = extract_txt(long_text);
  // The note comes on top of the 50000 characters kept, so the result is slightly longer than the
  // limit.
  EXPECT_EQ(cut, std::string(50000, 'x') + "\n... [truncated]");
}

TEST_F(AttachmentTest, WorkbookSheetsAreHeadedAndKeepStoredNumbers) {
  // 120 rows in each sheet pass the limit of 100, which applies to every sheet separately.
  const std::string text = extract_xlsx(workbook(120), "book.xlsx");
  for (const char* heading :
       {"--- Sheet: Jan ---\n", "\n\n--- Sheet: Feb ---\n", "\n\n--- Sheet: Mar ---\n"}) {
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  }
  // The stored number keeps its minus without a space, since a number cannot be taken for a
  // formula; the text cell beside it is given one.
  EXPECT_NE(text.find("--- Sheet: Jan ---\nJan | -12.5 |  =SUM(A1)\n"), std::string::npos);
  // Each of the three sheets gives a heading, 100 rows and a note, 3 * 102 = 306 lines, and the
  // two blank lines between the sheets make 308.
  EXPECT_EQ(line_count(text), 3u * (1 + 100 + 1) + 2);
  EXPECT_EQ(std::count(text.begin(), text.end(), '.') > 0, true);
  const std::string small = extract_xlsx(workbook(2), "small.xlsx");
  EXPECT_EQ(small.find("rows shown"), std::string::npos);
}

TEST_F(AttachmentTest, UnreadableWorkbooksGiveTheCannotReadText) {
  // An old-format workbook is not a zip archive.
  const std::string old_format("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 old workbook", 21);
  // Only the start is compared, because the rest is the reader's own reason for the failure.
  EXPECT_TRUE(extract_xlsx(old_format, "old.xls").starts_with("[Cannot read old.xls: "));

  // A zip bomb: a small file whose sheet expands past the reader's cap.
  const auto path = dir_.path() / "bomb.xlsx";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // Passing 0 as the last argument of zip_source_buffer leaves the memory with the caller, and the
  // library reads it as late as zip_close. Both strings must therefore stay alive and unchanged
  // until then.
  const std::string book =
      "<workbook><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>";
  // 40u << 20 is 41,943,040 spaces, 40 MiB, which compress to almost nothing.
  const std::string sheet = "<worksheet><sheetData>" + std::string(40u << 20, ' ');
  zip_file_add(archive, "xl/workbook.xml", zip_source_buffer(archive, book.data(), book.size(), 0),
               0);
  zip_file_add(archive, "xl/worksheets/sheet1.xml",
               zip_source_buffer(archive, sheet.data(), sheet.size(), 0), 0);
  // The entries are compressed and written here; before this call there is no finished file to
  // read.
  ASSERT_EQ(zip_close(archive), 0);
  const std::string bomb = read_file(path);
  // Makes sure the file really is small, under 1 MiB, so that a check of the compressed size alone
  // could not explain the refusal.
  ASSERT_LT(bomb.size(), 1u << 20);
  const std::string text = extract_text_content(base::base64_encode(bomb), "bomb.xlsx", kXlsx);
  // Should the check fail, 80 characters are printed instead of what could be megabytes of sheet
  // text.
  EXPECT_TRUE(text.starts_with("[Cannot read bomb.xlsx: ")) << text.substr(0, 80);
}

TEST_F(AttachmentTest, PdfTextStopsAfterTwentyPages) {
  const auto text = extract_pdf_text(pdf(25, "ledger line"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("Page 20 ledger line"), std::string::npos);
  EXPECT_EQ(text->find("Page 21"), std::string::npos);
  // The note gives the real page count, 25, so the model can tell that the text is incomplete.
  EXPECT_TRUE(text->ends_with("\n\n... (showing first 20 of 25 pages)"));

  // The capture has to exist before the call whose warning it is to see.
  base::log::Capture log;
  EXPECT_EQ(extract_pdf_text("garbage"), std::nullopt);
  EXPECT_TRUE(log.contains(base::log::Level::Warning, "PDF text extraction failed: "));
  // A PDF without text gives the same empty result as a broken one, so callers treat both alike.
  EXPECT_EQ(extract_pdf_text(pdf(1, std::nullopt)), std::nullopt);
}

// Runs both fakes side by side; use_ai_proxy in the settings picks which of them a call should
// reach.
class ChatVisionTest : public ::testing::Test {
 protected:
  // Both credentials are filled in for either mode, so a test can tell from the header that the
  // right one was sent.
  ChatVisionSettings settings(bool proxy) const {
    ChatVisionSettings s;
    s.use_ai_proxy = proxy;
    s.gemini_api_key = "gk";
    s.proxy_credential = "cred";
    s.endpoints.gemini_base = providers_.base_url();
    s.endpoints.ai_proxy_url = proxy_.ask_url();
    s.endpoints.gemini_timeout = s.endpoints.proxy_timeout = 2s;
    return s;
  }

  test_support::FakeAiProviders providers_;
  test_support::FakeCloudProxy proxy_;
};

TEST_F(ChatVisionTest, ProxyModeSendsThePromptAndFileToVision) {
  proxy_.vision_answers("A receipt from the bakery.");
  // The function returns a string for failures too: the cases below get a text starting with
  // "Error:" where an answer would be.
  EXPECT_EQ(call_gemini_vision_for_chat(settings(true), "prompt", "aGk=", "image/png"),
            "A receipt from the bakery.");
  // The fake keeps its requests in order, so index 0 is the call just made. If no request had
  // arrived, at() would throw and fail the test.
  const auto request = proxy_.vision_requests().at(0);
  EXPECT_EQ(request.headers.get("Authorization"), "Bearer cred");
  EXPECT_EQ(Json::parse(request.body),
            Json({{"prompt", "prompt"}, {"image_data", "aGk="}, {"mime_type", "image/png"}}));

  proxy_.vision_answers_without_result();
  EXPECT_EQ(call_gemini_vision_for_chat(settings(true), "p", "aGk=", "image/png"),
            "Error: Empty response from vision proxy.");
  base::log::Capture log;
  proxy_.vision_fails(500);
  EXPECT_EQ(call_gemini_vision_for_chat(settings(true), "p", "aGk=", "image/png"),
            "Error: Could not process the file. HTTP 500");
  EXPECT_TRUE(log.contains(base::log::Level::Error, "Vision proxy error: HTTP 500"));
  proxy_.vision_stalls(3s);
  ChatVisionSettings slow = settings(true);
  // The fake holds its answer for 3 s and the client gives up after 200 ms, so the test sees the
  // timeout text without waiting out the stall.
  slow.endpoints.proxy_timeout = 200ms;
  EXPECT_EQ(call_gemini_vision_for_chat(slow, "p", "aGk=", "image/png"),
            "Error: Vision request timed out. Please try a smaller file.");
}

TEST_F(ChatVisionTest, LocalModeAsksGeminiDirectly) {
  providers_.answers(test_support::AiProvider::Gemini, "Looks like a bill.");
  EXPECT_EQ(call_gemini_vision_for_chat(settings(false), "prompt", "aGk=", "image/jpeg"),
            "Looks like a bill.");
  const auto request = providers_.requests_to(test_support::AiProvider::Gemini).at(0);
  EXPECT_EQ(request.headers.get("x-goog-api-key"), "gk");
  // The file is the second part of the message, with its MIME type and base64 data passed on as
  // they were given.
  EXPECT_EQ(Json::parse(request.body)["contents"][0]["parts"][1],
            Json({{"inline_data", {{"mime_type", "image/jpeg"}, {"data", "aGk="}}}}));

  providers_.gemini_thinks_only();
  EXPECT_EQ(call_gemini_vision_for_chat(settings(false), "p", "aGk=", "image/jpeg"),
            "Error: No response from Gemini vision API.");
  // The placeholder from a sample configuration counts as no key, just like an empty one.
  for (const char* key : {"", "your_gemini_api_key_here"}) {
    ChatVisionSettings keyless = settings(false);
    keyless.gemini_api_key = key;
    EXPECT_EQ(call_gemini_vision_for_chat(keyless, "p", "aGk=", "image/jpeg"),
              "Error: Gemini API key is not configured.");
  }
}

}  // namespace
}  // namespace assistant
