#include "ledger/review/duplicates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/similarity.h"
#include "base/text.h"
#include "db/statement.h"

namespace ledger {

namespace {

constexpr std::string_view kMobileMarker = "(mobile capture)";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr std::int64_t kDay = 86'400'000'000;  // microseconds

// What the walk needs of each row; whole rows are loaded only for the pairs found.
struct Row {
  std::int64_t id = 0;
  std::int64_t micros = 0;  // the date-time
  base::Decimal amount;
  double approximate = 0;         // the amount, for a first look in floating point
  std::uint32_t type = 0;         // the same number for the same type text
  std::uint32_t description = 0;  // its text among the ledger's distinct ones
  bool reviewed = false;
};

// A row's place in the search order: same type, same stretch of time, then by amount.
struct Key {
  std::uint32_t type = 0;
  std::int64_t stretch = 0;  // the date-time divided by the date reach
  double amount = 0;         // approximate
  std::uint32_t position = 0;

  auto operator<=>(const Key&) const = default;
};

// The rows newest first (date, then id, descending), with each distinct description decoded
// once: a ledger repeats its merchants' texts.
struct Ledger {
  std::vector<Row> rows;
  std::vector<base::SimilarityText> descriptions;
};

// The walk's order comes from the date index alone and the rows in the table's own order, so
// each page of the table is read once however little of it the connection may cache.
Ledger load_ledger(db::Session& session) {
  std::vector<std::pair<std::int64_t, std::uint32_t>> places;  // id, position in the walk
  db::Statement order =
      session.prepare("SELECT id FROM \"transaction\" ORDER BY date DESC, id DESC");
  for (std::uint32_t position = 0; order.step(); ++position) {
    places.emplace_back(order.get_int(0), position);
  }
  std::sort(places.begin(), places.end());
  Ledger ledger;
  ledger.rows.resize(places.size());
  // The same unit of work reads the same rows, now by id.
  db::Statement rows = session.prepare(
      "SELECT date, amount, transaction_type, tags, description FROM \"transaction\" ORDER BY id");
  std::vector<std::string> types;
  std::unordered_map<std::string, std::uint32_t> descriptions;
  for (const auto& [id, position] : places) {
    if (!rows.step()) break;
    Row& row = ledger.rows[position];
    row.id = id;
    const auto date = rows.get_datetime(0);
    row.micros =
        date ? std::chrono::duration_cast<std::chrono::microseconds>(date->time_since_epoch())
                   .count()
             : 0;
    row.amount = rows.get_decimal(1);
    row.approximate = row.amount.to_double();
    const std::string type = rows.get_text(2);
    const auto known = std::find(types.begin(), types.end(), type);
    row.type = static_cast<std::uint32_t>(known - types.begin());
    if (known == types.end()) types.push_back(type);
    row.reviewed = rows.get_text(3).find(kReviewedDuplicateTag) != std::string::npos;
    const auto [text, added] = descriptions.try_emplace(
        strip_mobile(rows.get_text(4)), static_cast<std::uint32_t>(descriptions.size()));
    if (added) ledger.descriptions.emplace_back(text->first);
    row.description = text->second;
  }
  return ledger;
}

std::vector<Key> search_order(const Ledger& ledger, std::int64_t reach) {
  std::vector<Key> keys;
  keys.reserve(ledger.rows.size());
  for (std::uint32_t i = 0; i < ledger.rows.size(); ++i) {
    const Row& row = ledger.rows[i];
    keys.push_back({row.type, row.micros / reach, row.approximate, i});
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

struct AmountRange {
  double low = 0;
  double high = 0;
};

// Every amount within `tolerance` of `amount` lies in the range given. Below a tolerance of 1
// the partners of an amount share its sign and lie between |amount| * (1 - tolerance) and
// |amount| / (1 - tolerance); the margins dwarf any rounding of the floating-point figures,
// so the exact test decides at the edges. Near 1 and above, any amount may pair.
AmountRange amounts_near(double amount, double tolerance) {
  constexpr double kEverything = std::numeric_limits<double>::infinity();
  if (tolerance > 0.999) return {-kEverything, kEverything};
  const double kept = 1 - std::max(tolerance, 0.0);
  const double magnitude = std::fabs(amount);
  const double margin = 1e-6 * (magnitude + 1);
  const double low = magnitude * kept - margin;
  const double high = magnitude / kept + margin;
  return amount < 0 ? AmountRange{-high, -low} : AmountRange{low, high};
}

// The rows after `position` in the walk's order of the same type, less than `reach` apart in
// time and near in amount, in that order.
std::vector<std::uint32_t> partners(const Ledger& ledger, const std::vector<Key>& keys,
                                    std::uint32_t position, std::int64_t reach, AmountRange range) {
  const Row& row = ledger.rows[position];
  // Every stretch is at least a reach long, so rows less than a reach apart lie in the same
  // stretch or in neighbouring ones.
  const std::int64_t stretch = row.micros / reach;
  std::vector<std::uint32_t> found;
  for (const std::int64_t near : {stretch - 1, stretch, stretch + 1}) {
    const Key low{row.type, near, range.low, 0};
    const Key high{row.type, near, range.high, UINT32_MAX};
    for (auto key = std::lower_bound(keys.begin(), keys.end(), low);
         key != keys.end() && *key <= high; ++key) {
      const std::int64_t gap = row.micros - ledger.rows[key->position].micros;
      if (key->position > position && gap < reach && -gap < reach) found.push_back(key->position);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Whether two amounts are within the tolerance by a margin that dwarfs any rounding of their
// floating-point figures, so the exact test would agree; amounts near the edge are left to it.
bool plainly_within(double a, double b, double tolerance) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= tolerance * larger - 1e-6 * (larger + 1);
}

// The ratios already worked out, by the two descriptions' numbers: a ledger repeats its
// merchants' texts, so most pairs compare two texts compared before. A ledger of few distinct
// texts gets a place for each ordered pair, any other a fixed number of places taken by the
// pairs met last, so the memory stays bounded however many texts there are.
class RatioMemo {
 public:
  explicit RatioMemo(std::size_t texts)
      : texts_(texts), slots_(texts <= kDenseTexts ? texts * texts : kHashedSlots) {}

  template <class Compute>
  std::optional<double> ratio(std::uint32_t a, std::uint32_t b, const Compute& compute) {
    Slot& slot = slots_[place(a, b)];
    if (slot.a == a && slot.b == b) {
      return slot.ratio < 0 ? std::nullopt : std::optional<double>(slot.ratio);
    }
    const std::optional<double> found = compute();
    slot = {a, b, found.value_or(-1)};
    return found;
  }

 private:
  static constexpr std::size_t kDenseTexts = 1024;
  static constexpr std::size_t kHashedSlots = std::size_t{1} << 20;

  // Sixteen bytes, so either kind of memo takes at most 16 MB; no text has the number UINT32_MAX.
  struct Slot {
    std::uint32_t a = UINT32_MAX;
    std::uint32_t b = UINT32_MAX;
    double ratio = 0;  // below zero: under the threshold
  };

  std::size_t place(std::uint32_t a, std::uint32_t b) const {
    if (texts_ <= kDenseTexts) return std::size_t{a} * texts_ + b;
    const std::uint64_t key = (std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> 44) & (kHashedSlots - 1);
  }

  std::size_t texts_;
  std::vector<Slot> slots_;
};

}  // namespace

std::string strip_mobile(std::string_view description) {
  // No letter case maps to or from the bracket, so text without one holds no marker.
  if (description.find('(') == std::string_view::npos) return std::string(base::trim(description));
  std::string text(description);
  const std::string lower = base::to_lower(text);
  std::string result;
  std::size_t at = 0;
  for (std::size_t found = lower.find(kMobileMarker); found != std::string::npos;
       found = lower.find(kMobileMarker, at)) {
    std::size_t end = found;
    while (end > at && is_blank(text[end - 1])) --end;
    result.append(text, at, end - at);
    at = found + kMobileMarker.size();
    while (at < text.size() && is_blank(text[at])) ++at;
  }
  result.append(text, at, std::string::npos);
  return std::string(base::trim(result));
}

bool amounts_within(const base::Decimal& a, const base::Decimal& b,
                    const base::Decimal& tolerance) {
  // Two zeros differ by nothing; otherwise the larger magnitude is the measure.
  return (a - b).abs() <= tolerance * std::max(a.abs(), b.abs());
}

void find_duplicates(db::Session& session, const DuplicateTolerances& tolerances,
                     const std::function<void(const DuplicatePair&)>& found) {
  // Whole days with the rest dropped: within the tolerance while the gap is below this.
  const std::int64_t reach = (static_cast<std::int64_t>(tolerances.date_days) + 1) * kDay;
  if (reach <= 0) return;
  const Ledger ledger = load_ledger(session);
  const std::vector<Key> keys = search_order(ledger, reach);
  const double rough_tolerance = tolerances.amount.to_double();
  RatioMemo memo(ledger.descriptions.size());
  for (std::uint32_t i = 0; i < ledger.rows.size(); ++i) {
    const Row& newer = ledger.rows[i];
    const AmountRange range = amounts_near(newer.approximate, rough_tolerance);
    for (const std::uint32_t j : partners(ledger, keys, i, reach, range)) {
      const Row& older = ledger.rows[j];
      if (newer.reviewed && older.reviewed) continue;
      if (!plainly_within(newer.approximate, older.approximate, rough_tolerance) &&
          !amounts_within(newer.amount, older.amount, tolerances.amount)) {
        continue;
      }
      const auto ratio = memo.ratio(newer.description, older.description, [&] {
        return base::similarity_at_least(ledger.descriptions[newer.description],
                                         ledger.descriptions[older.description],
                                         tolerances.description);
      });
      if (ratio) found({newer.id, older.id, *ratio});
    }
  }
}

std::vector<DuplicatePair> find_duplicates(db::Session& session,
                                           const DuplicateTolerances& tolerances) {
  std::vector<DuplicatePair> pairs;
  find_duplicates(session, tolerances,
                  [&pairs](const DuplicatePair& pair) { pairs.push_back(pair); });
  return pairs;
}

std::string with_reviewed_mark(const std::optional<std::string>& tags) {
  const std::string text = tags.value_or("");
  if (text.empty()) return std::string(kReviewedDuplicateTag);
  if (text.find("reviewed_duplicate") != std::string::npos) return text;
  return text + "," + std::string(kReviewedDuplicateTag);
}

}  // namespace ledger
