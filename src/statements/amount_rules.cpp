/*
 * Reads amount cells as decimals, decides whether a row is income or expense, and judges from a
 * whole file whether its signs should be flipped. For one row, a recognised type value beats the
 * sign, and the flip touches only rows decided by sign. detect_sign_convention uses the same
 * indicator test as resolve_transaction_type, so its count of labelled rows agrees with how those
 * rows are later resolved. It only proposes a flip and writes the note that explains it; applying
 * the flip is left to the flip_signs argument.
 */
#include "statements/amount_rules.h"

#include <array>
#include <cmath>

#include "base/text.h"
#include "core/money_input.h"
#include "statements/number_text.h"

namespace statements {
namespace {

// Both lists must stay in lower case, since the text is lowered before it is compared.
constexpr std::array<std::string_view, 7> kIncomeWords = {"credit", "cr", "income",  "deposit",
                                                          "in",     "+",  "positive"};
constexpr std::array<std::string_view, 8> kExpenseWords = {"debit", "dr", "expense",  "withdrawal",
                                                           "out",   "-",  "negative", "payment"};

// Begins with a full stop because it completes an unfinished sentence, whereas kNoFlipTail is a
// sentence of its own and needs the text before it to end with a stop and a blank.
constexpr std::string_view kFlipTail =
    ". Flip is pre-selected -- review the types below and untick it if this is wrong.";
constexpr std::string_view kNoFlipTail =
    "If the types below are reversed -- expenses showing as Income -- tick the flip box and the "
    "badges will update.";

// Expects text already trimmed and lowered, so "NaN" and "None" are caught as well.
bool is_missing_word(std::string_view lowered) {
  return lowered.empty() || lowered == "nan" || lowered == "none";
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
  for (const auto word : words) {
    if (text.find(word) != std::string_view::npos) return true;
  }
  return false;
}

// A "column" verdict: the type column decided at least one nonzero row.
SignConvention column_verdict(std::size_t labelled, std::size_t nonzero,
                              std::optional<std::string_view> type_column) {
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

}  // namespace

std::string_view to_string(Direction direction) {
  return direction == Direction::Income ? "income" : "expense";
}

std::string_view to_string(DirectionSource source) {
  return source == DirectionSource::Column ? "column" : "sign";
}

// A missing number, NaN and a double that Decimal cannot take all give a default Decimal, so
// callers cannot tell an unreadable amount from an empty one.
base::Decimal parse_amount_string(std::optional<double> number) {
  if (!number || std::isnan(*number)) return base::Decimal();
  return base::Decimal::from_double(*number).value_or(base::Decimal());
}

base::Decimal parse_amount_string(const formats::Cell& cell) {
  switch (cell.kind) {
    case formats::CellKind::Text:
      return parse_amount_string(std::string_view(cell.text));
    case formats::CellKind::Number:
    // A boolean is read through the same numeric field as a number.
    case formats::CellKind::Boolean:
      return parse_amount_string(std::optional<double>(cell.number));
    case formats::CellKind::Missing:
    case formats::CellKind::DateTime:
      break;
  }
  return base::Decimal();
}

// Keeps a missing cell apart from an empty text, although determine_type_from_indicator answers
// none for both.
std::optional<std::string> type_value_of(const formats::Cell& cell) {
  if (cell.is_missing()) return std::nullopt;
  return cell.to_string();
}

base::Decimal parse_amount_string(std::string_view cell) {
  return core::read_amount_text(cell).value_or(base::Decimal());
}

std::optional<Direction> determine_type_from_indicator(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string text = base::to_lower(trim_text(*value));
  if (is_missing_word(text)) return std::nullopt;
  // The one-letter forms some banks write; as substrings they would match nothing.
  if (text == "c") return Direction::Income;
  if (text == "d") return Direction::Expense;
  // Words match anywhere in the text, so "Direct Deposit" is income. The income list is tried
  // first, which settles texts that hold words from both: "credit payment" is income.
  if (contains_any(text, kIncomeWords)) return Direction::Income;
  if (contains_any(text, kExpenseWords)) return Direction::Expense;
  return std::nullopt;
}

ResolvedType resolve_transaction_type(const base::Decimal& amount_decimal,
                                      std::optional<std::string_view> type_value, bool flip_signs) {
  if (const auto from_column = determine_type_from_indicator(type_value)) {
    return {*from_column, DirectionSource::Column};
  }
  // Without a flip a negative amount is an expense; with it a positive one is. So -4.50 is an
  // expense unflipped and income flipped, and 4.50 the reverse.
  const bool expense = amount_decimal.is_negative() != flip_signs;
  return {expense ? Direction::Expense : Direction::Income, DirectionSource::Sign};
}

// The description is put in upper case and the patterns are compared as they are, so a pattern
// must be in upper case to match. A missing description is searched as empty text.
bool _looks_like_payment(std::optional<std::string_view> description) {
  const std::string upper = base::to_upper_full(description.value_or(""));
  for (const auto pattern : PAYMENT_DESCRIPTION_PATTERNS) {
    if (upper.find(pattern) != std::string::npos) return true;
  }
  return false;
}

// Counts the rows once, then tries the verdicts from strongest evidence to weakest: type column,
// split columns, account kind, shape of the signs. The order matters, because each return keeps
// the weaker tests from overruling it.
SignConvention detect_sign_convention(const std::vector<SignDetectionRow>& rows,
                                      std::optional<std::string_view> type_column,
                                      std::optional<std::string_view> account_kind,
                                      bool split_amounts) {
  std::size_t nonzero = 0;
  std::size_t labelled = 0;
  std::size_t positive = 0;
  bool positive_payment = false;
  const SignDetectionRow* first_payment = nullptr;
  for (const auto& row : rows) {
    // Zero and absent amounts have no direction to show, so they are left out of every count, even
    // when their type cell is filled.
    if (!row.amount || row.amount->is_zero()) continue;
    ++nonzero;
    if (row.type_value && determine_type_from_indicator(*row.type_value)) ++labelled;
    if (!row.amount->is_negative()) {
      ++positive;
      positive_payment = positive_payment || _looks_like_payment(row.description);
    } else if (first_payment == nullptr && _looks_like_payment(row.description)) {
      // Points into `rows`, which outlives its use here; the description is copied into the note
      // before returning.
      first_payment = &row;
    }
  }
  if (labelled > 0) return column_verdict(labelled, nonzero, type_column);

  SignConvention verdict;
  // Reached only when no type value was recognised. Unlike column_verdict this does not set
  // all_column, and its note still offers the flip.
  if (split_amounts) {
    verdict.confidence = "column";
    verdict.direction_note =
        "This file carries Debit and Credit columns, so each row's direction comes from its "
        "column and nothing is pre-selected. " +
        std::string(kNoFlipTail);
    return verdict;
  }
  const std::size_t negative = nonzero - positive;
  if (account_kind == "credit") {
    // A card export that already writes charges negative (and payments positive) is in
    // the ledger's own convention: flipping it would store every purchase as income. The
    // person said it is a card, so the rows need only contradict that, not prove a shape:
    // most rows negative, and a positive one, if any, reading like a payment.
    const bool ledger_convention =
        nonzero > 0 && negative * 2 > nonzero && (positive == 0 || positive_payment);
    if (ledger_convention) {
      verdict.confidence = "shape";
      verdict.direction_note =
          "You marked this account as a credit card, but this file already writes its charges "
          "as negative amounts: " +
          std::to_string(negative) + " of " + std::to_string(nonzero) +
          " amounts are negative, so nothing is pre-selected. " + std::string(kNoFlipTail);
      return verdict;
    }
    verdict.inverted = true;
    verdict.confidence = "account_type";
    verdict.direction_note =
        "You marked this account as a credit card, so purchases are read as charges" +
        std::string(kFlipTail);
    return verdict;
  }
  // Needs both a large share of positives and a negative row that reads like a payment, since
  // mostly positive amounts alone could be an account with many deposits. Multiplying both sides
  // keeps the test in whole numbers: 9 positives of 10 compare 90 with ten times the constant.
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
  verdict.confidence = "ambiguous";
  verdict.direction_note =
      "Nothing about this file's signs is unusual, so nothing is pre-selected. " +
      std::string(kNoFlipTail);
  return verdict;
}

}  // namespace statements
