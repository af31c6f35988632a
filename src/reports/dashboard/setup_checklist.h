#pragma once
// The Get Started checklist: four steps that tick off as the person adds income, a budget and
// a transaction. Computed afresh on every call; it only reads.

#include <array>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/session.h"

namespace reports {

struct ChecklistStep {
  std::string_view key;
  std::string_view label;
  std::string_view endpoint;
};

inline constexpr std::array<ChecklistStep, 4> STEPS = {{
    {"income", "Add your income", "income.add"},
    {"budget", "Set your first budget", "budgets.add"},
    {"transaction", "Add a transaction", "transactions.add"},
    {"health", "See your Financial Health score", "main.financial_health"},
}};

struct SetupChecklist {
  struct Step {
    ChecklistStep step;
    bool done = false;
  };
  std::vector<Step> steps;
  int remaining = 0;
  bool all_done = false;
};

SetupChecklist compute_setup_checklist(db::Session& session);

// {steps: [{key, label, endpoint, done}], remaining, all_done}.
nlohmann::json to_json(const SetupChecklist& checklist);

}  // namespace reports
