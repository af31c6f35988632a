/*
 * Turns an e-mailed receipt into a ReceiptResult: the message is unpacked with GMime, its first
 * HTML part is split into text nodes with Gumbo, and the joined text is read line by line. The
 * reading stage takes only strings and a fallback date, so it does not depend on the mail format.
 * Items are found first, then the savings are added as a negative item, and the total comes last
 * because it may have to be summed from them. A message that cannot be parsed, or has no HTML,
 * gives an empty optional and a log entry.
 */
#include "receipts/reading/email_receipt.h"

#include <gmime/gmime.h>
#include <gumbo.h>

#include <array>
#include <exception>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "formats/dates.h"
#include "formats/text_decoding.h"
#include "receipts/reading/pdf_receipt_parser.h"
#include "receipts/reading/receipt_amounts.h"

namespace receipts {

namespace {

using base::Decimal;
using base::Regex;

// GMime objects are GObjects with reference counts, so giving up ownership means dropping one
// reference, not deleting. GPtr must hold only references this code owns; parts borrowed from a
// message stay raw pointers.
struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, ObjectUnref>;

// GMime has to be initialised before its first use, and call_once keeps that to a single run even
// when several threads parse at the same time.
void init_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// The result can be null when no message could be built, and callers test for that before using
// it.
GPtr<GMimeMessage> parse_message(std::string_view bytes) {
  init_gmime();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  return GPtr<GMimeMessage>(g_mime_parser_construct_message(parser.get(), nullptr));
}

// The first text/html leaf, depth first in the order of the message.
GMimePart* first_html_part(GMimeObject* object) {
  // Covers a message without a body, whose root part is null, so callers need not test before
  // calling. The part returned is borrowed from the message and is valid only while that message
  // lives.
  if (object == nullptr) return nullptr;
  if (GMIME_IS_MULTIPART(object)) {
    auto* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
      if (auto* found = first_html_part(g_mime_multipart_get_part(multipart, i))) return found;
    }
    return nullptr;
  }
  // A forwarded message is wrapped in a part of its own; without this step a receipt sent on as an
  // attachment would not be found.
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    return inner != nullptr ? first_html_part(g_mime_message_get_mime_part(inner)) : nullptr;
  }
  if (!GMIME_IS_PART(object)) return nullptr;
  GMimeContentType* type = g_mime_object_get_content_type(object);
  return type != nullptr && g_mime_content_type_is_type(type, "text", "html") ? GMIME_PART(object)
                                                                              : nullptr;
}

// The part's content with its transfer encoding undone.
std::string decoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return "";
  GPtr<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, out.get());
  // The byte array belongs to the stream, so the bytes are copied into the string before the
  // stream is released on return.
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// UTF-8 with the invalid bytes dropped.
std::string utf8_dropping_invalid(std::string_view bytes) {
  // The lossy decoder puts U+FFFD where bytes were invalid, and the loop removes those three bytes
  // again: "caf", a stray E9 byte and " $3" come out as "caf $3". A U+FFFD that was really in the
  // mail is removed as well.
  const std::string lossy = formats::decode_utf8_lossy(bytes);
  std::string out;
  out.reserve(lossy.size());
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < lossy.size();) {
    if (std::string_view(lossy).substr(i, 3) == kReplacement) {
      i += 3;
      continue;
    }
    out.push_back(lossy[i++]);
  }
  return out;
}

// Walks the tree depth first, so texts come out in reading order. Whitespace nodes are kept
// because the nodes are later joined without a separator, and the line breaks between elements
// exist only there.
void collect_text(const GumboNode* node, std::vector<std::string>& texts) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      texts.emplace_back(node->v.text.text);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboTag tag = node->v.element.tag;
      // The contents of these elements are text nodes as well, and code or style rules would
      // otherwise be read as receipt lines.
      if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE) return;
      const GumboVector& children = node->v.element.children;
      for (unsigned i = 0; i < children.length; ++i) {
        collect_text(static_cast<const GumboNode*>(children.data[i]), texts);
      }
      return;
    }
    case GUMBO_NODE_DOCUMENT: {
      const GumboVector& children = node->v.document.children;
      for (unsigned i = 0; i < children.length; ++i) {
        collect_text(static_cast<const GumboNode*>(children.data[i]), texts);
      }
      return;
    }
    default:
      return;
  }
}

// The tree is freed on return, also when collecting throws, so the texts are copied into strings
// and no node pointer leaves this function.
std::vector<std::string> html_text_nodes(const std::string& html) {
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()),
      [](GumboOutput* parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
  std::vector<std::string> texts;
  collect_text(output->document, texts);
  return texts;
}

