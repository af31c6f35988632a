/*
 * Splits the saved text into lines and makes three separate passes over them, for the date, the
 * total and the items, finding the places by fixed labels. Items are found from the price upwards:
 * section_items spots a price line and name_above looks back for its name. A missing date becomes
 * today and a missing total 0, so readable text gives a result even when no label matches, while
 * bad UTF-8 or an exception gives none.
 */
#include "receipts/reading/text_receipt.h"

#include <array>
#include <exception>

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/dates.h"
#include "receipts/reading/pdf_receipt_parser.h"
#include "receipts/reading/receipt_amounts.h"

namespace receipts {

namespace {

using base::Decimal;
using base::Regex;

// Matched as case-sensitive pieces anywhere in a line. The list serves two ends, since a line
// holding one of these is neither read as a price nor taken as an item name; a new phrase affects
// both.
constexpr std::array<std::string_view, 21> kSkipPhrases = {"UPC:",
                                                           "x $",
                                                           "each",
                                                           "Items",
                                                           "Original Item Total",
                                                           "Sales Tax",
                                                           "Order Total",
                                                           "Order Summary",
                                                           "Order Type",
                                                           "Order Number",
                                                           "Loyalty Card",
                                                           "Payment Details",
                                                           "TERMINAL ID",
                                                           "DEBIT",
                                                           "CREDIT",
                                                           "Card Number",
                                                           "Auth Code",
                                                           "Transaction ID",
                                                           "www.",
                                                           "http",
                                                           "1-800-"};

bool has_skip_phrase(std::string_view line) {
  for (const auto phrase : kSkipPhrases) {
    if (line.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

// The first line with the label decides: a date is looked for there and on the next line, and
// later labels are not tried. The month must be three letters and a point, so "Mar. 5, 2024" gives
// "2024-03-05".
std::optional<std::string> order_date(const std::vector<std::string>& lines) {
  static const Regex date(R"([A-Z][a-z]{2}\.\s+\d{1,2},\s+\d{4})");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Order Date:") == std::string::npos) continue;
    auto match = date.search(lines[i]);
    // The label may stand alone with its date below; the bound keeps a label on the last line from
    // reading past the end.
    if (!match && i + 1 < lines.size()) match = date.search(lines[i + 1]);
    if (!match) return std::nullopt;
    if (const auto read = formats::strptime_match(match->str(), "%b. %d, %Y")) {
      return base::format_date(base::date_of(*read));
    }
    base::log::warning("Could not read the order date: " + match->str());
    return std::nullopt;
  }
  return std::nullopt;
}

// The label must be the whole line and the amount must be on the line after it. The first such
// label settles the answer, 0 when no dollar amount follows.
Decimal order_total(const std::vector<std::string>& lines) {
  static const Regex after_dollar("\\$\\s*(" + std::string(kChainAmountPattern) + ")");
  // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "Order Total") continue;
    if (const auto match = after_dollar.search(lines[i + 1])) {
      return chain_amount(match->group(1)).value_or(0);
    }
    return 0;
  }
  return 0;
}

// The nearest of the four lines above `price_line` that can name an item (never line 0).
std::optional<std::string> name_above(const std::vector<std::string>& lines,
                                      std::size_t price_line) {
  for (std::size_t back = 1; back <= 4 && back < price_line + 1; ++back) {
    const std::size_t j = price_line - back;
    if (j == 0) return std::nullopt;
    const std::string& line = lines[j];
    // Passes over lines that are labels, other prices or too short to be a name, though they still
    // use up one of the four steps.
    if (has_skip_phrase(line) || base::utf8_length(line) <= 3 || line.starts_with("$")) continue;
    return line;
  }
  return std::nullopt;
}

std::vector<ExtractedItem> section_items(const std::vector<std::string>& lines) {
  // The amount must close the line and have two decimals, so "$5.00 $4.00" gives 4.00 and "$4.00
  // F" gives nothing.
  static const Regex price(R"(\$(\d+(?:,\d+)*\.\d{2})$)");
  static const Regex short_number(R"(^\d{3,4}$)");
  std::vector<ExtractedItem> items;
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // Tested before the skip phrases, which also hold "Payment Details"; the other way round the
    // line would be skipped and the section would not end.
    if (line.find("Payment Details") != std::string::npos) break;
    if (line.find("Item Details") != std::string::npos) {
      inside = true;
      continue;
    }
    // The phrase "x $" drops lines such as "2 x $3.50", so a unit price is not taken for the price
    // of the item.
    if (!inside || has_skip_phrase(line) || short_number.contains(line)) continue;
    const auto match = price.search(line);
    if (!match) continue;
    const auto name = name_above(lines, i);
    if (!name) continue;
    // The size is read before the item is added, so numbering starts at 1 and has no gaps for
    // price lines without a name. The quantity is fixed at 1.
    items.push_back({*name, 1.0, chain_amount(match->group(1)).value_or(0),
                     static_cast<int>(items.size()) + 1});
  }
  return items;
}

}  // namespace

std::optional<ReceiptResult> parse_smiths_receipt_bytes(std::string_view bytes) {
  try {
    // Thrown inside the try so that bad text takes the same path as other failures: logged, then
    // answered with none.
    if (!base::is_valid_utf8(bytes)) throw std::runtime_error("the file is not UTF-8 text");
    const auto lines = receipt_lines(bytes);
    ReceiptResult result;
    result.store_name = kTextReceiptStore;
    result.date = order_date(lines).value_or(base::format_date(base::Clock::today_local()));
    result.total = order_total(lines);
    result.items = section_items(lines);
    result.raw_text = std::string(bytes);
    return result;
  } catch (const std::exception& error) {
    base::log::error(std::string("Error parsing Smith's text receipt: ") + error.what());
    return std::nullopt;
  }
}

std::optional<ReceiptResult> parse_smiths_receipt_text(const std::filesystem::path& txt) {
  const auto bytes = base::read_file(txt);
  if (!bytes) {
    base::log::error("Error parsing Smith's text receipt: the file could not be read");
    return std::nullopt;
  }
  return parse_smiths_receipt_bytes(*bytes);
}

}  // namespace receipts
