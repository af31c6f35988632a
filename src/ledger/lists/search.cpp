#include "ledger/lists/search.h"

#include <algorithm>
#include <set>

#include "base/log.h"
#include "base/text.h"
#include "core/records/db_utils.h"
#include "core/records/totals.h"
#include "db/schema.h"
#include "db/statement.h"
#include "ledger/schema.h"

namespace ledger {

namespace {

// Half a millionth of a cent: wider than any error of a stored two-place amount, far
// narrower than the next cent.
const base::Decimal kFloatSlack("0.000000001");

constexpr std::string_view kNewestFirst = " ORDER BY date DESC, id DESC";

std::string without_apostrophes(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != '\'') kept += c;
  }
  return kept;
}

}  // namespace

void search_scope(RowFilter& filter, bool show_archived,
                  std::optional<std::int64_t> archived_year) {
  if (archived_year) {
    filter.where("\"transaction\".archived_year = ?", *archived_year);
  } else {
    filter.archived_scope(show_archived);
  }
}

void amount_near(RowFilter& filter, const base::Decimal& x, const base::Decimal& distance) {
  filter.where("\"transaction\".amount >= ? AND \"transaction\".amount <= ?",
               x - distance - kFloatSlack, x + distance + kFloatSlack);
}

void tags_contain(RowFilter& filter, const std::vector<std::string>& tags) {
  for (const auto& tag : tags) {
    filter.where("\"transaction\".tags LIKE ? ESCAPE '\\'", "%" + core::escape_like(tag) + "%");
  }
}

namespace {

// Where a term's text is looked for: the open rows, one archived year or every row.
struct TextScope {
  bool show_archived = false;
  std::optional<std::int64_t> archived_year;
};

// The trigrams of the pattern's stretches between wildcards, as a query of the trigram index
// that asks for every one of them: a text the pattern matches holds each of them, letter case
// aside. Empty when no stretch has three characters, or the term is no UTF-8 or holds a NUL
// (which the index and LIKE might read apart).
std::string trigram_query(std::string_view term) {
  if (!base::is_valid_utf8(term) || term.find('\0') != std::string_view::npos) return "";
  std::set<std::u32string> trigrams;
  const std::u32string points = base::code_points(term);
  std::size_t stretch = 0;  // where the stretch of the next character began
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] == U'%' || points[i] == U'_') {
      stretch = i + 1;
    } else if (i + 1 - stretch >= 3) {
      trigrams.insert(points.substr(i - 2, 3));
    }
  }
  // Each a string of the index's query language, quoted as an SQL identifier is.
  std::string query;
  for (const auto& trigram : trigrams) {
    query += (query.empty() ? "" : " ") + db::quote_identifier(base::from_code_points(trigram));
  }
  return query;
}

// A condition with the values it binds.
struct Condition {
  std::string sql;
  std::vector<RowFilter::Value> values;
};

// The rows whose texts in scope match `pattern`, found through the trigram index: its
// candidates in the scope's stretch of keys, each checked against its text by the same LIKE.
// Nothing when the index cannot answer: a short term, or a text it lacks.
std::optional<Condition> indexed_matches(db::Session& session, const std::string& pattern,
                                         const TextScope& scope) {
  const std::string query = trigram_query(pattern);
  if (query.empty()) return std::nullopt;
  constexpr std::int64_t kPerYear = kSearchIndexIdsPerYear;
  const auto year = scope.archived_year;
  if (year && (*year < 0 || *year >= INT64_MAX / kPerYear - 1)) return std::nullopt;
  if (!search_index_covers_every_text(session)) return std::nullopt;
  const std::string index(kSearchIndexTable);
  Condition matches{"\"transaction\".id IN (SELECT kept.id FROM " + index +
                        " JOIN transaction_search_text AS kept ON kept.archived_year = " + index +
                        ".rowid / " + std::to_string(kPerYear) + " AND kept.id = " + index +
                        ".rowid % " + std::to_string(kPerYear) + " WHERE " + index +
                        " MATCH ? AND kept.text LIKE ?",
                    {query, pattern}};
  if (year || !scope.show_archived) {
    const std::int64_t first = year.value_or(0) * kPerYear;
    matches.sql += " AND " + index + ".rowid >= ? AND " + index + ".rowid < ?";
    matches.values.insert(matches.values.end(), {first, first + kPerYear});
  }
  matches.sql += ")";
  return matches;
}

