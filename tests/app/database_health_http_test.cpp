// The program over a database file it cannot trust: a damaged file is only read, left byte
// for byte as it was, every page says so and how to restore a backup, and the restore still
// replaces it; an empty file is said to have been taken as a new ledger.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/create_app.h"
#include "app/running_program.h"
#include "base/files.h"
#include "db/database.h"
#include "db/session.h"
#include "support/http_client.h"
#include "support/page_text.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_app::RunningProgram;

constexpr std::string_view kDamageSaid = "Your database file is damaged";
constexpr const char* kBackupName = "corbalt_backup_20250101_120000.db";

std::string bytes_of(const fs::path& file) {
  return base::read_file(file).value_or("");
}

// A ledger of `rows` transactions made by the program itself, its log folded into the file,
// copied to target.
void make_ledger(const fs::path& target, int rows) {
  test_support::TestApp maker;
  maker.client()->get("/auth/login");  // the walk-in account
  {
    db::Session session(maker.database());
    session.execute(
        R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
           INSERT INTO "transaction" (amount, description, date, category_id, transaction_type)
           SELECT 12.5, printf('Row %06d of a ledger that has seen better days', i),
                  printf('2024-%02d-%02d 00:00:00.000000', i % 12 + 1, i % 28 + 1),
                  (SELECT MIN(id) FROM category), 'expense' FROM n)",
        rows);
    session.commit();
  }
  maker.app().shut_down();
  fs::copy_file(maker.database().path(), target);
}

// The number of a page of the file: the first that the query names.
long page_of(const fs::path& file, std::string_view sql) {
  db::Database database(file);
  long page = 0;
  {
    db::Session session(database);
    page = static_cast<long>(session.scalar_int(sql).value_or(0));
  }
  database.close_and_fold(5s);
  return page;
}

// Overwrites one page of the file with bytes no page holds.
void scribble_over_page(const fs::path& file, long page) {
  constexpr long kPageSize = 4096;
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp((page - 1) * kPageSize);
  const std::string garbage(kPageSize, '\xEE');
  out.write(garbage.data(), kPageSize);
}

// A sound ledger and a copy whose "transaction" table has its root page overwritten.
struct DamagedLedger {
  DamagedLedger() {
    make_ledger(sound, 5);
    fs::copy_file(sound, damaged);
    scribble_over_page(
        damaged, page_of(damaged, "SELECT rootpage FROM sqlite_master WHERE name = 'transaction'"));
  }

  // Lays the damaged file into a program folder, the sound one among its backups.
  void lay_into(const fs::path& folder) const {
    fs::copy_file(damaged, folder / "tolvix_demo.db");
    fs::create_directories(folder / "backups");
    fs::copy_file(sound, folder / "backups" / kBackupName);
  }

  test_support::TempDir dir;
  fs::path sound = dir.path() / "sound.db";
  fs::path damaged = dir.path() / "damaged.db";
};

bool says_damaged(const test_support::HttpResponse& answer) {
  return answer.body.find(kDamageSaid) != std::string::npos &&
         answer.body.find("Backups page") != std::string::npos;
}

// The program started over a ledger whose "transaction" table lost its root page, signed in.
class DamagedAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program_.wait_until_serving()) << program_.output();
    ASSERT_EQ(browser_.get("/auth/login").status, 302);
  }

  const DamagedLedger ledger_;
  RunningProgram program_{{}, [this](const fs::path& folder) { ledger_.lay_into(folder); }};
  test_support::HttpClient browser_{program_.port()};
};

