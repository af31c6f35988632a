/*
 * Holds a fixed table of starter categories and copies it, row by row, into the category table
 * when that table is empty. The caller owns the session and commits.
 */
#include "core/records/default_categories.h"

#include <array>
#include <string_view>

#include "core/records/category.h"

namespace core {

namespace {

// The views point at string literals, which live as long as the program, so the table can be a
// compile-time constant.
struct DefaultCategory {
  std::string_view name;
  std::string_view description;
  std::string_view icon;
  std::string_view color;
};

// The only list of default categories: importers file income under "Income", and bills
// are shown under "Accounts Payable".
constexpr std::array<DefaultCategory, 12> kDefaults = {{
    {"Housing", "Rent, mortgage, property taxes, etc.", "fa-home", "#4e73df"},
    {"Utilities", "Electricity, water, gas, internet, etc.", "fa-bolt", "#1cc88a"},
    {"Groceries", "Food and household items", "fa-shopping-cart", "#36b9cc"},
    {"Transportation", "Gas, public transit, car maintenance, etc.", "fa-car", "#f6c23e"},
    {"Dining Out", "Restaurants, cafes, takeout, etc.", "fa-utensils", "#e74a3b"},
    {"Entertainment", "Movies, concerts, hobbies, etc.", "fa-film", "#5a5c69"},
    {"Healthcare", "Medical bills, prescriptions, insurance, etc.", "fa-medkit", "#858796"},
    {"Personal Care", "Haircuts, gym, clothing, etc.", "fa-user", "#6f42c1"},
    {"Education", "Tuition, books, courses, etc.", "fa-graduation-cap", "#20c9a6"},
    {"Accounts Payable", "Streaming services, memberships, etc.", "fa-sync-alt", "#f8f9fc"},
    {"Business", "Business expenses, office supplies, professional services, etc.", "fa-briefcase",
     "#fd7e14"},
    {"Income", "Salary, freelance work, investments, etc.", "fa-dollar-sign", "#28a745"},
}};

}  // namespace

int seed_default_categories(db::Session& session) {
  // A single existing row, even one a user made, stops the seeding, so a repeated call adds no
  // duplicates and missing defaults are not filled in.
  if (session.scalar_int("SELECT EXISTS (SELECT 1 FROM category)") == 1) return 0;
  for (const auto& entry : kDefaults) {
    Category category;
    category.name = entry.name;
    category.description = std::string(entry.description);
    category.icon = std::string(entry.icon);
    category.color = std::string(entry.color);
    // Rows go in one at a time in table order; should one insert throw, the earlier ones are left
    // in the caller's unit of work.
    category.insert(session);
  }
  return static_cast<int>(kDefaults.size());
}

}  // namespace core
