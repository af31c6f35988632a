/*
 * Keeps per-user counts of receipts and chats against their limits, and the cache of receipt
 * readings. A UserUsage row is loaded by get_or_create, changed in memory and written back whole
 * by save. Quota checks first clear counts from a past month or day; the increments do not, so a
 * check has to come before them. The cache is keyed by file hash and user, and the lookup returns
 * the hash so that the caller can store a new reading under it.
 */
#include "receipts/usage_tracking.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/log.h"
#include "db/session.h"

namespace receipts {

namespace {

using Refusal = std::pair<bool, std::optional<std::string>>;

std::string short_digest(const std::string& digest) {
  return digest.substr(0, 16) + "...";
}

// Relies on the separator standing at index 10, right after "YYYY-MM-DD", so "2024-03-05 14:07:09"
// becomes "2024-03-05T14:07:09". The time stays in UTC.
std::string iso_datetime(base::Clock::TimePoint utc) {
  std::string text = base::format_datetime(utc);
  text[10] = 'T';
  return text;
}

}  // namespace

UserUsage UserUsage::get_or_create(db::Session& session, std::int64_t user_id) {
  db::Statement row = session.query(
      "SELECT current_period_start, receipt_count, chat_query_count, last_upload_timestamp, "
      "last_chat_timestamp FROM user_usage WHERE user_id = ?",
      user_id);
  UserUsage usage;
  usage.user_id = user_id;
  if (row.step()) {
    usage.current_period_start = row.get_date(0);
    usage.receipt_count = static_cast<int>(row.get_int(1));
    usage.chat_query_count = static_cast<int>(row.get_int(2));
    usage.last_upload_timestamp = row.get_datetime(3);
    usage.last_chat_timestamp = row.get_datetime(4);
    return usage;
  }
  // A user without a row starts the period today, and the row is saved at once.
  usage.current_period_start = base::Clock::today_local();
  usage.save(session);
  return usage;
}

// The callback holds a copy of the row, so it writes the values as they were at this call and does
// not need the object to live on; check_receipt_quota calls through a temporary. An existing row
// has its columns overwritten together, so load it before changing one.
void UserUsage::save(db::Session& session) const {
  db::run_after_unit(session.database(), [row = *this](db::Session& own) {
    own.execute(
        "INSERT INTO user_usage (user_id, current_period_start, receipt_count, "
        "chat_query_count, last_upload_timestamp, last_chat_timestamp) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id) DO UPDATE SET current_period_start = excluded.current_period_start, "
        "receipt_count = excluded.receipt_count, chat_query_count = excluded.chat_query_count, "
        "last_upload_timestamp = excluded.last_upload_timestamp, "
        "last_chat_timestamp = excluded.last_chat_timestamp",
        row.user_id, row.current_period_start, row.receipt_count, row.chat_query_count,
        row.last_upload_timestamp, row.last_chat_timestamp);
  });
}

// Receipts follow the local calendar month, chats the local day. A period begun on 2024-03-20 is
// reset on 2024-04-01, or at the first check after that, and then starts on the day of the check.
// The row is saved even when nothing changed.
void UserUsage::check_and_reset_periods(db::Session& session) {
  const base::Date today = base::Clock::today_local();
  // The year is compared too, otherwise March of one year would pass for March of the next.
  if (!current_period_start || current_period_start->year() != today.year() ||
      current_period_start->month() != today.month()) {
    receipt_count = 0;
    current_period_start = today;
  }
  // The timestamp is stored in UTC and must become local before its date is taken, or the day
  // would change at UTC midnight instead of local midnight.
  if (last_chat_timestamp && base::date_of(base::to_local(*last_chat_timestamp)) != today) {
    chat_query_count = 0;
  }
  save(session);
}

// Returns true with no text when the upload may go ahead, false with the message otherwise. The
// monthly limit is tested before the waiting time, so a user over the limit is not told to wait a
// few seconds.
Refusal UserUsage::can_upload_receipt(db::Session& session) {
  check_and_reset_periods(session);
  if (receipt_count >= RECEIPT_LIMIT_MONTHLY) {
    return {false, fmt::format("Monthly receipt limit reached ({}). Resets on the 1st.",
                               RECEIPT_LIMIT_MONTHLY)};
  }
  // The month's reset leaves this timestamp alone, so the wait also holds across the turn of the
  // month.
  if (last_upload_timestamp) {
    const std::chrono::duration<double> elapsed = base::Clock::now_utc() - *last_upload_timestamp;
    if (elapsed.count() < UPLOAD_THROTTLE_SECONDS) {
      // The cast drops the fraction: 7.8 seconds left is shown as 7.
      const auto wait = static_cast<long long>(UPLOAD_THROTTLE_SECONDS - elapsed.count());
      return {false, fmt::format("Please wait {} seconds before uploading again.", wait)};
    }
  }
  return {true, std::nullopt};
}

Refusal UserUsage::can_send_chat(db::Session& session) {
  check_and_reset_periods(session);
  if (chat_query_count >= CHAT_LIMIT_DAILY) {
    return {false,
            fmt::format("Daily chat limit reached ({}). Resets at midnight.", CHAT_LIMIT_DAILY)};
  }
  return {true, std::nullopt};
}

// Does not roll the period over. In a new month a check must run first, or the next one would
// reset the count and lose this upload.
void UserUsage::increment_receipt_count(db::Session& session) {
  ++receipt_count;
  last_upload_timestamp = base::Clock::now_utc();
  save(session);
}

// A quota check must come first on a new day. Setting the timestamp to now makes the last chat
// look like today's, so an old count not yet cleared would be carried on.
void UserUsage::increment_chat_count(db::Session& session) {
  ++chat_query_count;
  last_chat_timestamp = base::Clock::now_utc();
  save(session);
}

// Asking also resets and saves the row. The lower bound of 0 covers a count above the limit.
int UserUsage::receipts_remaining(db::Session& session) {
  check_and_reset_periods(session);
  return std::max(0, RECEIPT_LIMIT_MONTHLY - receipt_count);
}

int UserUsage::chats_remaining(db::Session& session) {
  check_and_reset_periods(session);
  return std::max(0, CHAT_LIMIT_DAILY - chat_query_count);
}

// Depends on the content alone, so a renamed file has the same hash. The 64 hex digits fill the
// hash_id column exactly.
std::string compute_file_hash(std::string_view bytes) {
  return base::sha256_hex(bytes);
}

std::pair<std::optional<ReceiptResult>, std::string> check_receipt_cache(db::Session& session,
                                                                         std::string_view bytes,
                                                                         std::int64_t user_id) {
  std::string digest = compute_file_hash(bytes);
  db::Statement row = session.query(
      "SELECT api_response FROM receipt_cache WHERE hash_id = ? AND user_id = ?", digest, user_id);
  if (row.step()) {
    base::log::info(fmt::format("CACHE HIT: {} for user {}", short_digest(digest), user_id));
    // Parsing is told not to throw; broken text gives a discarded value, which receipt_from_json
    // turns into a default result. The from_cache flag comes back as it was stored, not set here.
    return {receipt_from_json(nlohmann::json::parse(row.get_text(0), nullptr, false)),
            std::move(digest)};
  }
  base::log::info(fmt::format("CACHE MISS: {} for user {}", short_digest(digest), user_id));
  return {std::nullopt, std::move(digest)};
}

void save_to_receipt_cache(db::Session& session, const std::string& digest, std::int64_t user_id,
                           const ReceiptResult& result) {
  // The result is turned into text now, so the callback does not depend on the caller's object.
  db::run_after_unit(
      session.database(), [digest, user_id, response = to_json(result).dump()](db::Session& own) {
        // A plain insert fails when this user already has a row for the hash; the earlier reading
        // then stays. The error is logged and goes no further, so a failed cache write does not
        // undo a good reading.
        try {
          own.execute(
              "INSERT INTO receipt_cache (hash_id, user_id, api_response, created_at) "
              "VALUES (?, ?, ?, ?)",
              digest, user_id, response, base::Clock::now_utc());
          base::log::info("CACHED: " + short_digest(digest));
        } catch (const std::exception& error) {
          base::log::error(std::string("Failed to cache receipt: ") + error.what());
        }
      });
}

// Counts nothing; a successful upload has to be recorded with increment_receipt_usage.
Refusal check_receipt_quota(db::Session& session, std::int64_t user_id) {
  return UserUsage::get_or_create(session, user_id).can_upload_receipt(session);
}

Refusal check_chat_quota(db::Session& session, std::int64_t user_id) {
  return UserUsage::get_or_create(session, user_id).can_send_chat(session);
}

void increment_receipt_usage(db::Session& session, std::int64_t user_id) {
  UserUsage usage = UserUsage::get_or_create(session, user_id);
  usage.increment_receipt_count(session);
  base::log::info(fmt::format("User {} receipt count: {}/{}", user_id, usage.receipt_count,
                              UserUsage::RECEIPT_LIMIT_MONTHLY));
}

void increment_chat_usage(db::Session& session, std::int64_t user_id) {
  UserUsage usage = UserUsage::get_or_create(session, user_id);
  usage.increment_chat_count(session);
  base::log::info(fmt::format("User {} chat count: {}/{}", user_id, usage.chat_query_count,
                              UserUsage::CHAT_LIMIT_DAILY));
}

UsageStats get_usage_stats(db::Session& session, std::int64_t user_id) {
  UserUsage usage = UserUsage::get_or_create(session, user_id);
  // One reset serves both counts, and the remaining numbers are worked out here because
  // receipts_remaining() and chats_remaining() would each reset and save again.
  usage.check_and_reset_periods(session);
  UsageStats stats;
  stats.receipts_used = usage.receipt_count;
  stats.receipts_remaining = std::max(0, UserUsage::RECEIPT_LIMIT_MONTHLY - usage.receipt_count);
  stats.chats_used = usage.chat_query_count;
  stats.chats_remaining = std::max(0, UserUsage::CHAT_LIMIT_DAILY - usage.chat_query_count);
  if (usage.current_period_start)
    stats.period_start = base::format_date(*usage.current_period_start);
  if (usage.last_upload_timestamp) stats.last_upload = iso_datetime(*usage.last_upload_timestamp);
  if (usage.last_chat_timestamp) stats.last_chat = iso_datetime(*usage.last_chat_timestamp);
  return stats;
}

}  // namespace receipts