TEST_F(DamagedAtStart, TheFileIsOnlyReadLeftAsItWasAndEveryPageSaysSo) {
  browser_.set_follow_redirects(true);
  for (const char* page : {"/", "/transactions/", "/categories/"}) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(says_damaged(browser_.get(page)));
  }
  const auto backups = browser_.get("/backup/list-backups");
  EXPECT_EQ(backups.status, 200);
  EXPECT_TRUE(says_damaged(backups));
  EXPECT_NE(backups.body.find(kBackupName), std::string::npos);

  const web::Params add = {{"amount", "4.20"},
                           {"description", "not kept"},
                           {"date", "2025-03-10"},
                           {"category_id", "1"},
                           {"transaction_type", "expense"},
                           {"csrf_token", test_support::form_token(backups.body)}};
  const auto refused = browser_.post_form("/transactions/add", add);
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(says_damaged(refused));
  const auto refused_json =
      browser_.post_form("/transactions/add", add, {{"X-Requested-With", "XMLHttpRequest"}});
  EXPECT_EQ(refused_json.status, 503);
  EXPECT_NE(refused_json.json()["error"].get<std::string>().find("damage"), std::string::npos);

  EXPECT_EQ(program_.stop(SIGTERM), 0);
  const std::string log = program_.output();
  EXPECT_NE(log.find("ERROR The database file"), std::string::npos) << log;
  EXPECT_EQ(log.find("Database error"), std::string::npos) << log;
  EXPECT_TRUE(bytes_of(program_.database()) == bytes_of(ledger_.damaged));
}

TEST_F(DamagedAtStart, ARestoreReplacesTheFile) {
  const std::string token = test_support::form_token(browser_.get("/backup/list-backups").body);
  const auto restored =
      browser_.post_form(std::string("/backup/restore/") + kBackupName, {{"csrf_token", token}});
  EXPECT_EQ(restored.status, 200);
  EXPECT_NE(restored.body.find("Restored 5 transactions"), std::string::npos)
      << restored.body.substr(0, 2000);
  EXPECT_EQ(program_.stop(SIGTERM), 0);
  EXPECT_TRUE(bytes_of(program_.database()) == bytes_of(ledger_.sound));
  // The damaged file is what the safety copy kept.
  bool safety_copy = false;
  for (const auto& entry : fs::directory_iterator(program_.folder() / "backups")) {
    safety_copy |= entry.path().filename().string().starts_with("pre-restore_");
  }
  EXPECT_TRUE(safety_copy);
}

// Damage the first reads of a start do not meet is found by the check of every page, which
// runs once the first answer is on its way; from then on the file is only read.
TEST(DatabaseHealth, DamageDeepInTheFileIsFoundAfterTheFirstAnswer) {
  test_support::TempDir dir;
  const fs::path file = dir.path() / "deep.db";
  make_ledger(file, 3000);
  scribble_over_page(file, page_of(file,
                                   "SELECT pageno FROM dbstat WHERE name = 'transaction' "
                                   "AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1"));
  test_support::TestAppOptions options;
  options.prepare = [&](const fs::path& folder) { fs::copy_file(file, folder / "tolvix_demo.db"); };
  test_support::TestApp app(options);
  EXPECT_FALSE(app.database().health().damaged());
  auto browser = app.client();
  EXPECT_EQ(browser->get("/favicon.ico").status, 200);
  for (int i = 0; i < 500 && !app.database().health().damaged(); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(app.database().health().damaged());
  const std::string before = bytes_of(app.database().path());
  browser->get("/auth/login");
  EXPECT_TRUE(says_damaged(browser->get("/categories/")));
  EXPECT_EQ(browser->post_form("/categories/add", {{"name", "Not kept"}}).status, 503);
  EXPECT_TRUE(bytes_of(app.database().path()) == before);
}

TEST(DatabaseHealth, AnEmptyFileIsTakenAsANewLedgerAndSaidSo) {
  RunningProgram program(
      {}, [](const fs::path& folder) { std::ofstream(folder / "tolvix_demo.db").close(); });
  ASSERT_TRUE(program.wait_until_serving()) << program.output();
  EXPECT_NE(program.output().find("was empty (0 bytes)"), std::string::npos) << program.output();
  test_support::HttpClient browser(program.port());
  browser.set_follow_redirects(true);
  const auto first = browser.get("/auth/login");
  EXPECT_EQ(first.status, 200);
  EXPECT_NE(first.body.find("database file was empty (0 bytes)"), std::string::npos);
  EXPECT_EQ(browser.get("/").body.find("database file was empty"), std::string::npos);
  EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
