#include "ledger/review/duplicates.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <compare>
#include <cstdint>
#include <future>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/dates.h"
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
  std::int64_t micros = 0;        // the date-time
  double approximate = 0;         // the amount, for a first look in floating point
  std::uint32_t type = 0;         // the same number for the same type text
  std::uint32_t description = 0;  // its text among the ledger's distinct ones
};

// The rows newest first (date, then id, descending), with each distinct description decoded
// once: a ledger repeats its merchants' texts.
struct Ledger {
  std::vector<Row> rows;
  std::vector<bool> reviewed;  // by position
  std::vector<base::SimilarityText> descriptions;
  // By position, the amounts that their floating-point figure does not give back exactly:
  // those stored as text, or as whole numbers beyond the doubles' exact ones. Almost always none.
  std::unordered_map<std::uint32_t, base::Decimal> exact_amounts;

  // A row's amount as stored, to the last digit: a stored double is read as the shortest
  // decimal text that gives it back, as every reader of amounts does.
  base::Decimal amount(std::uint32_t position) const {
    const auto kept = exact_amounts.find(position);
    if (kept != exact_amounts.end()) return kept->second;
    return *base::Decimal::from_double(rows[position].approximate);
  }
};

// The ids of the rows marked reviewed, in order.
std::vector<std::int64_t> reviewed_ids(db::Session& session) {
  db::Statement marked = session.prepare("SELECT id FROM \"transaction\" WHERE " +
                                         std::string(kReviewedRowsCondition) + " ORDER BY id");
  std::vector<std::int64_t> ids;
  while (marked.step()) ids.push_back(marked.get_int(0));
  return ids;
}

// Date-times read from their texts, each run of one text once: the rows of one date-time lie
// together in the walk.
class DateTimes {
 public:
  std::int64_t micros(std::string_view text) {
    if (text != text_) {
      text_ = text;
      const auto moment = base::parse_datetime(text);
      micros_ =
          moment ? std::chrono::duration_cast<std::chrono::microseconds>(moment->time_since_epoch())
                       .count()
                 : 0;
    }
    return micros_;
  }

 private:
  std::string text_;
  std::int64_t micros_ = 0;
};

