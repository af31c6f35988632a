#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/transaction.h"
#include "db/session.h"

// Tag learning: (keyword, tag) pairs with a count, and suggestions scored from
// those counts, the category and the type.
namespace ledger {

std::vector<std::string> extract_keywords(std::string_view description);

// Learns every keyword of the description with the tag, in the session's unit of work. A
// keyword that cannot be stored is logged and passed over.
void learn_from_transaction(db::Session& session, const core::Transaction& transaction,
                            std::string_view added_tag);
// Learns the tags of a change in a unit of work of their own, once the caller's has committed
// (db::run_after_unit): what is learned never undoes or cuts the change itself.
void learn_after_change(db::Database& database, const core::Transaction& transaction,
                        std::vector<std::string> added_tags);

std::vector<std::string> get_suggested_tags_for_description(
    db::Session& session, std::string_view description,
    std::optional<std::int64_t> category_id = std::nullopt,
    std::optional<std::string> transaction_type = std::nullopt);

// Moves the learned pairs of `source` onto `target`, adding counts where the
// target pair exists. Does not commit.
void move_learned_pairs(db::Session& session, const std::string& source, const std::string& target);

}  // namespace ledger
