/*
 * Turns a photographed receipt or bill into a ledger transaction with its item lines. The two
 * entry points share process_capture and differ only in the CaptureKind they hand it. It reads the
 * image, tidies the store name and looks for a similar transaction with the same amount on the
 * same day, writing a new one only when none matches. The transaction and its lines are committed
 * together, so a refusal or an exception part way rolls both back.
 */
#include "receipts/capture/capture_processing.h"

#include <algorithm>
#include <array>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/log.h"
#include "base/similarity.h"
#include "base/text.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "formats/dates.h"
#include "ledger/categories/keyword_rules.h"
#include "ledger/transaction_writes.h"
#include "receipts/item_records.h"
#include "receipts/pages/receipt_review.h"
#include "receipts/usage_tracking.h"

namespace receipts {

namespace {

using base::Regex;

// Entries must be lower case, because detect_transaction_type lower-cases the text before
// searching it.
constexpr std::array<std::string_view, 12> kIncomeKeywords = {
    "deposit",     "direct deposit", "credit",   "payment received", "refund",    "reimbursement",
    "transfer in", "payroll",        "dividend", "interest earned",  "cash back", "reward"};
constexpr double kSameStore = 0.7;
// Without a reachable AI service no photo can be read, however clear it is.
constexpr const char* kNoAi =
    "Reading a photo needs AI, which is unavailable here: no AI service could be reached. "
    "Add the receipt by hand, or set up an AI provider key.";

// The reading reports this only as a warning text, so the match is on the exact string. It keeps
// process_capture from blaming the photo when the service was at fault.
bool ai_was_unreachable(const ReceiptResult& reading) {
  return std::find(reading.warnings.begin(), reading.warnings.end(), kAiFailedWarning) !=
         reading.warnings.end();
}

struct CaptureKind {
  const char* default_store;
  const char* nothing_read;
  const char* stored;
  // Lower-case fragments tried in order against lower-cased category names: "utilit" finds both
  // "Utility" and "Utilities".
  std::array<const char*, 2> category_fallbacks;
  // True stores BillItem lines and fixes the type as expense; false stores receipt items and takes
  // the type from the text.
  bool bill;
};

const CaptureKind kReceipt = {"Mobile Capture",
                              "Could not extract receipt data from image. Try a clearer photo.",
                              "Receipt captured successfully",
                              {"groceries", "shopping"},
                              false};
const CaptureKind kBill = {"Bill",
                           "Could not extract bill data from image. Try a clearer photo.",
                           "Bill captured successfully",
                           {"utilit", "bill"},
                           true};

// The read date at midnight, else the local date and time now.
base::Clock::TimePoint capture_date(const std::string& text) {
  if (!text.empty()) {
    // The first format that fits wins, and slashed dates are month first: 03/04/2024 is March 4.
    // Text that fits none falls through to the current time, as empty text does.
    for (const char* format : {"%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y"}) {
      if (const auto read = formats::strptime_match(base::trim(text), format)) {
        return core::start_of_day(base::date_of(*read));
      }
    }
  }
  return base::Clock::TimePoint(base::Clock::now_local().time_since_epoch());
}

// Lets a description marked "(Mobile Capture)" compare equal to the plain store name: "Corner Shop
// (Mobile Capture)" becomes "corner shop".
std::string normalized_description(std::string_view text) {
  static const Regex mobile(R"(\s*\(mobile capture\)\s*)", {.ignore_case = true});
  return base::to_lower(base::trim(mobile.replace_literal(text, "")));
}

// Goes from most to least specific: keyword rules for the store, then the kind's name fragments,
// then the category with the lowest id. It throws only when the category table is empty, and
// process_capture then rolls back.
std::int64_t choose_category(db::Session& session, const std::string& store,
                             const CaptureKind& kind) {
  if (const auto matched = ledger::find_matching_category(session, store)) return *matched;
  for (const char* word : kind.category_fallbacks) {
    if (const auto id = session.scalar_int(
            "SELECT id FROM category WHERE lower(name) LIKE ? ORDER BY id LIMIT 1",
            "%" + std::string(word) + "%")) {
      return *id;
    }
  }
  if (const auto first = session.scalar_int("SELECT id FROM category ORDER BY id LIMIT 1")) {
    return *first;
  }
  throw std::runtime_error("there is no category to file the capture under");
}

void insert_bill_line(db::Session& session, std::int64_t transaction_id, const ExtractedItem& item,
                      int number, const std::string& store) {
  BillItem line{.transaction_id = transaction_id,
                .line_description = item.item_name.empty() ? "Unknown" : item.item_name,
                .amount = item.total_price.quantize_cents(),
                .line_number = number,
                .item_category = store};
  line.insert(session);
}

CaptureResult process_capture(db::Session& session, const ReceiptAiSettings& settings,
                              const CaptureInput& input, const CaptureKind& kind) {
  const ReceiptResult reading = process_receipt_image(
      session, input.full_path, settings, input.preferences, input.user_id, input.bytes);
  // A reading not marked as cached counts as usage. Counting comes before the checks below, so an
  // unreadable photo or a duplicate counts too.
  if (!reading.from_cache.value_or(false)) increment_receipt_usage(session, input.user_id);

  const std::string store =
      reading.store_name.empty() ? kind.default_store : clean_store_name(reading.store_name);
  const int items_found = static_cast<int>(reading.items.size());
  CaptureResult result;
  result.items_found = items_found;
  // Both must be missing to give up. A total without items still makes a transaction with no
  // lines, and items without a total make one with amount 0.
  if (reading.items.empty() && reading.total.is_zero()) {
    result.error = ai_was_unreachable(reading) ? kNoAi : kind.nothing_read;
    result.items_found = 0;
    return result;
  }
  // The sign is dropped, so -12.50 is stored as 12.50; transaction_type carries the direction.
  const base::Decimal amount = reading.total.abs().quantize_cents();
  const base::Clock::TimePoint date = capture_date(reading.date);
  // A duplicate is reported as a success with the existing id. The items just read are not added
  // to that transaction, though items_found still counts them.
  if (const auto existing = find_existing_transaction(session, store, amount, date)) {
    result.success = true;
    result.message = "Already captured \xE2\x80\x94 matched an existing transaction.";
    result.transaction_id = existing;
    result.duplicate = true;
    return result;
  }
  try {
    core::Transaction t;
    t.description = store;
    t.amount = amount;
    t.date = date;
    t.category_id = choose_category(session, store, kind);
    t.transaction_type = kind.bill ? "expense" : detect_transaction_type(reading);
    t.receipt_image = input.stored_path;
    t.receipt_reviewed = false;
    t.account_name = input.account_name;
    // This must come before the lines, which refer to t.id. A refusal returns just the first
    // message.
    if (const auto refused = ledger::add_transaction(session, t); !refused.empty()) {
      session.rollback();
      result.error = refused.front().message;
      return result;
    }
    int number = 0;
    for (const auto& item : reading.items) {
      ++number;
      if (kind.bill) {
        insert_bill_line(session, t.id, item, number, store);
      } else {
        ExtractedItem line = item;
        if (line.item_name.empty()) line.item_name = "Unknown";
        // Read items carry their line's price only, so their unit price is stored as 0.
        insert_receipt_item(session, t.id, line, number, base::Decimal(0));
      }
    }
    session.commit();
    result.success = true;
    result.message = kind.stored;
    result.transaction_id = t.id;
    return result;
  } catch (...) {
    session.rollback();
    throw;
  }
}

}  // namespace

nlohmann::json CaptureResult::to_json() const {
  if (!success) return {{"success", false}, {"error", error}, {"items_found", items_found}};
  nlohmann::json json = {{"success", true},
                         {"message", message},
                         {"items_found", items_found},
                         {"transaction_id", transaction_id.value_or(0)}};
  // The key is present only for duplicates, so readers must treat its absence as false.
  if (duplicate) json["duplicate"] = true;
  return json;
}

CaptureResult process_receipt_capture(db::Session& session, const ReceiptAiSettings& settings,
                                      const CaptureInput& input) {
  return process_capture(session, settings, input, kReceipt);
}

CaptureResult process_bill_capture(db::Session& session, const ReceiptAiSettings& settings,
                                   const CaptureInput& input) {
  return process_capture(session, settings, input, kBill);
}

// SQL narrows by day and exact cents, then the names are compared here, since stores are rarely
// written identically. The window includes its start but not its end, and the lowest matching id
// is returned.
std::optional<std::int64_t> find_existing_transaction(db::Session& session,
                                                      std::string_view store_name,
                                                      const base::Decimal& total,
                                                      base::Clock::TimePoint date) {
  const auto [start, end] = core::day_window(date);
  db::Statement rows = session.query(
      "SELECT id, description FROM \"transaction\" WHERE date >= ? AND date < ? AND cents = ? "
      "ORDER BY id",
      start, end, total.abs().to_cents());
  const std::string store = normalized_description(store_name);
  while (rows.step()) {
    if (base::similarity_ratio(store, normalized_description(rows.get_text(1))) >= kSameStore) {
      return rows.get_int(0);
    }
  }
  return std::nullopt;
}

// Brackets go first because removing them can expose a trailing separator: "Corner Shop - (Main
// St)" becomes "Corner Shop -", then "Corner Shop". A name that is all brackets, such as "(Cafe)",
// would end up empty and is returned unchanged.
std::string clean_store_name(std::string_view name) {
  static const Regex parenthesised(R"(\s*\([^)]*\)\s*)");
  static const Regex trailing(R"([,-]\s*$)");
  std::string cleaned(base::trim(parenthesised.replace_literal(name, "")));
  cleaned = std::string(base::trim(trailing.replace_literal(cleaned, "")));
  return cleaned.empty() ? std::string(name) : cleaned;
}

std::string detect_transaction_type(const ReceiptResult& reading) {
  const std::string text = base::to_lower(reading.store_name + " " + reading.raw_text);
  for (const auto keyword : kIncomeKeywords) {
    // One keyword anywhere in the store name or raw text is enough, even inside a longer word:
    // "Deposits" matches "deposit".
    if (text.find(keyword) != std::string::npos) return "income";
  }
  return "expense";
}

}  // namespace receipts