// Distinct texts numbered in the order met, by open addressing over one array of places and one
// buffer of the texts: the walk in date order looks each row's text up afresh among hundreds of
// thousands, where a map of nodes waits on memory for its bucket, its node and its key in turn,
// and allocates for each new text.
class DistinctTexts {
 public:
  // The text's number, and whether it was met for the first time.
  std::pair<std::uint32_t, bool> number(std::string_view wanted) {
    if (2 * (hashes_.size() + 1) > places_.size()) grow();
    const std::uint64_t hash = std::hash<std::string_view>{}(wanted);
    for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
      Place& place = places_[at];
      if (place.number == kEmpty) {
        place = {tag_of(hash), static_cast<std::uint32_t>(hashes_.size())};
        hashes_.push_back(hash);
        buffer_.append(wanted);
        ends_.push_back(buffer_.size());
        return {place.number, true};
      }
      if (place.tag == tag_of(hash) && text(place.number) == wanted) return {place.number, false};
    }
  }

  std::size_t size() const { return hashes_.size(); }
  // Valid until the next text is added.
  std::string_view text(std::uint32_t number) const {
    const std::size_t start = number == 0 ? 0 : ends_[number - 1];
    return std::string_view(buffer_).substr(start, ends_[number] - start);
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Place {
    std::uint32_t tag = 0;  // the hash's upper half, so most other texts are told apart unread
    std::uint32_t number = kEmpty;
  };

  static std::uint32_t tag_of(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  std::size_t mask() const { return places_.size() - 1; }

  void grow() {
    places_.assign(std::max<std::size_t>(1024, places_.size() * 2), Place{});
    for (std::uint32_t number = 0; number < hashes_.size(); ++number) {
      std::size_t at = hashes_[number] & mask();
      while (places_[at].number != kEmpty) at = (at + 1) & mask();
      places_[at] = {tag_of(hashes_[number]), number};
    }
  }

  std::vector<Place> places_;          // a power of two of them, at most half taken
  std::vector<std::uint64_t> hashes_;  // by number
  std::string buffer_;                 // the texts one after another
  std::vector<std::size_t> ends_;      // by number
};

// Builds the texts' similarity forms on a few threads at once: a long history holds hundreds of
// thousands of distinct descriptions.
std::vector<base::SimilarityText> similarity_texts(const DistinctTexts& texts) {
  constexpr std::size_t kMostThreads = 4;
  constexpr std::size_t kFewestPerThread = 4096;
  std::vector<base::SimilarityText> built(texts.size());
  const std::size_t threads = std::clamp<std::size_t>(
      std::min<std::size_t>(std::thread::hardware_concurrency(), kMostThreads), 1,
      std::max<std::size_t>(1, texts.size() / kFewestPerThread));
  const std::size_t slice = (texts.size() + threads - 1) / threads;
  const auto build = [&](std::size_t t) {
    for (std::size_t k = t * slice; k < std::min(texts.size(), (t + 1) * slice); ++k) {
      built[k] = base::SimilarityText(texts.text(static_cast<std::uint32_t>(k)));
    }
  };
  std::vector<std::future<void>> others;
  for (std::size_t t = 1; t < threads; ++t)
    others.push_back(std::async(std::launch::async, build, t));
  build(0);
  for (auto& other : others) other.get();
  return built;
}

// The walk's rows in its order from the date index alone, which holds every column the walk
// reads but the tags; the few rows marked reviewed come from their own index. Amounts
// a double holds exactly (every stored double, and whole numbers up to 2^53) are read as
// doubles, the rest kept apart as decimals.
Ledger load_ledger(db::Session& session) {
  const std::vector<std::int64_t> reviewed = reviewed_ids(session);
  Ledger ledger;
  // Room for every row at once: a growing run of them would be copied and its memory touched
  // afresh at each step.
  const auto count = session.scalar_int("SELECT COUNT(*) FROM \"transaction\"").value_or(0);
  ledger.rows.reserve(static_cast<std::size_t>(count));
  ledger.reviewed.reserve(static_cast<std::size_t>(count));
  db::Statement rows = session.prepare(
      "SELECT id, date, amount, transaction_type, description FROM \"transaction\" "
      "ORDER BY date DESC, id DESC");
  DateTimes dates;
  std::vector<std::string> types;
  // Each distinct text's number, by the text as stored and as compared: the marker's removal and
  // the similarity form are worked out once for each stored text.
  DistinctTexts stored_texts;
  std::vector<std::uint32_t> compared_of_stored;
  DistinctTexts compared;
  while (rows.step()) {
    const auto position = static_cast<std::uint32_t>(ledger.rows.size());
    Row& row = ledger.rows.emplace_back();
    row.id = rows.get_int(0);
    row.micros = dates.micros(rows.get_text_view(1));
    if (const auto plain = rows.get_exact_double(2)) {
      row.approximate = *plain;
    } else {
      const auto kept = ledger.exact_amounts.emplace(position, rows.get_decimal(2)).first;
      row.approximate = kept->second.to_double();
    }
    const std::string_view type = rows.get_text_view(3);
    const auto known = std::find(types.begin(), types.end(), type);
    row.type = static_cast<std::uint32_t>(known - types.begin());
    if (known == types.end()) types.emplace_back(type);
    ledger.reviewed.push_back(std::binary_search(reviewed.begin(), reviewed.end(), row.id));
    const std::string_view stored = rows.get_text_view(4);
    const auto [stored_number, first_met] = stored_texts.number(stored);
    if (first_met) compared_of_stored.push_back(compared.number(strip_mobile(stored)).first);
    row.description = compared_of_stored[stored_number];
  }
  ledger.descriptions = similarity_texts(compared);
  return ledger;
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

// The rows by type and band of amounts, each band in the walk's order: a row's partners are the
// rows just after it in the bands its amount range covers, so the search reads little more than
// them, and finds those of each band in the walk's order, to be merged rather than sorted.
class BandIndex {
 public:
  // What the search tests of a row, held in its band so that looking through one touches
  // nothing else.
  struct Entry {
    double amount = 0;  // approximate
    std::int64_t micros = 0;
    std::int64_t id = 0;
    std::uint32_t position = 0;  // in the walk
    std::uint32_t description = 0;
  };

  BandIndex(const Ledger& ledger, std::int64_t reach, double tolerance)
      : reach_(reach), shift_(band_shift(tolerance)) {
    number_bands(ledger);
    place_entries(ledger);
    note_latest();
  }

  // The rows after `position` in the walk of the row's type, less than a reach apart in time
  // and within `range` in amount, into `found` in the walk's order. Asked for each position in
  // turn, from the first.
  void partners(const Row& row, std::uint32_t position, AmountRange range,
                std::vector<const Entry*>& found) {
    // The row's own entry is the first of its band not yet passed: every entry left is later.
    ++next_[bands_of_rows_[position]];
    places_.clear();
    const auto first =
        std::lower_bound(bands_.begin(), bands_.end(), Band{row.type, band(range.low)});
    const auto last = std::upper_bound(first, bands_.end(), Band{row.type, band(range.high)});
    for (auto b = static_cast<std::size_t>(first - bands_.begin());
         b < static_cast<std::size_t>(last - bands_.begin()); ++b) {
      const std::size_t merged = places_.size();
      add_partners_in_band(row, b, range);
      merge_last_run(merged);
    }
    found.clear();
    for (const std::uint64_t place : places_) found.push_back(&entries_[place & UINT32_MAX]);
  }

 private:
  struct Band {
    std::uint32_t type = 0;
    std::uint64_t band = 0;
    auto operator<=>(const Band&) const = default;
  };
  struct BandHash {
    std::size_t operator()(const Band& band) const {
      return std::hash<std::uint64_t>()(band.band * 0x9E3779B97F4A7C15ull + band.type);
    }
  };

  // A band holds the floating-point values sharing their sign, exponent and leading bits of the
  // fraction, so many of them that it is about as wide as the tolerance and an amount's range
  // spans a handful. Read as ordered numbers, the bits follow the values' own order.
  static int band_shift(double tolerance) {
    constexpr int kFractionBits = 52;
    const double width = std::clamp(tolerance, 0x1p-40, 1.0);
    return kFractionBits - static_cast<int>(std::floor(-std::log2(width)));
  }
  std::uint64_t band(double amount) const {
    const auto bits = std::bit_cast<std::uint64_t>(amount);
    const std::uint64_t ordered = bits >> 63 ? ~bits : bits | std::uint64_t{1} << 63;
    return ordered >> shift_;
  }

  // Each row's band, by the bands' order: numbered as first met, then ranked.
  void number_bands(const Ledger& ledger) {
    std::unordered_map<Band, std::uint32_t, BandHash> numbers;
    std::vector<Band> met;
    bands_of_rows_.reserve(ledger.rows.size());
    for (const Row& row : ledger.rows) {
      const Band row_band{row.type, band(row.approximate)};
      const auto [number, added] =
          numbers.try_emplace(row_band, static_cast<std::uint32_t>(met.size()));
      if (added) met.push_back(row_band);
      bands_of_rows_.push_back(number->second);
    }
    std::vector<std::uint32_t> order(met.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&met](std::uint32_t a, std::uint32_t b) { return met[a] < met[b]; });
    std::vector<std::uint32_t> rank(met.size());
    for (std::uint32_t r = 0; r < order.size(); ++r) {
      rank[order[r]] = r;
      bands_.push_back(met[order[r]]);
    }
    for (std::uint32_t& number : bands_of_rows_) number = rank[number];
  }

  // The entries band by band, each band's in the walk's order.
  void place_entries(const Ledger& ledger) {
    starts_.assign(bands_.size() + 1, 0);
    for (const std::uint32_t number : bands_of_rows_) ++starts_[number + 1];
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    next_.assign(starts_.begin(), starts_.end() - 1);
    entries_.resize(ledger.rows.size());
    for (std::uint32_t i = 0; i < ledger.rows.size(); ++i) {
      const Row& row = ledger.rows[i];
      entries_[next_[bands_of_rows_[i]]++] = {row.approximate, row.micros, row.id, i,
                                              row.description};
    }
    next_.assign(starts_.begin(), starts_.end() - 1);
  }

  // The latest date-time from each entry to its band's end: the search of a band stops where no
  // row left in it is within reach, which in a walk newest first is the first row out of it.
  void note_latest() {
    latest_after_.resize(entries_.size());
    for (std::size_t b = 0; b < bands_.size(); ++b) {
      std::int64_t latest = std::numeric_limits<std::int64_t>::min();
      for (std::uint32_t e = starts_[b + 1]; e-- > starts_[b];) {
        latest = std::max(latest, entries_[e].micros);
        latest_after_[e] = latest;
      }
    }
  }

  // The band's rows later in the walk than the row, within reach and range, onto places_ (the
  // place in the walk, then the entry) in the walk's order.
  void add_partners_in_band(const Row& row, std::size_t b, AmountRange range) {
    const std::int64_t out_of_reach = row.micros - reach_;
    const std::uint32_t end = starts_[b + 1];
    for (std::uint32_t e = next_[b]; e < end && latest_after_[e] > out_of_reach; ++e) {
      const Entry& entry = entries_[e];
      const std::int64_t gap = row.micros - entry.micros;
      if (entry.amount >= range.low && entry.amount <= range.high && gap < reach_ &&
          -gap < reach_) {
        places_.push_back(std::uint64_t{entry.position} << 32 | e);
      }
    }
  }

  // places_ from `from` on merged into those before it. The next place is chosen without a
  // branch: which of two bands holds the next row of the walk is anyone's guess.
  void merge_last_run(std::size_t from) {
    if (from == 0 || from == places_.size()) return;
    merging_.resize(places_.size());
    const std::uint64_t* a = places_.data();
    const std::uint64_t* const a_end = a + from;
    const std::uint64_t* b = a_end;
    const std::uint64_t* const b_end = places_.data() + places_.size();
    std::uint64_t* out = merging_.data();
    while (a < a_end && b < b_end) {
      const bool take_b = *b < *a;
      *out++ = take_b ? *b : *a;
      a += !take_b;
      b += take_b;
    }
    out = std::copy(a, a_end, out);
    std::copy(b, b_end, out);
    places_.swap(merging_);
  }

  std::int64_t reach_;
  int shift_;
  std::vector<Band> bands_;                   // in order
  std::vector<std::uint32_t> bands_of_rows_;  // by position in the walk
  std::vector<std::uint32_t> starts_;         // of each band in entries_, and the end
  std::vector<std::uint32_t> next_;           // each band's first entry after the walk's row
  std::vector<Entry> entries_;
  std::vector<std::int64_t> latest_after_;       // by entry
  std::vector<std::uint64_t> places_, merging_;  // the search's own
};

// Whether two amounts are within the tolerance by a margin that dwarfs any rounding of their
// floating-point figures, so the exact test would agree; amounts near the edge are left to it.
bool plainly_within(double a, double b, double tolerance) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= tolerance * larger - 1e-6 * (larger + 1);
}

