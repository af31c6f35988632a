#include "statements/commit/income_link.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace statements {

namespace {

struct SourceAmount {
  std::int64_t id;
  std::int64_t cents;
};

// Read with plain SQL: the income sources belong to planning, which sits beside us.
std::vector<SourceAmount> active_sources(db::Session& session) {
  db::Statement statement =
      session.prepare("SELECT id, amount FROM income_source WHERE active = 1 ORDER BY id");
  std::vector<SourceAmount> sources;
  while (statement.step()) {
    // An empty amount counts as 0, and a source of 0 or less can never match.
    const auto cents = statement.get_decimal(1).to_cents();
    if (cents > 0) sources.push_back({statement.get_int(0), cents});
  }
  return sources;
}

std::optional<std::int64_t> closest_source(const std::vector<SourceAmount>& sources,
                                           std::int64_t cents) {
  std::optional<std::int64_t> winner;
  std::int64_t best = 0;
  for (const auto& source : sources) {
    const std::int64_t difference =
        cents > source.cents ? cents - source.cents : source.cents - cents;
    // |T - S| <= 0.05 * S, exactly: 20 * |T - S| <= S.
    if (difference * 20 > source.cents) continue;
    if (!winner || difference < best) {
      winner = source.id;
      best = difference;
    }
  }
  return winner;
}

}  // namespace

ledger::RowsChanged match_unlinked_income(db::Session& session) {
  const auto sources = active_sources(session);
  if (sources.empty()) return {};
  // Only the unlinked rows within 5% of a source's amount (a cent of slack each way for a
  // stored REAL), and amounts stored as text, are read from the partial index of unlinked
  // income: a later start reads none of the rows no source can match.
  constexpr std::string_view kUnlinked =
      "SELECT id, amount FROM \"transaction\" "
      "WHERE income_source_id IS NULL AND transaction_type = 'income' AND ";
  db::Statement near = session.prepare(std::string(kUnlinked) + "amount BETWEEN ? AND ?");
  std::map<std::int64_t, std::int64_t> candidates;
  const auto collect = [&candidates](db::Statement& rows) {
    while (rows.step()) {
      const auto amount = rows.get_money(1);
      if (amount.sign() > 0) candidates.emplace(rows.get_int(0), amount.to_cents());
    }
  };
  for (const auto& source : sources) {
    const std::int64_t reach = source.cents / 20 + 1;
    near.bind_all(base::Decimal::from_cents(source.cents - reach),
                  base::Decimal::from_cents(source.cents + reach));
    collect(near);
    near.reset();
  }
  db::Statement texts = session.prepare(std::string(kUnlinked) + "amount >= ''");
  collect(texts);
  std::vector<ledger::IncomeSourceLink> links;
  for (const auto& [id, cents] : candidates) {
    if (const auto source = closest_source(sources, cents)) links.push_back({id, *source});
  }
  return ledger::link_income_sources(session, links);
}

ledger::RowsChanged match_income_transactions(db::Session& session,
                                              std::span<core::Transaction> transactions) {
  const auto sources = active_sources(session);
  if (sources.empty()) return {};
  // Each row's source, set on the rows only once the gate has written the stored ones.
  std::vector<std::pair<core::Transaction*, std::int64_t>> chosen;
  std::vector<ledger::IncomeSourceLink> links;
  for (auto& transaction : transactions) {
    if (transaction.income_source_id || transaction.transaction_type != "income") continue;
    if (transaction.amount.sign() <= 0) continue;
    const auto source = closest_source(sources, transaction.amount.to_cents());
    if (!source) continue;
    chosen.emplace_back(&transaction, *source);
    if (transaction.id > 0) links.push_back({transaction.id, *source});
  }
  ledger::RowsChanged written = ledger::link_income_sources(session, links);
  if (!written.refusals.empty()) return written;
  for (auto& [transaction, source] : chosen) transaction->income_source_id = source;
  return {static_cast<std::int64_t>(chosen.size()), {}};
}

}  // namespace statements
