/*
 * Turns the amount cells of a statement into decimals, settles for each row whether it is income
 * or expense, and judges whether the whole file writes its signs the other way round. For one row,
 * row_type_value picks the text that names a direction, and resolve_transaction_type takes that
 * text first and the amount's sign, flipped or not, only when the text says nothing. For a file,
 * detect_sign_convention counts its rows and gives the flip to pre-select with a note explaining
 * it. Both paths read words through determine_type_from_indicator, so a change there moves single
 * rows and the file's verdict together. Nothing is kept between calls.
 */
#include "statements/plan/amount_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "base/number_text.h"
#include "base/plural.h"
#include "base/text.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/number_text.h"

namespace statements {
namespace {

// Matched as substrings of lowercased text and tried before kExpenseWords, so a short entry such
// as "in" reaches far: a new entry here can take texts away from the expense words.
constexpr std::array<std::string_view, 7> kIncomeWords = {"credit", "cr", "income",  "deposit",
                                                          "in",     "+",  "positive"};
// Reached only by texts that hold none of the income words.
constexpr std::array<std::string_view, 8> kExpenseWords = {"debit", "dr", "expense",  "withdrawal",
                                                           "out",   "-",  "negative", "payment"};

constexpr std::string_view kFlipTail =
    ". Flip is pre-selected -- review the types below and untick it if this is wrong.";
constexpr std::string_view kNoFlipTail =
    "If the types below are reversed -- expenses showing as Income -- tick the flip box and the "
    "badges will update.";

struct NamedDirection {
  std::string_view text;
  Direction direction;
};

// Whole cells that name a direction but hold none of the words: one-letter codes (the
// German "S" and "H" of Soll and Haben among them) and the Dutch "Af" (out) and "Bij" (in).
constexpr NamedDirection kWholeCellIndicators[] = {
    {"c", Direction::Income},   {"k", Direction::Income},  {"h", Direction::Income},
    {"bij", Direction::Income}, {"d", Direction::Expense}, {"s", Direction::Expense},
    {"af", Direction::Expense}};

// '+' or '-' for an amount written with that sign wherever it stands ("$-5", "5-", a minus
// also as U+2212 or parentheses), 0 for one written without.
char written_sign(std::string_view cell) {
  // A minus is looked for before a plus, so a cell holding both counts as '-'. A parenthesis
  // counts only at the start: "(5.00)" gives '-', "5.00 (fee)" gives 0.
  const std::string_view text = trim_text(cell);
  if (text.find('-') != std::string_view::npos || text.starts_with('(') ||
      text.find("\xE2\x88\x92") != std::string_view::npos) {
    return '-';
  }
  return text.find('+') != std::string_view::npos ? '+' : 0;
}

bool is_credit_mark(std::string_view cell) {
  // The mark must be the whole cell, in either case; "12.50 CR" does not pass here and is left to
  // amount_marker.
  const std::string_view text = trim_text(cell);
  return text.size() == 2 && (text[0] == 'C' || text[0] == 'c') &&
         (text[1] == 'R' || text[1] == 'r');
}

bool is_missing_word(std::string_view lowered) {
  // Expects text already trimmed and lowercased; "NaN" would not match as it stands.
  return lowered.empty() || lowered == "nan" || lowered == "none";
}

// A "column" verdict: the type column decided at least one nonzero row.
SignConvention column_verdict(std::size_t labelled, std::size_t nonzero,
                              std::optional<std::string_view> type_column) {
  // Needs labelled <= nonzero, or the subtraction below wraps around; the caller counts labelled
  // rows only among the nonzero ones. With 10 nonzero rows and 7 labelled, the note speaks of 7
  // rows fixed by the column and 3 open to the flip.
  const std::string label(type_column.value_or("Debit/Credit"));
  SignConvention verdict;
  verdict.confidence = "column";
  verdict.all_column = labelled == nonzero;
  if (verdict.all_column) {
    verdict.direction_note = "This file carries a " + label +
                             " column, so each row's direction comes from that column and the "
                             "flip option does not apply.";
  } else {
    verdict.direction_note =
        "This file carries a " + label + " column. The " + std::to_string(labelled) +
        " rows it labels take their direction from it and the flip will not "
        "change them; the flip applies only to the " +
        std::to_string(nonzero - labelled) + " row(s) the column leaves undetermined.";
  }
  return verdict;
}

// Card rows of one kind on one side of zero: "27 charges below zero".
struct CardRows {
  std::size_t count;
  std::string_view noun;
  std::string_view side;
};

std::string card_rows_text(const CardRows& rows) {
  return base::count_of(static_cast<std::int64_t>(rows.count), rows.noun) + " " +
         std::string(rows.side);
}

// The rows that read a card's way, "27 charges below zero and 3 payments above zero", and
// how many read the other way.
std::string card_rows(const CardRows& purchases, const CardRows& payments, std::size_t other_way) {
  // The payments and the rows of the other way are named only when there are some, so the shortest
  // text is just "27 charges below zero".
  std::string text = card_rows_text(purchases);
  if (payments.count > 0) text += " and " + card_rows_text(payments);
  if (other_way > 0) text += ", " + std::to_string(other_way) + " the other way";
  return text;
}

// The rows whose type value gives no direction.
std::vector<SignDetectionRow> unlabelled_rows(const std::vector<SignDetectionRow>& rows) {
  // Uses the same test as the labelled count in detect_sign_convention, so that function's call on
  // these rows finds none labelled and does not call itself again. The two tests must stay alike.
  std::vector<SignDetectionRow> rest;
  for (const auto& row : rows) {
    if (!row.type_value || !determine_type_from_indicator(*row.type_value)) rest.push_back(row);
  }
  return rest;
}

}  // namespace

std::string_view to_string(Direction direction) {
  return direction == Direction::Income ? "income" : "expense";
}

std::string_view to_string(DirectionSource source) {
  return source == DirectionSource::Column ? "column" : "sign";
}

base::Decimal parse_amount_string(std::optional<double> number) {
  // NaN has to be caught before the conversion; like a missing number, and one from_double gives
  // no value for, it becomes zero.
  if (!number || std::isnan(*number)) return base::Decimal();
  return base::Decimal::from_double(*number).value_or(base::Decimal());
}

base::Decimal parse_amount_string(const formats::Cell& cell) {
  switch (cell.kind) {
    case formats::CellKind::Text:
      return parse_amount_string(std::string_view(cell.text));
    case formats::CellKind::Number:
    case formats::CellKind::Boolean:
      return parse_amount_string(std::optional<double>(cell.number));
    case formats::CellKind::Missing:
    case formats::CellKind::DateTime:
      break;
  }
  // Missing and date cells count as zero here, where read_amount_cell gives none for them.
  return base::Decimal();
}

std::optional<std::string> type_value_of(const formats::Cell& cell) {
  if (cell.is_missing()) return std::nullopt;
  return cell.to_string();
}

// A credit or debit mark outranks the written sign: a value of -5.00 marked as credit gives 5.00,
// and 5.00 marked as debit gives -5.00. Without a mark the value keeps its own sign.
std::optional<base::Decimal> read_amount_cell(std::string_view text,
                                              const base::AmountMarks& marks) {
  const auto read = base::read_amount(text, marks);
  if (!read) return std::nullopt;
  switch (read->mark) {
    case base::AmountMark::Credit:
      return read->value.abs();
    case base::AmountMark::Debit:
      return -read->value.abs();
    case base::AmountMark::None:
      break;
  }
  return read->value;
}

// `marks` matters only for text; a number cell is already parsed and is converted as it is. None
// means that no amount could be had, which callers can tell from a real zero.
std::optional<base::Decimal> read_amount_cell(const formats::Cell& cell,
                                              const base::AmountMarks& marks) {
  switch (cell.kind) {
    case formats::CellKind::Text:
      return read_amount_cell(std::string_view(cell.text), marks);
    case formats::CellKind::Number:
    case formats::CellKind::Boolean:
      if (std::isnan(cell.number)) return std::nullopt;
      return base::Decimal::from_double(cell.number);
    case formats::CellKind::Missing:
    case formats::CellKind::DateTime:
      break;
  }
  return std::nullopt;
}

std::string unreadable_amount(std::string_view text) {
  return "amount \"" + std::string(trim_text(text)) + "\" could not be read";
}

base::Decimal parse_amount_string(std::string_view cell) {
  // Unreadable text becomes zero and can no longer be told from a written zero; read_amount_cell
  // keeps the two apart.
  return read_amount_cell(cell).value_or(base::Decimal());
}

std::optional<Direction> amount_marker(std::string_view text) {
  // A direction mark ends in a letter ("12.50 CR", "(5.00 DR)"); most cells end in a digit.
  const std::string_view trimmed = base::trim(text);
  // A cheap screen that spares most cells the full read. The cast is needed because isalpha is
  // undefined for negative char values, which the bytes of UTF-8 text can be.
  if (trimmed.empty() ||
      !(std::isalpha(static_cast<unsigned char>(trimmed.back())) || trimmed.back() == ')'))
    return std::nullopt;
  const auto read = base::read_amount(text);
  if (!read || read->mark == base::AmountMark::None) return std::nullopt;
  return read->mark == base::AmountMark::Credit ? Direction::Income : Direction::Expense;
}

std::optional<std::string> row_type_value(const formats::Cell* type_cell,
                                          const formats::Cell* amount_cell, bool marked_credit) {
  std::optional<std::string> value = type_cell ? type_value_of(*type_cell) : std::nullopt;
  // Sources are tried from the most to the least specific: a type cell that gives a direction, a
  // mark inside the amount, then the row's credit mark. A "DR" in the amount therefore beats
  // marked_credit.
  if (determine_type_from_indicator(value)) return value;
  if (amount_cell != nullptr && amount_cell->is_text()) {
    if (const auto marker = amount_marker(amount_cell->text)) {
      // Handed back as a word so that determine_type_from_indicator reads it just like the text of
      // a type column.
      return std::string(*marker == Direction::Income ? "CR" : "DR");
    }
  }
  if (marked_credit) return std::string("CR");
  // A type value without a direction is still returned, so the row keeps its text and its
  // direction falls to the sign.
  return value;
}

bool plus_marks_credits(const formats::Table& table, std::size_t amount_column) {
  if (amount_column >= table.column_count()) return false;
  // True needs at least one plus and no minus among the text cells: "+50.00" and "20.00" give
  // true, and a further "-3.00" makes it false, since a file that writes both signs does not use
  // the plus as its only mark. Number cells carry no written sign and are passed over.
  bool plus = false;
  for (const auto& row : table.rows) {
    const formats::Cell& cell = row[amount_column];
    if (!cell.is_text()) continue;
    switch (written_sign(cell.text)) {
      case '+':
        plus = true;
        break;
      case '-':
        return false;
      default:
        break;
    }
  }
  return plus;
}

bool type_column_names_kinds(const formats::Table& table, std::size_t type_column,
                             std::size_t amount_column) {
  if (type_column >= table.column_count() || amount_column >= table.column_count()) return false;
  std::size_t filled = 0;
  std::size_t kinds = 0;
  bool negative = false;
  for (const auto& row : table.rows) {
    // A blank type cell counts neither as filled nor as a kind, so gaps in the column do not sway
    // the share.
    const std::optional<std::string> type = type_value_of(row[type_column]);
    if (type && !base::trim(*type).empty()) {
      ++filled;
      if (!determine_type_from_indicator(*type)) ++kinds;
    }
    const auto amount = read_amount_cell(row[amount_column], {});
    negative = negative || (amount && amount->is_negative());
  }
  // At least half of the filled cells must give no direction: of 10, 5 are enough (5 * 2 >= 10)
  // and 4 are not. An empty column would pass that test with 0 >= 0, which is why kinds > 0 is
  // asked too. Some amount must also be negative, so that the signs can tell the direction
  // instead.
  return negative && kinds * 2 >= filled && kinds > 0;
}

bool row_marks_credit(const std::vector<formats::Cell>& cells, const formats::Cell* amount_cell,
                      bool plus_is_credit) {
  // The plus counts only when the caller says that this file marks its credits so, the question
  // plus_marks_credits answers; a "CR" standing alone in any text cell of the row counts
  // regardless.
  if (plus_is_credit && amount_cell != nullptr && amount_cell->is_text() &&
      written_sign(amount_cell->text) == '+') {
    return true;
  }
  return std::any_of(cells.begin(), cells.end(), [](const formats::Cell& cell) {
    return cell.is_text() && is_credit_mark(cell.text);
  });
}

std::optional<std::string> credit_marker_column(const formats::Table& table) {
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    // Only columns with this placeholder name are considered; a column with a header of its own is
    // never taken, even if it holds nothing but "CR".
    if (!table.columns[column].starts_with("Unnamed: ")) continue;
    bool marks = false;
    bool only_marks = true;
    for (const auto& row : table.rows) {
      const formats::Cell& cell = row[column];
      const std::string text = cell.is_missing() ? "" : base::to_lower(trim_text(cell.to_string()));
      marks = marks || text == "cr";
      only_marks = only_marks && (text.empty() || text == "cr");
    }
    // Blank cells are allowed but one other text rules the column out, and a wholly blank column
    // fails for want of a mark. The first column that passes wins.
    if (marks && only_marks) return table.columns[column];
  }
  return std::nullopt;
}

