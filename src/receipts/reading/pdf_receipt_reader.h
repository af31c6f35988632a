// A stored PDF receipt read locally where it can be: its text (plain, then by layout), the
// AI reading of the rendered first page when the PDF is almost all image, the fixed text
// rules, and the whole PDF sent to the AI when those rules find no items or no total.
#pragma once

#include <filesystem>
#include <string_view>

#include "receipts/reading/receipt_ocr.h"

namespace db {
class Session;
}

namespace receipts {

// Trimmed text shorter than this counts as "no text layer".
inline constexpr std::size_t kPdfTextMinimum = 50;

// The text of every page, joined with nothing between; empty (logged) on failure.
std::string pdf_plain_text(const std::filesystem::path& pdf);
// Each page's text followed by a line break, pages without text left out.
std::string pdf_layout_text(const std::filesystem::path& pdf);

// Reads the stored copy `pdf`; `sent_name` is the uploaded name the notices show. Throws
// only for errors outside the steps' own handling (the caller's "Could not read PDF").
ReceiptResult read_pdf_receipt(db::Session& session, const std::filesystem::path& pdf,
                               std::string_view sent_name, const ReceiptAiSettings& settings,
                               const AiPreferences& preferences);

}  // namespace receipts
