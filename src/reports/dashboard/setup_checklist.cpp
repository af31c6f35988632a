/*
 * Asks the database one existence question for each of three steps, derives the fourth from them,
 * and shapes the result as JSON.
 */
#include "reports/dashboard/setup_checklist.h"

#include <nlohmann/json.hpp>

namespace reports {

SetupChecklist compute_setup_checklist(db::Session& session) {
  // An inactive source does not tick this step, whereas any budget or transaction row ticks its
  // own.
  const bool income =
      session.scalar_int("SELECT EXISTS (SELECT 1 FROM income_source WHERE active = 1)")
          .value_or(0) != 0;
  const bool budget = session.scalar_int("SELECT EXISTS (SELECT 1 FROM budget)").value_or(0) != 0;
  const bool transaction =
      session.scalar_int("SELECT EXISTS (SELECT 1 FROM \"transaction\")").value_or(0) != 0;
  // Must keep the order of STEPS, as the loop pairs them by index. The last step is done once the
  // other three are, so `remaining` is never 1.
  const std::array<bool, 4> done = {income, budget, transaction, income && budget && transaction};
  SetupChecklist checklist;
  for (std::size_t i = 0; i < STEPS.size(); ++i) {
    checklist.steps.push_back({STEPS[i], done[i]});
    if (!done[i]) ++checklist.remaining;
  }
  checklist.all_done = checklist.remaining == 0;
  return checklist;
}

nlohmann::json to_json(const SetupChecklist& checklist) {
  nlohmann::json steps = nlohmann::json::array();
  for (const auto& [step, done] : checklist.steps) {
    steps.push_back(
        {{"key", step.key}, {"label", step.label}, {"endpoint", step.endpoint}, {"done", done}});
  }
  return {{"steps", steps}, {"remaining", checklist.remaining}, {"all_done", checklist.all_done}};
}

}  // namespace reports
