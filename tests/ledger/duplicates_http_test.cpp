#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <regex>
#include <tuple>

#include "base/similarity.h"
#include "core/records/transaction_writer.h"
#include "ledger/review/duplicates.h"
#include "ledger_http_fixture.h"

namespace {

using namespace std::chrono;

using Found = std::vector<std::tuple<std::int64_t, std::int64_t, double>>;

class DuplicatesTest : public ledger_test::LedgerHttpTest {
 protected:
  std::vector<ledger::DuplicatePair> pairs(const ledger::DuplicateTolerances& tolerances = {}) {
    db::Session session(app_.database());
    return ledger::find_duplicates(session, tolerances);
  }

  Found found(const ledger::DuplicateTolerances& tolerances) {
    Found listed;
    for (const auto& p : pairs(tolerances)) listed.emplace_back(p.first, p.second, p.similarity);
    return listed;
  }

  // Every pair of the ledger compared, the newer first, as the rules read.
  Found every_pair(const ledger::DuplicateTolerances& tolerances) {
    struct Row {
      std::int64_t id;
      core::DateTime date;
      base::Decimal amount;
      std::string type;
      bool reviewed;
      std::string description;
    };
    std::vector<Row> rows;
    {
      db::Session session(app_.database());
      for (const auto& t : core::Transaction::load(session, "ORDER BY date DESC, id DESC")) {
        rows.push_back({t.id, t.date, t.amount, t.transaction_type,
                        t.tags.value_or("").find("#reviewed_duplicate") != std::string::npos,
                        ledger::strip_mobile(t.description.value_or(""))});
      }
    }
    Found expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (std::size_t j = i + 1; j < rows.size(); ++j) {
        const Row& a = rows[i];
        const Row& b = rows[j];
        const auto gap = a.date > b.date ? a.date - b.date : b.date - a.date;
        if (floor<days>(gap).count() > tolerances.date_days || a.type != b.type ||
            (a.reviewed && b.reviewed) ||
            !ledger::amounts_within(a.amount, b.amount, tolerances.amount)) {
          continue;
        }
        const double ratio = base::similarity_ratio(a.description, b.description);
        if (ratio >= tolerances.description) expected.emplace_back(a.id, b.id, ratio);
      }
    }
    return expected;
  }

  const core::DateTime day_ = sys_days{2025y / March / 10};
};

TEST(Duplicates, MobileMarkerAndAmountRule) {
  EXPECT_EQ(ledger::strip_mobile("Corner Cafe (Mobile Capture)"), "Corner Cafe");
  EXPECT_EQ(ledger::strip_mobile("  (MOBILE CAPTURE)  Corner   (mobile capture)Cafe "),
            "CornerCafe");
  const base::Decimal tolerance("0.01");
  EXPECT_TRUE(ledger::amounts_within(base::Decimal("50.00"), base::Decimal("50.40"), tolerance));
  EXPECT_FALSE(ledger::amounts_within(base::Decimal("50.00"), base::Decimal("51.00"), tolerance));
  EXPECT_TRUE(ledger::amounts_within(base::Decimal("0"), base::Decimal("0.00"), tolerance));
  // Signed amounts are compared by magnitude: -50 and -500 are far apart.
  EXPECT_FALSE(ledger::amounts_within(base::Decimal("-50"), base::Decimal("-500"), tolerance));
  EXPECT_TRUE(ledger::amounts_within(base::Decimal("-50.00"), base::Decimal("-50.40"), tolerance));
}

TEST_F(DuplicatesTest, FinderTestsTypeMarkDateAmountAndDescription) {
  const auto cafe =
      add({.amount = "50.40", .description = "Corner Cafe (Mobile Capture)", .date = day_});
  const auto older = add({.amount = "50.00", .description = "Corner Cafe", .date = day_ - days(3)});
  add({.amount = "51.00", .description = "Corner Cafe", .date = day_ - days(1)});
  add({.amount = "50.00", .type = "income", .description = "Corner Cafe", .date = day_ - days(2)});
  // 7 days and 23 hours count as 7; 8 days do not.
  const auto edge =
      add({.amount = "50.40", .description = "Corner Cafe", .date = day_ - days(7) - hours(23)});
  const auto far =
      add({.amount = "50.40", .description = "Corner Cafe", .date = day_ - days(8) - hours(1)});

  const auto found = pairs();
  std::vector<std::pair<std::int64_t, std::int64_t>> ids;
  for (const auto& p : found) ids.emplace_back(p.first, p.second);
  // Newest first, each pair once, in the order of the all-pairs walk.
  const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
      {cafe, older}, {cafe, edge}, {older, edge}, {older, far}, {edge, far}};
  EXPECT_EQ(ids, expected);
  EXPECT_DOUBLE_EQ(found.front().similarity, 1.0);

  // A wider amount tolerance lets the 51.00 row pair with each of the four within reach.
  ledger::DuplicateTolerances wide;
  wide.amount = base::Decimal("0.03");
  EXPECT_EQ(pairs(wide).size(), 9u);
}

