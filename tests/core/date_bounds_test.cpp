/*
 * Checks the half-open time windows used to pick rows by date: each starts at a midnight and ends
 * at the midnight after the last day that counts. Compile-time checks first settle which argument
 * types are accepted, a table then compares windows as text, and a query on a real table shows
 * which rows a month keeps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/core_fixture.h"
#include "core/records/date_bounds.h"

namespace {

using namespace std::chrono;

std::string text(core::DateTime moment) {
  return base::format_datetime(moment);
}

std::pair<std::string, std::string> texts(const core::Window& window) {
  return {text(window.first), text(window.second)};
}

// A text, or any other non-day, is refused at compile time.
template <class T>
concept StartsADay = requires(const T& value) {
  core::start_of_day(value);
};
template <class T>
concept EndsADay = requires(const T& value) {
  core::exclusive_end(value);
};
template <class T>
concept MakesADayWindow = requires(const T& value) {
  core::day_window(value);
};
// A call that does not compile makes the concept false instead of breaking the build, which is
// what allows a refusal to be asserted.
static_assert(!StartsADay<std::string>);
static_assert(!EndsADay<const char*>);
static_assert(!MakesADayWindow<int>);
static_assert(StartsADay<base::Date> && EndsADay<core::DateTime> &&
              MakesADayWindow<base::Clock::LocalTime>);

TEST(DateBounds, Windows) {
  struct Case {
    core::Window window;
    const char* start;
    const char* end;
  };
  // Half past twelve, so that the functions have a time of day to drop.
  const auto noon = sys_days{2025y / March / 9} + 12h + 30min;
  // December has to roll over into the next year, and the leap day shifts the ends in early 2024.
  // In the row with two time points the last moment is 2025-03-11 23:30, so the window ends at
  // midnight on 12 March. The last two rows pair unrelated bounds just to run them through the
  // same comparison.
  const Case cases[] = {
      {core::month_window(2025, 1), "2025-01-01 00:00:00.000000", "2025-02-01 00:00:00.000000"},
      {core::month_window(2025, 12), "2025-12-01 00:00:00.000000", "2026-01-01 00:00:00.000000"},
      {core::month_window(2024, 2), "2024-02-01 00:00:00.000000", "2024-03-01 00:00:00.000000"},
      {core::year_window(2024), "2024-01-01 00:00:00.000000", "2025-01-01 00:00:00.000000"},
      {core::day_window(base::Clock::TimePoint(noon)), "2025-03-09 00:00:00.000000",
       "2025-03-10 00:00:00.000000"},
      {core::inclusive_date_window(base::Date{2025y / March / 9}, base::Date{2025y / March / 9}),
       "2025-03-09 00:00:00.000000", "2025-03-10 00:00:00.000000"},
      {core::inclusive_date_window(base::Clock::TimePoint(noon),
                                   base::Clock::TimePoint(noon + days(2) + 11h)),
       "2025-03-09 00:00:00.000000", "2025-03-12 00:00:00.000000"},
      {{core::start_of_day(base::Clock::TimePoint(noon)),
        core::exclusive_end(base::Date{2024y / February / 28})},
       "2025-03-09 00:00:00.000000",
       "2024-02-29 00:00:00.000000"},
      {{core::exclusive_end(base::Date{2023y / December / 31}),
        core::exclusive_end(base::midnight(base::Date{2024y / February / 29}))},
       "2024-01-01 00:00:00.000000",
       "2024-03-01 00:00:00.000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(texts(c.window), std::make_pair(std::string(c.start), std::string(c.end)));
  // Month 13 is refused and does not roll over into January.
  EXPECT_THROW(core::month_window(2025, 13), std::invalid_argument);
}

class DateWindowQuery : public test::DatabaseTest {};

TEST_F(DateWindowQuery, HalfOpenWindowKeepsTheWholeLastDay) {
  const auto category = add_category("C");
  // The dates sit on both sides of each edge: one microsecond before January, its first moment,
  // the start and last microsecond of the 31st, and the first moment of February.
  for (const char* date :
       {"2024-12-31 23:59:59.999999", "2025-01-01 00:00:00.000000", "2025-01-31 00:00:00.000000",
        "2025-01-31 23:59:59.999999", "2025-02-01 00:00:00.000000"}) {
    session().execute(
        "INSERT INTO \"transaction\" (amount, date, category_id, transaction_type) "
        "VALUES (1, ?, ?, 'expense')",
        date, category);
  }
  const auto [start, end] = core::month_window(2025, 1);
  // With "<=" and an end of 2025-01-31 00:00 the row at 23:59:59.999999 would be lost.
  db::Statement rows = session().query(
      "SELECT date FROM \"transaction\" WHERE date >= ? AND date < ? ORDER BY date", start, end);
  std::vector<std::string> kept;
  while (rows.step()) kept.push_back(rows.get_text(0));
  EXPECT_EQ(kept,
            (std::vector<std::string>{"2025-01-01 00:00:00.000000", "2025-01-31 00:00:00.000000",
                                      "2025-01-31 23:59:59.999999"}));
}

}  // namespace
