// Reading a grocery chain's HTML e-mail receipt, saved by the person as an ".eml" file,
// without AI: the MIME message's first HTML part, its text cut into lines, the item lines
// with their quantities and prices, the savings and the total.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "receipts/reading/receipt_result.h"

namespace receipts {

inline constexpr const char* kEmailReceiptStore = "Albertsons";

// Store "Albertsons"; none (logged) when the file is no message, has no HTML part or
// cannot be read. No confidence, warnings or cache flag.
std::optional<ReceiptResult> parse_albertsons_receipt_html(const std::filesystem::path& eml);
// The same from the message's bytes.
std::optional<ReceiptResult> parse_albertsons_receipt_bytes(std::string_view message);

// The Date header's calendar date in the header's own zone, "YYYY-MM-DD"; none when the
// header is missing or unreadable.
std::optional<std::string> get_email_date(const std::filesystem::path& eml);

// The rules after the HTML is read: `text_nodes` in document order, `fallback_date` used
// when no "receipt from" date is found (else today).
ReceiptResult read_email_receipt_text(const std::vector<std::string>& text_nodes,
                                      const std::optional<std::string>& fallback_date);

}  // namespace receipts