// The finder against a walk over every pair of the ledger, on rows mixing near and far
// descriptions (letter case, the capture marker, empty, long, accented), amounts at the
// tolerance's edge, both types and reviewed marks, over tolerances from none to everything.
TEST_F(DuplicatesTest, FinderGivesThePairsOfTheWholeWalk) {
  const std::string long_text = std::string(150, 'a') + " Corner Cafe " + std::string(60, 'a');
  const std::vector<std::string> descriptions = {"Corner Cafe",
                                                 "Corner Cafe (Mobile Capture)",
                                                 "CORNER CAFE",
                                                 "Cafe Corner",
                                                 "Fuel Stop 12",
                                                 "Fuel Stop 21",
                                                 "",
                                                 "Rent",
                                                 "Rent payment May",
                                                 "débit café",
                                                 long_text,
                                                 "(mobile capture) Fuel Stop 12"};
  // 99.00 and 100.00 differ by exactly 1% of the larger.
  const std::vector<const char*> amounts = {"50.00",  "50.40",  "49.90", "0",     "0.00",
                                            "-50.00", "120.00", "99.00", "100.00"};
  for (int i = 0; i < 96; ++i) {
    add({.amount = amounts[static_cast<std::size_t>(i) % amounts.size()],
         .type = i % 7 == 0 ? "income" : "expense",
         .description = descriptions[static_cast<std::size_t>(i * 5) % descriptions.size()],
         .date = day_ - hours(i * 17),
         .tags = i % 5 == 0 ? std::optional<std::string>("#reviewed_duplicate") : std::nullopt});
  }
  const struct {
    int days;
    const char* amount;
    double description;
  } cases[] = {{7, "0.01", 0.7},   {0, "0", 1.0}, {-1, "0.01", 0.0}, {2, "0.05", 0.5},
               {30, "0.01", 0.95}, {3, "1", 0.0}, {7, "0.01", 0.3}};
  for (const auto& c : cases) {
    const ledger::DuplicateTolerances tolerances{c.days, base::Decimal(c.amount), c.description};
    EXPECT_EQ(found(tolerances), every_pair(tolerances))
        << c.days << " days, " << c.amount << ", " << c.description;
  }
}

// The same on a random ledger whose amounts sit on either side of the tolerance's bounds (99.00
// and 101.01 within 1% of 100.00, 98.99 and 101.02 a cent beyond; 15.77 and 573.20 exactly 5%
// from 16.60 and 544.54, where floating point alone would say beyond) and whose rows lie whole
// days apart, a microsecond either side of them, or hours apart. Some dates are stored in the
// "T" form, which sorts after the space form of the same day, a few in no known form (read as
// the epoch's) and a few near the epoch: a newer row in the walk's order can then be earlier in
// time, and the gap is counted either way. A few amounts are stored as text that is no number
// (read as 0), or as whole numbers a double holds only nearly.
TEST_F(DuplicatesTest, FinderMatchesEveryPairAtTheTolerancesEdges) {
  std::mt19937 random(39);
  const auto pick = [&random](const auto& list) { return list[random() % std::size(list)]; };
  const char* amounts[] = {"100.00",  "99.00", "98.99", "101.01", "101.02", "-100.00", "-99.00",
                           "-101.02", "0",     "0.01",  "16.60",  "15.77",  "544.54",  "573.20"};
  const std::string descriptions[] = {"Corner Cafe",  "Corner Cafe (Mobile Capture)",
                                      "Corner Cafes", "Fuel Stop",
                                      "Fuel Stop 12", ""};
  const microseconds edges[] = {0us, -1us, 1us, hours(5), hours(17)};
  for (int i = 0; i < 120; ++i) {
    add({.amount = pick(amounts),
         .type = random() % 6 == 0 ? "income" : "expense",
         .description = pick(descriptions),
         .date = day_ - days(random() % 20) + pick(edges),
         .tags =
             random() % 5 == 0 ? std::optional<std::string>("#reviewed_duplicate") : std::nullopt});
  }
  {
    db::Session session(app_.database());
    session.execute("UPDATE \"transaction\" SET date = replace(date, ' ', 'T') WHERE id % 4 = 0");
    session.execute("UPDATE \"transaction\" SET date = '2025-03-09 25:00:00' WHERE id % 29 = 0");
    session.execute(
        "UPDATE \"transaction\" SET date = '1970-01-0' || (id % 7 + 1) || ' 06:00:00' WHERE id % "
        "23 = 0");
    session.execute("UPDATE \"transaction\" SET amount = 'about 100' WHERE id % 31 = 0");
    session.execute(
        "UPDATE \"transaction\" SET amount = 9007199254740992 + id % 3 WHERE id % 37 = 0");
    session.commit();
  }
  const struct {
    int days;
    const char* amount;
    double description;
  } cases[] = {{7, "0.01", 0.7}, {0, "0.01", 0.0},  {3, "0", 0.5},          {7, "-0.01", 0.0},
               {7, "0.05", 0.0}, {1, "0.999", 0.0}, {1, "0.9995", 0.0},     {2, "1.5", 0.0},
               {19, "0.5", 0.9}, {-1, "1", 0.0},    {7, "99999999.99", 0.0}};
  for (const auto& c : cases) {
    const ledger::DuplicateTolerances tolerances{c.days, base::Decimal(c.amount), c.description};
    EXPECT_EQ(found(tolerances), every_pair(tolerances))
        << c.days << " days, " << c.amount << ", " << c.description;
  }
}

