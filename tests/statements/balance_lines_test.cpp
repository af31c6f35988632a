#include "statements/balance_lines.h"

#include <gtest/gtest.h>

namespace statements {
namespace {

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
    const auto type = c.record_type ? std::optional<std::string_view>(c.record_type) : std::nullopt;
    const auto reason = balance_line_reason(c.description, type);
    if (c.reason) {
      EXPECT_EQ(reason, std::optional<std::string>(c.reason)) << c.description;
    } else {
      EXPECT_EQ(reason, std::nullopt) << c.description;
    }
  }
}

TEST(BalanceLines, RecordTypeColumnByItsName) {
  EXPECT_EQ(record_type_column({"Client account", "Row type", "Date"}), "Row type");
  EXPECT_EQ(record_type_column({"Kliendi konto", "Reat\xC3\xBC\xC3\xBCp"}),
            "Reat\xC3\xBC\xC3\xBCp");
  EXPECT_EQ(record_type_column({"Date", "Type", "Amount"}), std::nullopt);
}

}  // namespace
}  // namespace statements
