// Reading receipt text taken out of a PDF by fixed rules, without AI: the store from a
// table of chains or the first lines, the date, the total from the last lines and the item
// lines in between, then a plausibility check. A result without items or total asks for
// the AI (needs_ai_fallback).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "receipts/reading/receipt_result.h"

namespace receipts {

inline constexpr int kPdfRulesConfidence = 90;
inline constexpr int kPdfRulesLowConfidence = 10;

// Never throws; the date is never empty (today when none is found).
ReceiptResult parse_receipt_text(std::string_view text);

// The pieces, each on the trimmed, non-empty lines.
base::Decimal extract_total(const std::vector<std::string>& lines);
std::vector<ExtractedItem> extract_items(const std::vector<std::string>& lines);
std::string extract_store_name(const std::vector<std::string>& lines);
std::string extract_date(const std::vector<std::string>& lines);
// The first amount from 0.01 to 10000 in the line, by the patterns in order.
std::optional<base::Decimal> extract_amount(std::string_view line);
std::vector<std::string> validate_receipt_data(const ReceiptResult& receipt);

// The text cut into trimmed lines, empty ones dropped.
std::vector<std::string> receipt_lines(std::string_view text);

}  // namespace receipts
