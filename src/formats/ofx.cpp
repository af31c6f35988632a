#include "formats/ofx.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "base/text.h"
#include "formats/text_decoding.h"

// A small tolerant reader rather than an SGML toolkit: OFX 1.x leaves most closing
// tags out, real files break the DTDs freely, and only a handful of elements matter.

namespace formats {
namespace {

using namespace std::chrono;

struct Node {
  std::string name;  // upper case
  std::string value;
  bool leaf = false;
  std::vector<std::unique_ptr<Node>> children;

  const Node* find(std::string_view child) const {
    for (const auto& c : children) {
      if (c->name == child) return c.get();
    }
    return nullptr;
  }
  std::string text(std::string_view child) const {
    const Node* node = find(child);
    return node != nullptr && node->leaf ? node->value : std::string();
  }
};

constexpr std::size_t kMaxDepth = 64;
constexpr std::string_view kCdataOpen = "<![CDATA[";
constexpr std::string_view kCdataClose = "]]>";
// How far into a file its header may reach.
constexpr std::size_t kHeaderBytes = 4096;

// Elements that hold a value: read as such even when the value is empty, so an empty
// <MEMO> in SGML does not swallow the elements after it.
constexpr std::array<std::string_view, 40> kLeaves = {
    "TRNTYPE",  "DTPOSTED", "DTUSER",      "DTAVAIL",      "TRNAMT",        "FITID",   "NAME",
    "MEMO",     "CHECKNUM", "REFNUM",      "SIC",          "PAYEEID",       "CURDEF",  "BANKID",
    "BRANCHID", "ACCTID",   "ACCTTYPE",    "DTSTART",      "DTEND",         "BALAMT",  "DTASOF",
    "CODE",     "SEVERITY", "MESSAGE",     "DTSERVER",     "LANGUAGE",      "ORG",     "FID",
    "TRNUID",   "INTU.BID", "INTU.USERID", "CORRECTFITID", "CORRECTACTION", "SRVRTID", "CURRATE",
    "CURSYM",   "DTPROFUP", "DTACCTUP",    "ACCTKEY",      "MKTGINFO"};

bool is_leaf_name(std::string_view name) {
  return std::find(kLeaves.begin(), kLeaves.end(), name) != kLeaves.end();
}

// XML entities and character references; an "&" that starts none stays as it is
// (SGML files often carry a bare "&").
std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  static constexpr std::array<std::pair<std::string_view, char>, 5> kNamed = {
      {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::string_view rest = text.substr(i + 1);
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (rest.starts_with(name)) {
        out += c;
        i += name.size();
        done = true;
        break;
      }
    }
    if (!done && rest.starts_with("#")) {
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t j = hex ? 2 : 1;
      char32_t code = 0;
      const std::size_t start = j;
      while (j < rest.size() && j - start < 7 &&
             (hex ? std::isxdigit(static_cast<unsigned char>(rest[j]))
                  : std::isdigit(static_cast<unsigned char>(rest[j])))) {
        code = code * (hex ? 16 : 10) +
               static_cast<char32_t>(std::isdigit(static_cast<unsigned char>(rest[j]))
                                         ? rest[j] - '0'
                                         : base::ascii_lower(rest[j]) - 'a' + 10);
        ++j;
      }
      if (j > start && j < rest.size() && rest[j] == ';' && code > 0 && code <= 0x10FFFF &&
          (code < 0xD800 || code > 0xDFFF)) {
        append_utf8(out, code);
        i += j + 1;
        done = true;
      }
    }
    if (!done) out += '&';
  }
  return out;
}

// Start of the OFX element: "<OFX>" or "<OFX ...>", any letter case, not "<?OFX".
std::size_t find_ofx_start(std::string_view text) {
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos;
       pos = text.find('<', pos + 1)) {
    if (pos + 4 < text.size() && base::ascii_upper(text.substr(pos + 1, 3)) == "OFX" &&
        (text[pos + 4] == '>' || std::isspace(static_cast<unsigned char>(text[pos + 4])))) {
      return pos;
    }
  }
  return std::string_view::npos;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view text) : text_(text) {}

  std::unique_ptr<Node> build() {
    auto root = std::make_unique<Node>();
    stack_.push_back(root.get());
    std::size_t pos = 0;
    while (pos < text_.size()) {
      const std::size_t open = text_.find('<', pos);
      if (open == std::string_view::npos) break;
      pos = handle_markup(open);
    }
    return root;
  }

 private:
  // Reads the markup at `open`; returns where reading goes on.
  std::size_t handle_markup(std::size_t open) {
    if (text_.substr(open).starts_with("<!--")) {
      const std::size_t end = text_.find("-->", open + 4);
      return end == std::string_view::npos ? text_.size() : end + 3;
    }
    if (text_.substr(open).starts_with(kCdataOpen)) return skip_cdata(open);
    const std::size_t close = text_.find('>', open + 1);
    if (close == std::string_view::npos) return text_.size();
    std::string_view tag = text_.substr(open + 1, close - open - 1);
    if (tag.empty() || tag.front() == '?' || tag.front() == '!') return close + 1;
    if (tag.front() == '/') {
      close_element(base::ascii_upper(base::trim_ascii(tag.substr(1))));
      return close + 1;
    }
    const bool self_closing = tag.back() == '/';
    if (self_closing) tag.remove_suffix(1);
    const auto space = std::find_if(
        tag.begin(), tag.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    const std::string name =
        base::ascii_upper(tag.substr(0, static_cast<std::size_t>(space - tag.begin())));
    if (name.empty()) return close + 1;
    if (self_closing) {
      add_leaf(name, "");
      return close + 1;
    }
    auto [value, next] = read_value(close + 1);
    const std::size_t closing_end = closing_tag_end(next, name);
    if (!value.empty() || is_leaf_name(name) || closing_end != 0) {
      add_leaf(name, std::move(value));
      return closing_end != 0 ? closing_end : next;
    }
    open_aggregate(name);
    return close + 1;
  }

  // Past a CDATA section that holds no element's value.
  std::size_t skip_cdata(std::size_t open) const {
    const std::size_t end = text_.find(kCdataClose, open);
    return end == std::string_view::npos ? text_.size() : end + kCdataClose.size();
  }

  // An element's value from `from`: text with its entities decoded and CDATA sections
  // as they stand, up to the next other markup; with where that markup starts.
  std::pair<std::string, std::size_t> read_value(std::size_t from) const {
    std::string value;
    std::size_t pos = from;
    for (;;) {
      const std::size_t next = std::min(text_.find('<', pos), text_.size());
      value += decode_entities(text_.substr(pos, next - pos));
      if (!text_.substr(next).starts_with(kCdataOpen)) {
        return {std::string(base::trim_ascii(value)), next};
      }
      const std::size_t start = next + kCdataOpen.size();
      const std::size_t end = std::min(text_.find(kCdataClose, start), text_.size());
      value += text_.substr(start, end - start);
      pos = std::min(end + kCdataClose.size(), text_.size());
    }
  }

  // Where "</name>" at `pos` ends, or 0 when no such closing tag is there.
  std::size_t closing_tag_end(std::size_t pos, const std::string& name) const {
    const std::string_view rest = text_.substr(pos);
    if (!rest.starts_with("</")) return 0;
    const std::size_t end = rest.find('>');
    if (end == std::string_view::npos ||
        base::ascii_upper(base::trim_ascii(rest.substr(2, end - 2))) != name)
      return 0;
    return pos + end + 1;
  }

  void add_leaf(const std::string& name, std::string value) {
    auto node = std::make_unique<Node>();
    node->name = name;
    node->value = std::move(value);
    node->leaf = true;
    stack_.back()->children.push_back(std::move(node));
  }

  void open_aggregate(const std::string& name) {
    if (stack_.size() > kMaxDepth) throw OfxError("OFX elements nested too deeply");
    auto node = std::make_unique<Node>();
    node->name = name;
    Node* raw = node.get();
    stack_.back()->children.push_back(std::move(node));
    stack_.push_back(raw);
  }

  // Closes the innermost open element of that name, and every element opened inside it;
  // a closing tag that matches nothing open is passed over.
  void close_element(const std::string& name) {
    for (std::size_t i = stack_.size(); i-- > 1;) {
      if (stack_[i]->name == name) {
        stack_.resize(i);
        return;
      }
    }
  }

  std::string_view text_;
  std::vector<Node*> stack_;
};

