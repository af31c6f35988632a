#pragma once
// The fixed word lists the dashboard, the health score and the insights match against.

#include <array>
#include <string_view>

namespace reports {

// Looked for in a lower-cased income description: pension and benefit deposits.
inline constexpr std::array<std::string_view, 8> FIXED_INCOME_MARKERS = {
    "pru", "annty", "pension", "ss ", "ssa", "soc sec", "treas 310", "social security"};

// Looked for, ignoring case, inside a category name.
inline constexpr std::array<std::string_view, 7> FIXED_EXPENSE_WORDS = {
    "Housing", "Utilities", "Insurance", "Mortgage", "Loans", "Subscriptions", "Debt"};

// Compared exactly with a bill's category name.
inline constexpr std::array<std::string_view, 7> DEBT_CATEGORY_NAMES = {
    "Credit Cards",  "Loans",      "Mortgage",         "Debt",
    "Care Card Pay", "Amazon Pay", "Campco Credit Pay"};

// Looked for inside a bill's lower-cased name.
inline constexpr std::array<std::string_view, 8> DEBT_KEYWORDS = {
    "loan", "credit", "mortgage", "debt", "card", "care credit", "amazon card", "campco card"};

inline constexpr std::array<std::string_view, 3> BACKUP_FILE_ENDINGS = {".db", ".zip", ".enc"};

// Compared exactly with the name of a transaction's own category.
inline constexpr std::array<std::string_view, 3> DINING_CATEGORIES = {"Dining Out", "Restaurants",
                                                                      "Fast Food"};
inline constexpr std::array<std::string_view, 3> SUBSCRIPTION_CATEGORIES = {
    "Subscriptions", "Entertainment", "Streaming"};

}  // namespace reports