// The ratios already worked out, by the two descriptions' numbers: a ledger repeats its
// merchants' texts, so most pairs compare two texts compared before. Each outcome is kept as
// the count of matching characters, the ratio worked out again from it and the two lengths, so
// a ledger of few distinct texts keeps every ordered pair in two bytes (a few hundred texts fit
// a core's own cache); any other keeps a few thousand places taken by the pairs met last. Those
// stay in a core's cache too: over many texts most pairs are new, and a larger memo would wait
// on main memory longer than the comparison of two short texts takes.
class RatioMemo {
 public:
  // What a place tells of a pair: not worked out yet, under the threshold, or the count.
  static constexpr int kUnknown = -2, kUnder = -1;

  explicit RatioMemo(std::size_t texts)
      : texts_(texts),
        dense_(texts <= kDenseTexts ? texts * texts : 0),
        hashed_(texts <= kDenseTexts ? 0 : kHashedSlots) {}

  int find(std::uint32_t a, std::uint32_t b) const {
    if (texts_ <= kDenseTexts) return dense_[std::size_t{a} * texts_ + b] - kCounted;
    const Slot& slot = hashed_[slot_of(a, b)];
    return slot.a == a && slot.b == b ? slot.matches : kUnknown;
  }

  void keep(std::uint32_t a, std::uint32_t b, int matches) {
    if (texts_ > kDenseTexts) {
      hashed_[slot_of(a, b)] = {a, b, matches};
    } else if (matches <= UINT16_MAX - kCounted) {
      // A count too large for the place (texts of tens of thousands of characters) is not kept.
      dense_[std::size_t{a} * texts_ + b] = static_cast<std::uint16_t>(matches + kCounted);
    }
  }