// The same by reading every text in scope.
Condition scanned_matches(const std::string& pattern, const TextScope& scope) {
  Condition matches{
      "\"transaction\".id IN (SELECT id FROM transaction_search_text WHERE text LIKE ?", {pattern}};
  if (scope.archived_year) {
    matches.sql += " AND archived_year = ?";
    matches.values.emplace_back(*scope.archived_year);
  } else if (!scope.show_archived) {
    matches.sql += " AND archived_year = 0";
  }
  matches.sql += ")";
  return matches;
}

}  // namespace

void description_contains(db::Session& session, RowFilter& filter, std::string_view term,
                          bool show_archived, std::optional<std::int64_t> archived_year) {
  // The matches lead: each is read by its id. The row's own year is checked too, with its
  // index turned off ("+"): otherwise the planner may walk every row in scope instead.
  const std::string pattern = "%" + without_apostrophes(term) + "%";
  const TextScope scope{show_archived, archived_year};
  Condition matches =
      indexed_matches(session, pattern, scope).value_or(scanned_matches(pattern, scope));
  filter.where(std::move(matches.sql), std::move(matches.values));
  if (archived_year) {
    filter.where("+\"transaction\".archived_year = ?", *archived_year);
  } else if (!show_archived) {
    filter.where("+\"transaction\".archived_year IS NULL");
  }
}

std::vector<std::string> search_tags(std::string_view text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece = base::trim(text.substr(start, comma - start));
    if (!piece.empty()) tags.push_back(core::with_hash(piece));
    start = comma + 1;
  }
  return tags;
}

base::Decimal SearchResult::effective_amount(const core::Transaction& row) const {
  const auto split = split_amounts.find(row.id);
  return split == split_amounts.end() ? row.amount : split->second;
}

SearchResult plain_search(db::Session& session, const RowFilter& filter) {
  // A description search reads its matches by id; sorting a few of them afterwards costs far
  // less than walking the whole ledger in date order to test each row.
  return {filtered_rows(session, filter, ""), {}, {}};
}

SearchResult split_aware_category_search(db::Session& session, const RowFilter& filter,
                                         const std::vector<std::int64_t>& category_ids) {
  const std::string categories = db::id_list(category_ids);
  RowFilter direct = filter;
  direct.category_in(category_ids);
  SearchResult result{filtered_rows(session, direct, kNewestFirst), {}, {}};

  db::Statement shares = session.prepare(
      "SELECT s.transaction_id, s.amount, c.name FROM transaction_splits s "
      "LEFT JOIN category c ON c.id = s.category_id "
      "WHERE s.category_id IN (SELECT value FROM json_each(?)) "
      "AND s.transaction_id IN (SELECT \"transaction\".id FROM \"transaction\"" +
      filter.where_sql() + ") ORDER BY s.id");
  shares.bind(1, categories);
  filter.bind(shares, 2);
  while (shares.step()) {
    const std::int64_t id = shares.get_int(0);
    result.split_amounts[id] += shares.get_money(1);
    result.split_category_names.emplace(id, shares.get_text(2));
  }

  RowFilter split_only = filter;
  split_only.where(
      "\"transaction\".id IN (SELECT transaction_id FROM transaction_splits "
      "WHERE category_id IN (SELECT value FROM json_each(?)))",
      categories);
  split_only.where("\"transaction\".category_id NOT IN (SELECT value FROM json_each(?))",
                   categories);
  for (auto& row : filtered_rows(session, split_only, kNewestFirst)) {
    result.rows.push_back(std::move(row));
  }
  std::stable_sort(result.rows.begin(), result.rows.end(), [](const auto& a, const auto& b) {
    return a.date != b.date ? a.date > b.date : a.id > b.id;
  });
  return result;
}

