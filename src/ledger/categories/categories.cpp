/*
 * Decides whether a category can be deleted and words the refusal. category_and_descendants
 * collects the category's tree, what_holds looks for the first member still in use, and
 * hold_message turns that result into a sentence. All three rest on the table of holder kinds,
 * which gives each kind its query, its wording and its advice. The functions only read, so
 * deleting and committing are left to the caller.
 */
#include "ledger/categories/categories.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "db/statement.h"

namespace ledger {

namespace {

// `own_text` follows "Can't delete X — " and `sub_text` follows a subcategory's name, hence the
// two wordings. A "{n}" in either is replaced by the count.
struct HoldKind {
  std::string_view kind;
  std::string_view own_text;
  std::string_view sub_text;
  std::string_view advice;
  // Counts per category over json_each(?1), grouped by category id.
  std::string_view count_sql;
};

// The order is the order of precedence: a category with both bills and a budget is reported for
// its bills. Each query must return the category id and then a count; kinds whose text shows no
// number select a plain 1. The transactions query needs UNION ALL, because UNION would merge equal
// category ids and lose the count.
constexpr std::array<HoldKind, 6> kHoldKinds{{
    {"bills", "it's used by {n} bill(s)", "is used by {n} bill(s)",
     "Delete or reassign those bills first on the Bills page.",
     "SELECT category_id, COUNT(*) FROM subscription "
     "WHERE category_id IN (SELECT value FROM json_each(?1)) GROUP BY category_id"},
    {"budget", "it has an active budget", "has an active budget",
     "Delete the budget first on the Budgets page.",
     "SELECT category_id, 1 FROM budget "
     "WHERE category_id IN (SELECT value FROM json_each(?1)) GROUP BY category_id"},
    {"transactions", "{n} transaction(s) are assigned to it",
     "has {n} transaction(s) assigned to it", "Reassign them to a different category first.",
     // Shares whose transaction is gone are not counted.
     "SELECT category_id, COUNT(*) FROM ("
     "  SELECT category_id FROM \"transaction\" "
     "  WHERE category_id IN (SELECT value FROM json_each(?1)) "
     "  UNION ALL "
     "  SELECT s.category_id FROM transaction_splits s "
     "  JOIN \"transaction\" t ON t.id = s.transaction_id "
     "  WHERE s.category_id IN (SELECT value FROM json_each(?1))"
     ") GROUP BY category_id"},
    {"reminders", "it has reminders assigned to it", "has reminders assigned to it",
     "Delete or reassign those reminders first.",
     "SELECT category_id, 1 FROM reminder "
     "WHERE category_id IN (SELECT value FROM json_each(?1)) GROUP BY category_id"},
    {"income", "it's linked to an income source", "is linked to an income source",
     "Reassign the income source first.",
     "SELECT category_id, 1 FROM income_source "
     "WHERE category_id IN (SELECT value FROM json_each(?1)) GROUP BY category_id"},
    {"goal", "it's linked to a financial goal", "is linked to a financial goal",
     "Reassign or delete the goal first.",
     "SELECT category_id, 1 FROM financial_goal "
     "WHERE category_id IN (SELECT value FROM json_each(?1)) GROUP BY category_id"},
}};

// `kind` must be a name from the table, as it is in each Hold that what_holds returns; the search
// has no answer for another name.
const HoldKind& kind_named(std::string_view kind) {
  return *std::find_if(kHoldKinds.begin(), kHoldKinds.end(),
                       [kind](const HoldKind& k) { return k.kind == kind; });
}

// Replaces the first "{n}", three characters long: with 4, "is used by {n} bill(s)" becomes "is
// used by 4 bill(s)". Text without it is returned as it is.
std::string fill_count(std::string_view text, std::int64_t count) {
  std::string result(text);
  const auto at = result.find("{n}");
  if (at != std::string::npos) result.replace(at, 3, std::to_string(count));
  return result;
}

}  // namespace

std::vector<core::Category> category_and_descendants(db::Session& session, std::int64_t id) {
  std::map<std::int64_t, core::Category> by_id;
  std::map<std::int64_t, std::vector<std::int64_t>> children;
  for (auto& category : core::Category::get_alphabetical(session)) {
    // The parent link is read before the next statement moves the category into the map.
    if (category.parent_category_id) children[*category.parent_category_id].push_back(category.id);
    by_id.emplace(category.id, std::move(category));
  }
  std::vector<core::Category> members;
  // An unknown id gives an empty list, which callers can take as not found.
  if (!by_id.contains(id)) return members;
  std::set<std::int64_t> seen{id};
  std::vector<std::int64_t> generation{id};
  while (!generation.empty()) {
    std::vector<std::int64_t> next;
    for (const auto member : generation) {
      members.push_back(by_id.at(member));
      for (const auto child : children[member]) {
        // insert reports false for an id already met, which keeps a category from being listed
        // twice and ends a cycle.
        if (seen.insert(child).second) next.push_back(child);
      }
    }
    // Children were gathered parent by parent, in name order, so the whole generation is sorted
    // again by id.
    std::sort(next.begin(), next.end());
    generation = std::move(next);
  }
  return members;
}

std::optional<Hold> what_holds(db::Session& session, const std::vector<core::Category>& members) {
  std::vector<std::int64_t> ids;
  for (const auto& member : members) ids.push_back(member.id);
  const auto list = db::id_list(ids);
  // One query per kind for the whole tree; kinds are then tried per member in order.
  std::array<std::map<std::int64_t, std::int64_t>, kHoldKinds.size()> counts;
  for (std::size_t k = 0; k < kHoldKinds.size(); ++k) {
    auto statement = session.query(std::string(kHoldKinds[k].count_sql), list);
    while (statement.step()) counts[k][statement.get_int(0)] = statement.get_int(1);
  }
  // Members come before kinds: if the category itself has only a goal and its subcategory has
  // bills, the goal is reported.
  for (const auto& member : members) {
    for (std::size_t k = 0; k < kHoldKinds.size(); ++k) {
      const auto found = counts[k].find(member.id);
      if (found != counts[k].end() && found->second > 0) {
        return Hold{member.id, member.name, std::string(kHoldKinds[k].kind), found->second};
      }
    }
  }
  return std::nullopt;
}

// For Food held by three transactions in its subcategory Snacks: "Can't delete Food — its
// subcategory Snacks has 3 transaction(s) assigned to it. Reassign them to a different category
// first."
std::string hold_message(const std::string& category_name, std::int64_t category_id,
                         const Hold& hold) {
  const auto& kind = kind_named(hold.kind);
  std::string message = "Can't delete " + category_name + " \u2014 ";
  if (hold.category_id == category_id) {
    message += fill_count(kind.own_text, hold.count);
  } else {
    message +=
        "its subcategory " + hold.category_name + " " + fill_count(kind.sub_text, hold.count);
  }
  return message + ". " + std::string(kind.advice);
}

}  // namespace ledger
