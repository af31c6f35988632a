// Reading a grocery chain's plain-text receipt, saved by the person as a ".txt" file,
// without AI: the order date, the order total and the priced lines of the item section.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "receipts/reading/receipt_result.h"

namespace receipts {

inline constexpr const char* kTextReceiptStore = "Smiths";

// Store "Smiths"; none (logged) when the file cannot be read or is not UTF-8.
std::optional<ReceiptResult> parse_smiths_receipt_text(const std::filesystem::path& txt);
// The same from the file's bytes.
std::optional<ReceiptResult> parse_smiths_receipt_bytes(std::string_view bytes);

}  // namespace receipts
