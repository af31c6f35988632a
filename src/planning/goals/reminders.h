#pragma once
// Dated money to-dos that may recur; completing a recurring one adds its next occurrence.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "core/records/date_bounds.h"
#include "db/session.h"

namespace planning {

struct Reminder {
  std::int64_t id = 0;
  std::string title;
  std::optional<std::string> description;
  core::DateTime due_date{};
  base::Decimal amount = base::Decimal::from_cents(0);
  std::optional<std::int64_t> category_id;
  bool recurring = false;
  std::optional<std::string> recurrence_pattern;  // daily, weekly, biweekly, monthly, yearly
  std::optional<core::DateTime> notification_date;
  bool completed = false;

  static std::optional<Reminder> find(db::Session& session, std::int64_t id);
  // Every reminder by due date (then id).
  static std::vector<Reminder> load_all(db::Session& session);
  void insert(db::Session& session);
  void update(db::Session& session) const;
  static void remove(db::Session& session, std::int64_t id);
};

// The occurrence after `reminder` (due date stepped by its pattern, time of day kept; month
// steps clamp to the month's end; the notification keeps its offset in whole days), or none
// when it does not recur or its pattern is unknown.
std::optional<Reminder> next_occurrence(const Reminder& reminder);

}  // namespace planning
