// The real program stopped the way a person stops it (Ctrl+C, or SIGTERM from the system):
// it exits with 0, leaves no log beside the database, and the database file copied alone
// holds every write it acknowledged.

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/running_program.h"
#include "support/http_client.h"
#include "support/page_text.h"
#include "support/raw_connection.h"
#include "support/smtp_sink.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_app::RunningProgram;

// Runs sql on the file and collects the first column of its rows as text.
std::vector<std::string> column_of(const fs::path& file, const std::string& sql,
                                   int flags = SQLITE_OPEN_READONLY) {
  std::vector<std::string> values;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(file.c_str(), &handle, flags, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(handle, 5000);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(handle, sql.c_str(), -1, &rows, nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(rows, 0);
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(rows);
  }
  sqlite3_close(handle);
  return values;
}

std::string first_category(const fs::path& file) {
  const auto ids = column_of(file, "SELECT id FROM category ORDER BY id LIMIT 1");
  return ids.empty() ? "0" : ids.front();
}

std::vector<std::string> stored_descriptions(const fs::path& file) {
  return column_of(file, R"(SELECT description FROM "transaction" ORDER BY id)");
}

web::Params add_form(const std::string& description, const std::string& category) {
  return {{"amount", "3.10"},
          {"description", description},
          {"date", "2025-03-10"},
          {"category_id", category},
          {"transaction_type", "expense"}};
}

std::string cookie_header(const test_support::HttpClient& client) {
  std::string header;
  for (const auto& [name, value] : client.cookies()) {
    header += (header.empty() ? "" : "; ") + name + "=" + value;
  }
  return header;
}

using Seconds = std::chrono::duration<double>;

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, TheDatabaseFileAloneHoldsEveryAcknowledgedAdd) {
  RunningProgram program;
  ASSERT_TRUE(program.wait_until_serving());
  test_support::HttpClient browser(program.port());
  ASSERT_EQ(browser.get("/auth/login").status, 302);
  const std::string category = first_category(program.database());
  std::vector<std::string> acknowledged;
  for (int i = 0; i < 40; ++i) {
    const std::string description = "Stop add " + std::to_string(i);
    const auto added = browser.post_form("/transactions/add", add_form(description, category));
    if (added.status == 302) acknowledged.push_back(description);
  }
  ASSERT_EQ(acknowledged.size(), 40u);

  EXPECT_EQ(program.stop(GetParam()), 0);
  EXPECT_FALSE(fs::exists(program.database().string() + "-wal"));
  test_support::TempDir elsewhere;
  const fs::path copy = elsewhere.path() / "copied.db";
  fs::copy_file(program.database(), copy);
  EXPECT_EQ(stored_descriptions(copy), acknowledged);
}

// Several clients adding at once, and one whose form is still arriving when the signal comes:
// each request that had begun is answered and stored, nothing unanswered is stored, and the
// program leaves as soon as the last answer is out, long before its ten seconds of grace.
TEST_P(StopSignal, EveryRequestBegunIsAnsweredAndTheProgramLeavesRightAfter) {
  RunningProgram program;
  ASSERT_TRUE(program.wait_until_serving());
  test_support::HttpClient browser(program.port());
  ASSERT_EQ(browser.get("/auth/login").status, 302);
  const std::string category = first_category(program.database());

  const std::string host = "Host: 127.0.0.1:" + std::to_string(program.port()) + "\r\n";
  test_support::RawConnection slow(program.port());
  ASSERT_TRUE(slow.send("GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n"));
  ASSERT_EQ(test_support::status_of(slow.read_response()), 200);
  const std::string body =
      "amount=3.10&description=Slow+add&date=2025-03-10&category_id=" + category +
      "&transaction_type=expense";
  ASSERT_TRUE(slow.send("POST /transactions/add HTTP/1.1\r\n" + host +
                        "Cookie: " + cookie_header(browser) +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 12)));

  std::mutex mutex;
  std::vector<std::string> acknowledged = {"Slow add"};
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      test_support::HttpClient tab(program.port());
      for (const auto& [name, value] : browser.cookies()) tab.set_cookie(name, value);
      for (int i = 0;; ++i) {
        const std::string description = "Tab " + std::to_string(c) + " add " + std::to_string(i);
        const auto added = tab.post_form("/transactions/add", add_form(description, category));
        if (added.status == 0) return;  // no longer taken
        ++answered;
        if (added.status != 302) continue;
        const std::lock_guard lock(mutex);
        acknowledged.push_back(description);
      }
    });
  }
  while (answered < 40) std::this_thread::sleep_for(1ms);

  const auto signalled = std::chrono::steady_clock::now();
  program.signal_now(GetParam());
  // The rest of the slow form comes after the signal; its request had begun before.
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(slow.send(body.substr(12)));
  EXPECT_EQ(test_support::status_of(slow.read_response()), 302);
  for (auto& client : clients) client.join();
  EXPECT_EQ(program.wait_for_exit(), 0);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 5.0);

  std::vector<std::string> stored = stored_descriptions(program.database());
  std::sort(stored.begin(), stored.end());
  std::sort(acknowledged.begin(), acknowledged.end());
  EXPECT_EQ(stored, acknowledged);
}

