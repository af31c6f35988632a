#pragma once
// What every section builder of one snapshot build shares: the session, today, the money
// form, the signed-in person, and the figures several sections read (the category tree and
// the current and prior month's totals), each worked out once.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/text_forms.h"
#include "base/dates.h"
#include "db/session.h"

namespace core {
struct User;
}

namespace assistant::snapshot {

using Lines = std::vector<std::string>;

struct CategoryEntry {
  std::string name;
  double total = 0;
  std::int64_t count = 0;
  bool includes_children = false;  // a parent's entry that holds its subcategories' spending
};

// Spending and income over a range of days, split-aware, counted categories only.
struct PeriodTotals {
  double expenses = 0;
  double income = 0;
  std::int64_t expense_count = 0;
  std::int64_t income_count = 0;
  // Spending only, in the order entries were added.
  std::vector<CategoryEntry> categories;

  const CategoryEntry* find(std::string_view name) const;
  CategoryEntry& entry(std::string_view name);
};

// Every subcategory with its parent, by category id.
struct CategoryTree {
  struct Link {
    std::string child;
    std::string parent;
  };
  std::vector<Link> links;

  const std::string* parent_of(std::string_view child) const;
};

class Context {
 public:
  Context(db::Session& session, const base::Date& today, Money money, const core::User* user,
          std::filesystem::path guide_file);

  db::Session& session;
  const base::Date today;
  const Money money;
  const core::User* const user;
  const std::filesystem::path guide_file;

  base::Date month_start() const;
  base::Date prior_month_start() const;
  base::Date prior_month_end() const;

  const CategoryTree& tree();
  const PeriodTotals& current_month();
  const PeriodTotals& prior_month();

 private:
  std::optional<CategoryTree> tree_;
  std::optional<PeriodTotals> current_month_;
  std::optional<PeriodTotals> prior_month_;
};

}  // namespace assistant::snapshot