// The order of the tests matters: missing words, whole-cell codes, whole words for a side, and
// only then substrings, which are the loosest.
std::optional<Direction> determine_type_from_indicator(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string text = base::to_lower(trim_text(*value));
  if (is_missing_word(text)) return std::nullopt;
  // As substrings these forms would match nothing.
  for (const NamedDirection& indicator : kWholeCellIndicators) {
    if (text == indicator.text) return indicator.direction;
  }
  // A whole cell that names a side in any language ("Soll", "Belastning", "Приход"): the
  // substring rules below would read "Belastning" as income for its "in".
  if (const auto side = side_of_word(text)) {
    return side == ColumnKind::Debit ? Direction::Expense : Direction::Income;
  }
  // Income comes first, so a text with words of both lists is income: at this point "credit card
  // payment" stops at "credit" and "payment" is never tried.
  if (base::contains_any(text, kIncomeWords)) return Direction::Income;
  if (base::contains_any(text, kExpenseWords)) return Direction::Expense;
  return std::nullopt;
}

ResolvedType resolve_transaction_type(const base::Decimal& amount_decimal,
                                      std::optional<std::string_view> type_value, bool flip_signs) {
  // A direction from the column is final; flip_signs does not touch it.
  if (const auto from_column = determine_type_from_indicator(type_value)) {
    return {*from_column, DirectionSource::Column};
  }
  // The flip swaps the meaning of the sign: -5.00 is an expense unflipped and income flipped, 5.00
  // the reverse.
  const bool expense = amount_decimal.is_negative() != flip_signs;
  return {expense ? Direction::Expense : Direction::Income, DirectionSource::Sign};
}

