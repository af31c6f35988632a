/*
 * Decides which uploads are accepted, shapes a reading for the web session and looks for ledger
 * transactions the receipt may belong to. receipt_session_data and reading_from_session are two
 * ends of one path: the first writes the JSON that later requests turn back into a ReceiptResult.
 * candidate_entry and find_candidate_transactions build entries with the same keys, one from a
 * loaded transaction and the other straight from a query, so a change to the keys has to be made
 * in both.
 */
#include "receipts/pages/receipt_upload.h"

#include <array>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/dates.h"
#include "base/text.h"
#include "core/records/date_bounds.h"
#include "core/records/db_utils.h"
#include "core/records/transaction.h"
#include "db/session.h"

namespace receipts {

namespace {

using Json = nlohmann::json;

const base::Decimal kAmountSlack("5.00");
constexpr int kDaysAround = 3;
constexpr int kMaxCandidates = 10;

std::string like_anywhere(std::string_view text) {
  // Lower-cased here because the query compares with lower(t.description).
  return "%" + core::escape_like(base::to_lower(text)) + "%";
}

std::string day_text(base::Clock::TimePoint date) {
  return base::format_date(core::day_of(date));
}

}  // namespace

std::string receipt_extension(std::string_view filename) {
  const auto dot = filename.rfind('.');
  // "scan.tar.gz" gives "gz". A name ending in a dot gives "", the same as one with no dot, and
  // allowed_file refuses both.
  if (dot == std::string_view::npos) return "";
  return base::ascii_lower(filename.substr(dot + 1));
}

bool allowed_file(std::string_view filename) {
  static constexpr std::array<std::string_view, 8> kAllowed = {"bmp",  "eml", "gif", "jpg",
                                                               "jpeg", "pdf", "png", "txt"};
  const std::string extension = receipt_extension(filename);
  for (const auto allowed : kAllowed) {
    if (extension == allowed) return true;
  }
  return false;
}

Json receipt_session_data(const ReceiptResult& reading,
                          const std::optional<std::string>& image_path, bool is_pdf) {
  const Json full = to_json(reading);
  Json data = {
      {"store_name", reading.store_name},   {"date", reading.date},
      {"total", reading.total.to_string()}, {"items", full["items"]},
      {"raw_text", reading.raw_text},       {"pdf_no_items", is_pdf && reading.items.empty()}};
  // Stored as null when there is no file, so the key is present either way.
  data["image_path"] = image_path ? Json(*image_path) : Json();
  return data;
}

ReceiptResult reading_from_session(const Json& receipt_data) {
  return receipt_from_json(receipt_data);
}

Json candidate_entry(db::Session& session, const core::Transaction& t) {
  const std::int64_t items =
      session.scalar_int("SELECT COUNT(*) FROM receipt_items WHERE transaction_id = ?", t.id)
          .value_or(0);
  return {{"id", t.id},
          {"description", t.description.value_or("")},
          {"amount", t.amount.quantize_cents().to_string()},
          {"date", day_text(t.date)},
          {"category_id", t.category_id},
          {"has_receipt", items > 0},
          {"receipt_items_count", items}};
}

Json find_candidate_transactions(db::Session& session, const ReceiptResult& reading) {
  const base::Date day = base::parse_date(reading.date).value_or(base::Clock::today_local());
  // A receipt of the 10th searches the 7th to the 13th. The query leaves out `end` itself.
  const auto [start, end] = core::inclusive_date_window(base::add_days(day, -kDaysAround),
                                                        base::add_days(day, kDaysAround));
  const std::string store = reading.store_name;
  const auto words = base::split_whitespace(store);
  // An empty store name leaves "%%", which every description matches.
  const std::string whole = like_anywhere(store);
  // The first word catches shorter ledger descriptions: "Corner Market 12" also finds "CORNER
  // SHOP" through "%corner%".
  const std::string first = words.empty() ? whole : like_anywhere(words.front());
  const base::Decimal total = reading.total.quantize_cents();
  // A total of 20.00 gives bounds of 1500 and 2500 cents. ABS lets a ledger amount match whichever
  // sign it is stored with. For a total under 5.00 the lower bound is negative and so excludes
  // nothing.
  db::Statement rows = session.query(
      "SELECT t.id, t.description, t.amount, t.date, t.category_id, "
      "(SELECT COUNT(*) FROM receipt_items r WHERE r.transaction_id = t.id) "
      "FROM \"transaction\" t WHERE t.date >= ? AND t.date < ? AND ABS(t.cents) BETWEEN ? AND ? "
      "AND (lower(t.description) LIKE ? ESCAPE '\\' "
      "OR lower(t.description) LIKE ? ESCAPE '\\') "
      "ORDER BY t.date DESC, t.id DESC LIMIT ?",
      start, end, (total - kAmountSlack).to_cents(), (total + kAmountSlack).to_cents(), whole,
      first, kMaxCandidates);
  Json candidates = Json::array();
  while (rows.step()) {
    const std::int64_t items = rows.get_int(5);
    candidates.push_back({{"id", rows.get_int(0)},
                          {"description", rows.get_text(1)},
                          {"amount", rows.get_money(2).to_string()},
                          {"date", base::format_date(core::day_of(*rows.get_datetime(3)))},
                          {"category_id", rows.get_int(4)},
                          {"has_receipt", items > 0},
                          {"receipt_items_count", items}});
  }
  return candidates;
}

}  // namespace receipts
