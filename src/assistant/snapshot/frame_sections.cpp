// The sections that frame the snapshot: its first line, the balance, the help text, the
// profile hint, the runway lines and the money-flow line.

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>

#include "assistant/runway_context.h"
#include "assistant/snapshot/help_text.h"
#include "assistant/snapshot/period_totals.h"
#include "assistant/snapshot/sections.h"
#include "base/text.h"
#include "core/records/totals.h"
#include "core/records/user.h"
#include "ledger/account_lens.h"

namespace assistant::snapshot {
namespace {

// The header promises this length to callers, so the two change together.
constexpr std::size_t GUIDE_EXCERPT_CHARS = 500;

// Gives nothing for an empty path, a file that cannot be opened or text that is not valid UTF-8,
// and the help section then goes without the excerpt. The whole file is read and checked before
// the cut, so a bad byte beyond the excerpt rejects it too.
std::optional<std::string> guide_excerpt(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  if (in.bad() || !base::is_valid_utf8(text)) return std::nullopt;
  return std::string(base::utf8_prefix(text, GUIDE_EXCERPT_CHARS));
}

// Blank text and the literal word "None" count as no name, the same as an absent value.
bool name_missing(const std::optional<std::string>& name) {
  if (!name) return true;
  const std::string_view trimmed = base::trim(*name);
  return trimmed.empty() || trimmed == "None";
}

}  // namespace

void header_section(Context& context, Lines& out) {
  out.push_back("=== FINANCIAL SNAPSHOT (as of " + long_date(context.today) + ") ===");
}

// Adds whole cents, so no rounding creeps in over many groups. Groups of 500000 income, 320050
// expense and 10000 of some third type leave 169950 cents, that is 1699.50.
void balance_section(Context& context, Lines& out) {
  // Every row, archived and flagged ones included: income adds, any other type subtracts.
  std::int64_t cents = 0;
  for (const YearGroup& group : context.year_groups()) {
    cents += group.income() ? group.cents : -group.cents;
  }
  const base::Decimal balance = base::Decimal::from_cents(cents);
  out.emplace_back();
  out.emplace_back(ledger::ledger_has_labels(context.session)
                       ? "LEDGER SUMMARY (ALL ACCOUNTS COMBINED):"
                       : "ACCOUNT SUMMARY:");
  out.push_back("  Current Balance: " + context.money(balance) +
                "  (all-time income minus all-time expenses)");
  std::vector<std::string> excluded = core::excluded_category_names(context.session);
  // Without excluded categories there is nothing to explain, and the balance line ends the
  // section.
  if (excluded.empty()) return;
  std::sort(excluded.begin(), excluded.end());
  std::string line =
      "  Categories excluded from income and spending totals (internal transfers; still counted "
      "in the balance): ";
  out.push_back(line + base::join(excluded, ", "));
}

void help_section(Context& context, Lines& out) {
  out.emplace_back();
  out.emplace_back(HELP_HEADING);
  out.emplace_back(HELP_FEATURES);
  out.emplace_back();
  out.emplace_back("How-To Quick Reference:");
  for (std::string_view recipe : HELP_RECIPES) out.push_back("  " + std::string(recipe));
  // The introduction and the dots belong to the excerpt, so they are left out together with it.
  if (const auto excerpt = guide_excerpt(context.guide_file)) {
    out.emplace_back();
    out.push_back("Budget Planning Guide (excerpt): " + *excerpt + "...");
  }
}

// The hint appears when either the first or the last name is missing. With nobody signed in there
// is no profile to speak of, so nothing is written.
void profile_section(Context& context, Lines& out) {
  if (!context.user) return;
  if (!name_missing(context.user->first_name) && !name_missing(context.user->last_name)) return;
  out.emplace_back();
  out.push_back("PROFILE: name is not set. " + std::string(PROFILE_HINT));
}

// Differs from the balance line for types other than income and expense: those are subtracted
// there and ignored here. With 5000.00 income, 3200.50 expense and 100.00 of a third type, this
// figure is 1799.50 and the balance 1699.50.
void runway_summary_section(Context& context, Lines& out) {
  // The real balance counts income and expense rows only; it comes from the same pass.
  std::int64_t cents = 0;
  for (const YearGroup& group : context.year_groups()) {
    if (group.income()) cents += group.cents;
    if (group.type == "expense") cents -= group.cents;
  }
  // Handing the balance over spares build_runway_summary its own read of the ledger.
  const std::string summary = build_runway_summary(context.session, context.money.symbol(),
                                                   base::Decimal::from_cents(cents).to_double());
  // It brings its own leading line break, so it joins as one piece.
  if (!summary.empty()) out.push_back(summary);
}

// The text is fixed, so the context goes unused; the parameter stays because the section table
// calls its builders alike.
void runway_formula_section(Context&, Lines& out) {
  out.emplace_back();
  out.emplace_back(RUNWAY_FORMULA);
  out.insert(out.end(), RUNWAY_FORMULA_NOTES.begin(), RUNWAY_FORMULA_NOTES.end());
}

// Fetches four counts in one statement: linked budgets, all budgets, linked active bills, all
// active bills. EXISTS counts a budget or bill once even when several income sources link to it,
// so the first number of a pair cannot exceed the second.
void money_flow_section(Context& context, Lines& out) {
  try {
    db::Statement counts = context.session.query(
        "SELECT (SELECT COUNT(*) FROM budget b WHERE EXISTS (SELECT 1 FROM income_budget_link l "
        "WHERE l.budget_id = b.id)), (SELECT COUNT(*) FROM budget), "
        "(SELECT COUNT(*) FROM subscription s WHERE s.active = 1 AND EXISTS (SELECT 1 FROM "
        "income_subscription_link l WHERE l.subscription_id = s.id)), "
        "(SELECT COUNT(*) FROM subscription WHERE active = 1)");
    // A select made only of scalar subqueries gives exactly one row, so the result of the step
    // needs no check. The output is touched only after this, so a failing query leaves no stray
    // blank line behind.
    counts.step();
    out.emplace_back();
    out.push_back("MONEY FLOW: " + std::to_string(counts.get_int(0)) + "/" +
                  std::to_string(counts.get_int(1)) + " budgets and " +
                  std::to_string(counts.get_int(2)) + "/" + std::to_string(counts.get_int(3)) +
                  " bills linked to income sources. View the full chart at Insights → Accounting "
                  "Dashboard → Money Flow.");
  } catch (const std::exception&) {
    // The line is left out.
  }
}

}  // namespace assistant::snapshot