// A ledger of more distinct texts than the ratios kept for each pair of them allow: each pair of
// texts is met over and over, and the pairs found are still those of the whole walk.
TEST_F(DuplicatesTest, FinderGivesTheWholeWalksPairsOverManyDistinctTexts) {
  {
    db::Session session(app_.database());
    for (int i = 0; i < 1400; ++i) {
      core::Transaction t;
      t.amount = base::Decimal(i % 3 == 0 ? "20.00" : "20.10");
      t.transaction_type = "expense";
      t.description = "Fuel Stop " + std::to_string(i * 7 % 1100);
      t.date = day_ - hours(i % 40 * 11) - minutes(i);
      t.category_id = groceries_;
      core::insert_transaction(session, t);
    }
    session.commit();
  }
  for (const double description : {0.7, 0.9}) {
    const ledger::DuplicateTolerances tolerances{1, base::Decimal("0.01"), description};
    EXPECT_EQ(found(tolerances), every_pair(tolerances)) << description;
  }
}

TEST_F(DuplicatesTest, PageReadsPercentagesAndRejectsNonNumbers) {
  add({.amount = "50.00", .description = "Corner Cafe", .date = day_});
  add({.amount = "51.00", .description = "Corner Cafes", .date = day_ - days(1)});
  auto page = client_->get("/transactions/find-duplicates");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("0 possible duplicate pair(s)."), std::string::npos);
  page = client_->get("/transactions/find-duplicates?amount_tolerance=2&description_similarity=85");
  EXPECT_NE(page.body.find("1 possible duplicate pair(s)."), std::string::npos);
  EXPECT_NE(page.body.find("value=\"0.02\""), std::string::npos);
  EXPECT_NE(page.body.find("value=\"0.85\""), std::string::npos);
  // Hand-edited values are reported and their defaults used.
  const struct {
    const char* query;
    const char* message;
  } bad[] = {
      {"date_tolerance=abc", "&quot;abc&quot; is not a whole number of days; the search used 7"},
      {"amount_tolerance=x", "&quot;x&quot; is not an amount; the search used 0.01"},
      {"description_similarity=nan", "&quot;nan&quot; is not a number; the search used 0.7"},
      {"amount_tolerance=99999999999999999999",
       "&quot;99999999999999999999&quot; is not an amount; the search used 0.01"},
      {"description_similarity=1e400", "&quot;1e400&quot; is not a number; the search used 0.7"},
  };
  for (const auto& c : bad) {
    page = client_->get(std::string("/transactions/find-duplicates?") + c.query);
    EXPECT_EQ(page.status, 200) << c.query;
    EXPECT_NE(page.body.find(c.message), std::string::npos) << c.query;
  }
}

