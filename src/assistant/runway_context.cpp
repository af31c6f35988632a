/*
 * Turns the stored Runway periods into plain text for the assistant, in two sizes.
 * build_runway_context() joins RUNWAY_RULES to a full listing of one active period, while
 * build_runway_summary() gives a few lines about the period holding today. Both load the periods
 * latest first and look for one containing today, but they differ when there is none: the full
 * listing falls back to the latest start, the summary reports the most recent period as ended. The
 * append helpers push onto one shared list of lines, so their call order is the order of the text.
 */
#include "assistant/runway_context.h"

#include <algorithm>
#include <array>
#include <exception>

#include "assistant/rules/blocks.h"
#include "assistant/text_forms.h"
#include "base/clock.h"
#include "base/text.h"
#include "planning/runway/credit_cards.h"
#include "planning/runway/runway.h"

namespace assistant {
namespace {

// The active period does not use up a place: with six periods, five are left and the one that
// started earliest is dropped.
constexpr std::size_t OTHER_PERIODS_SHOWN = 4;
// Keeps one long note from swelling its item line. The cut is silent, as no ellipsis is added.
constexpr std::size_t ITEM_NOTE_CHARS = 60;

using Periods = std::vector<planning::RunwayPeriod>;
using Lines = std::vector<std::string>;

// Latest start first; the active period is the first holding today, else the latest start.
Periods latest_first(db::Session& session) {
  // No sort happens here: the reversal gives latest first only because load_all() is relied on to
  // return the earliest start first. Another order there would change which period becomes the
  // fallback and which others are listed.
  Periods periods = planning::RunwayPeriod::load_all(session);
  std::reverse(periods.begin(), periods.end());
  return periods;
}

// The result points into the caller's vector, so that vector must outlive it and stay unmodified.
// Null means no period holds today. When two periods overlap today, the one that started later
// wins, because the list is latest first.
const planning::RunwayPeriod* holding_today(const Periods& periods, const base::Date& today) {
  for (const planning::RunwayPeriod& period : periods) {
    if (period.is_current(today)) return &period;
  }
  return nullptr;
}

// The symbols must match the legend in RUNWAY_RULES, which is how the assistant learns to read
// them. An unknown status shows as a question mark instead of passing for a known one.
std::string_view mark(std::string_view status) {
  if (status == "pending") return "○";
  if (status == "done") return "✓";
  if (status == "skipped") return "—";
  return "?";
}

std::string item_line(const planning::RunwayItem& item, const Money& money,
                      const Periods& periods) {
  std::string line = "    " + std::string(mark(item.status)) + " " + item.name + ": ";
  // The planned figure is added only when it tells something new. A done item planned at 50 with
  // an actual of 62 prints 62 with the planned 50 beside it; an actual that is absent, zero or
  // equal to the plan leaves the figure to effective_amount().
  const bool actual_differs = item.status == "done" && item.actual_amount &&
                              *item.actual_amount != base::Decimal(0) &&
                              *item.actual_amount != item.amount;
  line += actual_differs ? money(*item.actual_amount) + " (planned " + money(item.amount) + ")"
                         : money(item.effective_amount());
  if (item.due_date) line += " due " + short_date(*item.due_date);
  if (!item.is_enabled) line += " [DISABLED]";
  if (item.notes && !item.notes->empty()) {
    line += " — " + std::string(base::utf8_prefix(*item.notes, ITEM_NOTE_CHARS));
  }
  // The stored id is resolved to a name by searching the loaded periods. If none has that id, the
  // line simply ends without a label. The wording says no money moves so that the label is not
  // read as a transfer, in line with the rules text.
  if (item.item_type == "reserve" && item.target_period_id) {
    for (const planning::RunwayPeriod& target : periods) {
      if (target.id != *item.target_period_id) continue;
      line += " → labeled for [" + target.name + "] (user's planning note — no money moves)";
      break;
    }
  }
  return line;
}

// Dated lines by due date (undated last), then sort order; budgets by name. Ties keep the
// period's own order.
std::vector<const planning::RunwayItem*> items_of(const planning::RunwayPeriod& period,
                                                  std::string_view type) {
  std::vector<const planning::RunwayItem*> items;
  // The pointers refer to elements of period.items, so the result is valid only while the period
  // exists and its items are not changed. Sorting pointers leaves the period's own order
  // untouched.
  for (const planning::RunwayItem& item : period.items) {
    if (item.item_type == type) items.push_back(&item);
  }
  if (type == "budget") {
    std::stable_sort(items.begin(), items.end(),
                     [](const auto* a, const auto* b) { return a->name < b->name; });
  } else {
    std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
      // If just one of the two has a due date, that one goes first. Items due on the 5th, undated
      // and due on the 1st come out as 1st, 5th, undated.
      if (a->due_date.has_value() != b->due_date.has_value()) return a->due_date.has_value();
      // By now both items have a date or neither has, so testing a alone is enough before reading
      // b's date. Equal dates fall through to the sort order.
      if (a->due_date && *a->due_date != *b->due_date) return *a->due_date < *b->due_date;
      return a->sort_order < b->sort_order;
    });
  }
  return items;
}

