#pragma once
// The help pages: a fixed set of topics, each with its own template, and the feature keys
// that pages use to point at a topic.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace reports {

struct HelpTopic {
  std::string_view name;   // the address and the template: "help/<name>.html"
  std::string_view title;  // what the topic list shows
};

// Only these names ever select a template. In the order a newcomer meets the pages.
inline constexpr std::array<HelpTopic, 21> HELP_TOPICS = {{
    {"getting-started", "Getting started"},
    {"dashboard", "Dashboard"},
    {"transactions", "Transactions"},
    {"import_guide", "Importing statements"},
    {"receipts_bills", "Receipts and bills"},
    {"categories", "Categories"},
    {"tags", "Tags"},
    {"reconcile", "Reconcile"},
    {"budgets", "Budgets"},
    {"bills", "Bills"},
    {"income", "Income"},
    {"goals", "Goals"},
    {"reminders", "Reminders"},
    {"runway", "Runway"},
    {"calendar", "Calendar"},
    {"accounting_dashboard", "Reports"},
    {"health", "Financial Health score"},
    {"insights", "Insights"},
    {"calculators", "Calculators"},
    {"backups", "Backups"},
    {"multi_user", "More than one user"},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 30> FEATURE_MAP = {{
    {"dashboard", "dashboard"},
    {"transactions", "transactions"},
    {"income", "income"},
    {"budget", "budgets"},
    {"budgets", "budgets"},
    {"bills", "bills"},
    {"subscriptions", "bills"},
    {"runway", "runway"},
    {"goals", "goals"},
    {"categories", "categories"},
    {"mappings", "categories"},
    {"reminders", "reminders"},
    {"calendar", "calendar"},
    {"insights", "insights"},
    {"financial-health", "health"},
    {"enhanced-analysis", "insights"},
    {"accounting-dashboard", "accounting_dashboard"},
    {"tags", "tags"},
    {"tag-management", "tags"},
    {"backup", "backups"},
    {"backup-management", "backups"},
    {"import-guide", "import_guide"},
    {"import", "import_guide"},
    {"calculators", "calculators"},
    {"multi-user", "multi_user"},
    {"multiple-users", "multi_user"},
    {"receipts", "receipts_bills"},
    {"receipts-bills", "receipts_bills"},
    {"mobile-capture", "receipts_bills"},
    {"reconcile", "reconcile"},
}};

inline bool is_help_topic(std::string_view topic) {
  for (const auto& entry : HELP_TOPICS) {
    if (entry.name == topic) return true;
  }
  return false;
}

// The feature's topic; "overview" (not a topic) for a key outside the map.
inline std::string_view topic_of_feature(std::string_view feature) {
  for (const auto& [key, topic] : FEATURE_MAP) {
    if (key == feature) return topic;
  }
  return "overview";
}

}  // namespace reports
