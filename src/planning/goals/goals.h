// planning/goals: savings goals and money reminders, and their pages.
#pragma once
// Savings goals: a target amount with an optional date, progress recorded by hand.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace planning {

struct FinancialGoal {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  base::Decimal target_amount;
  base::Decimal current_amount = base::Decimal::from_cents(0);
  std::optional<core::DateTime> start_date;  // none only on damaged rows
  std::optional<core::DateTime> target_date;
  std::optional<std::int64_t> category_id;
  std::string priority = "medium";
  std::string status = "in_progress";  // or "completed"
  std::optional<std::string> notes;

  // 100 when the target is 0 or less; else current / target x 100, at most 100.
  double progress_percentage() const;
  // Days from today to the target day, 0 once past; none without a target date.
  std::optional<int> days_remaining(const base::Date& today) const;
  // Within a tenth of the straight-line pace from start to target; none without a target.
  std::optional<bool> is_on_track(const base::Date& today) const;

  static std::optional<FinancialGoal> find(db::Session& session, std::int64_t id);
  // Every goal in storage order.
  static std::vector<FinancialGoal> load_all(db::Session& session);
  void insert(db::Session& session);
  void update(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

}  // namespace planning