// The day is taken in the time zone the date itself carries, without conversion to local time. A
// missing or impossible date gives an empty optional.
std::optional<std::string> message_date(GMimeMessage* message) {
  GDateTime* date = g_mime_message_get_date(message);
  if (date == nullptr) return std::nullopt;
  int year = 0, month = 0, day = 0;
  g_date_time_get_ymd(date, &year, &month, &day);
  const auto valid =
      base::make_date(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  if (!valid) return std::nullopt;
  return base::format_date(*valid);
}

std::optional<std::string> receipt_from_date(const std::vector<std::string>& texts) {
  static const Regex date(R"((\d{1,2})/(\d{1,2})/(\d{4}))");
  for (const auto& text : texts) {
    const auto at = text.find("receipt from ");
    if (at == std::string::npos) continue;
    // 13 is the length of "receipt from ", so the search starts right after the phrase and an
    // earlier date in the same text is not picked up.
    const auto match = date.search(std::string_view(text).substr(at + 13));
    if (!match) continue;
    if (const auto read = formats::strptime_match(match->str(), "%m/%d/%Y")) {
      return base::format_date(base::date_of(*read));
    }
    // A date that matches the digits but not the calendar, such as 13/45/2024, ends the search,
    // and the caller's fallback date is used. A phrase with no date after it is merely passed
    // over.
    return std::nullopt;
  }
  return std::nullopt;
}

const Regex& amount_regex() {
  static const Regex amount{std::string(kChainAmountPattern)};
  return amount;
}

// Takes the first number wherever it stands and needs no "$", which suits quantities and lines
// already known to hold a price; dollar_amount is for lines where other numbers may come first.
std::optional<Decimal> first_amount(std::string_view text) {
  const auto match = amount_regex().search(text);
  if (!match) return std::nullopt;
  return chain_amount(match->str());
}

// The amount after the first "$" of the line.
std::optional<Decimal> dollar_amount(std::string_view line) {
  static const Regex after_dollar("\\$\\s*(" + std::string(kChainAmountPattern) + ")");
  const auto match = after_dollar.search(line);
  if (!match) return std::nullopt;
  // Group 1 is the number without the sign and spaces, so a group added in front of it would shift
  // what is read.
  return chain_amount(match->group(1));
}

// Tells which lines cannot be an item name: headings, totals, payment details, and lines holding
// only a price or quantity.
bool skipped_line(const std::string& line) {
  static constexpr std::array<std::string_view, 20> kPhrases = {
      "ORDER DETAILS",       "TOTAL PRICE",  "SUBTOTAL",           "TAXES",
      "SALES TAX",           "CALCULATED",   "TOTAL ITEMS",        "TOTAL SAVINGS",
      "TRANSACTION DETAILS", "CARD ENDING",  "AUTHORIZATION",      "REFERENCE NUMBER",
      "THANKS FOR SHOPPING", "AMOUNT",       "AUTHORIZATION CODE", "AUTHORIZATION DATE",
      "AUTHORIZATION TIME",  "ACCOUNT NAME", "ACCOUNT NUMBER",     "DATE RANGE"};
  static constexpr std::array<std::string_view, 12> kDepartments = {
      "BAKED GOODS", "GROCERY",   "MEAT",   "PRODUCE",   "DAIRY",  "FROZEN",
      "LIQUOR",      "BEVERAGES", "SNACKS", "HOUSEHOLD", "HEALTH", "BEAUTY"};
  const std::string upper = base::to_upper_full(line);
  // A phrase counts anywhere in the line and in either case, so "Sales Tax 6%" is skipped, and so
  // is a product whose name contains one of the phrases.
  for (const auto phrase : kPhrases) {
    if (upper.find(phrase) != std::string::npos) return true;
  }
  // A bare "TOTAL" must be the whole line, so a product called "Total Clean Wipes" is kept.
  // Departments below follow the same rule: "Dairy" is skipped, "Dairy Spread" is not.
  if (upper == "TOTAL" || upper == "AMOUNT" || upper == "SUBTOTAL") return true;
  if (line.starts_with("$") || line.starts_with("-$")) return true;
  for (const auto department : kDepartments) {
    if (upper == department) return true;
  }
  return line.starts_with("Quantity:") || line.starts_with("Regular Price");
}

// price_line means something only when price is set, so the price has to be tested first. The
// quantity stays 1 when no line gives another.
struct PriceLook {
  std::optional<Decimal> price;
  std::size_t price_line = 0;
  double quantity = 1.0;
};

// The up to three lines after an item name: its quantity and the line that ends the look.
PriceLook look_for_price(const std::vector<std::string>& lines, std::size_t name_line) {
  static const Regex ends_with_price("\\$(" + std::string(kChainAmountPattern) + ")$");
  PriceLook look;
  for (std::size_t j = name_line + 1; j < std::min(lines.size(), name_line + 4); ++j) {
    const std::string& line = lines[j];
    if (line.starts_with("Quantity:")) {
      if (const auto count = first_amount(std::string_view(line).substr(9))) {
        look.quantity = count->to_double();
      }
    } else if (line.starts_with("$") || line.starts_with("-$")) {
      look.price = first_amount(line);
      look.price_line = j;
      // Catches a price at the end of other text: "2 x $3.50" gives 3.50, and the 2 is not used as
      // the quantity.
      return look;
    } else if (const auto match = ends_with_price.search(line)) {
      look.price = chain_amount(match->group(1));
      look.price_line = j;
      return look;
    }
  }
  return look;
}

// Only the first "Total Savings" line is considered, with its amount expected on the next line.
// "$2.50" is returned as -2.50, so that adding it to the items lowers their sum.
std::optional<Decimal> savings_of(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Total Savings") == std::string::npos) continue;
    if (i + 1 < lines.size()) {
      if (const auto amount = first_amount(lines[i + 1])) return -*amount;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Tries three sources in turn: the amount on the line after a subtotal label, a "Total Amount" or
// "Total Due" line with a "$", and last the sum of the items. Each is used only when the one
// before gave no amount.
Decimal email_total(const std::vector<std::string>& lines,
                    const std::vector<ExtractedItem>& items) {
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "Subtotal" && lines[i] != "SUBTOTAL") continue;
    if (const auto amount = dollar_amount(lines[i + 1])) return *amount;
  }
  for (const auto& line : lines) {
    if ((line.find("Total Amount") == std::string::npos &&
         line.find("Total Due") == std::string::npos) ||
        line.find('$') == std::string::npos) {
      continue;
    }
    if (const auto amount = dollar_amount(line)) return *amount;
  }
  Decimal sum;
  // The savings are already among the items as a negative price, so 3.99 and 5.00 with savings of
  // 1.00 sum to 7.99.
  for (const auto& item : items) sum += item.total_price;
  return sum;
}

}  // namespace

