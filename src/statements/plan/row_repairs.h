#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/dates.h"
#include "base/decimal.h"
#include "formats/table.h"

// Repairs the CSV and spreadsheet importer runs on each row, so that exports with
// cells in the wrong columns or calendar-zero dates still import a sensible date,
// amount and description. None of them reports an error of its own.
namespace statements {

// Dates a spreadsheet program writes for an empty or zero date cell.
inline constexpr std::string_view EPOCH_DATES[] = {"1969-12-31", "1970-01-01", "1899-12-31",
                                                   "1900-01-01"};
inline constexpr std::string_view MERCHANT_WORDS[] = {
    "STORE", "MARKET", "SHOP", "ALBERTSONS", "WALMART", "RESTAURANT", "PURCHASE"};
inline constexpr std::string_view ADDRESS_WORDS[] = {"ST", "AVE", "BLVD", "RD", "HWY", "STREET"};
// The earliest year a repair accepts for a date read from text.
inline constexpr int kFirstPlausibleYear = 1980;

// Contains "/", "-" or "." and at least four digits.
bool is_date_like(std::string_view text);
// A date-like text read by the general date reader, kept only from 1980 on.
std::optional<base::Date> parse_plausible_date(std::string_view text, bool day_first);
// "Transaction on YYYY-MM-DD".
std::string placeholder_description(const base::Date& date);

// Which columns of the table the importer reads the row from.
struct RowColumns {
  std::string date_column;
  std::string description_column;
  std::optional<std::string> amount_column;  // none with split amounts
};

struct ShiftedRow {
  base::Decimal amount;
  base::Date date;
  std::string description;
};

// The description of a shifted row: the best-scoring text of the columns the shift did not
// involve (when it scores 3 or more), else the amount cell's text, else the placeholder.
std::string shifted_description(const formats::Table& table, std::size_t row,
                                const RowColumns& columns, const formats::Cell& amount_value,
                                const base::Date& date);

// An amount in the date cell, text in the amount cell and a date in the description
// cell: the row was shifted by one column. Gives the repaired row, or none when the
// row is not shifted. `amount_value` is the row's amount (with split amounts the
// number computed from the debit and credit cells).
std::optional<ShiftedRow> repair_column_shift(const formats::Table& table, std::size_t row,
                                              const RowColumns& columns,
                                              const formats::Cell& amount_value, bool day_first);

struct EpochRepair {
  base::Date date;
  std::string description;
};

// A calendar-zero date next to a date-like description: the description's date
// becomes the row's date and the description the placeholder.
std::optional<EpochRepair> repair_epoch_date(const formats::Cell& date,
                                             const formats::Cell& description, bool day_first);

// The date for a row whose text date lies before 1980: the description's date when it
// holds a plausible one, else today's local date.
base::Date repair_old_date(const formats::Cell& description, bool day_first);

// What the old-date repair did, for the row's message: "date "1600-01-01" lies before 1980,
// stored as 2026-12-17 (today)" or "... (the date in its description)".
std::string old_date_note(std::string_view written, const base::Date& stored);

// An amount that did not read: when the untouched date cell's text begins with "-"
// and contains ".", the amount read from that text; none otherwise.
std::optional<base::Decimal> rescue_amount(const formats::Cell& date_cell);

}  // namespace statements
