/*
 * Gets text out of a PDF by the cheapest means that yields enough, then lets the fixed rules read
 * it. Plain extraction comes first, then extraction page by page with line breaks, then an AI
 * reading of the rendered first page; a later step runs only while the text is too short. If the
 * rules still find no items or total, the whole PDF goes to the AI, whose answer replaces the
 * local one only when it has items. Failures along the way mostly become log lines or notice texts
 * rather than exceptions.
 */
#include "receipts/reading/pdf_receipt_reader.h"

#include <fmt/format.h>

#include <cstdlib>
#include <exception>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "db/session.h"
#include "formats/pdf.h"
#include "formats/pdf_pages.h"
#include "receipts/reading/pdf_receipt_parser.h"

namespace receipts {

namespace {

// Measures bytes, not characters: 49 are too short and 50 are enough, so accented text reaches the
// limit sooner.
bool too_short(std::string_view text) {
  return base::trim(text).size() < kPdfTextMinimum;
}

formats::pdf::RenderOptions first_page_only() {
  formats::pdf::RenderOptions options;
  options.max_pages = 1;
  options.poppler_folder = formats::pdf::find_poppler_path(formats::pdf::current_poppler_search());
  const char* path = std::getenv("PATH");
  // getenv returns null when PATH is unset, and a string can't be built from null.
  options.search_path = path != nullptr ? path : "";
  return options;
}

bool renderer_available(const formats::pdf::RenderOptions& options) {
  if (options.poppler_folder) return true;
  return formats::pdf::find_on_search_path("pdftoppm", options.search_path).has_value();
}

// The AI's reading of the rendered first page, as text; never throws.
std::string first_page_text(db::Session& session, const std::filesystem::path& pdf,
                            std::string_view sent_name, const ReceiptAiSettings& settings,
                            const AiPreferences& preferences) {
  const auto options = first_page_only();
  if (!renderer_available(options)) {
    // The words "Could not extract" are also a marker: read_pdf_receipt searches the text for
    // them, so rewording this notice means changing that test too.
    return fmt::format(
        "Could not extract text from PDF {}: the page renderer (pdftoppm) is not installed.",
        sent_name);
  }
  // Declared outside the try block so that the handler can still delete the image after a failure.
  std::optional<std::filesystem::path> png;
  try {
    const auto pages = formats::pdf::render_pages_png(pdf, options);
    if (pages.error || pages.png_pages.empty()) {
      throw std::runtime_error(pages.error.value_or("no page was rendered"));
    }
    png = base::create_temp_file(std::filesystem::temp_directory_path(), "receipt_page_", ".png",
                                 pages.png_pages.front());
    if (!png) throw std::runtime_error("could not write the page image");
    // Only the AI's raw answer is used here; its parsed fields are dropped and the fixed rules
    // read the text again.
    std::string text = process_receipt_image(session, *png, settings, preferences).raw_text;
    std::filesystem::remove(*png);
    return text;
  } catch (const std::exception& error) {
    if (png) {
      std::error_code ignored;
      // The overload with an error code keeps a failed deletion from throwing out of the handler.
      std::filesystem::remove(*png, ignored);
    }
    return fmt::format("Could not process PDF {}. Error: {}", sent_name, error.what());
  }
}

std::string local_text(db::Session& session, const std::filesystem::path& pdf,
                       std::string_view sent_name, const ReceiptAiSettings& settings,
                       const AiPreferences& preferences) {
  std::string text = pdf_plain_text(pdf);
  if (too_short(text)) {
    // pdf_layout_text throws where pdf_plain_text returns empty text, so the failure is caught
    // here and the short plain text stays in place.
    try {
      text = pdf_layout_text(pdf);
    } catch (const std::exception& error) {
      base::log::warning(std::string("PDF layout text failed: ") + error.what());
    }
  }
  if (too_short(text)) text = first_page_text(session, pdf, sent_name, settings, preferences);
  return text;
}

}  // namespace

std::string pdf_plain_text(const std::filesystem::path& pdf) {
  try {
    const formats::pdf::Document document(pdf);
    std::string text;
    for (int page = 0; page < document.page_count(); ++page) text += document.page_text(page);
    return text;
  } catch (const std::exception& error) {
    base::log::warning(std::string("PDF text extraction failed: ") + error.what());
    // Drops the pages already read too, so a failure midway gives empty text and leads to the next
    // step.
    return "";
  }
}

std::string pdf_layout_text(const std::filesystem::path& pdf) {
  const formats::pdf::Document document(pdf);
  std::string text;
  for (int page = 0; page < document.page_count(); ++page) {
    const std::string page_text = document.page_text(page);
    // The line break keeps the last line of one page from running into the first line of the next.
    if (!page_text.empty()) text += page_text + "\n";
  }
  return text;
}

ReceiptResult read_pdf_receipt(db::Session& session, const std::filesystem::path& pdf,
                               std::string_view sent_name, const ReceiptAiSettings& settings,
                               const AiPreferences& preferences) {
  const std::string text = local_text(session, pdf, sent_name, settings, preferences);
  ReceiptResult result = parse_receipt_text(text);
  result.raw_text = text;
  if (!result.items.empty() && result.total > 0 &&
      text.find("Could not extract") == std::string::npos) {
    return result;
  }
  try {
    // Nothing is held while the model reads.
    session.end_read();
    ReceiptResult whole = extract_receipt_with_ai(pdf, settings, preferences);
    // Also covers a failed AI call, which comes back as a result without items; the local reading
    // is then kept, incomplete as it is.
    if (whole.items.empty()) return result;
    // Keeps both readings, so the stored text shows what the AI answered and what the PDF itself
    // gave.
    whole.raw_text = "=== AI EXTRACTION FROM PDF ===\n" + whole.raw_text +
                     "\n\n=== ORIGINAL PDF TEXT ===\n" + text;
    return whole;
  } catch (const std::exception& error) {
    base::log::warning(std::string("AI reading of the whole PDF failed: ") + error.what());
    return result;
  }
}

}  // namespace receipts
