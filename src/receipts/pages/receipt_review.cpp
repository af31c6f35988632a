/*
 * Writes receipt lines to a transaction and prepares the texts and lists needed around that step.
 * Items come either from a stored reading, through attach_receipt_items, or from the review form's
 * JSON, through review_items_from_json; both end in insert_receipt_item. The writing functions
 * work inside the caller's database session, so the caller has to commit, or roll back when one
 * throws. The remaining functions filter receipt text for notes and query the ledger without
 * changing it.
 */
#include "receipts/pages/receipt_review.h"

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/text.h"
#include "core/records/date_bounds.h"
#include "core/records/db_utils.h"
#include "db/session.h"
#include "ledger/transaction_writes.h"
#include "receipts/item_records.h"
#include "receipts/reading/pdf_receipt_parser.h"

namespace receipts {

namespace {

using Json = nlohmann::json;
using base::Regex;

constexpr std::size_t kNoteLineLimit = 100;
constexpr std::size_t kFallbackLines = 20;
constexpr int kSearchDays = 90;
constexpr int kSearchLimit = 20;

// Expects lower-cased text, since the patterns hold only lower-case letters. One match anywhere
// drops the whole line: "total 9.99 thank you" goes, total included.
bool is_noise(const std::string& lower) {
  static const std::array<Regex, 17> kNoise = {
      Regex(R"(https?://\S+)"),
      Regex(R"(ret\s*urn\s*to\s*previous\s*page)"),
      Regex(R"(order\s*details\s*-\s*[a-z0-9.-]+\.(com|net|org))"),
      Regex(R"(\d{3}-\d{3}-\d{4})"),
      Regex(R"(\d{4}-\d{4}-\d{4}-\d{4})"),
      Regex(R"(\*{4}-\d{4})"),
      Regex(R"(card\s*#.*\d{4})"),
      Regex(R"(auth\s*#.*\d)"),
      Regex(R"(ref\s*#.*\d)"),
      Regex(R"(^\d{5,}$)"),
      Regex(R"(www\.)"),
      Regex(R"(@)"),
      Regex(R"(^\d+\s+(st|ave|rd|blvd|dr|ln|way|pkwy))"),
      Regex(R"(thank\s?you)"),
      Regex(R"(have\s*a\s*great\s*day)"),
      Regex(R"(groupid=\d+)"),
      Regex(R"(storepurchase=true)"),
  };
  for (const auto& rule : kNoise) {
    if (rule.contains(lower)) return true;
  }
  return false;
}

// A line at the length limit stays only when it looks like part of the purchase.
bool worth_its_length(const std::string& lower) {
  static const Regex kPurchase(R"(\$\d+\.\d{2}|total|tax|\d+\s*x\s*\$|item|qty|quantity)");
  return kPurchase.contains(lower);
}

}  // namespace

std::int64_t receipt_item_count(db::Session& session, std::int64_t transaction_id) {
  return session
      .scalar_int("SELECT COUNT(*) FROM receipt_items WHERE transaction_id = ?", transaction_id)
      .value_or(0);
}

void insert_receipt_item(db::Session& session, std::int64_t transaction_id,
                         const ExtractedItem& item, std::optional<int> line_number,
                         std::optional<base::Decimal> unit_price) {
  // An absent unit price stays absent and is not turned into 0.
  if (unit_price) unit_price = unit_price->quantize_cents();
  ReceiptItem line{.transaction_id = transaction_id,
                   .item_name = item.item_name,
                   .quantity = item.quantity,
                   .unit_price = unit_price,
                   .total_price = item.total_price.quantize_cents(),
                   .line_number = line_number};
  line.insert(session);
}

void attach_receipt_items(db::Session& session, std::int64_t transaction_id,
                          const std::vector<ExtractedItem>& items,
                          const std::optional<std::string>& image_path) {
  // Checked before the first insert, so an unknown id throws with nothing written.
  if (!session.scalar_int("SELECT 1 FROM \"transaction\" WHERE id = ?", transaction_id)) {
    throw std::out_of_range("no transaction has the id " + std::to_string(transaction_id));
  }
  int number = 0;
  for (const auto& item : items) insert_receipt_item(session, transaction_id, item, ++number);
  // Without a path the transaction keeps the receipt_image it already has.
  if (image_path) ledger::set_receipt_image(session, transaction_id, *image_path);
}

std::vector<ReviewItem> review_items_from_json(std::string_view text) {
  const Json list = Json::parse(text);
  if (!list.is_array()) throw std::invalid_argument("the items are not a list");
  std::vector<ReviewItem> items;
  for (const Json& entry : list) {
    ReviewItem review;
    review.item.item_name = entry.at("item_name").get<std::string>();
    const Json& price = entry.at("total_price");
    // A price may arrive as text or as a JSON number. Another type makes get<double> throw, and
    // text that doesn't parse is caught by the check below, so one bad price refuses the whole
    // list.
    const auto value = price.is_string() ? base::Decimal::parse(price.get<std::string>())
                                         : base::Decimal::from_double(price.get<double>());
    if (!value) throw std::invalid_argument("an item price is not a number");
    review.item.total_price = *value;
    // A missing or non-numeric quantity is no error: the item keeps the default of ExtractedItem.
    if (const auto q = entry.find("quantity"); q != entry.end() && q->is_number()) {
      review.item.quantity = q->get<double>();
    }
    if (const auto n = entry.find("line_number"); n != entry.end() && n->is_number_integer()) {
      review.line_number = n->get<int>();
    }
    items.push_back(std::move(review));
  }
  return items;
}

std::string clean_receipt_text_for_notes(std::string_view text) {
  if (text.empty()) return "";
  const auto lines = receipt_lines(text);
  std::string kept;
  for (const auto& line : lines) {
    const std::string lower = base::to_lower(line);
    if (is_noise(lower)) continue;
    // Counted in characters, not bytes, so accented letters don't push a line over the limit.
    const std::size_t length = base::utf8_length(line);
    if (length > kNoteLineLimit) continue;
    // A line of exactly 100 characters stays if it holds, say, "subtotal", which contains "total".
    // At 101 characters it has already been dropped, whatever it says.
    if (length == kNoteLineLimit && !worth_its_length(lower)) continue;
    kept += (kept.empty() ? "" : "\n") + line;
  }
  if (!kept.empty()) return kept;
  std::string first;
  // The fallback takes the lines unfiltered, so it can bring back what the loop above removed.
  // With fewer than 20 lines it takes them all.
  for (std::size_t i = 0; i < std::min(kFallbackLines, lines.size()); ++i) {
    first += (i == 0 ? "" : "\n") + lines[i];
  }
  return first;
}

std::string notes_with_receipt_text(const std::optional<std::string>& notes,
                                    std::string_view cleaned, std::string_view receipt_info) {
  // Empty notes count as none, so they get the "Receipt:" heading and not a separator under
  // nothing.
  if (notes && !notes->empty()) {
    return *notes + "\n\n--- Receipt Text ---\n" + std::string(cleaned);
  }
  return "Receipt: " + std::string(receipt_info) + "\n\n" + std::string(cleaned);
}

std::set<std::int64_t> attached_transaction_ids(db::Session& session) {
  std::set<std::int64_t> ids;
  // UNION removes duplicates, so a transaction with both items and a stored file is returned once.
  db::Statement rows = session.prepare(
      "SELECT transaction_id FROM receipt_items UNION SELECT transaction_id FROM bill_items "
      "UNION SELECT id FROM \"transaction\" WHERE receipt_image IS NOT NULL AND receipt_image "
      "<> ''");
  while (rows.step()) ids.insert(rows.get_int(0));
  return ids;
}

Json search_recent_transactions(db::Session& session, std::string_view term,
                                const core::MoneyFormat& money) {
  // The query lower-cases the description but not the pattern, so the caller must pass a
  // lower-cased term. Escaping makes a typed % or _ match itself, which works only together with
  // the ESCAPE clauses below.
  const std::string pattern = "%" + core::escape_like(term) + "%";
  // Counts from the start of the day, so the earliest day is searched whole, whatever the hour
  // now.
  const auto since = core::start_of_day(base::add_days(base::Clock::today_local(), -kSearchDays));
  db::Statement rows = session.query(
      "SELECT t.id, t.description, t.date, t.amount, t.transaction_type, c.name, t.notes "
      "FROM \"transaction\" t LEFT JOIN category c ON c.id = t.category_id "
      "WHERE t.date >= ? AND (lower(t.description) LIKE ? ESCAPE '\\' "
      "OR CAST(t.amount AS TEXT) LIKE ? ESCAPE '\\' OR CAST(t.date AS TEXT) LIKE ? ESCAPE '\\') "
      "ORDER BY t.date DESC, t.id DESC LIMIT ?",
      since, pattern, pattern, pattern, kSearchLimit);
  Json found = Json::array();
  while (rows.step()) {
    found.push_back({{"id", rows.get_int(0)},
                     {"description", rows.get_text(1)},
                     {"date", base::format_date(core::day_of(*rows.get_datetime(2)))},
                     {"amount", rows.get_money(3).to_double()},
                     {"amount_text", money(rows.get_money(3))},
                     {"transaction_type", rows.get_text(4)},
                     {"category", rows.get_optional_text(5).value_or("Uncategorized")},
                     {"notes", rows.get_text(6)}});
  }
  return found;
}

}  // namespace receipts
