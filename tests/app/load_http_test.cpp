// Several browsers at once over real HTTP, kept to a few seconds: first visits, adds beside
// page reads, and a statement import beside a stream of adds. Every acknowledged write is
// stored exactly once, and nobody gets an error for a lock another request holds.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/session.h"
#include "support/page_text.h"
#include "support/category_seeds.h"
#include "support/test_app.h"

namespace {

using test_support::form_token;
// Holds the running app and the record of what the server answered. Adder threads append to
// acknowledged_ and failures_ under mutex_; the tests read the two lists directly only after
// joining those threads.
class LoadHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    category_ = test_support::add_category(app_.database(), "Load");
  }

  web::Params add_form(const std::string& description) const {
    return {{"amount", "1.25"},
            {"description", description},
            {"date", "2025-03-10"},
            {"category_id", std::to_string(category_)},
            {"transaction_type", "expense"}};
  }

  // How often each description is stored.
  std::map<std::string, std::int64_t> stored_descriptions() {
    db::Session session(app_.database());
    std::map<std::string, std::int64_t> counts;
    // GROUP BY 1 groups by the first selected column, the description.
    auto rows = session.prepare(R"(SELECT description, COUNT(*) FROM "transaction" GROUP BY 1)");
    while (rows.step()) counts[rows.get_text(0)] = rows.get_int(1);
    return counts;
  }

  // Adds from one signed-in browser until stop is set or `limit` adds are made; records
  // the descriptions the server acknowledged and every other answer.
  void add_until(test_support::HttpClient& client, const std::string& prefix,
                 const std::atomic<bool>& stop, int limit) {
    // stop is looked at between posts, so an add already sent is still answered and recorded
    // before the loop ends.
    for (int i = 0; i < limit && !stop; ++i) {
      const std::string description = prefix + "-" + std::to_string(i);
      const auto response = client.post_form("/transactions/add", add_form(description));
      // Locked only after the answer is in. Holding the mutex during the request would make the
      // browsers take turns and remove the overlap under test.
      const std::lock_guard lock(mutex_);
      // A redirect is the server's acknowledgement; any other status goes to failures_ with the
      // start of its body.
      if (response.status == 302) {
        acknowledged_.push_back(description);
      } else {
        failures_.push_back(std::to_string(response.status) + " " + response.error + " " +
                            response.body.substr(0, 200));
      }
    }
  }

  // Counts failed adds too, so a caller waiting for the stream to get going is not left waiting
  // when adds fail.
  std::size_t acknowledged_count() {
    const std::lock_guard lock(mutex_);
    return acknowledged_.size() + failures_.size();
  }

  // Call it after the adders are joined, as it reads acknowledged_ without the lock. Descriptions
  // are unique by prefix and index, so a missing entry means a lost write and a count of 2 means a
  // doubled one.
  void expect_each_acknowledged_add_stored_once() {
    const auto stored = stored_descriptions();
    for (const auto& description : acknowledged_) {
      const auto it = stored.find(description);
      EXPECT_TRUE(it != stored.end() && it->second == 1) << description;
    }
  }

  test_support::TestApp app_;
  std::int64_t category_ = 0;
  std::mutex mutex_;
  std::vector<std::string> acknowledged_;
  std::vector<std::string> failures_;
};

