/*
 * Keeps a built-in table of bank statement layouts as JSON text, one record a line, and serves it
 * either whole or one record at a time by key. The text is parsed on first use into one shared
 * list, and both public functions read that list and hand out copies, so a caller can change what
 * it receives without touching the table. Each record gives its amounts either through one amount
 * column or through a debit and credit pair, never both. Optional fields are left out of a record
 * rather than set to null, so a reader has to test for them.
 */
#include "statements/plan/bank_presets.h"

#include <string>

#include <nlohmann/json.hpp>

namespace statements {
namespace {

// One preset a line, its fields in the order its record gives them.
constexpr std::string_view kPresetLines = R"presets(
{"key": "first_interstate", "name": "First Interstate Bank", "description": "First Interstate Bank checking/savings statements", "country": "US", "header_rows": 1, "date_column": "Transaction Date", "date_format": "%Y/%m/%d", "description_column": "Extended Description", "amount_column": "Transaction Amount", "description_fallback_column": "Description", "notes": "Uses Extended Description with fallback to Description for short entries like DIVIDEND"}
{"key": "first_northern_heloc", "name": "First Northern Bank - HELOC", "description": "Home Equity Line of Credit statements", "country": "US", "header_rows": 1, "date_column": "Processed Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "type_column": "Credit or Debit", "type_credit_value": "Credit", "type_debit_value": "Debit", "check_number_column": "Check Number", "notes": "Single Amount column with Credit/Debit type indicator"}
{"key": "first_northern_checking", "name": "First Northern Bank - Checking", "description": "Checking account statements", "country": "US", "header_rows": 1, "date_column": "Processed Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "type_column": "Credit or Debit", "type_credit_value": "Credit", "type_debit_value": "Debit", "check_number_column": "Check Number", "notes": "Single Amount column with Credit/Debit type indicator"}
{"key": "chase_checking", "name": "Chase Bank - Checking/Savings", "description": "Chase checking/savings statements", "country": "US", "header_rows": 1, "date_column": "Posting Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "type_column": "Type", "balance_column": "Balance", "notes": "Negative amounts are debits, positive are credits. Type column shows DEBIT/CREDIT/CHECK."}
{"key": "chase_credit", "name": "Chase Bank - Credit Card", "description": "Chase credit card statements", "country": "US", "header_rows": 1, "date_column": "Transaction Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "post_date_column": "Post Date", "category_column": "Category", "notes": "Has both Transaction Date and Post Date. Category is bank-provided."}
{"key": "wells_fargo", "name": "Wells Fargo", "description": "Wells Fargo account statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "notes": "Negative amounts are debits"}
{"key": "bank_of_america", "name": "Bank of America", "description": "BofA account statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "balance_column": "Running Bal", "skip_preamble": true, "notes": "Has 6-8 lines of metadata before headers. Scan for \"Running Bal\" to find header row."}
{"key": "citibank", "name": "Citibank", "description": "Citibank statements with split debit/credit columns", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_debit_column": "Debit", "amount_credit_column": "Credit", "status_column": "Status", "notes": "Split debit/credit columns. Filter out Pending status to avoid duplicates."}
{"key": "capital_one", "name": "Capital One", "description": "Capital One credit card statements", "country": "US", "header_rows": 1, "date_column": "Transaction Date", "date_format": "%Y-%m-%d", "description_column": "Description", "amount_debit_column": "Debit", "amount_credit_column": "Credit", "post_date_column": "Posted Date", "category_column": "Category", "card_column": "Card No.", "notes": "Split debit/credit columns. Card No. column for multi-card filtering."}
{"key": "us_bank", "name": "US Bank", "description": "US Bank account statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Name", "amount_column": "Amount", "type_column": "Transaction", "memo_column": "Memo", "notes": "Transaction column shows type (Debit/Credit). Name is the payee."}
{"key": "pnc_bank", "name": "PNC Bank", "description": "PNC Bank statements with withdrawals/deposits columns", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_debit_column": "Withdrawals", "amount_credit_column": "Deposits", "balance_column": "Balance", "notes": "Uses Withdrawals/Deposits instead of Debit/Credit terminology."}
{"key": "td_bank_us", "name": "TD Bank (US)", "description": "TD Bank US region statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_debit_column": "Debit", "amount_credit_column": "Credit", "balance_column": "Balance", "notes": "US date format (MM/DD/YYYY). Different from TD Canada."}
{"key": "american_express", "name": "American Express", "description": "Amex credit card statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "notes": "Purchases are positive, payments/credits are negative."}
{"key": "discover", "name": "Discover", "description": "Discover credit card statements", "country": "US", "header_rows": 1, "date_column": "Trans. Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "post_date_column": "Post Date", "category_column": "Category", "notes": "Has bank-provided Category column."}
{"key": "ally_bank", "name": "Ally Bank", "description": "Ally Bank online statements", "country": "US", "header_rows": 1, "date_column": "Date", "date_format": "%Y-%m-%d", "description_column": "Description", "amount_column": "Amount", "balance_column": "Balance", "notes": "Online-only bank. Uses ISO date format."}
{"key": "hsbc_uk", "name": "HSBC UK", "description": "HSBC UK statements with Paid In/Out columns", "country": "UK", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Details", "amount_debit_column": "Paid out", "amount_credit_column": "Paid in", "type_column": "Payment type", "balance_column": "Balance", "notes": "UK date format (DD/MM/YYYY). Split Paid In/Out columns."}
{"key": "lloyds_bank", "name": "Lloyds Bank", "description": "Lloyds Bank UK statements", "country": "UK", "header_rows": 1, "date_column": "Transaction Date", "date_format": "%d/%m/%Y", "description_column": "Transaction Description", "amount_debit_column": "Debit Amount", "amount_credit_column": "Credit Amount", "type_column": "Transaction Type", "balance_column": "Balance", "sort_code_column": "Sort Code", "account_column": "Account Number", "notes": "UK date format. Includes Sort Code and Account Number."}
{"key": "barclays", "name": "Barclays", "description": "Barclays UK statements", "country": "UK", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Memo", "amount_column": "Amount", "category_column": "Subcategory", "account_column": "Account", "notes": "UK date format. Has Subcategory for bank categorization."}
{"key": "santander_uk", "name": "Santander UK", "description": "Santander UK statements", "country": "UK", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Description", "amount_column": "Amount", "balance_column": "Balance", "encoding": "windows-1252", "notes": "UK date format. May use Windows-1252 encoding for £ symbol."}
{"key": "td_canada_trust", "name": "TD Canada Trust", "description": "TD Canada Trust statements", "country": "CA", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Description", "amount_debit_column": "Debit", "amount_credit_column": "Credit", "balance_column": "Balance", "notes": "Canadian date format (DD/MM/YYYY). Different from TD Bank US."}
{"key": "rbc_canada", "name": "RBC Royal Bank", "description": "Royal Bank of Canada statements", "country": "CA", "header_rows": 1, "date_column": "Transaction Date", "date_format": "%m/%d/%Y", "description_column": "Description 1", "amount_column": "CAD$", "notes": "Uses CAD$ column for amounts. For USD accounts, manually change Amount column to USD$."}
{"key": "commonwealth_bank_au", "name": "Commonwealth Bank (Australia)", "description": "CBA Australia statements", "country": "AU", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Description", "amount_column": "Amount", "balance_column": "Balance", "notes": "Australian date format (DD/MM/YYYY). Signed amounts."}
{"key": "westpac_au", "name": "Westpac (Australia)", "description": "Westpac Australia statements", "country": "AU", "header_rows": 1, "date_column": "Date", "date_format": "%d/%m/%Y", "description_column": "Narrative", "amount_debit_column": "Debit Amount", "amount_credit_column": "Credit Amount", "balance_column": "Balance", "category_column": "Categories", "account_column": "Bank Account", "notes": "Australian date format. Split Debit/Credit columns."}
{"key": "paypal", "name": "PayPal", "description": "PayPal activity download", "country": "Global", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Name", "amount_column": "Net", "type_column": "Type", "status_column": "Status", "time_column": "Time", "gross_column": "Gross", "fee_column": "Fee", "currency_column": "Currency", "notes": "Multi-currency. Net is for personal, Gross/Fee for business. Check Currency per row."}
{"key": "stripe", "name": "Stripe", "description": "Stripe dashboard export", "country": "Global", "header_rows": 1, "date_column": "Created", "date_format": "%Y-%m-%d %H:%M:%S", "description_column": "Description", "amount_column": "Amount", "status_column": "Status", "currency_column": "Currency", "id_column": "id", "notes": "Amounts in decimal (not cents). Created is UTC timestamp."}
{"key": "square", "name": "Square", "description": "Square/Block transaction export", "country": "Global", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Net Sales", "time_column": "Time", "gross_column": "Gross Sales", "tax_column": "Tax", "tip_column": "Tip", "notes": "Gross vs Net distinction for business accounting."}
{"key": "generic_signed", "name": "Generic (Signed Amount)", "description": "CSV with single signed amount column", "country": "Global", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_column": "Amount", "notes": "Negative = expense, Positive = income"}
{"key": "generic_split", "name": "Generic (Split Debit/Credit)", "description": "CSV with separate debit and credit columns", "country": "Global", "header_rows": 1, "date_column": "Date", "date_format": "%m/%d/%Y", "description_column": "Description", "amount_debit_column": "Debit", "amount_credit_column": "Credit", "notes": "Separate columns for debits and credits"}
)presets";

// Splits the embedded text at its newlines and parses each piece as a JSON document of its own, so
// a record has to stay whole on one line; a line break inside one would give two fragments that do
// not parse. The literal is raw, so a backslash reaches the JSON parser untouched: the \" around
// Running Bal in the bank_of_america notes is a JSON escape, not a C++ one.
const std::vector<nlohmann::ordered_json>& presets() {
  // A function-local static is built once, on the first call, and the language makes threads that
  // arrive meanwhile wait for it. If a record does not parse, the exception leaves through the
  // caller that came first, the table stays unbuilt, and the next call starts over. A mistake in
  // the text therefore shows at the first lookup or listing, not at compile time.
  static const std::vector<nlohmann::ordered_json> table = [] {
    // ordered_json keeps the fields in the order they are written, "key" first, then "name" and so
    // on. The plain json type would sort them by name, and anything that prints or walks a record
    // would see "amount_column" before "key".
    std::vector<nlohmann::ordered_json> records;
    std::size_t start = 0;
    // `start` is the offset of the next unread line. The text ends with a newline, so after the
    // last record `start` equals the size and the loop stops without a further empty piece.
    while (start < kPresetLines.size()) {
      // The literal opens with a newline right after its delimiter, so the first pass finds `end`
      // at 0, gets an empty line and moves `start` to 1, where the first_interstate record begins.
      std::size_t end = kPresetLines.find('\n', start);
      // Covers a last line without a closing newline: it then runs to the end of the text. The
      // clamp is also what ends the loop in that case, since npos + 1 wraps round to 0 and the
      // scan would begin again from the first line for ever.
      if (end == std::string_view::npos) end = kPresetLines.size();
      // Only a view into the literal, which lives as long as the program; the parsed record owns
      // its own strings, so nothing in the table points back here.
      const std::string_view line = kPresetLines.substr(start, end - start);
      // Empty lines are passed over because parsing an empty text throws. That allows blank lines
      // between records, but a line holding just spaces is not empty and would still reach the
      // parser and fail. The parser also insists on UTF-8, which matters for the £ in the
      // santander_uk notes, so the source has to be saved in that encoding.
      if (!line.empty()) records.push_back(nlohmann::ordered_json::parse(line));
      // Steps over the newline itself; without the + 1 the next search would find the same newline
      // again and the loop would not advance.
      start = end + 1;
    }
    return records;
  }();
  // The reference stays valid until the program shuts down, and it is const because every caller
  // shares the one table.
  return table;
}

}  // namespace

// Gives the records in the order the text lists them, with the two generic layouts last. The
// return by value copies every record on each call, so a caller that needs a single bank does less
// work through get_bank_preset.
std::vector<nlohmann::ordered_json> get_all_banks() {
  return presets();
}

// Finds a record by exact, case-sensitive comparison of its key: "chase_credit" is found, while
// "Chase_Credit" and "chase" give none. An unknown or empty key is an ordinary result, not an
// error.
std::optional<nlohmann::ordered_json> get_bank_preset(std::string_view bank_key) {
  // A linear scan in table order, so keys should be unique: of two records with the same key the
  // first would always win here, though get_all_banks would still list both.
  for (const auto& preset : presets()) {
    // Every record must carry a text "key". On a const object, operator[] cannot add a missing
    // field and requires it to exist, and get_ref throws when the value is not a string. It lends
    // the stored string, so the comparison copies nothing; only the matching record is copied,
    // into the returned optional.
    if (preset["key"].get_ref<const std::string&>() == bank_key) return preset;
  }
  return std::nullopt;
}

}  // namespace statements
