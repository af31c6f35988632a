#include "assistant/answer_links.h"

#include <charconv>
#include <optional>

#include "base/text.h"

namespace assistant {
namespace {

constexpr std::string_view EDIT_PATH = "/transactions/edit/";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::int64_t> parse_id(std::string_view digits) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

// Digits without their leading zeros ("0" for all zeros): the id as a plain integer.
std::string plain_integer(std::string_view digits) {
  const auto first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

// A Markdown link "[label](target)" starting at `at`, the label without "]" and the
// target without ")".
struct Link {
  std::size_t end = 0;  // one past the ")"
  std::string_view label;
  std::string_view target;
};

std::optional<Link> link_at(std::string_view text, std::size_t at) {
  if (text[at] != '[') return std::nullopt;
  const auto close = text.find(']', at + 1);
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '(') {
    return std::nullopt;
  }
  const auto paren = text.find(')', close + 2);
  if (paren == std::string_view::npos) return std::nullopt;
  return Link{paren + 1, text.substr(at + 1, close - at - 1),
              text.substr(close + 2, paren - close - 2)};
}

// The id of a transaction link's target: optional blanks, the edit path, digits, a run of
// anything but blanks (a query or fragment), optional blanks. Nothing else counts; a scheme
// and host before the path make it an outside link.
std::optional<std::string_view> transaction_id(std::string_view target) {
  std::size_t pos = 0;
  while (pos < target.size() && is_space(target[pos])) ++pos;
  if (target.substr(pos, EDIT_PATH.size()) != EDIT_PATH) return std::nullopt;
  pos += EDIT_PATH.size();
  const std::size_t digits_start = pos;
  while (pos < target.size() && is_digit(target[pos])) ++pos;
  if (pos == digits_start) return std::nullopt;
  const std::string_view digits = target.substr(digits_start, pos - digits_start);
  while (pos < target.size() && !is_space(target[pos])) ++pos;
  while (pos < target.size() && is_space(target[pos])) ++pos;
  if (pos != target.size()) return std::nullopt;
  return digits;
}

enum class Destination { inside, elsewhere, unsafe };

// Whether the host part of an address (what follows "//" or "http:") names own_host: browsers
// take any run of slashes and backslashes there, and a "user@" before the host.
bool names_own_host(std::string_view rest, std::string_view own_host) {
  const auto start = rest.find_first_not_of('/');
  if (start == std::string_view::npos) return false;
  std::string_view authority = rest.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return !own_host.empty() && base::ascii_iequals(authority, own_host);
}

// Where a link leads. Blanks and control characters are dropped first, as browsers drop them
// in addresses, and a backslash counts as a slash, as it does in web addresses.
Destination destination(std::string_view target, std::string_view own_host) {
  std::string squeezed;
  for (char c : target) {
    if (static_cast<unsigned char>(c) > 0x20 && c != 0x7f) squeezed.push_back(c == '\\' ? '/' : c);
  }
  if (squeezed.starts_with("//")) {
    return names_own_host(squeezed, own_host) ? Destination::inside : Destination::elsewhere;
  }
  if (squeezed.empty() || !is_alpha(squeezed.front())) return Destination::inside;
  std::size_t pos = 1;
  while (pos < squeezed.size() &&
         (is_alpha(squeezed[pos]) || is_digit(squeezed[pos]) || squeezed[pos] == '+' ||
          squeezed[pos] == '-' || squeezed[pos] == '.')) {
    ++pos;
  }
  if (pos >= squeezed.size() || squeezed[pos] != ':') return Destination::inside;
  const std::string scheme = base::ascii_lower(squeezed.substr(0, pos));
  if (scheme != "http" && scheme != "https") return Destination::unsafe;
  return names_own_host(std::string_view(squeezed).substr(pos + 1), own_host)
             ? Destination::inside
             : Destination::elsewhere;
}

// The replacement of a link that may not stay, or none.
std::optional<std::string> without_link(const Link& link, std::string_view own_host) {
  switch (destination(link.target, own_host)) {
    case Destination::inside:
      return std::nullopt;
    case Destination::unsafe:
      return std::string(link.label);
    case Destination::elsewhere:
      break;
  }
  const std::string address(link.target);
  if (link.label == address) return address;
  return std::string(link.label) + " (" + address + ")";
}

}  // namespace

std::set<std::int64_t> snapshot_transaction_ids(std::string_view snapshot) {
  constexpr std::string_view MARKER = "[ID:";
  std::set<std::int64_t> ids;
  for (auto at = snapshot.find(MARKER); at != std::string_view::npos;
       at = snapshot.find(MARKER, at + 1)) {
    std::size_t pos = at + MARKER.size();
    const std::size_t digits_start = pos;
    while (pos < snapshot.size() && is_digit(snapshot[pos])) ++pos;
    if (pos == digits_start || pos >= snapshot.size() || snapshot[pos] != ']') continue;
    if (const auto id = parse_id(snapshot.substr(digits_start, pos - digits_start))) {
      ids.insert(*id);
    }
  }
  return ids;
}

CheckedAnswer sanitize_transaction_links(std::string_view answer,
                                         const std::set<std::int64_t>& allowed_ids,
                                         std::string_view own_host) {
  CheckedAnswer checked;
  checked.text.reserve(answer.size());
  std::size_t copied = 0;
  for (std::size_t at = answer.find('['); at != std::string_view::npos;) {
    const auto link = link_at(answer, at);
    if (!link) {
      at = answer.find('[', at + 1);
      continue;
    }
    std::optional<std::string> replacement;
    if (const auto digits = transaction_id(link->target)) {
      const auto id = parse_id(*digits);
      if (!id || !allowed_ids.contains(*id)) {
        const std::string plain = plain_integer(*digits);
        replacement = std::string(link->label) + " (transaction " + plain +
                      " is not in view — ask about it by date or description)";
        checked.rewritten_ids.push_back(plain);
      }
    } else {
      replacement = without_link(*link, own_host);
    }
    if (replacement) {
      checked.text.append(answer.substr(copied, at - copied));
      checked.text += *replacement;
      copied = link->end;
      at = answer.find('[', link->end);
    } else {
      // A link left alone may still hold a transaction link inside its target text.
      at = answer.find('[', transaction_id(link->target) ? link->end : at + 1);
    }
  }
  checked.text.append(answer.substr(copied));
  return checked;
}

}  // namespace assistant