TEST_F(LoadHttp, FirstVisitsAddsAndReadsAtOnce) {
  constexpr int kWriters = 8;
  constexpr int kReaders = 4;
  constexpr int kAddsEach = 25;
  std::vector<std::unique_ptr<test_support::HttpClient>> writers;
  // The first eight browsers take part in the first visits below and are used again, already
  // signed in, for the adds.
  for (int i = 0; i < kWriters; ++i) writers.push_back(app_.client());

  // Many browsers' first visits at the same moment: each is walked in, none sees an error.
  constexpr int kVisitors = 32;
  for (int i = kWriters; i < kVisitors; ++i) writers.push_back(app_.client());
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes its own element and the vector never grows,
  // so no lock is needed.
  std::vector<int> visit_status(kVisitors);
  for (int i = 0; i < kVisitors; ++i) {
    // i is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, i] { visit_status[i] = writers[i]->get("/auth/login").status; });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();
  for (int i = 0; i < kVisitors; ++i) {
    EXPECT_EQ(visit_status[i], 302) << "browser " << i;
    // A second request from the same browser shows that the visit left it with a working session.
    EXPECT_EQ(writers[i]->get("/transactions/add").status, 200) << "browser " << i;
  }
  {
    db::Session session(app_.database());
    // All 32 simultaneous first visits must end up sharing one user row.
    EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM user"), 1);
  }

  std::atomic<bool> stop = false;
  std::atomic<int> read_failures = 0;
  std::atomic<int> reads = 0;
  for (int i = 0; i < kReaders; ++i) {
    threads.emplace_back([&] {
      // Each reader has its own client and signs in before its loop, so the loop's requests are
      // expected to return 200.
      auto reader = app_.client();
      reader->get("/auth/login");
      while (!stop) {
        const auto page = reader->get("/transactions/");
        ++reads;
        if (page.status != 200) ++read_failures;
      }
    });
  }
  // Kept apart from the readers because the join order matters: the adders end by themselves after
  // 25 adds each, while the readers loop until stop is set. Joining the readers first would hang,
  // and setting stop earlier would cut the adds short.
  std::vector<std::thread> adders;
  for (int i = 0; i < kWriters; ++i) {
    adders.emplace_back(
        [&, i] { add_until(*writers[i], "browser" + std::to_string(i), stop, kAddsEach); });
  }
  for (auto& thread : adders) thread.join();
  stop = true;
  for (auto& thread : threads) thread.join();

  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(failures_.empty()) << failures_.size() << " failed, first: " << failures_.front();
  // 8 writers with 25 adds each make 200.
  EXPECT_EQ(acknowledged_.size(), static_cast<std::size_t>(kWriters * kAddsEach));
  expect_each_acknowledged_add_stored_once();
  EXPECT_EQ(read_failures, 0);
  // Without at least one read, zero read failures would prove nothing.
  EXPECT_GT(reads, 0);
}

TEST_F(LoadHttp, ImportCommitBesideAStreamOfAdds) {
  constexpr int kRows = 20000;
  std::string csv = "Date,Description,Amount\n";
  for (int i = 0; i < kRows; ++i) {
    // Row 100 becomes "01/17/2024,STATEMENT ROW 100,-11.21". Days stay within 1 to 28 and cents
    // within 10 to 98, so each date is valid and the cents have two digits without padding.
    csv += "01/" + std::to_string(1 + i % 28) + "/2024,STATEMENT ROW " + std::to_string(i) + ",-" +
           std::to_string(1 + i % 90) + "." + std::to_string(10 + i % 89) + "\n";
  }
  auto importer = app_.client();
  importer->get("/auth/login");
  const std::string form = importer->get("/transactions/import-statement").body;
  const web::Params fields{{"csrf_token", form_token(form)},      {"account_choice", "new:"},
                           {"new_account_name", "Checking"},      {"date_column", "Date"},
                           {"description_column", "Description"}, {"amount_column", "Amount"}};
  const auto uploaded =
      importer->post_multipart("/transactions/import-statement", fields,
                               {{"statement_file", "statement.csv", "text/csv", csv}});
  // Stops here on failure, since the preview and commit steps depend on the upload.
  ASSERT_EQ(uploaded.status, 302) << uploaded.body;
  const std::string preview = importer->get("/transactions/import-preview").body;
  const std::string marker = "name=\"pending_file\" value=\"";
  const auto at = preview.find(marker) + marker.size();
  // Takes the text between the marker and the next quote; the commit posts this value back to name
  // the uploaded statement.
  const std::string pending = preview.substr(at, preview.find('"', at) - at);

  auto adder = app_.client();
  adder->get("/auth/login");
  std::atomic<bool> stop = false;
  // The limit is only a ceiling; stop normally ends the stream once the import is answered.
  std::thread adds([&] { add_until(*adder, "tab", stop, 100000); });
  while (acknowledged_count() < 3) std::this_thread::yield();
  // Sent after at least three adds have been answered, so the import starts with the stream
  // already running.
  const auto committed =
      importer->post_form("/transactions/import-preview",
                          {{"csrf_token", form_token(preview)}, {"pending_file", pending}});
  // Both steps come before the ASSERT below: a failed ASSERT returns from the test, and destroying
  // a thread that is still joinable terminates the process.
  stop = true;
  adds.join();

  ASSERT_EQ(committed.status, 302);
  EXPECT_NE(
      importer->get(committed.location()).body.find("Successfully imported 20000 transactions"),
      std::string::npos);
  EXPECT_TRUE(failures_.empty()) << failures_.size() << " failed, first: " << failures_.front();
  EXPECT_FALSE(acknowledged_.empty());
  expect_each_acknowledged_add_stored_once();
  db::Session session(app_.database());
  // The adder's descriptions start with "tab-", so the pattern counts imported rows alone, and the
  // exact total catches both lost and doubled ones.
  EXPECT_EQ(session.scalar_int(
                R"(SELECT COUNT(*) FROM "transaction" WHERE description LIKE 'STATEMENT ROW %')"),
            kRows);
}

}  // namespace