// Bank and card statements in file order; an investment statement is only noted.
void collect_statements(const Node& node, std::vector<const Node*>& out, bool& investment,
                        std::size_t depth = 0) {
  if (depth > kMaxDepth) return;
  for (const auto& child : node.children) {
    if (child->leaf) continue;
    if (child->name == "STMTRS" || child->name == "CCSTMTRS") {
      out.push_back(child.get());
    } else if (child->name == "INVSTMTRS") {
      investment = true;
    } else {
      collect_statements(*child, out, investment, depth + 1);
    }
  }
}

std::optional<base::Decimal> parse_amount(std::string_view text) {
  std::string amount(base::trim_ascii(text));
  // Some banks write a decimal comma.
  if (amount.find('.') == std::string::npos) std::replace(amount.begin(), amount.end(), ',', '.');
  return base::Decimal::parse(amount);
}

OfxTransaction read_transaction(const Node& node) {
  OfxTransaction t;
  t.type = base::ascii_upper(base::trim_ascii(node.text("TRNTYPE")));
  t.posted = parse_ofx_date(node.text("DTPOSTED"));
  t.amount_text = node.text("TRNAMT");
  t.amount = parse_amount(t.amount_text);
  t.fitid = node.text("FITID");
  t.memo = node.text("MEMO");
  t.check_number = node.text("CHECKNUM");
  t.payee = node.text("NAME");
  if (t.payee.empty()) {
    if (const Node* payee = node.find("PAYEE")) {
      t.payee = payee->leaf ? payee->value : payee->text("NAME");
    }
  }
  return t;
}

