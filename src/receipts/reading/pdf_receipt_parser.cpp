/*
 * Turns flat receipt text into a result by position and patterns. The text is cut into trimmed
 * lines, and separate passes over those same lines look for the total from the bottom up, items in
 * the middle, and the store and date near the top. Items and total share one amount reader, so a
 * change to its patterns affects both. The plausibility check runs last because it compares the
 * fields already filled in, and it only adds warnings. Missing items or a zero total lower the
 * confidence and ask for the AI.
 */
#include "receipts/reading/pdf_receipt_parser.h"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <exception>

#include "base/clock.h"
#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/dates.h"

namespace receipts {

namespace {

using base::Decimal;
using base::Regex;

const Decimal kMinAmount("0.01");
const Decimal kMaxAmount("10000");
// Exclusive, unlike the two limits above: an item at exactly 500 is refused, one at 499.99 is
// kept.
const Decimal kMaxItemPrice("500");

bool in_range(const Decimal& value) {
  return value >= kMinAmount && value <= kMaxAmount;
}

// Lets the digit patterns see one number: "1,234.56" becomes "1234.56", where the comma would
// otherwise cut it in two.
std::string without_commas(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ',') out.push_back(c);
  }
  return out;
}

// False for empty text or spaces alone, because at least one digit must be seen; "12 34" is true.
bool all_digits_ignoring_spaces(std::string_view text) {
  bool any = false;
  for (const char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    any = true;
  }
  return any;
}

std::string today_text() {
  return base::format_date(base::Clock::today_local());
}

}  // namespace

std::vector<std::string> receipt_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A "\r\n" pair yields an empty piece between its two characters, which is dropped below. Since
  // start moves one past the end found, the loop also stops after a last line without a break.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = base::trim(text.substr(start, end - start));
    if (!line.empty()) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Tries amounts with cents before whole numbers, so "$ 12 off 3.49 B" gives 3.49 rather than 12.
// Only the first match of a pattern is looked at.
std::optional<Decimal> extract_amount(std::string_view line) {
  static const std::array<Regex, 5> decimals = {
      Regex(R"(\$\s*(\d+\.\d{2}))"), Regex(R"((\d+\.\d{2})\s*[A-Z]?\s*$)"),
      Regex(R"(^(\d+\.\d{2})\s)"),   Regex(R"(\s(\d+\.\d{2})\s)"),
      Regex(R"(^(\d+\.\d{2})$)"),
  };
  // Whole numbers need whitespace after them, which keeps the 12 of "12oz" from being read as a
  // price.
  static const std::array<Regex, 2> wholes = {
      Regex(R"(\$\s*(\d+)\s)"),
      Regex(R"(\s(\d+)\s)"),
  };
  const std::string text = without_commas(line);
  for (const auto* set : {decimals.data(), wholes.data()}) {
    const std::size_t count = set == decimals.data() ? decimals.size() : wholes.size();
    for (std::size_t i = 0; i < count; ++i) {
      const auto match = set[i].search(text);
      if (!match) continue;
      const auto value = Decimal::parse(match->group(1));
      // An amount out of range doesn't end the search: in "$0.00 3.49" the first pattern finds
      // 0.00, which is refused, and the second then finds 3.49.
      if (value && in_range(*value)) return value;
    }
  }
  return std::nullopt;
}

// Walks up from the last line through at most 29 lines and never looks at the first one. "TOTAL"
// also occurs in "SUBTOTAL", so the direction matters: a total printed below the subtotal is met
// first. Returns 0 when no amount is found, which parse_receipt_text treats as a missing total.
Decimal extract_total(const std::vector<std::string>& lines) {
  const int count = static_cast<int>(lines.size());
  const int lowest = std::max(1, count - 29);
  for (int i = count - 1; i >= lowest; --i) {
    const std::string upper = base::to_upper_full(lines[i]);
    static constexpr std::array<std::string_view, 4> kTotalWords = {"TOTAL", "AMOUNT DUE",
                                                                    "BALANCE DUE", "GRAND TOTAL"};
    if (!base::contains_any(upper, kTotalWords)) continue;
    // The amount may stand on the label's own line or on one of the two after it, as when the PDF
    // text puts label and price on separate lines.
    for (int j = i; j < std::min(count, i + 3); ++j) {
      if (const auto amount = extract_amount(lines[j]); amount && *amount > 0) return *amount;
    }
  }
  return 0;
}

