#pragma once
// Where money goes, as flows from income sources to categories: the planned view from
// budgets and bills and the income sources that fund them, the actual view from one month's
// counted rows. Figures are floating point, each flow rounded to cents.

#include <string>
#include <vector>

#include "base/dates.h"
#include "db/session.h"

namespace reports::accounting {

inline constexpr std::string_view kUnlinked = "Unlinked";
inline constexpr std::string_view kSavings = "Savings";
inline constexpr std::string_view kNoIncomeRecorded = "No Income Recorded";

struct Flow {
  std::string from;
  std::string to;
  double flow = 0;
};

struct SourceHealth {
  std::string name;
  double income = 0;
  double allocated = 0;
  double remaining = 0;
  bool over = false;  // the unrounded remaining amount is below 0
};

struct PlannedFlow {
  std::vector<Flow> chart_data;
  double total_income = 0;
  double total_allocated = 0;
  double total_unlinked = 0;
  std::vector<SourceHealth> source_health;
  bool planned_has_inputs = false;
};

struct OtherIncome {
  std::string description;
  double amount = 0;
};

struct ActualFlow {
  std::vector<Flow> chart_data;
  double total_income = 0;
  double total_allocated = 0;  // the month's spending
  double actual_savings = 0;
  std::vector<OtherIncome> other_income_detail;
};

PlannedFlow planned_flow(db::Session& session);
ActualFlow actual_flow(db::Session& session, int year, unsigned month);

// The first month of the ledger (archived rows included), or none for an empty ledger.
std::optional<base::Date> first_ledger_month(db::Session& session);

// Python-style rounding of a float to cents.
double round_cents(double value);

}  // namespace reports::accounting
