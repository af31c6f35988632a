// A photo from the phone becomes a transaction with its lines, marked for review: read with
// the AI engine (cached per user), counted, refused when nothing was read, matched against a
// transaction already captured, given a category and a direction, and stored in one commit.
// The home-network upload and the relay pull both end here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"
#include "base/decimal.h"
#include "receipts/reading/receipt_ocr.h"

namespace db {
class Session;
}

namespace receipts {

struct CaptureResult {
  bool success = false;
  std::string message;  // on success
  std::string error;    // on failure
  int items_found = 0;
  std::optional<std::int64_t> transaction_id;
  bool duplicate = false;

  // {success, message, items_found, transaction_id[, duplicate]} or {success, error, items_found}.
  nlohmann::json to_json() const;
};

// One stored photo and whose it is. Outside a request the caller passes the credential and,
// for a relay capture, the account label it resolved.
struct CaptureInput {
  std::filesystem::path full_path;
  std::string stored_path;  // "uploads/receipts/<name>"
  std::string_view bytes;
  std::int64_t user_id = 0;
  AiPreferences preferences;  // its proxy_credential is the one handed in
  std::optional<std::string> account_name;
};

// Throw only when the rows cannot be stored (then nothing of the capture stays).
CaptureResult process_receipt_capture(db::Session& session, const ReceiptAiSettings& settings,
                                      const CaptureInput& input);
CaptureResult process_bill_capture(db::Session& session, const ReceiptAiSettings& settings,
                                   const CaptureInput& input);

// The first transaction of that day and amount (cents) whose description, "(Mobile Capture)"
// removed, is at least 0.7 similar to the store name.
std::optional<std::int64_t> find_existing_transaction(db::Session& session,
                                                      std::string_view store_name,
                                                      const base::Decimal& total,
                                                      base::Clock::TimePoint date);
// Parenthesised parts and a trailing "," or "-" removed; the name as given when nothing is left.
std::string clean_store_name(std::string_view name);
// "income" when the store name or the read text holds an income phrase, else "expense".
std::string detect_transaction_type(const ReceiptResult& reading);

}  // namespace receipts
