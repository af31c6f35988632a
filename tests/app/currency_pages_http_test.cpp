/*
 * Stores one expense and a receipt item of 1234.5, switches the account to EUR, then requests
 * three pages and looks for the euro sign in each, with the thousands separator where an amount is
 * shown. The rows go straight into the database and are committed before the first page is
 * requested.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/decimal.h"
#include "core/records/category.h"
#include "db/session.h"
#include "support/test_app.h"

namespace {

// Pages beyond the ledger show money in the person's currency, with thousands separators.
TEST(CurrencyPagesHttpTest, ReceiptsCloseYearAndCalculatorsUseThePersonsSymbol) {
  test_support::TestApp app;
  auto client = app.client();
  // Must come before the UPDATE below, which needs a user row to change.
  client->get("/auth/login");
  {
    db::Session session(app.database());
    core::Category food;
    food.name = "Food";
    food.insert(session);
    session.execute(
        "INSERT INTO \"transaction\" (amount, description, date, category_id, transaction_type) "
        "VALUES (?, 'Big shop', '2025-03-03 00:00:00.000000', ?, 'expense')",
        base::Decimal("1234.5"), food.id);
    session.execute(
        "INSERT INTO receipt_items (transaction_id, item_name, total_price) VALUES (?, 'Tea', ?)",
        *session.scalar_int("SELECT id FROM \"transaction\""), base::Decimal("1234.5"));
    session.execute("UPDATE user SET currency_preference = 'EUR'");
    session.commit();
  }
  const std::pair<const char*, const char*> pages[] = {
      {"/receipts/all", "<td class=\"text-end\">€1,234.50</td>"},
      {"/transactions/close-year", "€1,234.50"},
      {"/calculators/", "data-currency=\"€\""},
      {"/calculators/", "Loan amount (€)"},
  };
  for (const auto& [path, shown] : pages) {
    const auto page = client->get(path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_NE(page.body.find(shown), std::string::npos) << path << " lacks " << shown;
    // 1234.5 shown in dollars would start with $1, so this catches an amount that kept that
    // symbol.
    EXPECT_EQ(page.body.find("$1"), std::string::npos) << path;
  }
}

}  // namespace
