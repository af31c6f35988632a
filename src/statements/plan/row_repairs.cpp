/*
 * Recovers the date, amount or description of a statement row whose cells landed in the wrong
 * columns or whose date is implausible. The date repairs look for the real date in the description
 * cell, through parse_plausible_date, and a shifted row also gives up its amount from the date
 * cell. Nothing here changes the table: the repaired values are returned, and none means that the
 * evidence was not there. repair_old_date differs, as it falls back to today.
 */
#include "statements/plan/row_repairs.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "formats/dates.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/number_text.h"

namespace statements {
namespace {

constexpr std::string_view kDescriptionNameHints[] = {"desc", "narration", "memo"};
constexpr std::string_view kNoAmountTexts[] = {"0.00", "$0.00", "nan", "None", ""};
// Keeps short codes from passing as descriptions: "EUR" earns 0.3 for its length and 1 for its
// single word, so it needs points from elsewhere to get here.
constexpr double kMinimumDescriptionScore = 3.0;

template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), text) != std::end(words);
}

std::size_t code_point_count(std::string_view text) {
  // UTF-8 continuation bytes (10xxxxxx) are passed over, so an accented letter of two bytes counts
  // once.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char ch : text) {
    const bool blank = std::isspace(static_cast<unsigned char>(ch)) != 0;
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

bool has_digit(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; });
}

// How much a cell's text looks like a transaction description.
double description_score(std::string_view text, std::string_view column_name) {
  const std::string upper = base::ascii_upper(text);
  // Length earns a tenth of a point per character and stops at 5, reached at 50 characters, so a
  // long reference cannot outweigh every other sign.
  double score = std::min(static_cast<double>(code_point_count(text)) / 10.0, 5.0);
  score += static_cast<double>(std::min<std::size_t>(word_count(text), 3));
  if (text.find(' ') != std::string_view::npos) score += 2;
  if (base::contains_any(upper, MERCHANT_WORDS)) score += 3;
  // An address word counts only beside a digit, as in a street number.
  if (has_digit(text) && base::contains_any(upper, ADDRESS_WORDS)) score += 4;
  if (base::contains_any(base::ascii_lower(column_name), kDescriptionNameHints)) score += 3;
  return score;
}

// The best-scoring text of the columns the shift did not involve, when it scores 3 or more.
std::optional<std::string> best_description_cell(const formats::Table& table, std::size_t row,
                                                 const RowColumns& columns) {
  std::optional<std::string> best;
  double best_score = 0.0;
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    const std::string& name = table.columns[column];
    // These three cells hold the shifted values themselves, so none of them may win as the
    // description.
    if (name == columns.date_column || name == columns.description_column ||
        name == columns.amount_column) {
      continue;
    }
    try {
      const std::string text = table.rows[row][column].to_string();
      if (text.empty() || text == "nan" || text == "None") continue;
      const double score = description_score(text, name);
      // A strict comparison, so the leftmost column wins a tie.
      if (!best || score > best_score) {
        best = text;
        best_score = score;
      }
    } catch (const std::exception&) {
      // A cell that cannot be scored is passed over.
    }
  }
  if (best && best_score >= kMinimumDescriptionScore) return best;
  return std::nullopt;
}

bool holds_negative_amount(std::string_view date_text) {
  // Both signs are required before parsing: "2024-01-05" has no leading minus and "-42" has no
  // point, so neither counts as a shifted amount.
  if (!date_text.starts_with('-') || date_text.find('.') == std::string_view::npos) return false;
  const auto value = read_float(date_text);
  return value && *value < 0;
}

}  // namespace

std::string shifted_description(const formats::Table& table, std::size_t row,
                                const RowColumns& columns, const formats::Cell& amount_value,
                                const base::Date& date) {
  // Another column's text comes first, then whatever the amount cell holds unless it is blank or a
  // listed zero, and last a text made from the date.
  if (auto cell_text = best_description_cell(table, row, columns)) return *cell_text;
  if (!amount_value.is_missing()) {
    const std::string text(trim_text(amount_value.to_string()));
    if (!is_one_of(text, kNoAmountTexts)) return text;
  }
  return placeholder_description(date);
}

