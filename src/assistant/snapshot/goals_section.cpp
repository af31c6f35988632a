// The snapshot's open goals.

#include "assistant/snapshot/sections.h"
#include "core/records/date_bounds.h"
#include "planning/goals/goals.h"

namespace assistant::snapshot {

// Leaves out only goals whose status is exactly "completed"; any other status is listed and
// counted in the heading. With no goals left, a single line says so, so the reader can tell an
// empty list from an absent section.
void goals_section(Context& context, Lines& out) {
  std::vector<planning::FinancialGoal> goals;
  for (planning::FinancialGoal& goal : planning::FinancialGoal::load_all(context.session)) {
    if (goal.status != "completed") goals.push_back(std::move(goal));
  }
  out.emplace_back();
  if (goals.empty()) {
    out.emplace_back("FINANCIAL GOALS: None set");
    return;
  }
  const Money& money = context.money;
  out.push_back("FINANCIAL GOALS (" + std::to_string(goals.size()) + "):");
  for (const planning::FinancialGoal& goal : goals) {
    std::string line = "  " + goal.name + ": " + money(goal.current_amount) + " / " +
                       money(goal.target_amount) + " (" + fixed(goal.progress_percentage(), 1) +
                       "%)";
    // A goal without a target date shows neither date nor countdown. One due today or overdue
    // keeps its date but gets no "days left".
    if (goal.target_date) {
      line += " — Target: " + record_date(core::day_of(*goal.target_date));
      const auto days = goal.days_remaining(context.today);
      if (days && *days > 0) line += " (" + std::to_string(*days) + " days left)";
    }
    const auto on_track = goal.is_on_track(context.today);
    // The mark needs a verdict: when is_on_track gives no value, neither sign is shown, which is
    // not the same as being behind.
    if (on_track) line += *on_track ? " ✅ On Track" : " ⚠️ Behind";
    out.push_back(std::move(line));
  }
}

}  // namespace assistant::snapshot
