/*
 * Pins how the header texts of bank statements turn into column kinds, from the bare word lists up
 * to a scored search for one wanted name. Whole header rows go to auto_detect_columns, which
 * answers with a map from kind to header; single texts go to kind_of_header, side_of_word and
 * names_a_column; find_column_match takes a target, the headers and perhaps a kind. Headers come
 * back spelled as the file spells them. The tests work on plain strings, share no state and can
 * run in any order.
 */
#include "statements/plan/column_synonyms.h"

#include <gtest/gtest.h>

namespace statements {
namespace {

using Detected = std::map<ColumnKind, std::string>;
using enum ColumnKind;

// Positions are pinned as well as contents: a name put in ahead of index 11 of the Date list
// shifts "date" and fails the test.
TEST(ColumnSynonyms, TablesKeepTheirPriorityOrder) {
  EXPECT_EQ(column_synonyms(Date).front(), "processed date");
  // The English names come first, the other languages' after them.
  EXPECT_EQ(column_synonyms(Date)[11], "date");
  EXPECT_EQ(column_synonyms(Account).size(), 5u);
  EXPECT_TRUE(column_exclusions(Debit).empty());
  EXPECT_TRUE(is_excluded("paycheck", Description));
  EXPECT_FALSE(is_excluded("account balance", Balance));
  EXPECT_EQ(column_kind_from_key("check_number"), CheckNumber);
  // A header's text is not a key: "Date" gives no kind here, although auto_detect_columns reads
  // the same text as a Date header.
  EXPECT_EQ(column_kind_from_key("Date"), std::nullopt);
  // Normalising trims spaces and tabs at the ends and lowers the letters, but the accent stays:
  // "débit" does not become "debit" at this step.
  EXPECT_EQ(normalize_column_name("  Débit AMOUNT\t"), "débit amount");
}

// Where several headers fit one kind, the preferred name wins whatever its place in the row:
// "Extended Description" is taken both before and after "Description". Holding a known word is not
// enough: "Date Posted" yields no Date, and "Credit or Debit" is a Type column, neither a Debit
// nor a Credit one.
TEST(AutoDetectColumns, Cases) {
  const struct {
    std::vector<std::string> headers;
    // A kind that no header fits is absent from the map, not present with an empty name. Two equal
    // headers leave one entry, as the map keeps a text per kind and no column position.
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
      {{"Date", "Details", "Paid out", "Paid in", "Balance"},
       {{Date, "Date"},
        {Description, "Details"},
        {Debit, "Paid out"},
        {Credit, "Paid in"},
        {Balance, "Balance"}}},
      {{"Account Balance", "Check Number"},
       {{Balance, "Account Balance"}, {CheckNumber, "Check Number"}}},
      {{"Posting Date (UTC)"}, {{Date, "Posting Date (UTC)"}}},
      {{"Date Posted", "Amount"}, {{Amount, "Amount"}}},
      // A currency in brackets or after a dash leaves the name it follows.
      {{"Date", "Description", "Amount (EUR)"},
       {{Date, "Date"}, {Description, "Description"}, {Amount, "Amount (EUR)"}}},
      {{"Buchungstag", "Verwendungszweck", "Betrag - EUR", "Saldo [\xE2\x82\xAC]"},
       {{Date, "Buchungstag"},
        {Description, "Verwendungszweck"},
        {Amount, "Betrag - EUR"},
        {Balance, "Saldo [\xE2\x82\xAC]"}}},
      // Not any bracket: only a currency.
      {{"Amount (approx.)"}, {}},
      {{"Date", "Date"}, {{Date, "Date"}}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_detect_columns(c.headers), c.expected) << ::testing::PrintToString(c.headers);
  }
}

// The banks' own languages, compared case- and accent-blind.
TEST(AutoDetectColumns, TheLanguagesOfTheBanks) {
  // The whole map is compared, so a header left out of an expectation is asserted to go unused:
  // "Valutadatum" gives way to "Buchungstag", and "Saldo po operacji" yields no Balance. "LIBELLE"
  // is found without its accent just as "Libellé" is, and each is returned as written.
  const struct {
    std::vector<std::string> headers;
    Detected expected;
  } cases[] = {
      {{"Buchungsdatum", "Buchungstext", "Soll", "Haben", "Kontostand"},
       {{Date, "Buchungsdatum"},
        {Description, "Buchungstext"},
        {Debit, "Soll"},
        {Credit, "Haben"},
        {Balance, "Kontostand"}}},
      {{"Buchungstag", "Valutadatum", "Verwendungszweck", "Belastung", "Gutschrift"},
       {{Date, "Buchungstag"},
        {Description, "Verwendungszweck"},
        {Debit, "Belastung"},
        {Credit, "Gutschrift"}}},
      {{"Date opération", "Libellé", "Débit", "Crédit"},
       {{Date, "Date opération"}, {Description, "Libellé"}, {Debit, "Débit"}, {Credit, "Crédit"}}},
      {{"DATE OPERATION", "LIBELLE", "MONTANT"},
       {{Date, "DATE OPERATION"}, {Description, "LIBELLE"}, {Amount, "MONTANT"}}},
      {{"Data operazione", "Descrizione", "Addebito", "Accredito"},
       {{Date, "Data operazione"},
        {Description, "Descrizione"},
        {Debit, "Addebito"},
        {Credit, "Accredito"}}},
      {{"Fecha", "Concepto", "Importe", "Saldo"},
       {{Date, "Fecha"}, {Description, "Concepto"}, {Amount, "Importe"}, {Balance, "Saldo"}}},
      {{"Data", "Histórico", "Débito", "Crédito"},
       {{Date, "Data"}, {Description, "Histórico"}, {Debit, "Débito"}, {Credit, "Crédito"}}},
      {{"Datum", "Naam / Omschrijving", "Af Bij", "Bedrag (EUR)"},
       {{Date, "Datum"},
        {Type, "Af Bij"},
        {Amount, "Bedrag (EUR)"},
        {Description, "Naam / Omschrijving"}}},
      {{"Bokföringsdag", "Text", "Belopp"},
       {{Date, "Bokföringsdag"}, {Description, "Text"}, {Amount, "Belopp"}}},
      {{"Data operacji", "Opis operacji", "Kwota", "Saldo po operacji"},
       {{Date, "Data operacji"}, {Description, "Opis operacji"}, {Amount, "Kwota"}}},
      {{"Datum zaúčtování", "Popis", "Částka", "Zůstatek"},
       {{Date, "Datum zaúčtování"},
        {Description, "Popis"},
        {Amount, "Částka"},
        {Balance, "Zůstatek"}}},
      {{"Дата операции", "Описание", "Расход", "Приход", "Остаток"},
       {{Date, "Дата операции"},
        {Description, "Описание"},
        {Debit, "Расход"},
        {Credit, "Приход"},
        {Balance, "Остаток"}}},
      {{"日付", "摘要", "お支払金額", "お預り金額", "差引残高"},
       {{Date, "日付"},
        {Description, "摘要"},
        {Debit, "お支払金額"},
        {Credit, "お預り金額"},
        {Balance, "差引残高"}}},
      {{"取引日", "内容", "出金", "入金"},
       {{Date, "取引日"}, {Description, "内容"}, {Debit, "出金"}, {Credit, "入金"}}},
      {{"交易日期", "交易摘要", "收入金额", "支出金额", "余额"},
       {{Date, "交易日期"},
        {Description, "交易摘要"},
        {Credit, "收入金额"},
        {Debit, "支出金额"},
        {Balance, "余额"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_detect_columns(c.headers), c.expected) << ::testing::PrintToString(c.headers);
  }
}

TEST(ColumnWords, OneHeaderAtATimeAndTheSidesOfATypeColumn) {
  EXPECT_EQ(kind_of_header("Betrag (EUR)"), Amount);
  EXPECT_EQ(kind_of_header("Soll"), Debit);
  EXPECT_EQ(kind_of_header("お支払金額"), Debit);
  EXPECT_EQ(kind_of_header("Kontostand"), Balance);
  EXPECT_EQ(kind_of_header("Posting Date (UTC)"), Date);
  EXPECT_EQ(kind_of_header("Notes to self"), std::nullopt);
  // Punctuation around and between the words counts as a blank.
  EXPECT_EQ(kind_of_header("#Kwota"), Amount);
  EXPECT_EQ(kind_of_header("Withdrawal Amt."), Debit);
  EXPECT_EQ(kind_of_header("Chq./Ref.No."), CheckNumber);
  EXPECT_EQ(kind_of_header("Date d'opération"), Date);
  // side_of_word tells only debit from credit and ignores case and outer blanks; a word naming
  // some other kind, like "Amount" below, has no side.
  EXPECT_EQ(side_of_word(" HABEN "), Credit);
  EXPECT_EQ(side_of_word("Belastning"), Debit);
  EXPECT_EQ(side_of_word("расход"), Debit);
  EXPECT_EQ(side_of_word("入金"), Credit);
  EXPECT_EQ(side_of_word("Amount"), std::nullopt);
  EXPECT_TRUE(names_a_column("Umsatz in EUR"));
  // The currency stands in full-width brackets here and in ASCII ones in the next line; the name
  // before it must be recognised in both.
  EXPECT_TRUE(names_a_column("ご利用金額（円）"));
  EXPECT_EQ(kind_of_header("ご利用金額(円)"), Amount);
  EXPECT_FALSE(names_a_column("Everyday Checking"));
}

TEST(FindColumnMatch, Cases) {
  const struct {
    const char* target;
    std::vector<std::string> headers;
    // Without a kind only the target's own text counts. With one, a header of other words can
    // match too: "When" finds "Date" at 0.95. An exact text still scores 1.0 when the kind points
    // elsewhere, as "Account Balance" does under Amount.
    std::optional<ColumnKind> kind;
    std::optional<std::string> column;
    // Partial likeness agrees with twice the shared letters over the letters of both: "Amt" and
    // "Amount" share 3 of 3 + 6, so 6 / 9. A header containing the target gets more: "Date" in
    // "Date Posted" would be 8 / 15 but scores 0.8. With a kind, "Posting Date (UTC)" at 0.9 is
    // taken ahead of a later plain "Date". No match is an empty column with 0.0.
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
      {"Amount", {"Datum", "Betrag (EUR)"}, Amount, "Betrag (EUR)", 0.95},
      {"Date", {"Valuta", "Buchungstag"}, Date, "Buchungstag", 0.95},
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