namespace {

// Compared with the uppercased line, so a new entry must be in capitals to have an effect.
constexpr std::array<std::string_view, 29> kNotItemWords = {
    "SUBTOTAL",     "TAX",          "TOTAL",        "TENDER",
    "CHANGE",       "CARD",         "DEBIT",        "CREDIT",
    "CASH",         "PAYMENT",      "THANK YOU",    "BALANCE",
    "TC#",          "ST#",          "OP#",          "TE#",
    "TR#",          "|||||||",      "ITEMS SOLD",   "ORDER DATE",
    "ORDER TYPE",   "ORDER NUMBER", "LOYALTY CARD", "UPC:",
    "TERMINAL",     "WWW.",         "ITEM DETAILS", "PAYMENT DETAILS",
    "ORDER SUMMARY"};

// True above 70 percent digits, in whole-number arithmetic: 7 digits in 10 characters give 70 > 70
// and pass as text, 8 give 80 > 70. Counting code points keeps an accented letter from counting
// twice.
bool mostly_digits(std::string_view line) {
  const std::u32string points = base::code_points(line);
  std::size_t digits = 0;
  for (const char32_t c : points) digits += (c >= U'0' && c <= U'9') ? 1 : 0;
  return digits * 10 > points.size() * 7;
}

// Strips the line's tail in three steps, where each exposes the next. "Bananas f12 QTY 1E $3.49 N"
// loses "3.49 N", then the "$" left at the end, then " f12 QTY 1E", leaving "Bananas".
std::string item_name(std::string_view line) {
  static const Regex amount_tail(R"(\d+\.\d{2}\s*[A-Z]?\s*$)");
  static const Regex money_tail(R"([\$\d\.,]+$)");
  static const Regex code_tail(R"(\s+[A-Za-z]\d+\s+QTY\s+\d+[A-Za-z]?$)", {.ignore_case = true});
  std::string name(base::trim(amount_tail.replace_literal(line, "")));
  name = std::string(base::trim(money_tail.replace_literal(name, "")));
  return std::string(base::trim(code_tail.replace_literal(name, "")));
}

// Refuses a single run of capitals and digits, such as a code "A1B2"; a space or lowercase letter
// is enough to pass, so "WHOLE MILK" is kept.
bool good_item_name(const std::string& name) {
  static const Regex one_capital_word(R"(^[A-Z0-9]+$)");
  return base::utf8_length(name) > 2 && !all_digits_ignoring_spaces(name) &&
         !one_capital_word.contains(name);
}

std::optional<ExtractedItem> item_from(std::string_view line, int next_number) {
  static const Regex package_size(R"(^\d+oz\.?\s+\d+\s+oz)", {.ignore_case = true});
  if (base::utf8_length(line) < 3) return std::nullopt;
  if (base::contains_any(base::to_upper_full(line), kNotItemWords)) return std::nullopt;
  if (mostly_digits(line)) return std::nullopt;
  if (package_size.contains(line)) return std::nullopt;
  // A short line with a colon is taken for a label and its value; from 30 characters on it may
  // still be an item.
  if (line.find(':') != std::string_view::npos && base::utf8_length(line) < 30) return std::nullopt;
  const auto amount = extract_amount(line);
  if (!amount || *amount <= 0 || *amount >= kMaxItemPrice) return std::nullopt;
  std::string name = item_name(line);
  if (!good_item_name(name)) return std::nullopt;
  // The quantity is always 1 here, with the line's whole amount as the total price.
  return ExtractedItem{std::move(name), 1.0, *amount, next_number};
}

}  // namespace

std::vector<ExtractedItem> extract_items(const std::vector<std::string>& lines) {
  std::vector<ExtractedItem> items;
  // The first five lines are the header, the last ten the totals and the footer.
  const std::size_t end = lines.size() > 10 ? lines.size() - 10 : 0;
  // With 16 lines only index 5 is tried, and with 15 or fewer nothing is. The size test above also
  // keeps the unsigned subtraction from wrapping around.
  for (std::size_t i = 5; i < end; ++i) {
    const auto line = base::trim(lines[i]);
    // Numbers come from the items kept so far, so refused lines leave no gaps.
    if (auto item = item_from(line, static_cast<int>(items.size()) + 1)) {
      items.push_back(std::move(*item));
    }
  }
  return items;
}