bool _looks_like_payment(std::optional<std::string_view> description) {
  // The description is uppercased and the patterns are compared as they stand, so a pattern with a
  // lowercase letter would never match.
  const std::string upper = base::to_upper_full(description.value_or(""));
  for (const auto pattern : PAYMENT_DESCRIPTION_PATTERNS) {
    if (upper.find(pattern) != std::string::npos) return true;
  }
  return false;
}

SignConvention detect_sign_convention(const std::vector<SignDetectionRow>& rows,
                                      std::optional<std::string_view> type_column,
                                      std::optional<std::string_view> account_kind,
                                      bool split_amounts) {
  // Verdicts are tried in order, the first that fits returning: type column, split debit and
  // credit columns, credit account, the shape of the signs, and last no finding.
  std::size_t nonzero = 0;
  std::size_t labelled = 0;
  std::size_t positive = 0;
  // Rows that read like a card written with its purchases positive (a positive purchase,
  // a negative payment), and rows that read like the ledger's own convention.
  std::size_t purchases_positive = 0;
  std::size_t ledger_convention = 0;
  std::size_t payments_above = 0;  // of the ledger's convention
  std::size_t payments_below = 0;  // of the purchases written positive
  const SignDetectionRow* first_payment = nullptr;
  // Rows the column marks as debits, and rows it leaves unmarked that carry a minus.
  std::size_t marked_debits = 0;
  std::size_t unmarked_negative = 0;
  for (const auto& row : rows) {
    // Rows without an amount or with zero show no sign, so they stay out of every count, and all
    // shares below are of nonzero rows.
    if (!row.amount || row.amount->is_zero()) continue;
    ++nonzero;
    const auto marked = row.type_value ? determine_type_from_indicator(*row.type_value)
                                       : std::optional<Direction>();
    if (marked) ++labelled;
    if (marked == Direction::Expense) ++marked_debits;
    if (!marked && row.amount->is_negative()) ++unmarked_negative;
    const bool payment = _looks_like_payment(row.description);
    const bool above_zero = !row.amount->is_negative();
    if (above_zero) ++positive;
    // True for a positive purchase and a negative payment, false for a negative purchase and a
    // positive payment. Each nonzero row thus falls into exactly one of the two counts.
    if (above_zero != payment) {
      ++purchases_positive;
      payments_below += payment;
    } else {
      ++ledger_convention;
      payments_above += payment;
    }
    if (!above_zero && payment && first_payment == nullptr) first_payment = &row;
  }
  if (labelled > 0) {
    SignConvention verdict = column_verdict(labelled, nonzero, type_column);
    // With every nonzero row labelled, a flip would change nothing, so the signs are not examined.
    if (verdict.all_column) return verdict;
    // The column's silence is no verdict on its rows: a card file that marks only its
    // payments still writes its purchases positive.
    const SignConvention rest =
        detect_sign_convention(unlabelled_rows(rows), type_column, account_kind, split_amounts);
    // A file that marks its credits alone and writes no minus: its other rows are debits.
    const bool debits_unmarked = !split_amounts && marked_debits == 0 && unmarked_negative == 0;
    // A flip found in the unlabelled rows brings its own confidence and reason; otherwise the
    // verdict stays "column" unless the next case applies.
    if (rest.inverted) {
      verdict.inverted = true;
      verdict.confidence = rest.confidence;
      verdict.direction_note += " " + rest.direction_note;
    } else if (debits_unmarked) {
      // Say 3 rows are marked "CR" and 7 positive ones are blank: unflipped,
      // resolve_transaction_type would make those 7 income. The flip makes them expenses, while
      // the 3 keep the column's direction.
      verdict.inverted = true;
      verdict.confidence = "shape";
      verdict.direction_note +=
          " The rows it leaves unmarked carry no minus, so they read as debits" +
          std::string(kFlipTail);
    }
    return verdict;
  }

  SignConvention verdict;
  // Reached only when no row has a label. The direction is already settled by which column held
  // the amount, so the signs are not judged even for a credit account.
  if (split_amounts) {
    verdict.confidence = "column";
    verdict.direction_note =
        "This file carries Debit and Credit columns, so each row's direction comes from its "
        "column and nothing is pre-selected. " +
        std::string(kNoFlipTail);
    return verdict;
  }
  if (account_kind == "credit" && nonzero > 0) {
    // The kind says whose statement it is, not how it writes its signs: the rows decide.
    // A card export that already writes charges negative (and payments positive) is in the
    // ledger's own convention, and flipping it would store every purchase as income.
    if (purchases_positive <= ledger_convention) {
      // A tie also lands here and leaves the flip off. With 27 negative charges, 3 positive
      // payments and 1 row the other way, 1 <= 30, and the charges named are 30 - 3 = 27.
      verdict.confidence = "shape";
      verdict.direction_note =
          "You marked this account as a credit card, but this file already writes its charges "
          "as negative amounts: " +
          card_rows({ledger_convention - payments_above, "charge", "below zero"},
                    {payments_above, "payment", "above zero"}, purchases_positive) +
          ", so nothing is pre-selected. " + std::string(kNoFlipTail);
      return verdict;
    }
    // The subtraction in the note cannot wrap, since payments_below is counted only among
    // purchases_positive.
    verdict.inverted = true;
    verdict.confidence = "account_type";
    verdict.direction_note =
        "You marked this account as a credit card, and this file writes its purchases as "
        "positive amounts: " +
        card_rows({purchases_positive - payments_below, "purchase", "above zero"},
                  {payments_below, "payment", "below zero"}, ledger_convention) +
        std::string(kFlipTail);
    return verdict;
  }
  // Many positive rows alone prove little, as deposits look the same; a negative row that reads
  // like a payment is required too. The share is compared in whole tenths, which avoids rounding:
  // 18 positive of 20 sets 180 against 20 times the constant.
  if (nonzero > 0 && first_payment != nullptr &&
      positive * 10 >= INVERTED_POSITIVE_SHARE_TENTHS * nonzero) {
    verdict.inverted = true;
    verdict.confidence = "shape";
    verdict.direction_note =
        "This file looks like an inverted credit-card export: " + std::to_string(positive) +
        " of " + std::to_string(nonzero) + " amounts are positive, and a negative row reads \"" +
        std::string(first_payment->description.value_or("")) + "\"" + std::string(kFlipTail);
    return verdict;
  }
  // Also the outcome for a file with no nonzero amounts, because both sign checks above require at
  // least one.
  verdict.confidence = "ambiguous";
  verdict.direction_note =
      "Nothing about this file's signs is unusual, so nothing is pre-selected. " +
      std::string(kNoFlipTail);
  return verdict;
}

}  // namespace statements