// The pairs come fifty to a page, in the finder's order, with the count of all of them; the
// pages together show every pair once, with the rows' texts escaped.
TEST_F(DuplicatesTest, PagesShowEveryPairInTheFindersOrder) {
  for (int i = 0; i < 30; ++i) {
    add({.description = "Cafe & Bar <1>",
         .date = day_ - hours(i),
         .label = i % 2 ? std::optional<std::string>("Visa") : std::nullopt});
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> found;
  for (const auto& p : pairs()) found.emplace_back(p.first, p.second);
  ASSERT_EQ(found.size(), 435u);
  const auto cards = [](const std::string& body) {
    std::vector<std::pair<std::int64_t, std::int64_t>> shown;
    const std::regex card(R"re(data-first="(\d+)" data-second="(\d+)")re");
    for (std::sregex_iterator it(body.begin(), body.end(), card), end; it != end; ++it) {
      shown.emplace_back(std::stoll((*it)[1]), std::stoll((*it)[2]));
    }
    return shown;
  };
  std::vector<std::pair<std::int64_t, std::int64_t>> shown;
  std::string pages;
  for (int page = 1; page <= 9; ++page) {
    const auto answer =
        client_->get("/transactions/find-duplicates?date_tolerance=7&page=" + std::to_string(page));
    ASSERT_EQ(answer.status, 200);
    const auto on_page = cards(answer.body);
    EXPECT_EQ(on_page.size(), page < 9 ? 50u : 35u) << page;
    shown.insert(shown.end(), on_page.begin(), on_page.end());
    EXPECT_NE(answer.body.find("435 possible duplicate pair(s)."), std::string::npos);
    EXPECT_NE(answer.body.find("Page " + std::to_string(page) + " of 9"), std::string::npos);
    // The pager keeps the tolerances.
    if (page < 9) {
      EXPECT_NE(answer.body.find("?date_tolerance=7&amp;page=" + std::to_string(page + 1)),
                std::string::npos);
    }
    EXPECT_NE(answer.body.find("</html>"), std::string::npos);
    pages += answer.body;
  }
  EXPECT_EQ(shown, found);
  EXPECT_NE(pages.find("Cafe &amp; Bar &lt;1&gt;"), std::string::npos);
  EXPECT_EQ(pages.find("<1>"), std::string::npos);
  EXPECT_NE(pages.find("First · 2025-03-09 · Visa"), std::string::npos);
  EXPECT_EQ(pages.find("No likely duplicates with these settings."), std::string::npos);
  // A page past the last, or one that is not a number, shows the last or the first.
  EXPECT_EQ(cards(client_->get("/transactions/find-duplicates?page=99").body).size(), 35u);
  EXPECT_EQ(cards(client_->get("/transactions/find-duplicates?page=x").body).front(),
            found.front());
}

TEST_F(DuplicatesTest, ResolveKeepsOneOrMarksBoth) {
  const auto first = add({.description = "Cafe", .date = day_});
  const auto second = add({.description = "Cafe", .date = day_ - days(1), .tags = "#food"});
  const auto third = add({.description = "Cafe", .date = day_ - days(2)});
  auto resolve = [&](std::string t1, std::string t2, std::string action) {
    return client_->post_form("/transactions/resolve-duplicate",
                              {{"t1_id", t1}, {"t2_id", t2}, {"action", action}});
  };
  auto response = resolve(std::to_string(first), std::to_string(second), "keep_both");
  EXPECT_EQ(response.location(), "/transactions/find-duplicates");
  EXPECT_EQ(find(first)->tags, "#reviewed_duplicate");
  EXPECT_EQ(find(second)->tags, "#food,#reviewed_duplicate");
  resolve(std::to_string(first), std::to_string(second), "keep_both");
  EXPECT_EQ(find(second)->tags, "#food,#reviewed_duplicate");
  // The marked pair is gone; each member still pairs with the third row.
  EXPECT_EQ(pairs().size(), 2u);

  // The same row twice is no pair: nothing is deleted.
  resolve(std::to_string(third), std::to_string(third), "keep_t1");
  EXPECT_TRUE(find(third));
  resolve(std::to_string(third), "0" + std::to_string(third), "keep_t2");
  EXPECT_TRUE(find(third));
  EXPECT_NE(
      client_->get("/transactions/find-duplicates").body.find("Missing required information."),
      std::string::npos);

  EXPECT_EQ(resolve(std::to_string(first), "999", "keep_t1").status, 404);
  EXPECT_EQ(resolve(std::to_string(first), "", "keep_t1").location(),
            "/transactions/find-duplicates");
  resolve(std::to_string(first), std::to_string(third), "keep_t1");
  EXPECT_FALSE(find(third));
  resolve(std::to_string(first), std::to_string(second), "keep_t2");
  EXPECT_FALSE(find(first));
  EXPECT_TRUE(find(second));
}

}  // namespace
