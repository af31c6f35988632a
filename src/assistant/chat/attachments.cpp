/*
 * Decides whether an attached file goes to a vision model or becomes prompt text, and does the
 * work of either path. classify_file picks the route from the MIME type and, for a PDF, by trying
 * its text layer; extract_text_content decodes the base64 and hands the bytes to the extractor
 * that fits the type or file name. Content that cannot be read becomes a bracketed note, a simpler
 * reading or no value, while bad base64 and a refused type are reported by exceptions. No state is
 * kept between calls.
 */
#include "assistant/chat/attachments.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "ai/ai_helper.h"
#include "base/crypto.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "formats/csv.h"
#include "formats/pdf.h"
#include "formats/text_decoding.h"
#include "formats/xlsx.h"

namespace assistant {

namespace {

// The whole string is compared, so a type with parameters, such as "text/csv; charset=utf-8", is
// not found here.
constexpr std::array<std::pair<std::string_view, FileClass>, 9> kAllowedMimeTypes{{
    {"image/jpeg", FileClass::visual},
    {"image/png", FileClass::visual},
    {"image/gif", FileClass::visual},
    {"image/webp", FileClass::visual},
    {"text/csv", FileClass::text_extract},
    {"text/plain", FileClass::text_extract},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", FileClass::text_extract},
    {"application/vnd.ms-excel", FileClass::text_extract},
    {"application/pdf", FileClass::pdf_smart},
}};

// A field longer than this makes the CSV reading fail, as the usual readers' field limit does.
constexpr std::size_t kCsvFieldLimit = 131072;
// Characters of a CSV attachment read at most. The text shown is cut at MAX_TEXT_CHARS, and
// each character shown stands for at most four read (a doubled quote inside quotes), so what
// lies beyond could not be shown; reading it would only cost memory (a one-line file of
// millions of empty fields).
constexpr std::size_t kCsvReadChars = 4 * MAX_TEXT_CHARS + kCsvFieldLimit;

// Spreadsheets arrive from outside: a zip of XML can expand far beyond its size.
constexpr formats::XlsxLimits kAttachmentXlsxLimits{1000, 32u << 20, 64u << 20};

// The total stays unknown because reading stops at the cap, hence "of more" instead of a number.
std::string row_note(std::size_t shown) {
  return fmt::format("... ({} rows shown of more)", shown);
}

// The limit counts UTF-8 characters, not bytes, and the marker comes on top of it: 50001
// characters become the first 50000 plus the 16 of the marker.
std::string cut_to_limit(std::string text) {
  if (base::utf8_length(text) <= MAX_TEXT_CHARS) return text;
  return std::string(base::utf8_prefix(text, MAX_TEXT_CHARS)) + "\n... [truncated]";
}

// UTF-8 when the bytes are valid UTF-8, else Latin-1 (which takes any bytes).
std::string decode_utf8_or_latin1(std::string_view bytes) {
  if (formats::is_valid_utf8(bytes)) return std::string(bytes);
  return formats::decode_as(bytes, formats::Encoding::Latin1).value_or(std::string());
}

// The records as lines of cells; a record left open where the text was cut ends the reading.
std::optional<std::vector<std::string>> csv_lines(const std::string& text, bool cut) {
  // The reader pulls its input through a callback: the first call hands over the whole text, and
  // the empty string after it stands for the end.
  bool handed = false;
  formats::CsvRecordReader reader(
      [&]() -> std::string {
        if (handed) return {};
        handed = true;
        return text;
      },
      // Its own limits cut the text, however wide a line.
      ',', '"', std::numeric_limits<std::size_t>::max());
  std::vector<std::string> lines;
  try {
    while (auto record = reader.next()) {
      // Tested only once a further record has been read, so a file of exactly 100 records gets no
      // note and the 101st brings it.
      if (lines.size() == MAX_TEXT_ROWS) {
        lines.push_back(row_note(MAX_TEXT_ROWS));
        break;
      }
      std::vector<std::string> cells;
      for (const std::string& field : *record) {
        // Measured in bytes. One field over the limit gives up the whole record reading, and
        // extract_csv falls back to physical_lines.
        if (field.size() > kCsvFieldLimit) return std::nullopt;
        cells.push_back(sanitize_cell(field));
      }
      lines.push_back(base::join(cells, " | "));
    }
  } catch (const formats::ReadError&) {
    // A text cut at kCsvReadChars may stop inside a quoted field, so its error keeps the lines
    // read so far. In an uncut text the same error means the file is not proper CSV.
    if (!cut) return std::nullopt;
  }
  return lines;
}

std::vector<std::string> physical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    if (lines.size() == MAX_TEXT_ROWS) {
      lines.push_back(row_note(MAX_TEXT_ROWS));
      break;
    }
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Only text cells get the formula blank; a negative number held as a number keeps its plain form.
std::string cell_text(const formats::Cell& cell) {
  if (cell.is_missing()) return "";
  if (cell.is_text()) return sanitize_cell(cell.text);
  return cell.to_string();
}

// The suffix must be given in lower case, since only the name is lowered.
bool ends_with_ignoring_case(std::string_view name, std::string_view suffix) {
  return base::to_lower(name).ends_with(suffix);
}

std::string decode_or_throw(std::string_view base64_data) {
  auto bytes = base::base64_decode(base64_data);
  if (!bytes) throw AttachmentDecodeError("the attachment is not valid base64 text");
  return std::move(*bytes);
}

// The order decides the message: a timeout wins over a missing text, and only what is left is
// logged. The caller shows the result in place of an answer.
std::string vision_failure(const ai::VisionReply& reply, std::string_view log_prefix,
                           std::string_view no_text) {
  if (reply.timed_out) return "Error: Vision request timed out. Please try a smaller file.";
  if (reply.no_text) return std::string(no_text);
  base::log::error(std::string(log_prefix) + reply.error);
  return "Error: Could not process the file. " + reply.error;
}

}  // namespace

std::optional<FileClass> allowed_mime_type(std::string_view mime_type) {
  for (const auto& [type, file_class] : kAllowedMimeTypes) {
    if (type == mime_type) return file_class;
  }
  return std::nullopt;
}

// answer_attachment sends this message to the browser as its 400 reply, so the wording is seen by
// the person asking.
UnsupportedFileType::UnsupportedFileType(std::string_view mime_type)
    : std::invalid_argument("Unsupported file type: " + std::string(mime_type)) {}

// Only a PDF has its content looked at. It counts as text when its trimmed text has at least 100
// characters; an empty, undecodable or nearly textless one, such as a scan with 40 characters,
// goes to the vision model instead of failing.
FileRoute classify_file(std::string_view mime_type, std::string_view base64_data) {
  const auto file_class = allowed_mime_type(mime_type);
  if (!file_class) throw UnsupportedFileType(mime_type);
  if (*file_class == FileClass::visual) return {true, std::nullopt};
  if (*file_class == FileClass::text_extract) return {false, std::nullopt};
  if (base64_data.empty()) return {true, std::nullopt};
  const auto bytes = base::base64_decode(base64_data);
  if (!bytes) return {true, std::nullopt};
  auto text = extract_pdf_text(*bytes);
  if (!text || base::utf8_length(base::trim(*text)) < MIN_PDF_TEXT_CHARS) {
    return {true, std::nullopt};
  }
  return {false, std::move(text)};
}

// Type and file ending count equally and the first match wins, so a text/plain upload named
// report.csv is read as CSV, not as plain text. Whatever matches no branch, and a PDF without
// text, ends in the bracketed note.
std::string extract_text_content(std::string_view base64_data, std::string_view file_name,
                                 std::string_view mime_type) {
  const std::string bytes = decode_or_throw(base64_data);
  if (mime_type == "text/csv" || ends_with_ignoring_case(file_name, ".csv")) {
    return extract_csv(bytes);
  }
  if (mime_type == "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" ||
      mime_type == "application/vnd.ms-excel" || ends_with_ignoring_case(file_name, ".xlsx") ||
      ends_with_ignoring_case(file_name, ".xls")) {
    return extract_xlsx(bytes, file_name);
  }
  if (mime_type == "text/plain" || ends_with_ignoring_case(file_name, ".txt")) {
    return extract_txt(bytes);
  }
  if (mime_type == "application/pdf") {
    if (auto text = extract_pdf_text(bytes)) return std::move(*text);
  }
  return fmt::format("[Could not extract text from {}]", file_name);
}

// Only the first character is looked at: "=SUM(A1)" becomes " =SUM(A1)", and an empty value stays
// empty. CSV fields are all text, so "-5" from a CSV also gets the blank.
std::string sanitize_cell(std::string_view value) {
  if (!value.empty() && (value.front() == '=' || value.front() == '+' || value.front() == '-' ||
                         value.front() == '@')) {
    return " " + std::string(value);
  }
  return std::string(value);
}

// Reads records first and plain lines if that fails, so a malformed file still yields text. The
// read cap, 4 x 50000 + 131072 = 331072 characters, applies before parsing, and csv_lines must be
// told of the cut because it changes what an error means.
std::string extract_csv(std::string_view bytes) {
  std::string text = decode_utf8_or_latin1(bytes);
  const bool cut = base::utf8_length(text) > kCsvReadChars;
  if (cut) text = std::string(base::utf8_prefix(text, kCsvReadChars));
  auto lines = csv_lines(text, cut);
  if (!lines) lines = physical_lines(text);
  return cut_to_limit(base::join(*lines, "\n"));
}

// Whatever the reader throws becomes a note in place of the content, so the question can still be
// sent. Rows are capped per sheet but characters over all sheets together, so later sheets may be
// cut away.
std::string extract_xlsx(std::string_view bytes, std::string_view file_name) {
  std::vector<formats::SheetRows> sheets;
  try {
    sheets = formats::read_xlsx_sheets_bytes(bytes, MAX_TEXT_ROWS, kAttachmentXlsxLimits);
  } catch (const std::exception& error) {
    return fmt::format("[Cannot read {}: {}]", file_name, error.what());
  }
  std::vector<std::string> sections;
  for (const formats::SheetRows& sheet : sheets) {
    std::vector<std::string> lines = {fmt::format("--- Sheet: {} ---", sheet.name)};
    for (const auto& row : sheet.rows) {
      std::vector<std::string> cells;
      cells.reserve(row.size());
      for (const formats::Cell& cell : row) cells.push_back(cell_text(cell));
      lines.push_back(base::join(cells, " | "));
    }
    if (sheet.more_rows) lines.push_back(row_note(MAX_TEXT_ROWS));
    sections.push_back(base::join(lines, "\n"));
  }
  return cut_to_limit(base::join(sections, "\n\n"));
}

// Plain text has no row cap, only the character limit.
std::string extract_txt(std::string_view bytes) {
  return cut_to_limit(decode_utf8_or_latin1(bytes));
}

// Blank pages are left out of the text but still count toward the page cap. A failure is logged
// and returned as no text, which classify_file turns into the vision route.
std::optional<std::string> extract_pdf_text(std::string_view bytes) {
  try {
    const auto document = formats::pdf::Document::from_bytes(std::string(bytes));
    const int pages = document.page_count();
    std::vector<std::string> pieces;
    for (int page = 0; page < pages; ++page) {
      // For a scan of 25 pages this note may be the whole text; its 34 characters stay under
      // MIN_PDF_TEXT_CHARS, so classify_file still treats the file as visual.
      if (page == MAX_PDF_PAGES) {
        pieces.push_back(fmt::format("... (showing first {} of {} pages)", MAX_PDF_PAGES, pages));
        break;
      }
      std::string text = document.page_text(page);
      if (!base::trim(text).empty()) pieces.push_back(std::move(text));
    }
    std::string text = cut_to_limit(base::join(pieces, "\n\n"));
    if (base::trim(text).empty()) return std::nullopt;
    return text;
  } catch (const std::exception& error) {
    base::log::warning(std::string("PDF text extraction failed: ") + error.what());
    return std::nullopt;
  }
}

ChatVisionSettings ChatVisionSettings::from_config(const core::Config& config) {
  ChatVisionSettings settings;
  settings.use_ai_proxy = config.get_bool("USE_AI_PROXY");
  settings.gemini_api_key = config.find_string("GEMINI_API_KEY");
  settings.proxy_credential = config.find_string("CLOUD_PROXY_KEY").value_or("");
  settings.endpoints = ai::VisionEndpoints::from_config(config);
  return settings;
}

// Proxy mode returns before the Gemini key is looked at, so it works without one. The direct call
// dereferences the optional key and therefore relies on the check before it.
std::string call_gemini_vision_for_chat(const ChatVisionSettings& settings, std::string_view prompt,
                                        std::string_view base64_data, std::string_view mime_type) {
  const ai::VisionImage image{prompt, base64_data, mime_type};
  if (settings.use_ai_proxy) {
    const auto reply = ai::call_vision_proxy(settings.endpoints, settings.proxy_credential, image);
    if (reply.ok() && !reply.no_text) return *reply.text;
    return vision_failure(reply,
                          "Vision proxy error: ", "Error: Empty response from vision proxy.");
  }
  if (!ai::is_usable_gemini_key(settings.gemini_api_key)) {
    return "Error: Gemini API key is not configured.";
  }
  const auto reply = ai::call_gemini_vision(settings.endpoints, *settings.gemini_api_key, image);
  if (reply.ok()) return *reply.text;
  return vision_failure(reply,
                        "Gemini vision error: ", "Error: No response from Gemini vision API.");
}

}  // namespace assistant
