#pragma once
// Paydays across income sources, as the dashboard, runway, calendar and reports read them.

#include <optional>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "db/session.h"
#include "planning/income/income_sources.h"

namespace planning {

struct Payday {
  base::Date date;
  std::string source;    // the source's name
  base::Decimal amount;  // one payment
};

// The paydays of one source in the month of `today` and the `months_ahead` - 1 months after
// it. Unlike the engine, a month without the asked-for nth weekday (or a schedule missing its
// occurrence or weekday) has no payday here; fixed-day dates before today are included.
std::vector<base::Date> get_income_payment_dates(const IncomeSource& source,
                                                 const base::Date& today, int months_ahead = 1);

// The earliest payday on or after `today` over the active sources (ties: database order).
std::optional<Payday> get_next_payday(db::Session& session, const base::Date& today);
// The same for today's local date.
std::optional<Payday> get_next_payday(db::Session& session);

// "Monday" ... "Sunday" for 0 ... 6; "" otherwise.
std::string weekday_name(std::int64_t weekday);

}  // namespace planning
