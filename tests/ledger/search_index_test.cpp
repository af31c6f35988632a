#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "ledger/lists/row_filter.h"
#include "ledger/lists/search.h"
#include "ledger/schema.h"
#include "ledger_fixture.h"

namespace {

using Ids = std::vector<std::int64_t>;

// Letters whose case LIKE folds (ASCII) and whose case only the index folds, marks, the
// wildcards, apostrophes and characters of several bytes.
const std::vector<std::string> kPieces = {
    "a",  "A", "b", "B", "k", "K", "s", "S", "i", "I", " ", " ", "1",  "2",  "'", "%", "_",
    "\"", "é", "É", "ß", "ẞ", "İ", "ı", "K", "ǅ", "σ", "Σ", "ς", "日", "本", "😀", "-", "#"};

struct Scope {
  const char* name;
  bool show_archived;
  std::optional<std::int64_t> archived_year;
  const char* condition;  // the same scope over the rows
};
const std::vector<Scope> kScopes = {{"open", false, std::nullopt, "archived_year IS NULL"},
                                    {"every row", true, std::nullopt, "1"},
                                    {"2022", false, 2022, "archived_year = 2022"}};

class SearchIndexTest : public ledger_test::LedgerTest {
 protected:
  std::string random_text(std::size_t pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[random_() % kPieces.size()];
    return text;
  }

  // A term: a stretch of a stored description with some of its letters in the other case and
  // some characters turned into wildcards, or a text of its own.
  std::string random_term(const std::vector<std::string>& descriptions) {
    if (random_() % 4 == 0) return random_text(1 + random_() % 6);
    const std::u32string points = base::code_points(descriptions[random_() % descriptions.size()]);
    const std::size_t start = random_() % points.size();
    std::u32string term = points.substr(start, 1 + random_() % 8);
    for (char32_t& c : term) {
      const auto pick = random_() % 10;
      if (pick == 0 && c < 128)
        c = std::isupper(int(c)) ? std::tolower(int(c)) : std::toupper(int(c));
      if (pick == 1) c = U'_';
      if (pick == 2) c = U'%';
    }
    return base::from_code_points(term);
  }

  Ids searched(const std::string& term, const Scope& scope) {
    ledger::RowFilter filter;
    ledger::description_contains(session(), filter, term, scope.show_archived, scope.archived_year);
    Ids ids;
    for (const auto& row : ledger::filtered_rows(session(), filter, " ORDER BY id")) {
      ids.push_back(row.id);
    }
    return ids;
  }

  // What the search finds by its definition: the description, apostrophes removed, LIKE the
  // term between two "%".
  Ids scanned(const std::string& term, const Scope& scope) {
    db::Statement rows = session().query(
        std::string("SELECT id FROM \"transaction\" WHERE REPLACE(description, '''', '') LIKE ? "
                    "AND ") +
            scope.condition + " ORDER BY id",
        "%" + without_apostrophes(term) + "%");
    Ids ids;
    while (rows.step()) ids.push_back(rows.get_int(0));
    return ids;
  }

  static std::string without_apostrophes(std::string text) {
    std::erase(text, '\'');
    return text;
  }

  std::mt19937 random_{20240611};
};

// Over random texts, the index finds exactly what a reading of every text finds, in each scope,
// after rows were added, changed, moved between years and deleted.
TEST_F(SearchIndexTest, FindsWhatTheTextsHold) {
  const auto category = add_category("Food");
  std::vector<std::string> descriptions;
  for (int i = 0; i < 600; ++i) {
    descriptions.push_back(random_text(3 + random_() % 14));
    core::Transaction t;
    t.amount = base::Decimal("1.00");
    t.category_id = category;
    t.transaction_type = "expense";
    t.description = descriptions.back();
    if (i % 3 == 1) t.archived_year = 2021 + i % 2;
    core::insert_transaction(session(), t);
  }
  session().execute(
      "UPDATE \"transaction\" SET description = description || ' Kß' WHERE id % 7 = 0");
  session().execute("UPDATE \"transaction\" SET archived_year = 2022 WHERE id % 11 = 0");
  session().execute("UPDATE \"transaction\" SET archived_year = NULL WHERE id % 13 = 0");
  session().execute("DELETE FROM \"transaction\" WHERE id % 17 = 0");

  int nonempty = 0;
  for (int i = 0; i < 400; ++i) {
    const std::string term = random_term(descriptions);
    for (const Scope& scope : kScopes) {
      const Ids expected = scanned(term, scope);
      nonempty += !expected.empty();
      EXPECT_EQ(searched(term, scope), expected) << "'" << term << "' in " << scope.name;
    }
  }
  EXPECT_GT(nonempty, 400);
}

// Terms of three characters between wildcards are answered by the index, shorter ones by the
// texts; an index that is missing or may have missed writes is built again at start.
TEST_F(SearchIndexTest, IndexAnswersLongTermsAndIsRebuilt) {
  const auto category = add_category("Food");
  for (const char* description : {"Corner Cafe", "Bob's Bakery"}) {
    core::Transaction t;
    t.amount = base::Decimal("1.00");
    t.category_id = category;
    t.transaction_type = "expense";
    t.description = description;
    core::insert_transaction(session(), t);
  }
  const Scope& open = kScopes[0];
  const auto index_emptied = [this] {
    const std::string index(ledger::kSearchIndexTable);
    session().execute("INSERT INTO " + index + " (" + index + ") VALUES ('delete-all')");
  };
  index_emptied();
  EXPECT_EQ(searched("bobs", open), Ids{});
  EXPECT_EQ(searched("c_rner%cafe", open), Ids{});
  EXPECT_EQ(searched("co", open), Ids{1});
  EXPECT_EQ(searched("b_b%b", open), Ids{2});

  // At start an index whose triggers are all there is taken as it stands.
  ledger::create_tables(session());
  EXPECT_EQ(searched("bobs", open), Ids{});

  const std::vector<std::vector<std::string>> changes = {
      {"DROP TRIGGER transaction_search_index_insert"},
      {"DROP TABLE " + std::string(ledger::kSearchIndexTable)},
      {"DROP TRIGGER transaction_search_index_update",
       "CREATE TRIGGER transaction_search_index_update AFTER UPDATE ON transaction_search_text "
       "BEGIN SELECT 1; END"}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.front());
    index_emptied();
    for (const auto& statement : change) session().execute(statement);
    ledger::create_tables(session());
    EXPECT_EQ(searched("bobs", open), Ids{2});
    EXPECT_EQ(searched("c_rner%cafe", open), Ids{1});
  }
}

}  // namespace
