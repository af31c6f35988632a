#include "core/records/income_links.h"

#include <string_view>

namespace core {

namespace {

std::vector<std::int64_t> ids(db::Session& session, std::string_view sql, std::int64_t key) {
  db::Statement statement = session.query(sql, key);
  std::vector<std::int64_t> result;
  while (statement.step()) result.push_back(statement.get_int(0));
  return result;
}

}  // namespace

void IncomeBudgetLink::add(db::Session& session, std::int64_t income_source_id,
                           std::int64_t budget_id) {
  session.execute(
      "INSERT OR IGNORE INTO income_budget_link (income_source_id, budget_id) VALUES (?, ?)",
      income_source_id, budget_id);
}

std::vector<std::int64_t> IncomeBudgetLink::income_sources_of_budget(db::Session& session,
                                                                     std::int64_t budget_id) {
  return ids(session,
             "SELECT income_source_id FROM income_budget_link WHERE budget_id = ? "
             "ORDER BY income_source_id",
             budget_id);
}

std::vector<std::int64_t> IncomeBudgetLink::budgets_of_income_source(
    db::Session& session, std::int64_t income_source_id) {
  return ids(session,
             "SELECT budget_id FROM income_budget_link WHERE income_source_id = ? "
             "ORDER BY budget_id",
             income_source_id);
}

void IncomeBudgetLink::remove_for_budget(db::Session& session, std::int64_t budget_id) {
  session.execute("DELETE FROM income_budget_link WHERE budget_id = ?", budget_id);
}

void IncomeSubscriptionLink::add(db::Session& session, std::int64_t income_source_id,
                                 std::int64_t subscription_id) {
  session.execute(
      "INSERT OR IGNORE INTO income_subscription_link (income_source_id, subscription_id) "
      "VALUES (?, ?)",
      income_source_id, subscription_id);
}

std::vector<std::int64_t> IncomeSubscriptionLink::income_sources_of_subscription(
    db::Session& session, std::int64_t subscription_id) {
  return ids(session,
             "SELECT income_source_id FROM income_subscription_link WHERE subscription_id = ? "
             "ORDER BY income_source_id",
             subscription_id);
}

std::vector<std::int64_t> IncomeSubscriptionLink::subscriptions_of_income_source(
    db::Session& session, std::int64_t income_source_id) {
  return ids(session,
             "SELECT subscription_id FROM income_subscription_link WHERE income_source_id = ? "
             "ORDER BY subscription_id",
             income_source_id);
}

void IncomeSubscriptionLink::remove_for_subscription(db::Session& session,
                                                     std::int64_t subscription_id) {
  session.execute("DELETE FROM income_subscription_link WHERE subscription_id = ?",
                  subscription_id);
}

void remove_income_source_links(db::Session& session, std::int64_t income_source_id) {
  session.execute("DELETE FROM income_budget_link WHERE income_source_id = ?", income_source_id);
  session.execute("DELETE FROM income_subscription_link WHERE income_source_id = ?",
                  income_source_id);
}

}  // namespace core