 private:
  static constexpr std::size_t kDenseTexts = 1024;
  static constexpr int kHashedBits = 12;
  static constexpr std::size_t kHashedSlots = std::size_t{1} << kHashedBits;
  // A dense place holds the outcome plus two: 0 for not worked out, 1 for under the threshold.
  static constexpr int kCounted = 2;

  // Twelve bytes, so the memo takes 48 kB; no text has the number UINT32_MAX.
  struct Slot {
    std::uint32_t a = UINT32_MAX;
    std::uint32_t b = UINT32_MAX;
    std::int32_t matches = kUnknown;
  };

  static std::size_t slot_of(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t key = (std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> (64 - kHashedBits));
  }

  std::size_t texts_;
  std::vector<std::uint16_t> dense_;
  std::vector<Slot> hashed_;
};

// Two rows near in date and amount, their descriptions still to compare.
struct Candidate {
  std::int64_t newer = 0;
  std::int64_t older = 0;
  std::uint32_t newer_text = 0;
  std::uint32_t older_text = 0;
};

// Compares the descriptions of the candidates in batches, those the memo does not hold on a few
// threads at once (over many distinct texts the comparisons are most of the finder's work), and
// hands on the similar pairs in the order the candidates came. A batch is compared while the
// walk finds the next one.
class PairComparer {
 public:
  PairComparer(const std::vector<base::SimilarityText>& texts, double threshold,
               const std::function<void(const DuplicatePair&)>& found)
      : texts_(texts), threshold_(threshold), found_(found), memo_(texts.size()) {
    filling_.reserve(kBatch);
    compared_.reserve(kBatch);
  }

