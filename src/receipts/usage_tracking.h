// Fair-use counters and the per-user reading cache. Callers check first, do the work,
// then count; a reading that came from the cache is never counted.
//
// Every operation that rolls a period over, creates a row or counts commits the session
// itself, so whatever else the caller has pending is committed with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "base/dates.h"
#include "receipts/reading/receipt_result.h"

namespace db {
class Session;
}

namespace receipts {

// One row per user in user_usage.
struct UserUsage {
  static constexpr int RECEIPT_LIMIT_MONTHLY = 100;
  static constexpr int CHAT_LIMIT_DAILY = 50;
  static constexpr int UPLOAD_THROTTLE_SECONDS = 12;

  std::int64_t user_id = 0;
  std::optional<base::Date> current_period_start;
  int receipt_count = 0;
  int chat_query_count = 0;
  std::optional<base::Clock::TimePoint> last_upload_timestamp;
  std::optional<base::Clock::TimePoint> last_chat_timestamp;

  static UserUsage get_or_create(db::Session& session, std::int64_t user_id);

  // The counters are stored in a unit of work of their own once the caller's has committed
  // (db::run_after_unit), so counting never undoes or cuts what the person did.
  //
  // A new calendar month zeroes the receipt count; a new local day after the last question
  // zeroes the question count.
  void check_and_reset_periods(db::Session& session);
  // Roll-over, then (allowed, refusal text).
  std::pair<bool, std::optional<std::string>> can_upload_receipt(db::Session& session);
  std::pair<bool, std::optional<std::string>> can_send_chat(db::Session& session);
  // Count and stamp now (UTC); no roll-over.
  void increment_receipt_count(db::Session& session);
  void increment_chat_count(db::Session& session);
  // Roll-over, then what is left of the cap, never below 0.
  int receipts_remaining(db::Session& session);
  int chats_remaining(db::Session& session);

 private:
  void save(db::Session& session) const;
};

struct UsageStats {
  int receipts_used = 0;
  int receipts_remaining = 0;
  int receipts_limit = UserUsage::RECEIPT_LIMIT_MONTHLY;
  int chats_used = 0;
  int chats_remaining = 0;
  int chats_limit = UserUsage::CHAT_LIMIT_DAILY;
  std::optional<std::string> period_start;  // ISO date
  std::optional<std::string> last_upload;   // ISO date-time, UTC
  std::optional<std::string> last_chat;
};

// The SHA-256 digest of the bytes, 64 lower-case hexadecimal characters.
std::string compute_file_hash(std::string_view bytes);

// The cached reading of these bytes for this user (none on a miss) and the digest.
std::pair<std::optional<ReceiptResult>, std::string> check_receipt_cache(db::Session& session,
                                                                         std::string_view bytes,
                                                                         std::int64_t user_id);
// Stores the reading under (digest, user) in a unit of work of its own, once the caller's has
// committed. Never throws: a refused write is logged.
void save_to_receipt_cache(db::Session& session, const std::string& digest, std::int64_t user_id,
                           const ReceiptResult& result);

std::pair<bool, std::optional<std::string>> check_receipt_quota(db::Session& session,
                                                                std::int64_t user_id);
std::pair<bool, std::optional<std::string>> check_chat_quota(db::Session& session,
                                                             std::int64_t user_id);
void increment_receipt_usage(db::Session& session, std::int64_t user_id);
void increment_chat_usage(db::Session& session, std::int64_t user_id);
UsageStats get_usage_stats(db::Session& session, std::int64_t user_id);

}  // namespace receipts