void sort_results(SearchResult& result, std::string_view sort) {
  auto& rows = result.rows;
  const auto by_amount = [&result](const core::Transaction& a, const core::Transaction& b) {
    const auto x = result.effective_amount(a);
    const auto y = result.effective_amount(b);
    return x != y ? x < y : a.id < b.id;
  };
  if (sort == "amount_asc") {
    std::sort(rows.begin(), rows.end(), by_amount);
  } else if (sort == "amount_desc") {
    std::sort(rows.begin(), rows.end(),
              [&](const auto& a, const auto& b) { return by_amount(b, a); });
  } else if (sort == "date_asc") {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.date != b.date ? a.date < b.date : a.id < b.id;
    });
  } else {
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
  }
}

SearchTotals search_totals(db::Session& session, const SearchResult& result) {
  const std::set<std::int64_t> flagged = core::excluded_category_ids(session);
  SearchTotals totals;
  for (const auto& row : result.rows) {
    if (flagged.contains(row.category_id)) continue;
    (row.transaction_type == "income" ? totals.income : totals.expenses) +=
        result.effective_amount(row);
  }
  return totals;
}

std::vector<core::Transaction> amount_search(db::Session& session, const RowFilter& scope,
                                             const base::Decimal& x) {
  std::vector<core::Transaction> found;
  std::set<std::int64_t> seen;
  const auto stage = [&](const base::Decimal& distance) {
    RowFilter filter = scope;
    amount_near(filter, x, distance);
    for (auto& row : filtered_rows(session, filter, " ORDER BY id ASC")) {
      if (seen.insert(row.id).second) found.push_back(std::move(row));
    }
  };
  // Equal, then within a millionth, then within a cent (both ends included).
  for (const char* distance : {"0", "0.000001", "0.01"}) {
    try {
      stage(base::Decimal(distance));
    } catch (const std::exception& error) {
      base::log::error(std::string("Error in raw SQL query: ") + error.what());
    }
  }
  return found;
}

RowFilter amount_equal(const base::Decimal& x) {
  return RowFilter().where("\"transaction\".amount = ?", x);
}

RowFilter amount_cast_equal(const base::Decimal& x) {
  return RowFilter().where(
      "CAST(\"transaction\".amount AS DECIMAL(10,2)) = CAST(? AS DECIMAL(10,2))", x);
}

RowFilter amount_within(const base::Decimal& x, const base::Decimal& distance) {
  return RowFilter().where("\"transaction\".amount >= ? AND \"transaction\".amount <= ?",
                           x - distance, x + distance);
}

RowFilter amount_distance_at_most(const base::Decimal& x, const base::Decimal& distance) {
  return RowFilter().where("ABS(\"transaction\".amount - ?) <= ?", x, distance);
}

namespace {

std::vector<StoredAmount> read_amounts(db::Session& session, const RowFilter& filter) {
  db::Statement rows = session.prepare("SELECT id, amount FROM \"transaction\"" +
                                       filter.where_sql() + " ORDER BY id ASC");
  filter.bind(rows);
  std::vector<StoredAmount> found;
  while (rows.step()) found.emplace_back(rows.get_int(0), rows.get_decimal(1));
  return found;
}

}  // namespace

AmountProbe probe_amounts(db::Session& session, std::string name, const RowFilter& condition) {
  AmountProbe probe{std::move(name), std::string(base::trim(condition.where_sql())), {}, {}};
  try {
    probe.matches = read_amounts(session, condition);
  } catch (const std::exception& error) {
    probe.error = error.what();
  }
  return probe;
}

std::vector<StoredAmount> stored_amounts(db::Session& session) {
  return read_amounts(session, RowFilter());
}

}  // namespace ledger
