#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/maintenance.h"
#include "base/clock.h"
#include "db/session.h"
#include "support/test_app.h"

namespace {

using namespace std::chrono;

// Every statement the server runs, with its values bound, from each connection it opens.
std::mutex recorded_mutex;
std::set<std::string> recorded;

int record_statement(unsigned, void*, void* statement, void*) {
  char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql == nullptr) return 0;
  const std::lock_guard lock(recorded_mutex);
  recorded.insert(sql);
  sqlite3_free(sql);
  return 0;
}

int record_connection(sqlite3* connection, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, record_statement, nullptr);
  return SQLITE_OK;
}

using Extension = void (*)();

struct Recorder {
  Recorder() { sqlite3_auto_extension(reinterpret_cast<Extension>(record_connection)); }
  ~Recorder() { sqlite3_cancel_auto_extension(reinterpret_cast<Extension>(record_connection)); }
};

// The ledger's list pages on a file of a few years with archived rows and account labels,
// maintained as a start of the program leaves it: every statement that orders rows by date
// walks an index in that order instead of sorting the rows it found.
class ListQueryPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::set_fixed_local(local_days{2025y / March / 15} + 12h);
    client_ = app_.client();
    client_->get("/auth/login");
    db::Session session(app_.database());
    session.execute("INSERT INTO category (name) VALUES ('Plan Food'), ('Plan Home')");
    session.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO \"transaction\" (amount, description, date, category_id, "
        "transaction_type, archived_year, is_split, account_name) "
        "SELECT 10 + i % 97, 'Shop ' || (i % 50), "
        "strftime('%Y-%m-%d %H:%M:%S.000000', '2022-01-01', '+' || (i * 9) || ' hours'), "
        "(SELECT MIN(id) FROM category), CASE WHEN i % 10 = 0 THEN 'income' ELSE 'expense' END, "
        "CASE WHEN i * 9 < 2 * 8760 THEN 2022 + (i * 9) / 8760 END, 0, "
        "CASE WHEN i % 9 = 0 THEN NULL ELSE 'Card ' || (i % 4) END FROM n");
    session.commit();
    app::run_startup_maintenance(app_.database());
  }
  void TearDown() override { base::Clock::reset(); }

  // The statements that one GET of `path` ran.
  std::set<std::string> statements_of(const std::string& path) {
    recorded.clear();
    EXPECT_EQ(client_->get(path).status, 200) << path;
    const std::lock_guard lock(recorded_mutex);
    return recorded;
  }
  // The steps of the statement's query plan.
  std::vector<std::string> plan_of(const std::string& sql) {
    db::Session session(app_.database());
    db::Statement plan = session.prepare("EXPLAIN QUERY PLAN " + sql);
    std::vector<std::string> steps;
    while (plan.step()) steps.push_back(plan.get_text(3));
    return steps;
  }

  // The same as the planner chooses it without statistics, as on a file not yet analysed or
  // on a connection opened before the start-up gathered them. Nothing of it is kept.
  std::vector<std::string> plan_without_statistics(const std::string& sql) {
    db::Session session(app_.database());
    session.execute("DELETE FROM sqlite_stat1");
    session.execute("ANALYZE sqlite_schema");
    db::Statement plan = session.prepare("EXPLAIN QUERY PLAN " + sql);
    std::vector<std::string> steps;
    while (plan.step()) steps.push_back(plan.get_text(3));
    session.rollback();
    return steps;
  }

  Recorder recorder_;
  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
};

TEST_F(ListQueryPlanTest, DateOrderedListsSortNothing) {
  recorded.clear();
  for (const char* path : {
           "/transactions/",
           "/transactions/?account=l%3ACard%201",
           "/transactions/?account=l%3ACard%201&show_archived=true",
           "/transactions/?show_archived=true",
           "/transactions/view-all",
           "/transactions/view-all?page=40",
           "/transactions/view-all?account=l%3ACard%202&page=3",
           "/transactions/view-all?show_archived=true&page=60",
           "/transactions/view-all?sort=date_asc&page=2",
           "/transactions/search?search_term=Shop+4",
           "/transactions/monthly-summary?year=2024",
       }) {
    EXPECT_EQ(client_->get(path).status, 200) << path;
  }
  std::vector<std::string> ordered;
  {
    const std::lock_guard lock(recorded_mutex);
    for (const auto& sql : recorded) {
      if (sql.find("ORDER BY date") != std::string::npos && sql.rfind("SELECT", 0) == 0) {
        ordered.push_back(sql);
      }
    }
  }
  ASSERT_GE(ordered.size(), 5u);
  db::Session session(app_.database());
  for (const auto& sql : ordered) {
    db::Statement plan = session.prepare("EXPLAIN QUERY PLAN " + sql);
    std::string steps;
    while (plan.step()) steps += plan.get_text(3) + "\n";
    EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << steps;
  }
}

