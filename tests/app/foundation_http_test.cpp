// The application as a whole: pages inside the layout, error pages, the site icon, uploads.

#include <gtest/gtest.h>

#include "db/session.h"
#include "support/test_app.h"

namespace {

using test_support::TestApp;

TEST(Foundation, NewDatabaseGetsEveryTableAndTheDefaultCategories) {
  TestApp app;
  db::Session session(app.database());
  EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM category"), 12);
  for (const char* table : {"user", "transaction", "transaction_splits", "category_mapping",
                            "income_source", "budget", "receipt_items", "credit_card_entry"}) {
    // Counts schema entries of that name, so 0 means the table was not created.
    EXPECT_EQ(session.scalar_int("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", table), 1)
        << table;
  }
  // SQLite sets foreign key enforcement per connection, so this reads it on a session from the
  // app's own database.
  EXPECT_EQ(session.scalar_int("PRAGMA foreign_keys"), 1);
}

TEST(Foundation, ErrorPagesAndSiteIcon) {
  TestApp app;
  auto client = app.client();
  const auto missing = client->get("/no/such/page");
  EXPECT_EQ(missing.status, 404);
  EXPECT_NE(missing.body.find("Page Not Found"), std::string::npos);
  EXPECT_NE(missing.body.find("navbar"), std::string::npos) << "rendered inside the layout";

  const auto icon = client->get("/favicon.ico");
  EXPECT_EQ(icon.status, 200);
  EXPECT_EQ(icon.header("Content-Type"), "image/vnd.microsoft.icon");

  const auto css = client->get("/static/css/app.css");
  EXPECT_EQ(css.status, 200);
  // The path climbs out of the static folder and has to look like a missing page, not return the
  // file.
  EXPECT_EQ(client->get("/static/../CMakeLists.txt").status, 404);
}

TEST(Foundation, TooLargeBodyIsRefused) {
  TestApp app;
  auto client = app.client();
  // The body is 16,777,217 bytes, one more than 16 MiB.
  const auto answer =
      client->send("POST", "/auth/login", std::string(16777216 + 1, 'x'), "text/plain");
  EXPECT_EQ(answer.status, 413);
}

TEST(Foundation, RestorePendingAnswersEveryPageButStaticFiles) {
  TestApp app;
  // Set on the running app before the client sends anything, so the first request already meets
  // it.
  app.config().set("RESTORE_PENDING", true);
  auto client = app.client();
  const auto page = client->get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Restart Corbalt"), std::string::npos);
  // The exception to the flag: the same client gets the stylesheet while pages are replaced by the
  // restart notice.
  EXPECT_EQ(client->get("/static/css/app.css").status, 200);
}

}  // namespace