// Looks for a known chain in the first ten lines, where an earlier line wins over an earlier table
// entry. Failing that, the first of the top three lines that is longer than three characters and
// not just digits is returned as printed.
std::string extract_store_name(const std::vector<std::string>& lines) {
  struct Chain {
    std::vector<std::string_view> patterns;
    const char* name;
  };
  static const std::array<Chain, 15> chains = {{
      {{"WALMART", "WAL*MART", "WAL MART"}, "Walmart"},
      {{"ALBERTSONS"}, "Albertsons"},
      {{"TARGET"}, "Target"},
      {{"SAFEWAY"}, "Safeway"},
      {{"KROGER"}, "Kroger"},
      {{"COSTCO"}, "Costco"},
      {{"WHOLE FOODS"}, "Whole Foods"},
      {{"TRADER JOE"}, "Trader Joe's"},
      {{"FRED MEYER"}, "Fred Meyer"},
      {{"WINCO"}, "WinCo"},
      {{"FOOD LION"}, "Food Lion"},
      {{"PUBLIX"}, "Publix"},
      {{"HEB"}, "H-E-B"},
      {{"WEGMANS"}, "Wegmans"},
      {{"SMITHS", "SMITH'S"}, "Smith's Food and Drug"},
  }};
  for (std::size_t i = 0; i < std::min<std::size_t>(10, lines.size()); ++i) {
    const std::string upper = base::to_upper_full(lines[i]);
    for (const auto& chain : chains) {
      if (base::contains_any(upper, chain.patterns)) return chain.name;
    }
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(3, lines.size()); ++i) {
    if (base::utf8_length(lines[i]) > 3 && !all_digits_ignoring_spaces(lines[i])) return lines[i];
  }
  return kUnknownStore;
}

std::string extract_date(const std::vector<std::string>& lines) {
  static const std::array<Regex, 3> patterns = {
      Regex(R"(\d{1,2}/\d{1,2}/\d{2,4})"),
      Regex(R"(\d{1,2}-\d{1,2}-\d{2,4})"),
      Regex(R"(\d{4}-\d{1,2}-\d{1,2})"),
  };
  for (std::size_t i = 0; i < std::min<std::size_t>(20, lines.size()); ++i) {
    for (const auto& pattern : patterns) {
      const auto match = pattern.search(lines[i]);
      if (!match) continue;
      // When no format reads the matched text, the search goes on with the next pattern and then
      // the next line, so one number that merely looks like a date doesn't end it.
      for (const char* format : {"%m/%d/%Y", "%m/%d/%y", "%m-%d-%Y", "%Y-%m-%d"}) {
        if (const auto read = formats::strptime_match(match->str(), format)) {
          return base::format_date(base::date_of(*read));
        }
      }
    }
  }
  return today_text();
}

std::vector<std::string> validate_receipt_data(const ReceiptResult& receipt) {
  std::vector<std::string> warnings;
  if (!receipt.items.empty() && receipt.total > 0) {
    Decimal sum;
    for (const auto& item : receipt.items) sum += item.total_price;
    // Allows a gap of 10 percent of the total: for 50.00, items summing to 45.00 pass, while 44.00
    // gives a warning.
    if ((receipt.total - sum).abs() > receipt.total * Decimal("0.1")) {
      warnings.push_back(fmt::format("Total ${} doesn't match sum of items ${}",
                                     receipt.total.to_cents_string(), sum.to_cents_string()));
    }
  }
  if (const auto date = base::parse_date(receipt.date)) {
    const auto since = base::Clock::now_local() - base::midnight(*date);
    // Rounding down matters for future dates: at 14:00, tomorrow's midnight is 10 hours ahead,
    // which floors to -1 day, while truncation would give 0 and no warning.
    const auto days = std::chrono::floor<std::chrono::days>(since).count();
    if (days < 0) warnings.emplace_back("Receipt date is in the future");
    if (days > 365) warnings.push_back(fmt::format("Receipt date is {} days old", days));
  }
  if (receipt.store_name == kUnknownStore) warnings.emplace_back("Could not identify store name");
  if (receipt.total > 1000) {
    warnings.push_back("Unusually high total: $" + receipt.total.to_cents_string());
  }
  if (receipt.items.empty()) warnings.emplace_back("No line items were extracted");
  return warnings;
}

ReceiptResult parse_receipt_text(std::string_view text) {
  ReceiptResult result;
  result.raw_text = std::string(text);
  try {
    const auto lines = receipt_lines(text);
    result.total = extract_total(lines);
    result.items = extract_items(lines);
    result.store_name = extract_store_name(lines);
    result.date = extract_date(lines);
    result.warnings = validate_receipt_data(result);
    if (!result.warnings.empty()) {
      std::string joined;
      for (const auto& warning : result.warnings) joined += (joined.empty() ? "" : "; ") + warning;
      base::log::info("PDF parsing validation warnings: " + joined);
    }
    result.confidence = kPdfRulesConfidence;
    // Warnings alone leave the higher confidence in place; only missing items or a missing total
    // lower it.
    if (result.items.empty() || result.total.is_zero()) {
      result.needs_ai_fallback = true;
      result.confidence = kPdfRulesLowConfidence;
    }
  } catch (const std::exception&) {
    // Starts from a fresh result so that no half-filled fields get out, and sets today's date to
    // keep the promise that the date is never empty.
    ReceiptResult failed;
    failed.date = today_text();
    failed.raw_text = std::string(text);
    failed.confidence = 0;
    failed.warnings = {"Could not parse PDF text structure"};
    return failed;
  }
  return result;
}

}  // namespace receipts