// The totals add the rows' stored cents from an index that holds them, or from the kept sums: a
// total read through the table visits a page for each row it adds.
TEST_F(ListQueryPlanTest, TotalsReadTheRowsCentsFromAnIndexAlone) {
  {
    db::Session session(app_.database());
    session.execute(
        "INSERT INTO budget (category_id, amount, start_date, budget_period) SELECT MIN(id), 300, "
        "'2024-01-01 00:00:00.000000', 'monthly' FROM category");
    session.commit();
  }
  const std::regex reads_rows(R"(^(SCAN|SEARCH) (transaction|t)\b)");
  int totals_read = 0;
  for (const char* path : {
           "/transactions/",
           "/transactions/?account=l%3ACard%201",
           "/transactions/?account=l%3ACard%201&show_archived=true",
           "/transactions/view-all?show_archived=true&category_id=1",
           "/transactions/monthly-summary?year=2024",
           "/reconcile?account=l%3ACard%201&as_of=2024-06-15",
           "/reconcile?as_of=2025-03-10",
           "/budgets/",
           "/enhanced",
       }) {
    for (const auto& sql : statements_of(path)) {
      if (sql.rfind("SELECT", 0) != 0 || sql.find("cents") == std::string::npos ||
          sql.find("\"transaction\"") == std::string::npos) {
        continue;
      }
      for (const auto& plan : {plan_of(sql), plan_without_statistics(sql)}) {
        for (const auto& step : plan) {
          if (!std::regex_search(step, reads_rows)) continue;
          ++totals_read;
          EXPECT_NE(step.find("COVERING INDEX"), std::string::npos) << sql << "\n" << step;
        }
      }
    }
  }
  EXPECT_GE(totals_read, 16);
}

// Whether a step reading the kept category sums reads an index alone, or one category's keys.
bool reads_kept_sums_well(const std::string& step) {
  return step.find("COVERING INDEX") != std::string::npos ||
         step.find("(category_id=?") != std::string::npos;
}

// The year's spending by month and category comes from an index alone: its keys lie across the
// whole table of kept sums, and after a write each one read through the table is a page read.
// The flagged categories' part is read category by category.
TEST_F(ListQueryPlanTest, YearSpendingReadsAnIndexAlone) {
  std::vector<std::string> steps;
  for (const auto& sql : statements_of("/transactions/monthly-summary?year=2024")) {
    if (sql.rfind("SELECT", 0) != 0) continue;
    for (auto& step : plan_of(sql)) steps.push_back(std::move(step));
  }
  int category_sums_read = 0;
  for (const auto& step : steps) {
    if (step.find("ledger_category_totals") == std::string::npos &&
        step.find("SEARCH b ") == std::string::npos) {
      continue;
    }
    ++category_sums_read;
    EXPECT_TRUE(reads_kept_sums_well(step)) << step;
  }
  EXPECT_GE(category_sums_read, 1);
}

// The dashboard reads this month's rows, descriptions included, from the date index alone: in a
// ledger entered out of date order a month's rows lie on as many table pages as there are rows.
TEST_F(ListQueryPlanTest, DashboardReadsTheMonthFromAnIndexAlone) {
  int month_reads = 0;
  for (const auto& sql : statements_of("/enhanced")) {
    if (sql.find("FROM \"transaction\" WHERE date >= ") == std::string::npos) continue;
    month_reads += sql.find("description") != std::string::npos;
    for (const auto& step : plan_of(sql)) {
      if (step.find(" transaction ") == std::string::npos) continue;
      EXPECT_NE(step.find("COVERING INDEX"), std::string::npos) << sql << "\n" << step;
    }
  }
  EXPECT_GE(month_reads, 1);
}

// The dashboard's sums of the kept figures by month and category (the budgets' whole months,
// the insights' earlier months) come from an index alone, statistics or none, as the year's
// spending does, or category by category for the flagged ones.
TEST_F(ListQueryPlanTest, DashboardSumsKeptFiguresFromAnIndexAlone) {
  int sums_read = 0;
  for (const auto& sql : statements_of("/enhanced")) {
    if (sql.find("SUM(") == std::string::npos) continue;
    for (const auto& plan : {plan_of(sql), plan_without_statistics(sql)}) {
      for (const auto& step : plan) {
        if (step.find(" ledger_category_totals ") == std::string::npos) continue;
        ++sums_read;
        EXPECT_TRUE(reads_kept_sums_well(step)) << sql << "\n" << step;
      }
    }
  }
  EXPECT_GE(sums_read, 4);
}

// A description search reads its matches from the kept search text, which holds each row's
// archived year, and then each matching row by its id: walking every row in scope by the
// archived year's index tests far more rows than match. A term of three characters finds its
// candidate texts in the trigram index and reads each by its key.
TEST_F(ListQueryPlanTest, DescriptionSearchReadsItsMatchesById) {
  int searches = 0;
  for (const char* term : {"Shop+4", "4"}) {
    for (const std::string scope : {"", "&show_archived=true", "&archived_year=2022"}) {
      const std::string path = "/transactions/search?search_term=" + std::string(term) + scope;
      for (const auto& sql : statements_of(path)) {
        if (sql.find("\"transaction\".id IN (SELECT") == std::string::npos) continue;
        ++searches;
        for (const auto& plan : {plan_of(sql), plan_without_statistics(sql)}) {
          for (const auto& step : plan) {
            if (step.find(" transaction ") != std::string::npos) {
              EXPECT_NE(step.find("INTEGER PRIMARY KEY"), std::string::npos) << sql << "\n" << step;
            }
            if (step.find(" kept ") != std::string::npos) {
              EXPECT_NE(step.find("PRIMARY KEY (archived_year=? AND id=?)"), std::string::npos)
                  << sql << "\n"
                  << step;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(searches, 6);
}

}  // namespace
