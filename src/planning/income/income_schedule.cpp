/*
 * Turns a posted pay schedule into a ResolvedSchedule that the income form can store. The
 * frequency and schedule type are first made to agree, then only the fields of the resulting type
 * are read, and the rest stay empty. Stored values serve as a fallback only when the type is
 * unchanged and the post omits the fields. Problems are thrown with the name of the field to mark,
 * and nothing reaches the source until apply_to is called.
 */
#include "planning/income/income_schedule.h"

#include "base/text.h"

namespace planning {
namespace {

// Expects a schedule type, not a frequency: "bi_weekly" matches and "bi-weekly" does not.
bool is_anchored(std::string_view type) {
  return type == "weekly" || type == "bi_weekly";
}

std::string trimmed(const web::Params& form, std::string_view key) {
  return std::string(base::trim(form.get(key)));
}

std::optional<base::Date> read_anchor(const web::Params& form,
                                      const std::optional<base::Date>& kept) {
  std::optional<base::Date> anchor = kept;
  // An omitted field keeps the stored anchor, but a field posted blank is refused even when an
  // anchor is stored.
  if (form.contains("anchor_date")) {
    const std::string text = trimmed(form, "anchor_date");
    if (text.empty()) throw ScheduleError(std::string(ANCHOR_REQUIRED_MSG), "anchor_date");
    const auto parsed = base::parse_date(text);
    if (!parsed) throw ScheduleError(std::string(ANCHOR_FORMAT_MSG), "anchor_date");
    anchor = parsed;
  }
  if (!anchor) throw ScheduleError(std::string(ANCHOR_REQUIRED_MSG), "anchor_date");
  return anchor;
}

// Errors from whole_value are swallowed so that text such as "abc" and a number such as 40 both
// end in the same range message, tied to the right field.
std::optional<std::int64_t> pair_day(const std::string& text, const char* field) {
  try {
    const std::int64_t day = whole_value(text, "Payday");
    if (day == IncomeSource::LAST_DAY || (day >= 1 && day <= 31)) return day;
  } catch (const FormError&) {
  }
  throw ScheduleError(std::string(PAIR_RANGE_MSG), field);
}

void read_pair(const web::Params& form, const IncomeSource* kept, ResolvedSchedule& result) {
  if (!form.contains("pay_day_1") && !form.contains("pay_day_2")) {
    if (kept) {
      result.pay_day_1 = kept->pay_day_1;
      result.pay_day_2 = kept->pay_day_2;
    }
    return;
  }
  const std::string first = trimmed(form, "pay_day_1");
  const std::string second = trimmed(form, "pay_day_2");
  // Leaves both days unset, which also clears a stored pair once applied; pair_days then supplies
  // the default.
  if (first.empty() && second.empty()) return;  // the 1st and the 15th
  if (first.empty() || second.empty()) {
    throw ScheduleError(std::string(PAIR_ONE_BLANK_MSG), first.empty() ? "pay_day_1" : "pay_day_2");
  }
  auto a = pair_day(first, "pay_day_1");
  auto b = pair_day(second, "pay_day_2");
  if (a == b) throw ScheduleError(std::string(PAIR_SAME_MSG), "pay_day_2");
  // LAST_DAY is -1 and would sort first, so it counts as 32. Posting -1 and 15 therefore stores 15
  // and then -1.
  const auto key = [](std::int64_t day) { return day == IncomeSource::LAST_DAY ? 32 : day; };
  if (key(*b) < key(*a)) std::swap(a, b);
  result.pay_day_1 = a;
  result.pay_day_2 = b;
}

}  // namespace

void ResolvedSchedule::apply_to(IncomeSource& source) const {
  source.frequency = frequency;
  source.payment_schedule_type = payment_schedule_type;
  source.payment_day = payment_day;
  source.payment_nth = payment_nth;
  source.payment_weekday = payment_weekday;
  source.anchor_date = anchor_date;
  source.pay_day_1 = pay_day_1;
  source.pay_day_2 = pay_day_2;
}

ResolvedSchedule resolve_schedule(const web::Params& form, const IncomeSource* existing) {
  ResolvedSchedule result;
  result.frequency = form.get("frequency");
  std::string type = form.get("payment_schedule_type", "fixed_day");
  // Twice-a-month wins if either field asks for it. Otherwise a weekly or bi-weekly frequency
  // overrides the posted type: "weekly" with "fixed_day" becomes "weekly".
  if (type == "semi_monthly" || result.frequency == "semi-monthly") {
    type = "semi_monthly";
    result.frequency = "semi-monthly";
  } else if (result.frequency == "weekly") {
    type = "weekly";
  } else if (result.frequency == "bi-weekly") {
    type = "bi_weekly";
  } else if (is_anchored(type)) {
    type = "fixed_day";
    if (trimmed(form, "payment_day").empty()) {
      throw ScheduleError(std::string(FALLBACK_DAY_MSG), "payment_day");
    }
  }
  result.payment_schedule_type = type;
  // Stored anchors and pairs are offered only while the type stays the same.
  const IncomeSource* kept =
      existing && existing->payment_schedule_type == type ? existing : nullptr;

  if (type == "fixed_day") {
    result.payment_day = optional_whole(form.get("payment_day"), "Payment day", "payment_day");
  } else if (type == "nth_weekday") {
    const std::string nth = trimmed(form, "payment_nth");
    const std::string weekday = trimmed(form, "payment_weekday");
    if (nth.empty() || weekday.empty()) {
      throw ScheduleError(std::string(NTH_WEEKDAY_MSG),
                          nth.empty() ? "payment_nth" : "payment_weekday");
    }
    result.payment_nth = whole_value(nth, "Occurrence", "payment_nth");
    result.payment_weekday = whole_value(weekday, "Day of week", "payment_weekday");
  } else if (is_anchored(type)) {
    result.anchor_date = read_anchor(form, kept ? kept->anchor_date : std::nullopt);
  } else if (type == "semi_monthly") {
    read_pair(form, kept, result);
  }
  return result;
}

// resolve_schedule cannot produce this mix, because it gives both frequencies an anchored type.
bool needs_anchor_hint(const IncomeSource& source) {
  return (source.frequency == "weekly" || source.frequency == "bi-weekly") &&
         !is_anchored(source.payment_schedule_type);
}

}  // namespace planning
