// One receipt handed in on the upload page: read by its kind (photo, PDF, e-mail or text
// receipt), kept in the session as `receipt_data`, and the ledger transactions it may
// belong to (same amount within 5.00, dated within three days, the store in the text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "receipts/reading/receipt_result.h"

namespace db {
class Session;
}
namespace core {
struct Transaction;
}

namespace receipts {

inline constexpr const char* PDF_NO_ITEMS_MESSAGE =
    "We couldn't read the items on this PDF. Add them by hand, or upload a photo of the receipt.";
inline constexpr const char* kInvalidReceiptType =
    "Invalid file type. Please upload an image file (PNG, JPG, JPEG), PDF, or email file (.eml, "
    ".txt)";

// The lower-cased extension after the last dot, or "" without a dot.
std::string receipt_extension(std::string_view filename);
// bmp, eml, gif, jpg, jpeg, pdf, png and txt.
bool allowed_file(std::string_view filename);

// The session's `receipt_data`: the reading with money as text, the stored file's path
// (null for e-mail and text receipts) and `pdf_no_items`.
nlohmann::json receipt_session_data(const ReceiptResult& reading,
                                    const std::optional<std::string>& image_path, bool is_pdf);
// The reading back from `receipt_data` (store, date, total, items, raw text).
ReceiptResult reading_from_session(const nlohmann::json& receipt_data);

// One entry of `matching_transactions`.
nlohmann::json candidate_entry(db::Session& session, const core::Transaction& transaction);

// At most ten transactions, newest first: dated within three days of the receipt's day
// (today without a date), |amount| within 5.00 of the total in exact cents, and the store
// name or its first word in the description.
nlohmann::json find_candidate_transactions(db::Session& session, const ReceiptResult& reading);

}  // namespace receipts