  // Waits for the comparisons still running: they read the walk's texts.
  ~PairComparer() {
    if (comparing_.valid()) comparing_.wait();
  }

  void add(const Candidate& candidate) {
    filling_.push_back(candidate);
    if (filling_.size() == kBatch) start_comparing();
  }

  // Compares and hands on what is left.
  void flush() {
    start_comparing();
    hand_on_compared();
  }

 private:
  // Each batch starts its threads afresh, so a batch is large enough that starting them costs
  // little beside its comparisons.
  static constexpr std::size_t kBatch = std::size_t{1} << 17;
  static constexpr std::size_t kMostThreads = 4;
  static constexpr std::size_t kFewestPerThread = 1024;

  // Hands on the batch before, then starts on the filled one the comparisons the memo does not
  // hold, on other threads.
  void start_comparing() {
    hand_on_compared();
    compared_.swap(filling_);
    filling_.clear();
    outcomes_.resize(compared_.size());
    unknown_.clear();
    for (std::uint32_t k = 0; k < compared_.size(); ++k) {
      outcomes_[k] = memo_.find(compared_[k].newer_text, compared_[k].older_text);
      if (outcomes_[k] == RatioMemo::kUnknown) unknown_.push_back(k);
    }
    comparing_ = std::async(std::launch::async, [this] { compare_unknown(); });
  }