void append_items(const planning::RunwayPeriod& period, const Money& money, const Periods& periods,
                  Lines& lines) {
  struct Section {
    std::string_view type;
    std::string_view heading;
    base::Decimal total;
  };
  // The array fixes both the section order and the pairing of each type string with its total.
  // Reserves add the pending amount to total_reserves(), because the rules text counts a reserve
  // against Living Money only once Done, while the list below also shows pending ones.
  const std::array<Section, 4> sections = {{
      {"income", "INCOME", period.total_income()},
      {"expense", "EXPENSES", period.total_expenses()},
      {"budget", "BUDGETS", period.total_budget()},
      {"reserve", "RESERVES", period.total_reserves() + period.pending_reserves()},
  }};
  for (const Section& section : sections) {
    const auto items = items_of(period, section.type);
    lines.emplace_back();
    // An empty section is still announced as None, so the assistant can tell that there are no
    // such items from the section having been left out.
    if (items.empty()) {
      lines.push_back("  " + std::string(section.heading) + ": None");
      continue;
    }
    // The count covers every item of the type, skipped and disabled ones included, because
    // items_of() filters by type alone.
    lines.push_back("  " + std::string(section.heading) + " (" + std::to_string(items.size()) +
                    " items, total " + money(section.total) + "):");
    for (const planning::RunwayItem* item : items) {
      lines.push_back(item_line(*item, money, periods));
    }
  }
}

void append_statuses(const planning::RunwayPeriod& period, Lines& lines) {
  int done = 0, pending = 0, skipped = 0, disabled = 0, budgets = 0;
  for (const planning::RunwayItem& item : period.items) {
    if (!item.is_enabled) ++disabled;
    if (item.item_type == "budget") {
      ++budgets;
      // Budgets leave the loop before the status tallies, since the rules text gives them no Done
      // or Pending state and wants them kept out of any summary of finished items.
      continue;
    }
    if (item.status == "done") ++done;
    // A disabled item still marked pending is not reported as waiting, whereas done and skipped
    // items are counted whether enabled or not. The tallies therefore need not add up to the
    // number of items.
    if (item.status == "pending" && item.is_enabled) ++pending;
    if (item.status == "skipped") ++skipped;
  }
  std::string line = "  STATUS SUMMARY (Income/Bills/Reserves): " + std::to_string(done) +
                     " done, " + std::to_string(pending) + " pending, " + std::to_string(skipped) +
                     " skipped";
  if (disabled > 0) line += ", " + std::to_string(disabled) + " disabled";
  lines.emplace_back();
  lines.push_back(std::move(line));
  lines.push_back("  BUDGETS: " + std::to_string(budgets) +
                  " budget items (no Done/Pending status — ongoing spending allowances)");
}

void append_cards(db::Session& session, const planning::RunwayPeriod& period, const Money& money,
                  Lines& lines) {
  // A failure reading the cards or the period's entries ends this part; what is written stays.
  try {
    std::vector<planning::CreditCard> active;
    for (planning::CreditCard& card : planning::CreditCard::load_all(session)) {
      if (card.is_active) active.push_back(std::move(card));
    }
    // Without an active card the whole part is left out, heading included, unlike the item
    // sections, which print None.
    if (active.empty()) return;
    base::Decimal balance(0);
    for (const planning::CreditCard& card : active) balance += card.current_balance;
    lines.emplace_back();
    lines.push_back("  CREDIT CARDS (" + std::to_string(active.size()) + " active, total balance " +
                    money(balance) + "):");
    for (const planning::CreditCard& card : active) {
      std::string line = "    " + card.name + ": " + money(card.current_balance);
      // An absent limit and a limit of zero are treated alike, and the line then shows the balance
      // alone. A balance of 200 with a limit of 1,000 prints both, separated by a slash.
      if (card.credit_limit && *card.credit_limit != base::Decimal(0)) {
        line += " / " + money(*card.credit_limit) + " limit";
      }
      lines.push_back(std::move(line));
    }
    // Read after the card lines have been pushed, so a failure here costs only the charges line.
    const planning::PeriodCardSummary summary = planning::get_period_summary(session, period.id);
    // The line needs at least one entry and a non-zero total on either side, so a period with
    // payments but no charges still gets it.
    if (!summary.entries.empty() &&
        (summary.total_charges != base::Decimal(0) || summary.total_payments != base::Decimal(0))) {
      lines.push_back("    Period CC charges: " + money(summary.total_charges) +
                      " | Payments: " + money(summary.total_payments));
    }
  } catch (const std::exception&) {
  }
}

void append_other_periods(const Periods& periods, const planning::RunwayPeriod& active,
                          const Money& money, const base::Date& today, Lines& lines) {
  Lines others;
  for (const planning::RunwayPeriod& period : periods) {
    if (period.id == active.id) continue;
    // Tested after the active period has been passed over, so the cap counts only lines really
    // added. As the list is latest first, the ones kept are those that started last.
    if (others.size() == OTHER_PERIODS_SHOWN) break;
    std::string line = "    " + period.name + ": Living Money " + money(period.living_money());
    // This can appear only when periods overlap: if no period holds today the test fails for all
    // of them, and if one does, it is normally the active one already skipped above.
    if (period.is_current(today)) line += " (current)";
    others.push_back(std::move(line));
  }
  // The lines are gathered separately so that the heading can be dropped when the active period is
  // the only one.
  if (others.empty()) return;
  lines.emplace_back();
  lines.emplace_back("  OTHER PERIODS:");
  lines.insert(lines.end(), others.begin(), others.end());
}

