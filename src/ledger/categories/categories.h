// ledger/categories: categories, keyword rules, tags, spending per category, and their pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/category.h"
#include "db/session.h"

namespace ledger {

inline constexpr std::string_view DELETE_FAILED_MESSAGE =
    "Could not delete this category. Nothing was changed.";

// What keeps a category from being deleted, and how many of it.
struct Hold {
  std::int64_t category_id = 0;
  std::string category_name;
  std::string kind;  // bills, budget, transactions, reminders, income, goal
  std::int64_t count = 0;
};

// The category first, then its descendants generation by generation, ascending id within a
// generation. Each category appears once, so a damaged tree with a cycle still ends.
std::vector<core::Category> category_and_descendants(db::Session& session, std::int64_t id);

// The first member (in the given order) that something still uses, with the first kind of
// holder found for it; none when every member is free.
std::optional<Hold> what_holds(db::Session& session, const std::vector<core::Category>& members);

// The refusal text for deleting `category_name` while `hold` stands.
std::string hold_message(const std::string& category_name, std::int64_t category_id,
                         const Hold& hold);

}  // namespace ledger