  // Waits for the batch being compared, keeps its outcomes and hands on its similar pairs.
  void hand_on_compared() {
    if (!comparing_.valid()) return;
    comparing_.get();
    for (const std::uint32_t k : unknown_) {
      memo_.keep(compared_[k].newer_text, compared_[k].older_text, outcomes_[k]);
    }
    for (std::uint32_t k = 0; k < compared_.size(); ++k) {
      if (outcomes_[k] < 0) continue;
      const Candidate& pair = compared_[k];
      const std::size_t total = texts_[pair.newer_text].size() + texts_[pair.older_text].size();
      found_({pair.newer, pair.older, base::ratio_of_matches(outcomes_[k], total)});
    }
    compared_.clear();
  }

  void compare(std::size_t from, std::size_t to) {
    for (std::size_t u = from; u < to; ++u) {
      const Candidate& pair = compared_[unknown_[u]];
      outcomes_[unknown_[u]] =
          base::matches_at_least(texts_[pair.newer_text], texts_[pair.older_text], threshold_)
              .value_or(RatioMemo::kUnder);
    }
  }

  // The unknown outcomes, in slices of the list on this thread and others of their own.
  void compare_unknown() {
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), kMostThreads), 1,
        std::max<std::size_t>(1, unknown_.size() / kFewestPerThread));
    const std::size_t slice = (unknown_.size() + threads - 1) / threads;
    std::vector<std::future<void>> others;
    for (std::size_t t = 1; t < threads; ++t) {
      others.push_back(std::async(std::launch::async, [this, t, slice] {
        compare(t * slice, std::min(unknown_.size(), (t + 1) * slice));
      }));
    }
    compare(0, std::min(unknown_.size(), slice));
    for (auto& other : others) other.get();
  }

  const std::vector<base::SimilarityText>& texts_;
  double threshold_;
  const std::function<void(const DuplicatePair&)>& found_;
  RatioMemo memo_;
  std::vector<Candidate> filling_;   // the batch the walk adds to
  std::vector<Candidate> compared_;  // the batch being compared
  std::future<void> comparing_;
  std::vector<int> outcomes_;           // by place in the compared batch
  std::vector<std::uint32_t> unknown_;  // places of the outcomes the memo does not hold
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
  const double rough_tolerance = tolerances.amount.to_double();
  BandIndex index(ledger, reach, rough_tolerance);
  PairComparer comparer(ledger.descriptions, tolerances.description, found);
  std::vector<const BandIndex::Entry*> partners;
  for (std::uint32_t i = 0; i < ledger.rows.size(); ++i) {
    const Row& newer = ledger.rows[i];
    index.partners(newer, i, amounts_near(newer.approximate, rough_tolerance), partners);
    for (const auto* older : partners) {
      if (ledger.reviewed[i] && ledger.reviewed[older->position]) continue;
      if (!plainly_within(newer.approximate, older->amount, rough_tolerance) &&
          !amounts_within(ledger.amount(i), ledger.amount(older->position), tolerances.amount)) {
        continue;
      }
      comparer.add({newer.id, older->id, newer.description, older->description});
    }
  }
  comparer.flush();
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
