/*
 * Checks how lines that state a balance, a turnover or a total are told apart from transactions. A
 * table row is judged by its whole description and its record-type cell, while a line of page text
 * is judged by its words once dates and figures are set aside. The last test finds the column that
 * holds record types.
 */
#include "statements/plan/balance_lines.h"

#include <gtest/gtest.h>

namespace statements {
namespace {

// Case, outer blanks, a leading "|" and a closing colon are ignored, but additional words are not:
// "Solde" is a balance line and "Balance transfer fee" is a transaction.
TEST(BalanceLines, WholeDescriptionsThatNameABalanceOrTurnover) {
  const struct {
    const char* description;
    const char* record_type;  // none when null
    const char* reason;       // none when null
  } cases[] = {
      {"Opening balance", nullptr, "a balance line, not a transaction"},
      {"  CLOSING BALANCE: ", nullptr, "a balance line, not a transaction"},
      {"|SALDO FINALE", nullptr, "a balance line, not a transaction"},
      {"Saldo iniziale", nullptr, "a balance line, not a transaction"},
      {"Anfangssaldo", nullptr, "a balance line, not a transaction"},
      {"Solde", nullptr, "a balance line, not a transaction"},
      {"Likutis prad\xC5\xBE"
       "iai",
       nullptr, "a balance line, not a transaction"},
      {"Likutis pabaigai", nullptr, "a balance line, not a transaction"},
      {"Apyvarta", nullptr, "a turnover line, not a transaction"},
      {"Turnover", nullptr, "a turnover line, not a transaction"},
      // A text that merely holds such a word is a transaction.
      {"Saldo nach Abschluss Kontofuehrung", nullptr, nullptr},
      {"Balance transfer fee", nullptr, nullptr},
      {"TURNOVER CAFE", nullptr, nullptr},
      {"GRAND HOTEL", nullptr, nullptr},
      {"Saldo neu berechnet nach Storno", nullptr, nullptr},
      {"", nullptr, nullptr},
      // The record-type cell marks the line whatever its description says.
      {"", "10", "a balance line, not a transaction"},
      {"Summe", "82", "a turnover line, not a transaction"},
      {"", "86", "a balance line, not a transaction"},
      {"Groceries", "20", nullptr},
      {"", "Closing balance", "a balance line, not a transaction"},
      {"Groceries", "Transaction", nullptr},
  };
  for (const auto& c : cases) {
    // A null record type becomes an empty optional, which differs from a cell that holds a type.
    // Building a string_view from a null pointer would be undefined.
    const auto type = c.record_type ? std::optional<std::string_view>(c.record_type) : std::nullopt;
    const auto reason = balance_line_reason(c.description, type);
    if (c.reason) {
      EXPECT_EQ(reason, std::optional<std::string>(c.reason)) << c.description;
    } else {
      EXPECT_EQ(reason, std::nullopt) << c.description;
    }
  }
}

// Lines of a PDF's page as its reader meets them: their dates and figures around the words.
TEST(BalanceLines, SummaryLinesAmidTheirDatesAndFigures) {
  const struct {
    const char* line;
    // Brought forward opens a statement and carried forward does not, so the two phrases give
    // different kinds. A shop's name may begin with such a word: "TOTAL WINE 45.00" must stay a
    // transaction.
    std::optional<SummaryLine> kind;
  } cases[] = {
      {"05/01/2024 Beginning balance 1,000.00", SummaryLine::OpeningBalance},
      {"BALANCE FORWARD 990.00", SummaryLine::OpeningBalance},
      {"Balance brought forward from previous statement", SummaryLine::OpeningBalance},
      {"15/01 Balance carried forward 2,065.40", SummaryLine::Balance},
      {"Closing balance as at 31/01/2024 $1,234.00 CR", SummaryLine::Balance},
      {"15/01 Total new charges 89.69", SummaryLine::Total},
      {"Total debits 807.80", SummaryLine::Total},
      {"Subtotal: 12.00", SummaryLine::Total},
      {"GRAND TOTAL 2,457.90", SummaryLine::Total},
      {"Sous total 2 457,90", SummaryLine::Total},
      {"TOTAL WINE 45.00", std::nullopt},
      {"SOLDE 70%", std::nullopt},
      {"Balance transfer to savings 100.00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(summary_line(c.line), c.kind) << c.line;
}

TEST(BalanceLines, RecordTypeColumnByItsName) {
  EXPECT_EQ(record_type_column({"Client account", "Row type", "Date"}), "Row type");
  EXPECT_EQ(record_type_column({"Kliendi konto", "Reat\xC3\xBC\xC3\xBCp"}),
            "Reat\xC3\xBC\xC3\xBCp");
  // A plain "Type" is left alone, since such a column may hold directions or kinds of payment.
  EXPECT_EQ(record_type_column({"Date", "Type", "Amount"}), std::nullopt);
}

}  // namespace
}  // namespace statements
