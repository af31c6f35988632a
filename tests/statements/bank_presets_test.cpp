/*
 * Checks the bank preset table through its two lookups, one returning the whole list and one
 * returning an optional record for a key. The tests pin table order, field layout and exact
 * values, so adding, moving or rewording a preset can require an edit here.
 */
#include "statements/plan/bank_presets.h"

#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace statements {
namespace {

TEST(BankPresets, ListKeepsTableOrderWithKeyFirst) {
  const auto banks = get_all_banks();
  // Stops the test on a wrong count, since front() and back() on an empty list are undefined.
  ASSERT_EQ(banks.size(), 28u);
  EXPECT_EQ(banks.front()["key"], "first_interstate");
  EXPECT_EQ(banks.back()["key"], "generic_split");
  std::set<std::string> keys;
  for (const auto& bank : banks) {
    // Holds only if records keep insertion order; with sorted keys, "amount_column" or
    // "amount_debit_column" would come before "key".
    EXPECT_EQ(bank.begin().key(), "key");
    EXPECT_EQ(bank["header_rows"], 1);
    // Exactly one amount layout: a single column or a debit and credit pair.
    const bool single = bank.contains("amount_column");
    const bool split =
        bank.contains("amount_debit_column") && bank.contains("amount_credit_column");
    // Equal flags fail: both true means two layouts, both false means none or half a pair.
    EXPECT_NE(single, split) << bank["key"];
    keys.insert(bank["key"].get<std::string>());
  }
  // The set drops duplicates, so a repeated key would leave fewer than 28.
  EXPECT_EQ(keys.size(), 28u);
}

TEST(BankPresets, LookupIsExactAndLeavesAbsentFieldsOut) {
  const auto hsbc = get_bank_preset("hsbc_uk");
  ASSERT_TRUE(hsbc);
  EXPECT_EQ((*hsbc)["amount_debit_column"], "Paid out");
  EXPECT_EQ((*hsbc)["amount_credit_column"], "Paid in");
  EXPECT_EQ((*hsbc)["type_column"], "Payment type");
  EXPECT_EQ((*hsbc)["date_format"], "%d/%m/%Y");
  EXPECT_FALSE(hsbc->contains("amount_column"));
  // An unset option is left out entirely, not stored as false or null.
  EXPECT_FALSE(hsbc->contains("skip_preamble"));

  // Matching doesn't fold case, and an unknown key gives an empty optional.
  EXPECT_FALSE(get_bank_preset("Chase_Checking"));
  EXPECT_FALSE(get_bank_preset(""));

  const auto boa = get_bank_preset("bank_of_america");
  ASSERT_TRUE(boa);
  EXPECT_EQ((*boa)["skip_preamble"], true);
  EXPECT_EQ((*boa)["notes"],
            "Has 6-8 lines of metadata before headers. Scan for \"Running Bal\" to find header "
            "row.");
  EXPECT_EQ((*get_bank_preset("santander_uk"))["encoding"], "windows-1252");
}

TEST(BankPresets, FirstNorthernPresetsDifferOnlyInKeyNameAndDescription) {
  auto heloc = *get_bank_preset("first_northern_heloc");
  auto checking = *get_bank_preset("first_northern_checking");
  EXPECT_EQ(heloc["type_credit_value"], "Credit");
  EXPECT_EQ(heloc["type_debit_value"], "Debit");
  // Each field must differ before it is erased, so the final comparison covers everything else.
  for (const char* field : {"key", "name", "description"}) {
    EXPECT_NE(heloc[field], checking[field]);
    heloc.erase(field);
    checking.erase(field);
  }
  EXPECT_EQ(heloc, checking);
}

TEST(BankPresets, RecordsAreCopies) {
  auto first = get_bank_preset("paypal");
  (*first)["amount_column"] = "changed";
  // A fresh lookup must still give "Net", showing the edit above never reached the table.
  EXPECT_EQ((*get_bank_preset("paypal"))["amount_column"], "Net");
}

}  // namespace
}  // namespace statements