ReceiptResult read_email_receipt_text(const std::vector<std::string>& text_nodes,
                                      const std::optional<std::string>& fallback_date) {
  ReceiptResult result;
  result.store_name = kEmailReceiptStore;
  // The date printed in the receipt wins over the message's own date, as a mail may be sent later
  // than the purchase; today's local date is the last resort.
  result.date =
      receipt_from_date(text_nodes)
          .value_or(fallback_date.value_or(base::format_date(base::Clock::today_local())));
  std::string joined;
  for (const auto& text : text_nodes) joined += text;
  const auto lines = receipt_lines(joined);

  for (std::size_t i = 0; i < lines.size();) {
    if (skipped_line(lines[i])) {
      ++i;
      continue;
    }
    const PriceLook look = look_for_price(lines, i);
    // A price of zero or less is not an item, and neither is a name of one or two characters. The
    // length is counted in characters, not bytes, so accented letters do not make a short name
    // pass.
    if (look.price && *look.price > 0 && base::utf8_length(lines[i]) > 2) {
      const int number = static_cast<int>(result.items.size()) + 1;
      result.items.push_back({lines[i], look.quantity, *look.price, number});
      i = look.price_line + 1;
    } else {
      ++i;
    }
  }
  // Must come before email_total, which may sum the items. The discount takes the next number, so
  // after five items it is 6.
  if (const auto savings = savings_of(lines)) {
    const int number = static_cast<int>(result.items.size()) + 1;
    result.items.push_back({"Total Savings (Discounts)", 1.0, *savings, number});
  }
  result.total = email_total(lines, result.items);
  std::string raw;
  for (const auto& line : lines) raw += (raw.empty() ? "" : "\n") + line;
  result.raw_text = std::move(raw);
  return result;
}

std::optional<ReceiptResult> parse_albertsons_receipt_bytes(std::string_view bytes) {
  try {
    // This owner has to stay alive for the whole block, because the HTML part found below is
    // borrowed from it.
    const GPtr<GMimeMessage> message = parse_message(bytes);
    // Thrown so that an unreadable file takes the same path as other failures: logged below and
    // returned as an empty optional.
    if (!message) throw std::runtime_error("the file is not an e-mail message");
    GMimePart* html = first_html_part(g_mime_message_get_mime_part(message.get()));
    if (html == nullptr) {
      base::log::warning("No HTML content found in email");
      return std::nullopt;
    }
    const auto texts = html_text_nodes(utf8_dropping_invalid(decoded_content(html)));
    return read_email_receipt_text(texts, message_date(message.get()));
  } catch (const std::exception& error) {
    base::log::error(std::string("Error parsing Albertsons receipt HTML: ") + error.what());
    return std::nullopt;
  }
}

std::optional<ReceiptResult> parse_albertsons_receipt_html(const std::filesystem::path& eml) {
  const auto bytes = base::read_file(eml);
  if (!bytes) {
    base::log::error("Error parsing Albertsons receipt HTML: the file could not be read");
    return std::nullopt;
  }
  return parse_albertsons_receipt_bytes(*bytes);
}

// Gives only the date from the message header; the date in the receipt's text, which
// read_email_receipt_text prefers, is not looked at, so the two can differ.
std::optional<std::string> get_email_date(const std::filesystem::path& eml) {
  const auto bytes = base::read_file(eml);
  if (!bytes) return std::nullopt;
  const GPtr<GMimeMessage> message = parse_message(*bytes);
  if (!message) return std::nullopt;
  return message_date(message.get());
}

}  // namespace receipts
