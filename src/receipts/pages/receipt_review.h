// Finishing an upload: its items attached to a transaction, a new expense made from it, or
// its cleaned text kept in a transaction's notes; and the lists the review pages show.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/clock.h"
#include "core/pages/filters.h"
#include "receipts/reading/receipt_result.h"

namespace db {
class Session;
}

namespace receipts {

std::int64_t receipt_item_count(db::Session& session, std::int64_t transaction_id);

// Adds the items in order, numbered 1, 2, 3 ...; sets the transaction's receipt_image when a
// path is given. Does not commit; throws std::out_of_range for an unknown transaction.
void attach_receipt_items(db::Session& session, std::int64_t transaction_id,
                          const std::vector<ExtractedItem>& items,
                          const std::optional<std::string>& image_path);

// Writes one receipt_items row with the prices rounded half-up to cents. Does not commit.
void insert_receipt_item(db::Session& session, std::int64_t transaction_id,
                         const ExtractedItem& item, std::optional<int> line_number,
                         std::optional<base::Decimal> unit_price = std::nullopt);

// The review form's item list: a JSON array of {item_name, total_price, quantity?,
// line_number?}; line numbers stay as given (absent ones empty). Throws on bad JSON.
struct ReviewItem {
  ExtractedItem item;
  std::optional<int> line_number;
};
std::vector<ReviewItem> review_items_from_json(std::string_view text);

// Notes lines from receipt text, noise (links, card and phone numbers, addresses, greetings)
// dropped; when nothing is left, the first 20 lines.
std::string clean_receipt_text_for_notes(std::string_view text);
// The notes after saving the cleaned text: appended under "--- Receipt Text ---", or
// "Receipt: <info>" and the text when there were none.
std::string notes_with_receipt_text(const std::optional<std::string>& notes,
                                    std::string_view cleaned, std::string_view receipt_info);

// Ids of the transactions that carry receipt items, bill lines or a saved receipt file (one
// saved with nothing read from it too).
std::set<std::int64_t> attached_transaction_ids(db::Session& session);

// Transactions of the last 90 days whose description, amount text or date text holds the
// term, newest first, at most 20; each {id, description, date, amount, amount_text (as the
// person reads it), transaction_type, category, notes}.
nlohmann::json search_recent_transactions(db::Session& session, std::string_view term,
                                          const core::MoneyFormat& money);

}  // namespace receipts