Lines data_lines(db::Session& session, const Money& money) {
  // Today is read once and passed on, so the choice of period, the days remaining and the current
  // markers agree even if midnight passes during the build.
  const base::Date today = base::Clock::today_local();
  const Periods periods = latest_first(session);
  // Must come before the fallback below, because front() on an empty vector is undefined.
  if (periods.empty()) {
    return {"", "=== RUNWAY DATA ===", "No Runway periods created yet.",
            "The user has not started using Runway."};
  }
  const planning::RunwayPeriod* current = holding_today(periods, today);
  // Refers to an element of the local vector, which stays unchanged until the function returns.
  // The fallback can be a period that is over or one that has not begun, which is why the days
  // line further down says when it is not current.
  const planning::RunwayPeriod& active = current ? *current : periods.front();

  Lines lines = {"", "=== RUNWAY DATA (FULL DETAIL) ===", "", "ACTIVE PERIOD: " + active.name};
  lines.push_back("  Dates: " + short_date(active.start_date) + " – " +
                  short_long_date(active.end_date));
  // Days remaining are given only for a period holding today; for a fallback period the line
  // carries the total and a note instead.
  std::string days = "  Total Days: " + std::to_string(active.total_days());
  days += current ? " | Days Remaining: " + std::to_string(active.days_remaining(today))
                  : " (not current)";
  lines.push_back(std::move(days));
  lines.push_back("  Starting Balance: " + money(active.starting_balance));
  lines.push_back("  Living Money: " + money(active.living_money()));
  lines.push_back("  Per-Day Rate: " + money(active.dollars_per_day(today)) + "/day");

  append_items(active, money, periods, lines);
  append_statuses(active, lines);
  append_cards(session, active, money, lines);
  append_other_periods(periods, active, money, today, lines);
  return lines;
}

}  // namespace

// The rules come first so that the icons and terms are explained before the data uses them. Only
// the card part catches failures; an exception while loading the periods reaches the caller. With
// no periods the rules are still sent, followed by a short notice.
std::string build_runway_context(db::Session& session, std::string_view currency_symbol) {
  std::string text(rules::RUNWAY_RULES);
  text += "\n\n";
  const Lines lines = data_lines(session, Money(std::string(currency_symbol)));
  return text + base::join(lines, "\n");
}

// Writes the short form without the rules text. Each return starts with a newline, so the result
// can be appended directly to earlier text.
std::string build_runway_summary(db::Session& session, std::string_view currency_symbol,
                                 std::optional<double> real_balance) {
  const Money money{std::string(currency_symbol)};
  const base::Date today = base::Clock::today_local();
  const Periods periods = latest_first(session);
  const planning::RunwayPeriod* current = holding_today(periods, today);
  if (!current) {
    // The front of the list is not used here, because the latest start may lie in the future and
    // could not be described as ended. A null result is reported as Runway not being set up.
    const auto last = planning::RunwayPeriod::find_last_ending(session);
    if (!last) return "\nRUNWAY: Not set up yet.";
    return "\nRUNWAY: No active period today. Most recent: " + last->name + " (ended " +
           short_date(last->end_date) + ", Living Money was " + money(last->living_money()) + ").";
  }
  // The floor of 1 keeps the division below from dividing by zero: with 0 days left, a balance of
  // 300 gives 300 a day. The same floored number is printed in the days line.
  const int remaining = std::max(1, current->days_remaining(today));
  // Worked out before the try block because both outcomes print it. A failure here is not caught
  // and reaches the caller.
  const std::string planned = money(current->dollars_per_day(today)) + "/day";
  std::string text = "\nRUNWAY (current period: " + current->name + "):";
  text += "\n  Living Money: " + money(current->living_money());
  try {
    // The test asks whether a balance was passed, not whether it is non-zero, so a passed 0 is
    // used as it is. The stored account balance is read only when the caller gave none.
    const double balance =
        real_balance ? *real_balance : planning::account_balance(session).to_double();
    // The balance is obtained before anything is appended, so if reading it fails, the fallback
    // starts from clean text. A balance of 700 with 14 days left prints 50 a day.
    text += "\n  Actual Per-Day (real balance " + money(balance) + " ÷ " +
            std::to_string(remaining) + " days): " + money(balance / remaining) + "/day";
    text += "\n  Planned Per-Day (formula): " + planned;
  } catch (const std::exception&) {
    // Without a real balance there is nothing to compare, so the formula's rate stands alone under
    // a neutral label instead of Actual or Planned.
    text += "\n  Per-Day Rate: " + planned;
  }
  text += "\n  Days Remaining: " + std::to_string(remaining) + " of " +
          std::to_string(current->total_days());
  return text;
}

}  // namespace assistant
