#pragma once
// The running program with a signed-in client, a few ledger rows and helpers for the
// backups folder.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "backup_files_fixture.h"
#include "base/clock.h"
#include "core/records/transaction.h"
#include "core/records/transaction_writer.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "support/category_seeds.h"
#include "support/page_text.h"
#include "support/test_app.h"

namespace backup_test {

// A plain and an encrypted backup, named as the program names those it makes at the clock
// the fixture sets.
constexpr const char* kPlainName = "corbalt_backup_20250315_120000.db";
constexpr const char* kEncryptedName = "corbalt_backup_20250315_120000.enc";

// The form token the backup list gives the client.
inline std::string token(test_support::HttpClient& client) {
  return test_support::form_token(client.get("/backup/list-backups").body);
}

inline test_support::HttpResponse post(test_support::HttpClient& client, const std::string& path,
                                       web::Params fields = {}) {
  fields.set("csrf_token", token(client));
  return client.post_form(path, fields);
}

class BackupHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    base::Clock::set_fixed_local(local_days{2025y / March / 15} + 12h);
    client_ = app_.client();
    client_->get("/auth/login");
    category_ = test_support::add_category(app_.database(), "Backup Test Groceries");
  }
  void TearDown() override { base::Clock::reset(); }

  void add_rows(int count, const std::string& description = "Row") {
    db::Session session(app_.database());
    for (int i = 0; i < count; ++i) {
      core::Transaction t;
      t.amount = base::Decimal("12.50");
      t.transaction_type = "expense";
      t.description = description;
      t.category_id = category_;
      core::insert_transaction(session, t);
    }
    session.commit();
  }

  std::filesystem::path backups() { return app_.config().get_string("BACKUP_PATH"); }
  std::filesystem::path live() { return app_.config().get_string("DATABASE_PATH"); }

  std::string token() { return backup_test::token(*client_); }

  test_support::HttpResponse post(const std::string& path, web::Params fields = {}) {
    return backup_test::post(*client_, path, std::move(fields));
  }

  // The messages flashed so far, as the next page shows them.
  std::string list_page() { return client_->get("/backup/list-backups").body; }

  std::vector<std::string> names_in(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test_support::TestApp app_;
  std::unique_ptr<test_support::HttpClient> client_;
  std::int64_t category_ = 0;
};

}  // namespace backup_test
