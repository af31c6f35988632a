#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/decimal.h"
#include "base/number_text.h"
#include "formats/table.h"

// The row rules shared by the import preview and the CSV importer: reading a cell
// as a signed amount, giving a row its direction, and judging a whole file's sign
// convention.
namespace statements {

enum class Direction { Income, Expense };
// Whether the type column or the amount's sign decided a row's direction.
enum class DirectionSource { Column, Sign };

// "income" / "expense" and "column" / "sign", the stored and shown forms.
std::string_view to_string(Direction direction);
std::string_view to_string(DirectionSource source);

// Upper-case texts that mark a description as a card payment, in match order.
inline constexpr std::string_view PAYMENT_DESCRIPTION_PATTERNS[] = {"PAYMENT", "PYMT", "AUTOPAY",
                                                                    "THANK YOU", "ACH PMT"};
// Share of nonzero rows that must be positive (as tenths, so the test stays exact).
inline constexpr int INVERTED_POSITIVE_SHARE_TENTHS = 9;
inline constexpr double INVERTED_POSITIVE_SHARE = INVERTED_POSITIVE_SHARE_TENTHS / 10.0;

// The signed amount a cell's text holds, read by the one amount reader (base::read_amount)
// with the column's marks (amount_marks.h), each figure that reads one way only by its own:
// "(12.50)", "-$1,234.56", "1.234,56", "CHF 1'350.00", "7.00USD", "12,50 €"; a trailing "CR"
// or "C" makes it positive, "DR" or "D" negative. None when the text is no amount.
std::optional<base::Decimal> read_amount_cell(std::string_view text,
                                              const base::AmountMarks& marks = {});
// A table cell the same way: text by its text, a number or boolean by its value; none for
// a missing or date-time cell.
std::optional<base::Decimal> read_amount_cell(const formats::Cell& cell,
                                              const base::AmountMarks& marks);
// The same, 0 for a text that holds no amount. Never fails.
base::Decimal parse_amount_string(std::string_view text);

// "amount \"{text}\" could not be read", the refusal of a cell that holds no amount.
std::string unreadable_amount(std::string_view text);
// The same for a typed cell: no value gives 0, a number keeps its own sign.
base::Decimal parse_amount_string(std::optional<double> number);
// A table cell: text cells by their text, number and boolean cells by their value,
// missing and date-time cells give 0.
base::Decimal parse_amount_string(const formats::Cell& cell);

// A type-column cell as the indicator rules read it: none for a missing cell, else
// the cell's shown text (a number counts by its text, so -1 reads "-1").
std::optional<std::string> type_value_of(const formats::Cell& cell);

// The direction an amount's own marker gives: "12.50 CR" or "12.50 C" income, "12.50 DR" or
// "12.50 D" expense (any letter case, the marker after the figure); none without one.
std::optional<Direction> amount_marker(std::string_view text);

// The indicator a row carries: its type cell's value when that gives a direction, else the
// marker of its amount cell ("CR" or "DR"), else "CR" when the row marks itself a credit
// (`marked_credit`, row_marks_credit), else the type cell's value as it is. Either cell
// may be absent.
std::optional<std::string> row_type_value(const formats::Cell* type_cell,
                                          const formats::Cell* amount_cell,
                                          bool marked_credit = false);

// True when a "+" before an amount marks a credit: some text cells of the amount column
// carry a "+" and none carries a minus or parentheses, so the file writes its other
// amounts without a sign.
bool plus_marks_credits(const formats::Table& table, std::size_t amount_column);

// True when a row marks itself a credit, whatever the flip: one of its cells, mapped or
// not, reads "CR" alone, or its amount carries a "+" in a file where that marks credits.
bool row_marks_credit(const std::vector<formats::Cell>& cells, const formats::Cell* amount_cell,
                      bool plus_is_credit);

// True when a type column names what kind of transaction each row is ("Sale", "Payment",
// "Return") rather than its side, over an amount column that writes its own signs: half of
// its filled cells or more give no direction, and some amount is below zero. Such a column
// decides no row's direction; the signs do ("Payment" on a card is money in, on a bank
// account money out). A column of sides with a rare other word keeps deciding.
bool type_column_names_kinds(const formats::Table& table, std::size_t type_column,
                             std::size_t amount_column);

// A column without a name (a blank header cell) that holds "CR" on some rows and nothing
// else marks a card file's credits; its name, or none.
std::optional<std::string> credit_marker_column(const formats::Table& table);

// "income", "expense" or none for a type-column value (substring tests, income
// words first, so "Online payment" is income; the whole cells "C", "K" and "Bij" are
// income, "D" and "Af" expense).
std::optional<Direction> determine_type_from_indicator(std::optional<std::string_view> value);

struct ResolvedType {
  Direction direction;
  DirectionSource source;
  bool operator==(const ResolvedType&) const = default;
};

// The type column decides when it is clear (the flip does not touch such a row);
// otherwise the sign does (below zero is an expense), swapped by the flip.
ResolvedType resolve_transaction_type(const base::Decimal& amount_decimal,
                                      std::optional<std::string_view> type_value,
                                      bool flip_signs = false);

// True when the upper-cased description holds one of PAYMENT_DESCRIPTION_PATTERNS.
bool _looks_like_payment(std::optional<std::string_view> description);

// One statement row as the sign-convention judgement sees it. `amount` is none when
// the cell did not read as a number; such rows are ignored. The description is a view of
// text the caller keeps alive for the judgement.
struct SignDetectionRow {
  std::optional<base::Decimal> amount;
  std::optional<std::string_view> description;
  std::optional<std::string> type_value;
};

struct SignConvention {
  bool inverted = false;
  std::string confidence;  // "column", "account_type", "shape" or "ambiguous"
  std::string direction_note;
  bool all_column = false;
};

// Judges from the whole file whether the flip should be pre-selected. `type_column`
// names the type column in the note; `account_kind` is "bank", "credit" or none. Rows the
// type column labels keep their direction; the rows it leaves undetermined are judged
// as a file of their own, so a card file that marks only its credits still gets the flip
// for its purchases. For
// a card account the rows decide: the flip is pre-selected only when more rows read as
// purchases written positive (a positive purchase, a negative payment) than as the
// ledger's own convention, and never for split debit and credit columns
// (`split_amounts`), which give each row its direction.
SignConvention detect_sign_convention(const std::vector<SignDetectionRow>& rows,
                                      std::optional<std::string_view> type_column,
                                      std::optional<std::string_view> account_kind,
                                      bool split_amounts = false);

}  // namespace statements
