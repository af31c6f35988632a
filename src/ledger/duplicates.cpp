#include "ledger/duplicates.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "base/similarity.h"
#include "base/text.h"
#include "db/statement.h"

namespace ledger {

namespace {

constexpr std::string_view kMobileMarker = "(mobile capture)";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What the walk needs of each row; whole rows are loaded only for the pairs found.
struct Candidate {
  std::int64_t id = 0;
  std::int64_t micros = 0;  // the date-time
  base::Decimal amount;
  double approximate = 0;  // the amount, for a first look in floating point
  int type = 0;            // the same number for the same type text
  bool reviewed = false;
  base::SimilarityText description;  // without the capture marker
};

std::vector<Candidate> load_candidates(db::Session& session) {
  db::Statement rows = session.prepare(
      "SELECT id, date, amount, transaction_type, tags, description FROM \"transaction\" "
      "ORDER BY date DESC, id DESC");
  std::vector<Candidate> candidates;
  std::map<std::string, int, std::less<>> types;
  while (rows.step()) {
    Candidate c;
    c.id = rows.get_int(0);
    const auto date = rows.get_datetime(1);
    c.micros = date
                   ? std::chrono::duration_cast<std::chrono::microseconds>(date->time_since_epoch())
                         .count()
                   : 0;
    c.amount = rows.get_decimal(2);
    c.approximate = c.amount.to_double();
    c.type = types.emplace(rows.get_text(3), static_cast<int>(types.size())).first->second;
    c.reviewed = rows.get_text(4).find(kReviewedDuplicateTag) != std::string::npos;
    c.description = base::SimilarityText(strip_mobile(rows.get_text(5)));
    candidates.push_back(std::move(c));
  }
  return candidates;
}

// False only for amounts plainly outside the tolerance: the margin dwarfs any rounding of
// the floating-point figures, so a pair it lets through is then decided exactly.
bool amounts_may_match(double a, double b, double tolerance) {
  const double larger = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= tolerance * larger + 1e-6 * (larger * (1 + std::fabs(tolerance)) + 1);
}

}  // namespace

std::string strip_mobile(std::string_view description) {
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

std::vector<DuplicatePair> find_duplicates(db::Session& session,
                                           const DuplicateTolerances& tolerances) {
  const std::vector<Candidate> rows = load_candidates(session);
  constexpr std::int64_t kDay = 86'400'000'000;
  // Whole days with the rest dropped: within the tolerance while the gap is below this.
  const std::int64_t reach = (static_cast<std::int64_t>(tolerances.date_days) + 1) * kDay;
  const double rough_tolerance = tolerances.amount.to_double();
  std::vector<DuplicatePair> found;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Candidate& newer = rows[i];
    for (std::size_t j = i + 1; j < rows.size(); ++j) {
      const Candidate& older = rows[j];
      // Newest first: every later row lies at least as far back.
      if (newer.micros - older.micros >= reach) break;
      if (newer.type != older.type) continue;
      if (newer.reviewed && older.reviewed) continue;
      if (!amounts_may_match(newer.approximate, older.approximate, rough_tolerance) ||
          !amounts_within(newer.amount, older.amount, tolerances.amount)) {
        continue;
      }
      const auto ratio =
          base::similarity_at_least(newer.description, older.description, tolerances.description);
      if (!ratio) continue;
      found.push_back({newer.id, older.id, *ratio});
    }
  }
  return found;
}

std::string with_reviewed_mark(const std::optional<std::string>& tags) {
  const std::string text = tags.value_or("");
  if (text.empty()) return std::string(kReviewedDuplicateTag);
  if (text.find("reviewed_duplicate") != std::string::npos) return text;
  return text + "," + std::string(kReviewedDuplicateTag);
}

}  // namespace ledger
