// What reading a receipt gives, whichever reader produced it: the AI vision engine, the
// PDF text rules or the e-mail and text parsers. The upload and phone capture turn it
// into item rows; the reading cache and the session keep it as JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/decimal.h"

namespace receipts {

inline constexpr const char* kUnknownStore = "Unknown Store";

struct ExtractedItem {
  std::string item_name;
  double quantity = 1.0;
  base::Decimal total_price;
  int line_number = 0;

  bool operator==(const ExtractedItem&) const = default;
};

struct ReceiptResult {
  std::string store_name = kUnknownStore;
  std::string date;  // "YYYY-MM-DD", or empty when none was read
  base::Decimal total;
  std::vector<ExtractedItem> items;
  std::string raw_text;
  // Set by the readers that grade their work (AI and PDF rules); absent for the parsers.
  std::optional<int> confidence;
  std::vector<std::string> warnings;
  std::optional<bool> from_cache;
  // The PDF rules found no items or no total: the whole file should go to the AI.
  bool needs_ai_fallback = false;

  // Worth keeping: some item, or a total above 0.
  bool usable() const { return !items.empty() || total > 0; }
  bool operator==(const ReceiptResult&) const = default;
};

// Money is written as text with its places, so the record comes back exactly.
// A figure of a stored reading, as text ("12.50") or a number; 0 for anything else.
base::Decimal money_of(const nlohmann::json& value);

nlohmann::json to_json(const ReceiptResult& result);
// The record back from to_json(); fields that are missing or of the wrong kind keep their
// defaults.
ReceiptResult receipt_from_json(const nlohmann::json& json);

}  // namespace receipts
