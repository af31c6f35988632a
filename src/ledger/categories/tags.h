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

// Learns every keyword of the description with the tag, then commits the
// session (the caller's pending changes included). Never throws.
void learn_from_transaction(db::Session& session, const core::Transaction& transaction,
                            std::string_view added_tag);

std::vector<std::string> get_suggested_tags_for_description(
    db::Session& session, std::string_view description,
    std::optional<std::int64_t> category_id = std::nullopt,
    std::optional<std::string> transaction_type = std::nullopt);

// Moves the learned pairs of `source` onto `target`, adding counts where the
// target pair exists. Does not commit.
void move_learned_pairs(db::Session& session, const std::string& source, const std::string& target);

}  // namespace ledger
