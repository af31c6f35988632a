#pragma once
// Reading a posted pay schedule: frequency and schedule type brought into step, only the
// resolved type's fields read, every other schedule field cleared.

#include <optional>
#include <string_view>

#include "planning/forms.h"
#include "planning/income/income_sources.h"
#include "web/params.h"

namespace planning {

inline constexpr std::string_view ANCHOR_REQUIRED_MSG =
    "Enter a payday you know (any date) so every paycheck can be placed.";
inline constexpr std::string_view ANCHOR_FORMAT_MSG =
    "The payday you know must be a date in the form YYYY-MM-DD.";
inline constexpr std::string_view PAIR_ONE_BLANK_MSG =
    "Choose both paydays for twice-a-month pay, or leave both blank for the 1st and the 15th.";
inline constexpr std::string_view PAIR_SAME_MSG =
    "The two paydays must be different days of the month.";
inline constexpr std::string_view PAIR_RANGE_MSG =
    "A payday must be a day of the month (1-31) or the last day of the month.";
inline constexpr std::string_view FALLBACK_DAY_MSG = "Enter a Payment Day for monthly pay.";
inline constexpr std::string_view NTH_WEEKDAY_MSG =
    "For nth weekday schedule, both occurrence and day of week must be specified.";
inline constexpr std::string_view ANCHOR_HINT = "Add a payday you know to place every paycheck.";

// A posted schedule that cannot place every paycheck; the text is flashed as it is.
class ScheduleError : public FormError {
 public:
  using FormError::FormError;
};

// The frequency, type and all six schedule fields a post resolves to.
struct ResolvedSchedule {
  std::string frequency;
  std::string payment_schedule_type;
  std::optional<std::int64_t> payment_day;
  std::optional<std::int64_t> payment_nth;
  std::optional<std::int64_t> payment_weekday;
  std::optional<base::Date> anchor_date;
  std::optional<std::int64_t> pay_day_1;
  std::optional<std::int64_t> pay_day_2;

  // Writes all eight values, so what an earlier type stored is cleared.
  void apply_to(IncomeSource& source) const;
};

// `existing` is the stored source on edit: its anchor or pair is kept when the type stays
// and the post leaves those fields out. Throws ScheduleError, or FormError for a number
// that is not one.
ResolvedSchedule resolve_schedule(const web::Params& form, const IncomeSource* existing);

// An older row that still pays once a month though its frequency is weekly or bi-weekly.
bool needs_anchor_hint(const IncomeSource& source);

}  // namespace planning
