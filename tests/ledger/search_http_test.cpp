/*
 * Checks transaction search from the outside, by comparing the row ids on result pages with the
 * rows a test added, and from the inside, by inspecting the table of searchable text kept beside
 * the transactions. Each request made through `found` leaves its page in `last_`, which `shows`
 * reads, so assertions about a page must come before the next request. Several tests swap the
 * search table and its triggers for older forms, run `ledger::create_tables` as a start would, and
 * repeat the same searches. The later tests cover category shares, the amount search and the
 * diagnostic pages, whose ids are read out of the HTML.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "ledger/lists/search.h"
#include "ledger/schema.h"
#include "ledger/transaction_writes.h"
#include "ledger_http_fixture.h"
#include "web/url.h"

namespace {

using namespace std::chrono;

class SearchTest : public ledger_test::LedgerHttpTest {
 protected:
  // Returns the ids in the order the page lists them, so comparisons also check the sorting. The
  // query is appended as it stands and must already be URL-encoded, for example `%27` for an
  // apostrophe.
  std::vector<std::int64_t> found(const std::string& query) {
    return row_ids("/transactions/search?" + query);
  }
};

// Pieces are trimmed, blank ones between or after commas are dropped, and a piece that already has
// its "#" does not get a second one.
TEST(SearchTags, PiecesGetTheirHash) {
  EXPECT_EQ(ledger::search_tags(" food, ,#travel,"),
            (std::vector<std::string>{"#food", "#travel"}));
}

TEST_F(SearchTest, AmountCriteria) {
  const auto low = add({.amount = "12.33"});
  const auto exact = add({.amount = "12.34"});
  const auto high = add({.amount = "12.35"});
  add({.amount = "12.36"});
  add({.amount = "-12.34"});
  const auto five = add({.amount = "5.00"});
  const auto cents_a = add({.amount = "0.03"});
  const auto cents_b = add({.amount = "0.04"});
  // Used where only the set of hits matters, not the order in which the page lists them.
  auto sorted = [](std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Equal bounds mean "this amount, give or take a cent": 12.34 finds 12.33 to 12.35, but neither
  // 12.36 nor the negative -12.34.
  EXPECT_EQ(sorted(found("min_amount=12.34&max_amount=12.34")),
            (std::vector<std::int64_t>{low, exact, high}));
  EXPECT_EQ(found("min_amount=5&max_amount=5.00"), (std::vector<std::int64_t>{five}));
  // Neighbouring cents are within a cent of each other, whatever the binary rounding.
  EXPECT_EQ(sorted(found("min_amount=0.03&max_amount=0.03")),
            (std::vector<std::int64_t>{cents_a, cents_b}));
  // A lone minimum has no upper end and no cent of slack: 12.35 and 12.36 match, 12.34 does not.
  EXPECT_EQ(found("min_amount=12.35").size(), 2u);
  found("min_amount=abc&max_amount=5");
  EXPECT_TRUE(shows("Invalid minimum amount value"));
  // The same bad text in both bounds is reported as a single bad amount, while a bad minimum
  // beside a good maximum is named as the minimum.
  found("min_amount=abc&max_amount=abc");
  EXPECT_TRUE(shows("Invalid amount value"));
  EXPECT_EQ(found("min_amount=1,000&max_amount=1,000").size(), 0u);
}

TEST_F(SearchTest, CriteriaCombine) {
  const auto pizza = add({.description = "Joe's Pizza", .tags = "#food,#travel"});
  const auto foodie =
      add({.description = "Joes pizza place", .label = "Visa", .tags = "#foodie,#travel"});
  add({.description = "Joes Pizza", .tags = "#food"});
  add({.type = "income", .description = "joes pizza refund", .tags = "#food,#travel"});
  const auto late =
      add({.description = "Late", .date = sys_days{2025y / March / 31} + 23h + 59min});
  add({.description = "Next month", .date = sys_days{2025y / April / 1}});
  add({.description = "Percent 100%", .tags = "#a_b"});
  add({.description = "Joe's Pizza", .archived = 2024});

  // Every listed tag must be present, which drops the row with only "#food", but a tag also
  // matches the start of a longer one, so "#foodie" satisfies "food". The type drops the refund,
  // and the archived row stays out by default. On equal dates the higher id comes first.
  EXPECT_EQ(found("search_term=joes+pizza&tags=food,+travel&transaction_type=expense"),
            (std::vector<std::int64_t>{foodie, pizza}));
  // Apostrophes are ignored on both sides: "Joe's" finds "Joes pizza place".
  EXPECT_EQ(found("search_term=Joe%27s&tags=food&account=l:Visa"),
            (std::vector<std::int64_t>{foodie}));
  // The end date covers its whole day, so 23:59 on 31 March is in and midnight of 1 April is out.
  EXPECT_EQ(found("start_date=2025-03-31&end_date=2025-03-31"), (std::vector<std::int64_t>{late}));
  // A tag is matched literally: "_" is no wildcard there.
  EXPECT_EQ(found("tags=aXb").size(), 0u);
  EXPECT_TRUE(shows("No transactions found matching your search criteria."));
  // Five descriptions contain "joes" once apostrophes are gone: four open rows and the archived
  // one.
  EXPECT_EQ(found("search_term=Joe%27s&show_archived=true").size(), 5u);
  EXPECT_EQ(found("archived_year=2024").size(), 1u);
  // Two unusable criteria in one request must both be reported on the same page.
  found("start_date=31/03/2025&account=bogus");
  EXPECT_TRUE(shows("Invalid start date format"));
  EXPECT_TRUE(shows("Unrecognized account filter"));
  // A sort order alone is enough to run the search. It lists the seven open rows of the eight
  // added.
  EXPECT_EQ(found("sort=date_asc").size(), 7u);
  // A GET without parameters shows the empty form.
  EXPECT_EQ(found("").size(), 0u);
  EXPECT_FALSE(shows("No transactions found"));
}

// The description is searched in a form kept beside the row: every write keeps it right, and
// a file from before it existed gets it at start.
TEST_F(SearchTest, SearchTextFollowsEveryWrite) {
  using Ids = std::vector<std::int64_t>;
  const auto cafe = add({.description = "Corner Cafe"});
  const auto bakery = add({.description = "Bob's Bakery"});
  // The stored text has its apostrophes removed, as has the term, so "bobs" and "Bob's" both reach
  // this row.
  EXPECT_EQ(found("search_term=bobs"), Ids{bakery});
  EXPECT_EQ(found("search_term=Bob%27s+bak"), Ids{bakery});
  // A typed "%" or "_" is a wildcard.
  EXPECT_EQ(found("search_term=c_rner%25cafe"), Ids{cafe});

  const web::Params edit = {{"amount", "4.00"},
                            {"description", "Harbour Grill"},
                            {"date", "2025-03-04"},
                            {"category_id", std::to_string(groceries_)},
                            {"transaction_type", "expense"}};
  // An edit must replace the searchable text, not add to it: the old word stops matching and the
  // new one starts.
  EXPECT_EQ(client_->post_form("/transactions/edit/" + std::to_string(cafe), edit).status, 302);
  EXPECT_EQ(found("search_term=corner").size(), 0u);
  EXPECT_EQ(found("search_term=grill"), Ids{cafe});
  // Changing only the category leaves the description alone, and the row must stay findable by it.
  const nlohmann::json recategorise = {{"ids", {cafe}}, {"category_id", household_}};
  EXPECT_EQ(client_->post_json("/transactions/bulk-update-category", recategorise).status, 200);
  EXPECT_EQ(found("search_term=grill"), Ids{cafe});
  EXPECT_EQ(client_->post_form("/transactions/delete/" + std::to_string(bakery), {}).status, 302);
  EXPECT_EQ(found("search_term=bakery").size(), 0u);

  // A file written before the searchable text existed: rows without it, no triggers.
  {
    db::Session session(app_.database());
    // The triggers have to go along with the table: one left on the transactions would still try
    // to write to the dropped table and make the next insert fail.
    for (const char* name : {"insert", "update", "delete"}) {
      session.execute(std::string("DROP TRIGGER transaction_search_text_") + name);
    }
    session.execute("DROP TABLE transaction_search_text");
    session.commit();
  }
  // No trigger exists at this point, so this row gets no searchable text when it is inserted.
  // Finding it below proves that `create_tables` fills in text for rows already stored.
  const auto older = add({.description = "Old Mill's Shop"});
  {
    db::Session session(app_.database());
    ledger::create_tables(session);
    session.commit();
  }
  EXPECT_EQ(found("search_term=mills"), Ids{older});
  EXPECT_EQ(found("search_term=grill"), Ids{cafe});
  // Added after the rebuild, so it is found only if the insert trigger is back as well.
  const auto later = add({.description = "Mill Road"});
  EXPECT_EQ(found("search_term=mill"), (Ids{later, older}));
}

// A large insert writes its rows' searchable text in one pass and leaves the per-row upkeep in
// place for the writes after it.
TEST_F(SearchTest, RowsOfALargeImportAreSearchable) {
  std::vector<core::Transaction> rows(core::Transaction::kBulkRows + 1);
  // Holds pointers into `rows`, so `rows` has its full size from the start and must not grow
  // afterwards. The insert writes the new ids back through these pointers, which is why
  // `rows[7].id` can be compared below.
  std::vector<core::Transaction*> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].description = i == 7 ? "Ann's Deli" : "Shop " + std::to_string(i);
    rows[i].date = sys_days{2025y / March / 3};
    rows[i].category_id = groceries_;
    rows[i].transaction_type = "expense";
    order.push_back(&rows[i]);
  }
  {
    db::Session session(app_.database());
    ASSERT_TRUE(ledger::add_transactions(session, order).empty());
    session.commit();
    // EXCEPT lists what the first query has and the second lacks, so it is run in both directions:
    // one way finds missing or wrong texts, the other finds leftovers.
    const auto differing = [&](const std::string& a, const std::string& b) {
      return session.scalar_int("SELECT COUNT(*) FROM (" + a + " EXCEPT " + b + ")").value();
    };
    const std::string kept = "SELECT id, text FROM transaction_search_text";
    // In SQL, `''''` is a string holding one apostrophe, so this derives the expected text
    // straight from each description.
    const std::string fresh = "SELECT id, REPLACE(description, '''', '') FROM \"transaction\"";
    EXPECT_EQ(differing(kept, fresh), 0);
    EXPECT_EQ(differing(fresh, kept), 0);
  }
  EXPECT_EQ(found("search_term=anns+deli"), std::vector<std::int64_t>{rows[7].id});
  // A single insert after the large one shows that the insert trigger is still working.
  const auto later = add({.description = "Ann's Bakery"});
  EXPECT_EQ(found("search_term=anns+bak"), std::vector<std::int64_t>{later});
}

// The search turns rows out of its archive scope away by the archived year kept beside their
// search text, whichever road wrote it: a large insert, a row's own insert and update, or the
// start-up rebuilding a table of the earlier form that kept only the text.
TEST_F(SearchTest, ArchivedYearKeptBesideTheSearchText) {
  using Ids = std::vector<std::int64_t>;
  std::vector<core::Transaction> rows(core::Transaction::kBulkRows + 1);
  std::vector<core::Transaction*> order;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows 7 and 8 share a description and differ in scope: even rows are archived in 2023, so 7
    // is open and 8 is closed.
    rows[i].description = i == 7 || i == 8 ? "Ann's Deli" : "Shop " + std::to_string(i);
    rows[i].date = sys_days{2023y / March / 3};
    rows[i].category_id = groceries_;
    rows[i].transaction_type = "expense";
    if (i % 2 == 0) rows[i].archived_year = 2023;
    order.push_back(&rows[i]);
  }
  {
    db::Session session(app_.database());
    ASSERT_TRUE(ledger::add_transactions(session, order).empty());
    session.commit();
  }
  const auto open = rows[7].id;
  const auto closed = rows[8].id;
  const auto later = add({.description = "Ann's Deli", .archived = 2024});
  // Takes the expected hits for the scopes that change during the test; the 2023 scope should hold
  // `closed` throughout. The differences are counted first, so a stale search table shows up even
  // where no query would reveal it. Lists are newest first: `later` has a later date than the 2023
  // rows, and `closed` precedes `open` by its higher id.
  const auto scoped = [&](const Ids& archived_2024, const Ids& open_rows, const Ids& every_row) {
    {
      db::Session session(app_.database());
      EXPECT_EQ(ledger::search_text_differences(session), 0);
    }
    EXPECT_EQ(found("search_term=anns+deli"), open_rows);
    EXPECT_EQ(found("search_term=anns+deli&archived_year=2023"), Ids{closed});
    EXPECT_EQ(found("search_term=anns+deli&archived_year=2024"), archived_2024);
    EXPECT_EQ(found("search_term=anns+deli&show_archived=true"), every_row);
  };
  scoped({later}, {open}, {later, closed, open});

  // Writes the transaction row by plain SQL, so only the update trigger can carry the change into
  // the search table. The year is pasted in as SQL text, which lets a caller pass NULL; the id is
  // bound.
  const auto set_archived_year = [this](const char* year, std::int64_t id) {
    db::Session session(app_.database());
    session.execute(
        std::string("UPDATE \"transaction\" SET archived_year = ") + year + " WHERE id = ?", id);
    session.commit();
  };
  set_archived_year("NULL", later);
  scoped({}, {later, open}, {later, closed, open});

  // The earlier form: the text alone, with a trigger that writes nothing else.
  {
    db::Session session(app_.database());
    for (const char* name : {"insert", "update", "delete"}) {
      session.execute(std::string("DROP TRIGGER transaction_search_text_") + name);
    }
    session.execute("DROP TABLE transaction_search_text");
    session.execute("CREATE TABLE transaction_search_text (id INTEGER PRIMARY KEY, text TEXT)");
    session.execute(
        "INSERT INTO transaction_search_text SELECT id, REPLACE(description, '''', '') "
        "FROM \"transaction\"");
    session.execute(
        "CREATE TRIGGER transaction_search_text_insert AFTER INSERT ON \"transaction\" BEGIN "
        "INSERT INTO transaction_search_text (id, text) VALUES (new.id, new.description); END");
    session.commit();
  }
  // With the update trigger dropped, this reaches the transaction row alone. The rebuild therefore
  // has to take the year from the transactions, not from the table it replaces.
  set_archived_year("2024", later);
  {
    db::Session session(app_.database());
    ledger::create_tables(session);
    session.commit();
  }
  scoped({later}, {open}, {later, closed, open});
  // The old insert trigger wrote neither the year nor a text without apostrophes. Had it survived
  // the rebuild, this row would be missing from the 2024 scope.
  const auto newest = add({.description = "Ann's Deli", .archived = 2024});
  scoped({newest, later}, {open}, {newest, later, closed, open});

  // The form before this one, the text by id with an index by year, gives way to the one tree
  // keyed by year and id.
  const auto search_schema = [this] {
    // Lists the search table together with the indexes that belong to it, so an index left over
    // from the older form would appear as a second entry.
    db::Session session(app_.database());
    std::vector<std::string> items;
    db::Statement listed = session.prepare(
        "SELECT type, name FROM sqlite_master WHERE tbl_name = 'transaction_search_text' AND "
        "type IN ('table', 'index') ORDER BY name");
    while (listed.step()) items.push_back(listed.get_text(0) + " " + listed.get_text(1));
    return items;
  };
  {
    db::Session session(app_.database());
    for (const char* name : {"insert", "update", "delete"}) {
      session.execute(std::string("DROP TRIGGER transaction_search_text_") + name);
    }
    session.execute("DROP TABLE transaction_search_text");
    session.execute(
        "CREATE TABLE transaction_search_text (id INTEGER PRIMARY KEY, text TEXT, archived_year "
        "INTEGER)");
    session.execute(
        "CREATE INDEX ix_transaction_search_text_years ON transaction_search_text "
        "(archived_year, id, text)");
    session.execute(
        "INSERT INTO transaction_search_text SELECT id, REPLACE(description, '''', ''), "
        "archived_year FROM \"transaction\"");
    ledger::create_tables(session);
    session.commit();
  }
  const std::vector<std::string> one_tree = {"table transaction_search_text"};
  EXPECT_EQ(search_schema(), one_tree);
  scoped({newest, later}, {open}, {newest, later, closed, open});
  // Checks that the triggers made for the new form move a row between years, here from 2024 to
  // open.
  set_archived_year("NULL", newest);
  scoped({later}, {newest, open}, {newest, later, closed, open});
  {
    db::Session session(app_.database());
    // A further start on a table already in the current form must leave its shape as it is.
    ledger::create_tables(session);
    session.commit();
  }
  EXPECT_EQ(search_schema(), one_tree);
}

// The hits come a hundred to a page, newest first, the totals and the count of every hit above
// them; the page links run the same search again, a posted one included.
TEST_F(SearchTest, HitsComeAPageAtATime) {
  using Ids = std::vector<std::int64_t>;
  // The rows are a day apart and each is put at the front, so this vector ends up in the order the
  // pages should show.
  Ids newest_first;
  for (int i = 0; i < 205; ++i) {
    newest_first.insert(newest_first.begin(),
                        add({.description = "Cafe " + std::to_string(i),
                             .date = sys_days{2025y / January / 1} + days(i)}));
  }
  // Does not match the term, so it must stay out of the count and the total.
  add({.description = "Bakery"});
  // The end is capped at 205, which leaves pages one and two with a hundred ids and page three
  // with the last five.
  const auto page = [&](int number) {
    return Ids(newest_first.begin() + (number - 1) * 100,
               newest_first.begin() + std::min(number * 100, 205));
  };
  EXPECT_EQ(found("search_term=cafe"), page(1));
  EXPECT_NE(last_.body.find("205 found"), std::string::npos);
  // The total covers all 205 hits at 10.00 each, not just the hundred on this page.
  EXPECT_NE(last_.body.find("$2,050.00"), std::string::npos);
  EXPECT_NE(last_.body.find("Page 1 of 3"), std::string::npos);
  EXPECT_EQ(found("search_term=cafe&page=3"), page(3));
  EXPECT_NE(last_.body.find("Previous"), std::string::npos);
  EXPECT_EQ(last_.body.find(">Next<"), std::string::npos);

  // A posted search has no query string for the page links to repeat, so they must carry the
  // criteria themselves.
  const auto posted = client_->post_form("/transactions/search", {{"search_term", "cafe"}});
  const std::regex next("href=\"\\?([^\"]*page=2)\"");
  std::smatch link;
  ASSERT_TRUE(std::regex_search(posted.body, link, next));
  // The link is taken from HTML, where "&" is written as "&amp;", and has to be turned back before
  // it can be requested.
  EXPECT_EQ(found(std::regex_replace(link[1].str(), std::regex("&amp;"), "&")), page(2));
  EXPECT_NE(last_.body.find("205 found"), std::string::npos);
}

// A split row counts towards a category with its share there, not its full amount: the 100.00 row
// is 60.00 of groceries and 40.00 of household. Snacks lies under groceries, so its row turns up
// in a groceries search too.
TEST_F(SearchTest, CategorySearchCountsSharesAndSubcategories) {
  const auto snacks = add_category("Snacks", groceries_);
  const auto excluded = add_category("Moves", {}, true);
  const auto split = add({.amount = "100.00"});
  add_split(split, groceries_, "60.00");
  add_split(split, household_, "40.00");
  const auto child = add({.amount = "7.00", .category = snacks});
  const auto moved = add({.amount = "3.00", .type = "income", .category = excluded});
  add_split(moved, household_, "3.00");

  // Ascending by share: 3.00 for `moved`, then 40.00 for `split`.
  EXPECT_EQ(found("category_id=" + std::to_string(household_) + "&sort=amount_asc"),
            (std::vector<std::int64_t>{moved, split}));
  EXPECT_TRUE(shows("$40.00"));
  EXPECT_TRUE(shows("split: Home Goods"));
  // The moved row's own category is flagged, so only the split row counts.
  EXPECT_TRUE(shows("data-total=\"expenses\">$40.00"));
  EXPECT_TRUE(shows("data-total=\"income\">$0.00"));

  EXPECT_EQ(found("category_id=" + std::to_string(groceries_) + "&sort=amount_desc"),
            (std::vector<std::int64_t>{split, child}));
  EXPECT_TRUE(shows("$60.00"));
  // A category that does not exist drops the criterion.
  EXPECT_EQ(found("category_id=9999").size(), 3u);
  EXPECT_EQ(found("category_id=x").size(), 3u);
  EXPECT_TRUE(shows("Invalid category; the search covers every category."));
}

// Each hit's row: its date, escaped description and tags, category, account (only when the
// page lists every account) and the colour of its direction.
TEST_F(SearchTest, HitRowsShowEachRowsParts) {
  const auto tagged = add(
      {.amount = "4.50", .description = "Cafe <b>&</b>", .label = "Visa", .tags = "#food,#travel"});
  const auto pay = add({.amount = "900.00", .type = "income", .description = "Cafe wages"});
  // Cuts one hit's row out of the page, so text from a neighbouring row cannot satisfy or spoil a
  // check. Empty when the id is not listed.
  const auto row_of = [this](std::int64_t id) {
    const auto start = last_.body.find("<tr data-id=\"" + std::to_string(id) + "\"");
    return start == std::string::npos
               ? std::string()
               : last_.body.substr(start, last_.body.find("</tr>", start) - start);
  };
  // `absent` guards against parts that belong elsewhere: a split label on a row without shares,
  // another row's tags, or an account column when the search is already limited to one account.
  const struct {
    std::string query;
    std::int64_t id;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  } cases[] = {
      {"search_term=cafe",
       tagged,
       {"2025-03-03", "Cafe &lt;b&gt;&amp;&lt;/b&gt;",
        "<div class=\"small text-muted\">#food #travel", ">Food Shop<", ">Visa</td>",
        "text-danger\" data-amount>$4.50<"},
       {"split:"}},
      {"search_term=cafe", pay, {"—</td>", "text-success\" data-amount>$900.00<"}, {"#food"}},
      {"search_term=cafe&account=l:Visa", tagged, {"data-amount>$4.50<"}, {">Visa</td>"}},
  };
  for (const auto& [query, id, shown, absent] : cases) {
    found(query);
    const std::string row = row_of(id);
    ASSERT_FALSE(row.empty()) << query;
    for (const auto& text : shown)
      EXPECT_NE(row.find(text), std::string::npos) << query << ": " << text;
    for (const auto& text : absent)
      EXPECT_EQ(row.find(text), std::string::npos) << query << ": " << text;
  }
}

// SQLite allows 32766 bound variables in a statement by default, so a search that bound one id per
// matching row would fail on these 33000.
TEST_F(SearchTest, SplitSearchWorksPastTheVariableLimit) {
  db::Session session(app_.database());
  session.execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 33000) "
      "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type) "
      "SELECT 1, 'bulk', '2025-03-01 00:00:00.000000', ?, 'expense' FROM n",
      household_);
  session.commit();
  const auto split = add({.amount = "10.00"});
  add_split(split, household_, "4.00");
  db::Session reader(app_.database());
  ledger::RowFilter filter;
  filter.archived_scope(false);
  const auto result = ledger::split_aware_category_search(reader, filter, {household_});
  // The 33000 bulk rows sit in the category directly, and one more row belongs to it through its
  // share.
  EXPECT_EQ(result.rows.size(), 33001u);
  // The map gives the category's share, 4.00, not the row's 10.00.
  EXPECT_EQ(result.split_amounts.at(split), base::Decimal("4.00"));
}

TEST_F(SearchTest, AmountSearchStagesAndMessages) {
  const auto exact = add({.amount = "12.50"});
  const auto near = add({.amount = "12.51"});
  add({.amount = "12.52"});
  const auto excluded = add_category("Moves", {}, true);
  add({.amount = "12.50", .category = excluded});
  last_ = client_->get("/transactions/amount-search?amount=12.5");
  // Positions in the HTML stand for the listing order: the exact 12.50 has to come before 12.51,
  // which is a cent away.
  const auto first = last_.body.find("data-id=\"" + std::to_string(exact) + "\"");
  const auto second = last_.body.find("data-id=\"" + std::to_string(near) + "\"");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_TRUE(shows("Showing results for exact amount: $12.50"));
  // 12.50 + 12.51 = 25.01. The 12.52 row is out of reach, and the second 12.50 sits in a category
  // flagged as excluded, so it does not enter the total.
  EXPECT_TRUE(shows("data-total=\"expenses\">$25.01"));

  // With no amount there is nothing to look up, so the request is passed on to the ordinary search
  // with its archive choice, written in lower case.
  auto response = client_->get("/transactions/amount-search?amount=&show_archived=TRUE");
  EXPECT_EQ(response.location(), "/transactions/search?show_archived=true&archived_year=");
  response = client_->get("/transactions/amount-search?amount=1%3Cb%3E");
  // The message appears on the page the redirect leads to, with the typed markup escaped.
  last_ = client_->get(response.location());
  EXPECT_TRUE(shows("Invalid amount format: 1&lt;b&gt;"));
}

// The ids each comparison card of a diagnostic page found, by the card's name.
std::map<std::string, std::vector<std::int64_t>> probe_matches(const std::string& body) {
  std::map<std::string, std::vector<std::int64_t>> found;
  // One pattern for both attributes keeps their matches in page order. Group 1 is set for a card's
  // name and group 2 for a matched id.
  static const std::regex marker("data-probe=\"([^\"]+)\"|data-match=\"(\\d+)\"");
  std::string probe;
  for (std::sregex_iterator it(body.begin(), body.end(), marker), end; it != end; ++it) {
    if ((*it)[1].matched) {
      probe = (*it)[1];
      // Creates the entry even if no id follows, so a card without matches appears as an empty
      // list instead of being absent from the map.
      found[probe];
    } else {
      // An id belongs to the card whose name was seen last.
      found[probe].push_back(std::stoll((*it)[2]));
    }
  }
  return found;
}

TEST_F(SearchTest, DiagnosticsAnswerOnlyInDebugMode) {
  for (const auto& [path, target] :
       {std::pair{"/transactions/debug-amount/0.30", "/transactions/"},
        std::pair{"/transactions/advanced-search-debug?min_amount=1&max_amount=1",
                  "/transactions/search"}}) {
    const auto response = client_->get(path);
    EXPECT_EQ(response.status, 302) << path;
    EXPECT_EQ(response.location(), target) << path;
    // The refusal is a message on the page redirected to, so that page is fetched before it is
    // checked.
    last_ = client_->get(target);
    EXPECT_TRUE(shows("Debug routes only available in debug mode")) << path;
  }
}

TEST_F(SearchTest, AmountDiagnosticsShowEachComparison) {
  // The diagnostic pages redirect away unless this is set, so it has to come before the first
  // request to them.
  app_.config().set("DEBUG", true);
  const auto exact = add({.amount = "0.3"});
  // The binary sum 0.1 + 0.2: a hair above 0.3, so plain equality misses it.
  const auto summed = add({.amount = "0.30000000000000004"});
  const auto archived = add({.amount = "0.3", .archived = 2023});
  const auto half_cent_away = add({.amount = "0.305"});
  // 0.31 - 0.3 in binary is a hair over 0.01: the distance form misses the next cent.
  add({.amount = "0.31"});
  add({.amount = "-0.3"});

  last_ = client_->get("/transactions/debug-amount/0.3");
  ASSERT_EQ(last_.status, 200) << last_.body.substr(0, 2000);
  // The three lists widen step by step: equality misses `summed`, a small range catches it, and a
  // distance of one cent also takes in 0.305. The archived row is in each, since these comparisons
  // ignore the archive scope.
  const std::vector<std::int64_t> equal{exact, archived};
  const std::vector<std::int64_t> close{exact, summed, archived};
  const std::vector<std::int64_t> within_cent{exact, summed, archived, half_cent_away};
  // The cast agrees with plain equality because SQLite does not round to the two places named in
  // DECIMAL(10,2), so 0.30000000000000004 stays different from 0.3.
  EXPECT_EQ(probe_matches(last_.body), (std::map<std::string, std::vector<std::int64_t>>{
                                           {"Plain equality", equal},
                                           {"Plain equality, again", equal},
                                           {"Cast to DECIMAL(10,2)", equal},
                                           {"Distance at most 0.01", within_cent}}));
  // Cuts out one table by its id, because the same row may be listed in several tables of the
  // page.
  const auto table = [this](const std::string& id) {
    const std::size_t start = last_.body.find("id=\"" + id + "\"");
    return last_.body.substr(start, last_.body.find("</table>", start) - start);
  };
  EXPECT_EQ(table("equal-rows").find("data-id=\"" + std::to_string(summed) + "\""),
            std::string::npos);
  for (const auto id : close) {
    EXPECT_NE(table("similar-rows").find("data-id=\"" + std::to_string(id) + "\""),
              std::string::npos);
  }
  // The amount in the path needs a decimal point and takes no sign, so "3" and "-0.3" match no
  // route.
  EXPECT_EQ(client_->get("/transactions/debug-amount/3").status, 404);
  EXPECT_EQ(client_->get("/transactions/debug-amount/-0.3").status, 404);

  last_ =
      client_->get("/transactions/advanced-search-debug?min_amount=0.3&max_amount=0.3&x=%3Cb%3E");
  ASSERT_EQ(last_.status, 200) << last_.body.substr(0, 2000);
  EXPECT_EQ(probe_matches(last_.body),
            (std::map<std::string, std::vector<std::int64_t>>{{"direct_equality", equal},
                                                              {"small_range", close},
                                                              {"wider_range", close},
                                                              {"abs_match", within_cent},
                                                              {"cast_match", equal}}));
  EXPECT_TRUE(shows("<dd class=\"col-8 col-md-10\">&lt;b&gt;</dd>"));
  // The page prints the stored amount unrounded, which is what tells this row apart from a true
  // 0.3.
  EXPECT_TRUE(shows("#" + std::to_string(summed) + ": 0.30000000000000004<"));

  // The page needs both bounds, equal and readable. Only the pair of unreadable bounds also brings
  // up the format message, and `invalid` checks its absence in the other two cases.
  for (const auto& [query, invalid] :
       {std::pair{"min_amount=abc&max_amount=abc", true},
        std::pair{"min_amount=1&max_amount=2", false}, std::pair{"min_amount=1", false}}) {
    const auto response = client_->get(std::string("/transactions/advanced-search-debug?") + query);
    EXPECT_EQ(response.location(), "/transactions/search") << query;
    last_ = client_->get("/transactions/search");
    EXPECT_TRUE(shows("This debug page is only for exact amount searches")) << query;
    EXPECT_EQ(shows("Invalid amount format"), invalid) << query;
  }
}

}  // namespace