bool is_date_like(std::string_view text) {
  const bool has_separator = text.find_first_of("/-.") != std::string_view::npos;
  const auto digits = std::count_if(text.begin(), text.end(), [](char ch) {
    return std::isdigit(static_cast<unsigned char>(ch)) != 0;
  });
  // Only a cheap filter ahead of the real parse: "1/2/24" passes with four digits, "1.50" fails
  // with three, and "12.50" passes and is left to the date parser.
  return has_separator && digits >= 4;
}

std::optional<base::Date> parse_plausible_date(std::string_view text, bool day_first) {
  if (!is_date_like(text)) return std::nullopt;
  const auto parsed = formats::parse_date(trim_text(text), day_first);
  if (!parsed) return std::nullopt;
  const base::Date date = base::date_of(*parsed);
  // The first plausible year itself is accepted.
  if (static_cast<int>(date.year()) < kFirstPlausibleYear) return std::nullopt;
  return date;
}

std::string placeholder_description(const base::Date& date) {
  return "Transaction on " + base::format_date(date);
}

// Three signs must agree: a negative amount in the date cell, no number in the amount cell and a
// date in the description cell. With "-42.50", "03/15/2024" and "COFFEE SHOP" in the date,
// description and amount columns, month first, the row becomes -42.50 on 15 March 2024, described
// by the best other cell or else "COFFEE SHOP".
std::optional<ShiftedRow> repair_column_shift(const formats::Table& table, std::size_t row,
                                              const RowColumns& columns,
                                              const formats::Cell& amount_value, bool day_first) {
  try {
    const std::string date_text = table.at(row, columns.date_column).to_string();
    if (!holds_negative_amount(date_text)) return std::nullopt;
    // Commas are removed first so that "1,234.50" reads as a number, which shows that the amount
    // column is in place.
    if (read_float(without_char(amount_value.to_string(), ','))) return std::nullopt;
    const auto date =
        parse_plausible_date(table.at(row, columns.description_column).to_string(), day_first);
    if (!date) return std::nullopt;
    // Read again as a decimal, so that the stored amount does not pass through the floating-point
    // value used for the sign test.
    const auto amount = read_decimal(date_text);
    if (!amount) return std::nullopt;
    return ShiftedRow{*amount, *date,
                      shifted_description(table, row, columns, amount_value, *date)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<EpochRepair> repair_epoch_date(const formats::Cell& date,
                                             const formats::Cell& description, bool day_first) {
  try {
    // Searched for within the text, so a cell with a time after the date still matches.
    if (!base::contains_any(date.to_string(), EPOCH_DATES)) return std::nullopt;
    const auto repaired = parse_plausible_date(description.to_string(), day_first);
    if (!repaired) return std::nullopt;
    // The description cell turned out to hold the date, so a placeholder takes its place.
    return EpochRepair{*repaired, placeholder_description(*repaired)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

base::Date repair_old_date(const formats::Cell& description, bool day_first) {
  try {
    if (!description.is_missing()) {
      if (const auto date = parse_plausible_date(description.to_string(), day_first)) return *date;
    }
  } catch (const std::exception&) {
    // Falls through to today.
  }
  // Reached when the description is missing, holds no plausible date or throws; the result then
  // depends on the day of the import.
  return base::Clock::today_local();
}

// The source of the stored date is inferred by comparing it with today, since repair_old_date
// returns the date alone.
std::string old_date_note(std::string_view written, const base::Date& stored) {
  return "date \"" + std::string(base::trim(written)) + "\" lies before " +
         std::to_string(kFirstPlausibleYear) + ", stored as " + base::format_date(stored) +
         (stored == base::Clock::today_local() ? " (today)" : " (the date in its description)");
}

// Takes the same outward signs as a shifted amount, a leading minus and a point, but looks at no
// other cell. Exceptions are not caught here, unlike in the repairs above.
std::optional<base::Decimal> rescue_amount(const formats::Cell& date_cell) {
  const std::string text = date_cell.to_string();
  if (!text.starts_with('-') || text.find('.') == std::string::npos) return std::nullopt;
  return parse_amount_string(std::string_view(text));
}

}  // namespace statements
