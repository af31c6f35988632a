#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/session.h"
#include "ledger/transaction_writes.h"

// Changes to many transactions at once. Each acts on exactly the ids given (archived rows
// included), passes over ids that name no transaction, runs a fixed number of statements
// whatever the number of ids, and leaves the commit to the caller.
namespace ledger {

// A whole number sent by a page script: a JSON integer, a number without a fraction, or a
// text of ASCII digits. Booleans, fractions, signs and anything else give none.
std::optional<std::int64_t> json_whole_number(const nlohmann::json& value);
// Every element of a JSON array as a whole number; none when `ids` is not an array or any
// element is not a whole number (nothing is converted leniently).
std::optional<std::vector<std::int64_t>> parse_transaction_ids(const nlohmann::json& ids);

// Deletes the transactions with their shares, receipt lines and bill lines; returns how many
// transactions there were.
std::int64_t bulk_delete(db::Session& session, const std::vector<std::int64_t>& ids);

struct RelabelResult {
  std::int64_t updated = 0;
  std::int64_t archived = 0;
};
// Puts the transactions into the account `label` with its kind (none for both takes the
// label off).
RelabelResult bulk_relabel(db::Session& session, const std::vector<std::int64_t>& ids,
                           const std::optional<std::string>& label,
                           const std::optional<std::string>& kind);

struct CategoryUpdate {
  std::int64_t updated = 0;
  std::int64_t skipped = 0;  // split transactions: their categories live in their shares
  RowRefusals refusals;      // why nothing changed
};
CategoryUpdate bulk_update_category(db::Session& session, const std::vector<std::int64_t>& ids,
                                    std::int64_t category_id);

// Sets the type of every given transaction, split or not.
RowsChanged bulk_update_type(db::Session& session, const std::vector<std::int64_t>& ids,
                             const std::string& type);

}  // namespace ledger