// A client trickling its form's body, a byte now and then, long past the signal: its request
// is closed unanswered and unstored, and the program leaves at once, its file whole.
TEST(StopWithASlowClient, ATrickledBodyIsClosedAndHoldsTheStopNoLonger) {
  RunningProgram program;
  ASSERT_TRUE(program.wait_until_serving());
  test_support::HttpClient browser(program.port());
  ASSERT_EQ(browser.get("/auth/login").status, 302);
  const std::string body = "amount=3.10&description=Trickled&date=2025-03-10&category_id=" +
                           first_category(program.database()) + "&transaction_type=expense";
  test_support::RawConnection slow(program.port());
  ASSERT_TRUE(slow.send("POST /transactions/add HTTP/1.1\r\nHost: 127.0.0.1:" +
                        std::to_string(program.port()) + "\r\nCookie: " + cookie_header(browser) +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " +
                        std::to_string(body.size() + 1000) + "\r\n\r\n" + body));
  std::atomic<bool> stopped = false;
  std::thread trickle([&] {
    while (!stopped && slow.send("&")) std::this_thread::sleep_for(100ms);
  });

  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(program.stop(SIGTERM), 0);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 4.0);
  stopped = true;
  trickle.join();
  EXPECT_FALSE(fs::exists(program.database().string() + "-wal"));
  EXPECT_TRUE(stored_descriptions(program.database()).empty());
}

INSTANTIATE_TEST_SUITE_P(SigintAndSigterm, StopSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGINT ? "Sigint" : "Sigterm";
                         });

}  // namespace

namespace {

// A password reset mailed to a server that accepts and never speaks: the stop gives the mail
// its grace, then abandons it and says so.
TEST(StopWithMail, ASilentMailServerHoldsTheStopNoLongerThanItsGrace) {
  test_support::SmtpSink silent(test_support::SmtpSink::Manner::silent);
  RunningProgram program({"MAIL_SERVER=127.0.0.1", "MAIL_PORT=" + std::to_string(silent.port()),
                          "MAIL_USE_TLS=False", "MAIL_USERNAME=corbalt@example.com"});
  ASSERT_TRUE(program.wait_until_serving());
  column_of(program.database(),
            R"(INSERT INTO "user" (username, email, password_hash, agent_proposals_enabled) )"
            R"(VALUES ('owner', 'owner@example.com', 'x', 0))",
            SQLITE_OPEN_READWRITE);
  test_support::HttpClient browser(program.port());
  const std::string form = browser.get("/auth/forgot_password").body;
  const std::string token = test_support::form_token(form);
  ASSERT_FALSE(token.empty()) << form;
  const auto asked = browser.post_form("/auth/forgot_password",
                                       {{"email", "owner@example.com"}, {"csrf_token", token}});
  ASSERT_EQ(asked.status, 302) << asked.body;
  while (silent.connections() == 0) std::this_thread::sleep_for(10ms);

  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_EQ(program.stop(SIGTERM), 0);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - signalled).count(), 14.0);
  EXPECT_NE(program.output().find("Abandoned the mail to owner@example.com"), std::string::npos)
      << program.output();
}

}  // namespace
