#pragma once
// The help pages: a fixed set of topics, each with its own template, and the feature keys
// that pages use to point at a topic.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace reports {

// Only these names ever select a template ("help/<name>.html").
inline constexpr std::array<std::string_view, 21> HELP_TOPICS = {
    "getting-started", "tags",           "bills",
    "goals",           "health",         "income",
    "runway",          "backups",        "budgets",
    "calendar",        "insights",       "dashboard",
    "reconcile",       "reminders",      "categories",
    "multi_user",      "calculators",    "import_guide",
    "transactions",    "receipts_bills", "accounting_dashboard"};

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
  for (const auto name : HELP_TOPICS) {
    if (name == topic) return true;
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
