/*
 * Pins how a statement row gets its amount and its direction. Text or a typed cell is parsed to a
 * decimal, a type cell or a marker on the amount may name a side, and the sign decides where
 * neither does, turned round by the flip. Over a whole file, the detector weighs the type column,
 * the account kind and the pattern of signs to say whether the flip starts ticked, and explains
 * itself in a note. The last tests cover the helpers that choose which column or cell may speak
 * for direction. Most tests are tables of cases run by one loop, and the notes given there are
 * compared word for word.
 */
#include "statements/plan/amount_rules.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace statements {
namespace {

using base::Decimal;

// The last separator decides the reading: "1.234,56" ends in a comma with two digits, so the point
// groups and the result is 1234.56, while the single comma of "1,234" has three digits after it
// and groups. Signs do not cancel out: "--5" stays -5. A trailing marker outranks a sign, so
// "-1,234.56cr" comes out positive.
TEST(ParseAmountString, TextForms) {
  const struct {
    // Non-ASCII signs are written as UTF-8 bytes in a literal of their own. A hex escape swallows
    // every hex digit that follows it, so joining "\xA3" to "50.00" would make one oversized
    // escape instead of a pound sign and a figure.
    const char* text;
    // Built into a Decimal from text, so no binary rounding enters the expectation. Equality has
    // to go by value and not by trailing zeros: "+12.50" is expected as "12.5", but "12.50 CR" as
    // "12.50".
    const char* expected;
  } cases[] = {
      {"(123.45)", "-123.45"},
      {"-$89.35", "-89.35"},
      {"$-89.35", "-89.35"},
      {"--5", "-5"},
      {"\xC2\xA3"
       "50.00",
       "50"},
      {"\xE2\x82\xAC"
       "61.98",
       "61.98"},
      {"1,234.56", "1234.56"},
      {"1,234", "1234"},
      {"61,98", "61.98"},
      {"1.234,56", "1234.56"},
      {",50", "0.5"},
      // One or two digits after the last comma are a decimal comma: a thousands group
      // has three.
      {"12,5", "12.5"},
      {"-10,7", "-10.7"},
      {"5,5", "5.5"},
      {"-1.234,5", "-1234.5"},
      {"1.234.567,8", "1234567.8"},
      {"\xE2\x88\x92"
       "5,00",
       "-5.00"},
      {"1 234,56", "1234.56"},
      {"1\xC2\xA0"
       "234,56",
       "1234.56"},
      {"+ \xC2\xA3"
       "1,234.56",
       "1234.56"},
      {"-$2,422.24", "-2422.24"},
      // A comma that fits no reading is no amount (a row error), never another figure.
      {"1,2345", "0"},
      {"12,34,56", "0"},
      {"1.23,45", "0"},
      {"1234.5,6", "0"},
      {"+12.50", "12.5"},
      // A trailing marker gives the direction; the figure is kept.
      {"12.50 CR", "12.50"},
      {"12.50 DR", "-12.50"},
      {"-1,234.56cr", "1234.56"},
      {"CR", "0"},
      {"SCR", "0"},
      // A currency code is a currency mark, before or after the figure.
      {"USD 12", "12"},
      // Signs, currency signs and blanks at either end never change how the separators read.
      {"5-", "-5"},
      {"+50,00", "50.00"},
      {"50,00-", "-50.00"},
      {"-2,90", "-2.90"},
      {"+ \xC2\xA3"
       "1,100.00",
       "1100.00"},
      {"\xE2\x82\xAC"
       "61,98",
       "61.98"},
      {"61,98 \xE2\x82\xAC", "61.98"},
      {"$ -4.50", "-4.50"},
      {"+-", "0"},
      {"", "0"},
      {"  ", "0"},
      {"NaN", "0"},
      {"none", "0"},
      {"-$1,234.56", "-1234.56"},
      {" 42 ", "42"},
      {"1e3", "1000"},
      // Non-finite and out-of-range texts are no amounts.
      {"inf", "0"},
      {"-Infinity", "0"},
      {"1e999", "0"},
      {"-nan", "0"},
  };
  for (const auto& c : cases) {
    // The explicit string_view selects the text overload; the next test calls the same name with
    // cells and optional doubles. Unreadable text comes back as 0, so this result alone cannot
    // tell "none" from a written zero.
    EXPECT_EQ(parse_amount_string(std::string_view(c.text)), Decimal(c.expected)) << c.text;
  }
}

// A text cell follows the same rules as plain text, so "(12.50)" is negative here too. A missing
// cell gives 0, just as an empty string does.
TEST(ParseAmountString, TypedCells) {
  EXPECT_EQ(parse_amount_string(formats::Cell::missing_cell()), Decimal(0));
  EXPECT_EQ(parse_amount_string(formats::Cell::number_cell(-5, "-5", true)), Decimal(-5));
  // The double 0.1 is not exactly one tenth, yet the result must equal the decimal 0.1. A
  // conversion that carried over the double's full binary expansion would fail here.
  EXPECT_EQ(parse_amount_string(formats::Cell::number_cell(0.1, "0.1", false)), Decimal("0.1"));
  EXPECT_EQ(parse_amount_string(formats::Cell::text_cell("(12.50)")), Decimal("-12.50"));
  // A double can hold NaN or infinity, which no decimal amount can stand for. Both become 0, in
  // line with the texts "NaN" and "inf" above.
  EXPECT_EQ(parse_amount_string(std::optional<double>(std::nan(""))), Decimal(0));
  EXPECT_EQ(parse_amount_string(std::optional<double>(std::numeric_limits<double>::infinity())),
            Decimal(0));
}

// Income words are looked for before expense words: "Credit card payment" holds both "credit" and
// "payment" and is income, and "Online payment" is income through the "in" inside "Online".
// Whole-cell words must be tried before these substrings, or "Belastning" would turn into income
// the same way. Case and surrounding blanks do not count.
TEST(DetermineTypeFromIndicator, SubstringRulesIncomeFirst) {
  const struct {
    // An absent cell, an empty one and a word that names no side all give nullopt, which leaves
    // the direction to the amount's sign.
    std::optional<std::string_view> value;
    std::optional<Direction> expected;
  } cases[] = {
      {" Debit ", Direction::Expense},
      {" DR ", Direction::Expense},
      {"Withdrawal", Direction::Expense},
      {"Transfer out", Direction::Expense},
      {"Payment", Direction::Expense},
      {"-1", Direction::Expense},
      {"Credit", Direction::Income},
      {"cr", Direction::Income},
      {"+", Direction::Income},
      {"Deposit", Direction::Income},
      {"Online payment", Direction::Income},
      {"Credit card payment", Direction::Income},
      // The one-letter forms, as whole cells only.
      {" D ", Direction::Expense},
      {"c", Direction::Income},
      {"K", Direction::Income},
      {"Bij", Direction::Income},
      {" Af ", Direction::Expense},
      {"S", Direction::Expense},
      {"H", Direction::Income},
      // A whole cell that is a debit or credit word of another language; "Belastning"
      // and "Udbetaling" hold "in" but pay out.
      {"Soll", Direction::Expense},
      {"HABEN", Direction::Income},
      {"Belastning", Direction::Expense},
      {"Udbetaling", Direction::Expense},
      {"Addebito", Direction::Expense},
      {"Abono", Direction::Income},
      {"Расход", Direction::Expense},
      {"Приход", Direction::Income},
      {"出金", Direction::Expense},
      {"入金", Direction::Income},
      {"Purchase", std::nullopt},
      {"Fee", std::nullopt},
      {"Sale", std::nullopt},
      {"1", std::nullopt},
      {"", std::nullopt},
      {"nan", std::nullopt},
      {"None", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(determine_type_from_indicator(c.value), c.expected) << c.value.value_or("<none>");
  }
}

TEST(ResolveTransactionType, ColumnBeatsSignAndFlip) {
  using enum Direction;
  using enum DirectionSource;
  // Zero counts as income until the flip turns it into an expense. The parentheses around
  // ResolvedType keep the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(resolve_transaction_type(0, std::nullopt), (ResolvedType{Income, Sign}));
  EXPECT_EQ(resolve_transaction_type(0, std::nullopt, true), (ResolvedType{Expense, Sign}));
  // With the flip on, the sign of 12.00 would give Expense as well, so it is the source, Column,
  // that proves the label decided and the flip was not consulted.
  EXPECT_EQ(resolve_transaction_type(Decimal("12.00"), "Debit", true),
            (ResolvedType{Expense, Column}));
  // "Purchase" names no side, so the sign decides: -3 is an expense, and the flip makes it income.
  // The next line is the same row without the flip.
  EXPECT_EQ(resolve_transaction_type(-3, "Purchase", true), (ResolvedType{Income, Sign}));
  EXPECT_EQ(resolve_transaction_type(-3, "Purchase"), (ResolvedType{Expense, Sign}));
  // A number in a type column is handed on as its text, because "-1" is a form that the indicator
  // rules read as an expense.
  EXPECT_EQ(type_value_of(formats::Cell::number_cell(-1, "-1", true)), "-1");
  EXPECT_EQ(type_value_of(formats::Cell::missing_cell()), std::nullopt);
}

// Positive rows come first, so rows[0] is an unlabelled 25.00 whenever positive is above zero;
// later tests put a label on it by that index. With negative at 0, negative_desc is not used.
std::vector<SignDetectionRow> rows_with(int positive, int negative, const char* negative_desc) {
  std::vector<SignDetectionRow> rows;
  for (int i = 0; i < positive; ++i) rows.push_back({Decimal("25.00"), "GROCERY", std::nullopt});
  for (int i = 0; i < negative; ++i) rows.push_back({Decimal("-100"), negative_desc, std::nullopt});
  return rows;
}

// The note for a file that gives no evidence either way. It is compared whole, so a change of
// wording in the detector has to be made here too.
constexpr const char* kAmbiguousNote =
    "Nothing about this file's signs is unusual, so nothing is pre-selected. If the types below "
    "are reversed -- expenses showing as Income -- tick the flip box and the badges will update.";

// The shape verdict needs both signals: nine positives in ten and a negative row that reads like a
// payment. Eight in ten fails, and so does nine in ten with "GROCERY STORE" as the negative row. A
// credit account needs less, since 5 against 2 is enough. Zero and unreadable amounts are no
// evidence.
TEST(DetectSignConvention, Verdicts) {
  const struct {
    const char* name;
    std::vector<SignDetectionRow> rows;
    std::optional<std::string_view> account_kind;
    bool inverted;
    const char* confidence;
    const char* note;
  } cases[] = {
      {"empty", {}, std::nullopt, false, "ambiguous", kAmbiguousNote},
      {"zero and unreadable",
       {{Decimal(0), "A", std::nullopt}, {std::nullopt, "PAYMENT", std::nullopt}},
       std::nullopt,
       false,
       "ambiguous",
       kAmbiguousNote},
      {"shape 9 of 10", rows_with(9, 1, "PAYMENT - THANK YOU"), "bank", true, "shape",
       "This file looks like an inverted credit-card export: 9 of 10 amounts are positive, and a "
       "negative row reads \"PAYMENT - THANK YOU\". Flip is pre-selected -- review the types "
       "below and untick it if this is wrong."},
      {"8 of 10", rows_with(8, 2, "PAYMENT - THANK YOU"), std::nullopt, false, "ambiguous",
       kAmbiguousNote},
      {"no payment row", rows_with(9, 1, "GROCERY STORE"), std::nullopt, false, "ambiguous",
       kAmbiguousNote},
      {"credit account", rows_with(5, 2, "GROCERY STORE"), "credit", true, "account_type",
       "You marked this account as a credit card, and this file writes its purchases as "
       "positive amounts: 5 purchases above zero, 2 the other way. Flip is pre-selected -- review "
       "the "
       "types below and untick it if this is wrong."},
      {"credit account, nothing to read", {}, "credit", false, "ambiguous", kAmbiguousNote},
  };
  for (const auto& c : cases) {
    const auto verdict = detect_sign_convention(c.rows, std::nullopt, c.account_kind);
    EXPECT_EQ(verdict.inverted, c.inverted) << c.name;
    EXPECT_EQ(verdict.confidence, c.confidence) << c.name;
    EXPECT_EQ(verdict.direction_note, c.note) << c.name;
    // No row here has a type value. The empty list matters most: it must not count as fully
    // labelled merely because it holds no unlabelled row.
    EXPECT_FALSE(verdict.all_column) << c.name;
  }
}

// The steps share and change one list, so their order matters. It starts as 25.00 labelled Debit,
// 25.00 without a label, and a zero labelled Credit. The zero is not counted, which leaves one
// labelled row and one undetermined row, the two counts in the note.
TEST(DetectSignConvention, TypeColumnComesBeforeAccountKind) {
  std::vector<SignDetectionRow> rows = rows_with(2, 0, "");
  rows[0].type_value = "Debit";
  rows.push_back({Decimal(0), "zero rows do not count", "Credit"});
  const std::string partial_note =
      "This file carries a Credit or Debit column. The 1 rows it labels take their direction "
      "from it and the flip will not change them; the flip applies only to the 1 row(s) the "
      "column leaves undetermined.";
  const auto partial = detect_sign_convention(rows, "Credit or Debit", "bank");
  EXPECT_FALSE(partial.inverted);
  EXPECT_EQ(partial.confidence, "column");
  EXPECT_FALSE(partial.all_column);
  EXPECT_EQ(partial.direction_note, partial_note);

  // The rows the column leaves undetermined are judged on their own: a card's purchases.
  const auto card = detect_sign_convention(rows, "Credit or Debit", "credit");
  EXPECT_TRUE(card.inverted);
  EXPECT_EQ(card.confidence, "account_type");
  EXPECT_FALSE(card.all_column);
  // The two explanations are joined, the column's first. One undetermined row gives the singular
  // "1 purchase", and with nothing below zero the phrase "the other way" drops out.
  EXPECT_EQ(card.direction_note,
            partial_note +
                " You marked this account as a credit card, and this file writes its purchases "
                "as positive amounts: 1 purchase above zero. Flip is pre-selected -- "
                "review the types below and untick it if this is wrong.");

  // A file that marks its credits alone and writes no minus: its other rows are debits.
  std::vector<SignDetectionRow> credits_marked = rows_with(2, 0, "");
  credits_marked[0].type_value = "CR";
  const auto debits = detect_sign_convention(credits_marked, std::nullopt, std::nullopt);
  EXPECT_TRUE(debits.inverted);
  EXPECT_EQ(debits.confidence, "shape");
  // One minus shows that the file does sign its debits, so an unmarked positive row can no longer
  // be taken for one and the flip is not pre-selected.
  credits_marked.push_back({Decimal("-4.50"), "a minus of its own", std::nullopt});
  EXPECT_FALSE(detect_sign_convention(credits_marked, std::nullopt, std::nullopt).inverted);

  // Now both non-zero rows resolve, Debit and CR, so the flip has nothing left to act on. No
  // column name is passed, and the note falls back to the general "Debit/Credit column".
  rows[1].type_value = "CR";
  const auto all = detect_sign_convention(rows, std::nullopt, std::nullopt);
  EXPECT_TRUE(all.all_column);
  EXPECT_EQ(all.direction_note,
            "This file carries a Debit/Credit column, so each row's direction comes from that "
            "column and the flip option does not apply.");

  // A type column that resolves on no row counts for nothing.
  for (auto& row : rows) row.type_value = "Purchase";
  EXPECT_EQ(detect_sign_convention(rows, "Type", "credit").confidence, "account_type");
}

// A card export in the ledger's own convention (charges negative, payments positive) must not
// have the flip pre-selected by the account kind: the rows decide. Split columns never do.
TEST(DetectSignConvention, CardAccountKindGivesWayToTheRows) {
  // Builds the given number of -12.00 charges, then one row of +30 for each description. The
  // counts and the descriptions are thus all that differs between the cases.
  const auto card_rows = [](int charges, std::vector<const char*> positive) {
    std::vector<SignDetectionRow> rows;
    for (int i = 0; i < charges; ++i) rows.push_back({Decimal("-12.00"), "GROCER", std::nullopt});
    for (const char* description : positive) rows.push_back({Decimal("30"), description, {}});
    return rows;
  };
  const std::string kept =
      "You marked this account as a credit card, and this file writes its purchases as positive "
      "amounts: 2 purchases above zero, 1 the other way. Flip is pre-selected -- review the types "
      "below and "
      "untick it if this is wrong.";
  const struct {
    const char* name;
    std::vector<SignDetectionRow> rows;
    // Passed as the detector's last argument. The two cases "charges positive" and "split columns"
    // have the same rows and differ only in this flag, which alone turns the verdict from flipped
    // to not flipped.
    bool split;
    bool inverted;
    const char* confidence;
    // Empty means the note is not checked for that case, only the verdict and its confidence.
    std::string note;
  } cases[] = {
      {"charges negative, payment positive", card_rows(2, {"PAYMENT RECEIVED - THANK YOU"}), false,
       false, "shape",
       "You marked this account as a credit card, but this file already writes its charges as "
       "negative amounts: 2 charges below zero and 1 payment above zero, so nothing is "
       "pre-selected. If the types "
       "below are reversed -- expenses showing as Income -- tick the flip box and the badges will "
       "update."},
      {"charges only", card_rows(3, {}), false, false, "shape", ""},
      {"a refund beside the payment", card_rows(5, {"REFUND SHOES", "AUTOPAY"}), false, false,
       "shape", ""},
      {"one refund among charges", card_rows(9, {"REFUND SHOES"}), false, false, "shape", ""},
      {"payments positive", card_rows(2, {"AUTOPAY", "AUTOPAY"}), false, false, "shape", ""},
      {"as many one way as the other", card_rows(1, {"GROCER"}), false, false, "shape", ""},
      {"charges positive", card_rows(1, {"GROCER", "GROCER"}), false, true, "account_type", kept},
      {"split columns", card_rows(1, {"GROCER", "GROCER"}), true, false, "column",
       "This file carries Debit and Credit columns, so each row's direction comes from its column "
       "and nothing is pre-selected. If the types below are reversed -- expenses showing as Income "
       "-- tick the flip box and the badges will update."},
  };
  for (const auto& c : cases) {
    const auto verdict = detect_sign_convention(c.rows, std::nullopt, "credit", c.split);
    EXPECT_EQ(verdict.inverted, c.inverted) << c.name;
    EXPECT_EQ(verdict.confidence, c.confidence) << c.name;
    if (!c.note.empty()) {
      EXPECT_EQ(verdict.direction_note, c.note) << c.name;
    }
    EXPECT_FALSE(verdict.all_column) << c.name;
  }
  // Split columns leave the shape test out too.
  EXPECT_FALSE(
      detect_sign_convention(rows_with(9, 1, "PAYMENT"), std::nullopt, "bank", true).inverted);
}

// A nameless column of "CR" marks is a card file's type column; any other text, or a named
// column, is not.
TEST(CreditMarkerColumn, OnlyNamelessColumnsOfMarks) {
  // An empty mark becomes a missing cell and not a cell with empty text, as a blank in a file's
  // column would be.
  const auto table = [](std::vector<std::string> columns, std::vector<const char*> marks) {
    formats::Table t;
    t.columns = std::move(columns);
    for (const char* mark : marks) {
      t.rows.push_back({formats::Cell::text_cell("1.00"),
                        *mark ? formats::Cell::text_cell(mark) : formats::Cell::missing_cell()});
    }
    return t;
  };
  // Blank cells between the marks are allowed, and " cr " counts despite its case and blanks. A
  // single other text, as in the next check, rules the column out, and a column with no marks at
  // all has nothing to show.
  EXPECT_EQ(credit_marker_column(table({"Amount", "Unnamed: 1"}, {"CR", "", " cr "})),
            "Unnamed: 1");
  EXPECT_EQ(credit_marker_column(table({"Amount", "Unnamed: 1"}, {"CR", "x"})), std::nullopt);
  EXPECT_EQ(credit_marker_column(table({"Amount", "Unnamed: 1"}, {"", ""})), std::nullopt);
  EXPECT_EQ(credit_marker_column(table({"Amount", "Flag"}, {"CR"})), std::nullopt);
}

// A type column of transaction kinds gives way to signed amounts; one of sides, or one over
// unsigned amounts, keeps deciding.
TEST(TypeColumnNamesKinds, OnlyKindsOverSignedAmounts) {
  const auto table = [](std::vector<std::pair<const char*, const char*>> rows) {
    formats::Table t;
    t.columns = {"Amount", "Type"};
    for (const auto& [amount, type] : rows) {
      t.rows.push_back({formats::Cell::text_cell(amount),
                        *type ? formats::Cell::text_cell(type) : formats::Cell::missing_cell()});
    }
    return t;
  };
  // The question matters because "Payment" read as an indicator means an expense, while a card's
  // +500.00 payment is income. "4.75 DR" counts as signed through its marker. Two rows of sides
  // outweigh the one "Reversal".
  const struct {
    const char* name;
    formats::Table table;
    bool kinds;
  } cases[] = {
      {"card kinds, signed", table({{"-4.75", "Sale"}, {"500.00", "Payment"}}), true},
      {"kinds, signed with a marker", table({{"4.75 DR", "Sale"}, {"500.00", "Payment"}}), true},
      {"kinds, unsigned", table({{"4.75", "DEBIT"}, {"12.00", "CHECK"}}), false},
      {"sides, signed", table({{"-4.75", "Debit"}, {"500.00", "Credit"}}), false},
      {"sides and a rare kind, signed",
       table({{"4.75", "Debit"}, {"500.00", "Credit"}, {"-4.75", "Reversal"}}), false},
      {"sides and blanks, signed", table({{"-4.75", ""}, {"500.00", "CR"}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(type_column_names_kinds(c.table, 1, 0), c.kinds) << c.name;
  // npos stands for a file without a type column; the answer is false even though "Sale" over
  // -4.75 would qualify.
  EXPECT_FALSE(type_column_names_kinds(table({{"-4.75", "Sale"}}), formats::Table::npos, 0));
}
// The type cell decides when it can; otherwise the amount's own marker does.
TEST(RowTypeValue, TypeCellThenAmountMarker) {
  // Holds a pointer to the factory function, which auto can deduce only while text_cell has no
  // overloads.
  const auto text = formats::Cell::text_cell;
  const formats::Cell debit = text("Debit"), purchase = text("Purchase"), marked = text("5.00 CR");
  EXPECT_EQ(row_type_value(&debit, &marked), "Debit");
  EXPECT_EQ(row_type_value(&purchase, &marked), "CR");
  EXPECT_EQ(row_type_value(nullptr, &marked), "CR");
  // With no amount to ask, the unresolved text is returned as it stands and not dropped. Either
  // pointer may be null, and two nulls give nullopt.
  EXPECT_EQ(row_type_value(&purchase, nullptr), "Purchase");
  EXPECT_EQ(row_type_value(nullptr, nullptr), std::nullopt);
}

}  // namespace
}  // namespace statements