OfxStatement read_statement(const Node& node) {
  OfxStatement statement;
  statement.currency = node.text("CURDEF");
  if (const Node* account = node.find("BANKACCTFROM")) {
    statement.bank_id = account->text("BANKID");
    statement.account_id = account->text("ACCTID");
    statement.account_type = account->text("ACCTTYPE");
  } else if (const Node* card = node.find("CCACCTFROM")) {
    statement.account_id = card->text("ACCTID");
    statement.account_type = "CREDITCARD";
  }
  if (const Node* list = node.find("BANKTRANLIST")) {
    statement.start = parse_ofx_date(list->text("DTSTART"));
    statement.end = parse_ofx_date(list->text("DTEND"));
    for (const auto& child : list->children) {
      if (!child->leaf && child->name == "STMTTRN") {
        statement.transactions.push_back(read_transaction(*child));
      }
    }
  }
  return statement;
}

int digits_value(std::string_view text, std::size_t pos, std::size_t count, bool& ok) {
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
      ok = false;
      return 0;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The charset an OFX header names: "CHARSET:1252" or "ENCODING:UTF-8" in the SGML header
// block of OFX 1, the encoding of the XML declaration of OFX 2; none for "NONE" and
// anything unknown.
std::optional<Encoding> named_encoding(std::string_view bytes) {
  const std::string head =
      base::ascii_upper(bytes.substr(0, std::min(bytes.find("<OFX"), kHeaderBytes)));
  const auto value_after = [&head](std::string_view key, std::string_view stops) {
    const std::size_t at = head.find(key);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + key.size();
    return std::string(
        base::trim_ascii(head.substr(start, head.find_first_of(stops, start) - start)));
  };
  const std::string charset = value_after("CHARSET:", " \t\r\n<");
  const std::string encoding = value_after("ENCODING:", " \t\r\n<");
  std::string declared = value_after("ENCODING=", "?> \t\r\n");
  std::erase_if(declared, [](char c) { return c == '"' || c == '\''; });
  for (const std::string& name : {charset, declared, encoding}) {
    if (name == "1252" || name == "WINDOWS-1252" || name == "CP1252") return Encoding::Windows1252;
    if (name == "ISO-8859-1" || name == "8859-1" || name == "LATIN1" || name == "LATIN-1") {
      return Encoding::Latin1;
    }
    if (name == "UTF-8" || name == "UTF8") return Encoding::Utf8;
  }
  return std::nullopt;
}

}  // namespace

std::string decode_ofx(std::string_view bytes) {
  // Bytes that read as UTF-8 are UTF-8, whatever an older header claims: a Windows-1252 or
  // Latin-1 text with accents almost never forms valid UTF-8 by chance.
  if (is_valid_utf8(bytes)) return decode_text(bytes).text;
  const auto named = named_encoding(bytes);
  if (!named) return decode_text(bytes).text;
  if (*named == Encoding::Utf8) return decode_utf8_lossy(bytes);
  if (auto text = decode_as(bytes, *named)) return std::move(*text);
  return *decode_as(bytes, Encoding::Latin1);  // the five bytes Windows-1252 leaves undefined
}

std::optional<DateTime> parse_ofx_date(std::string_view text) {
  text = base::trim_ascii(text);
  bool ok = true;
  const int year = digits_value(text, 0, 4, ok);
  const int month = digits_value(text, 4, 2, ok);
  const int day = digits_value(text, 6, 2, ok);
  if (!ok || year < 1) return std::nullopt;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  if (!date.ok()) return std::nullopt;
  DateTime when{local_days{date}};
  // Time of day when it is there; the zone in brackets is left as written.
  bool time_ok = true;
  const int hour = digits_value(text, 8, 2, time_ok);
  const int minute = digits_value(text, 10, 2, time_ok);
  if (!time_ok || hour > 23 || minute > 59) return when;
  when += hours{hour} + minutes{minute};
  bool seconds_ok = true;
  const int second = digits_value(text, 12, 2, seconds_ok);
  if (seconds_ok && second <= 59) when += seconds{second};
  return when;
}

OfxDocument parse_ofx(std::string_view text) {
  const std::size_t start = find_ofx_start(text);
  if (start == std::string_view::npos) throw OfxError("no OFX element found");
  const auto root = TreeBuilder(text.substr(start)).build();
  std::vector<const Node*> statements;
  OfxDocument document;
  collect_statements(*root, statements, document.holds_investment);
  for (const Node* node : statements) document.statements.push_back(read_statement(*node));
  return document;
}

}  // namespace formats
