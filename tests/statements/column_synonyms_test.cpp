#include "statements/column_synonyms.h"

#include <gtest/gtest.h>

namespace statements {
namespace {

using Detected = std::map<ColumnKind, std::string>;
using enum ColumnKind;

TEST(ColumnSynonyms, TablesKeepTheirPriorityOrder) {
  EXPECT_EQ(column_synonyms(Date).front(), "processed date");
  EXPECT_EQ(column_synonyms(Date).back(), "date");
  EXPECT_EQ(column_synonyms(Account).size(), 5u);
  EXPECT_TRUE(column_exclusions(Debit).empty());
  EXPECT_TRUE(is_excluded("paycheck", Description));
  EXPECT_FALSE(is_excluded("account balance", Balance));
  EXPECT_EQ(column_kind_from_key("check_number"), CheckNumber);
  EXPECT_EQ(column_kind_from_key("Date"), std::nullopt);
  EXPECT_EQ(normalize_column_name("  Débit AMOUNT\t"), "débit amount");
}

TEST(AutoDetectColumns, Cases) {
  const struct {
    std::vector<std::string> headers;
    Detected expected;
  } cases[] = {
      {{"Transaction Date", "Post Date", "Description", "Amount"},
       {{Date, "Transaction Date"}, {Description, "Description"}, {Amount, "Amount"}}},
      {{"Description", "Extended Description"}, {{Description, "Extended Description"}}},
      {{"Extended Description", "Description"}, {{Description, "Extended Description"}}},
      {{"Memo", "Description"}, {{Description, "Description"}}},
      {{"Credit or Debit", "Amount"}, {{Type, "Credit or Debit"}, {Amount, "Amount"}}},
      {{"Debit Amount", "Credit Amount", "Amount"},
       {{Debit, "Debit Amount"}, {Credit, "Credit Amount"}, {Amount, "Amount"}}},
      {{"Account Balance", "Check Number"},
       {{Balance, "Account Balance"}, {CheckNumber, "Check Number"}}},
      {{"Posting Date (UTC)"}, {{Date, "Posting Date (UTC)"}}},
      {{"Date Posted", "Amount (USD)"}, {}},
      {{"Date", "Date"}, {{Date, "Date"}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_detect_columns(c.headers), c.expected) << ::testing::PrintToString(c.headers);
  }
}

TEST(FindColumnMatch, Cases) {
  const struct {
    const char* target;
    std::vector<std::string> headers;
    std::optional<ColumnKind> kind;
    std::optional<std::string> column;
    double confidence;
  } cases[] = {
      {"Amount", {"amount "}, std::nullopt, "amount ", 1.0},
      {"Amt", {"Amount"}, std::nullopt, "Amount", 2.0 / 3.0},
      {"Description", {"Notes"}, std::nullopt, std::nullopt, 0.0},
      {"Date", {"Date Posted"}, std::nullopt, "Date Posted", 0.8},
      {"Account Balance", {"Account Balance"}, Amount, "Account Balance", 1.0},
      {"Sum", {"Account Balance"}, Amount, std::nullopt, 0.0},
      {"When", {"Date", "Transaction Date"}, Date, "Date", 0.95},
      {"When", {"Posting Date (UTC)", "Date"}, Date, "Posting Date (UTC)", 0.9},
      {"Amount", {}, std::nullopt, std::nullopt, 0.0},
      {"", {"Amount"}, std::nullopt, std::nullopt, 0.0},
      // A blank header earns no containment bonus.
      {"Amount", {""}, std::nullopt, std::nullopt, 0.0},
      // Equal scores keep the earlier header.
      {"abcd", {"abcx", "abcy"}, std::nullopt, "abcx", 0.75},
      // Code points, not bytes: the accented letter counts once.
      {"d\xC3\xA9"
       "bit",
       {"Debit"},
       std::nullopt,
       "Debit",
       0.8},
  };
  for (const auto& c : cases) {
    const ColumnMatch match = find_column_match(c.target, c.headers, c.kind);
    EXPECT_EQ(match.column, c.column) << c.target;
    EXPECT_NEAR(match.confidence, c.confidence, 1e-9) << c.target;
  }
}

}  // namespace
}  // namespace statements
