#include "statements/balance_lines.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/text.h"

namespace statements {
namespace {

// Case-folded and without accents, so "Likutis pradžiai" and "SALDO FINALE" match as typed.
constexpr std::string_view kBalancePhrases[] = {
    // English
    "opening balance", "closing balance", "beginning balance", "ending balance", "starting balance",
    "balance brought forward", "balance carried forward", "previous balance", "new balance",
    // Italian, Spanish, Portuguese, German, Dutch, Nordic
    "saldo", "saldo iniziale", "saldo finale", "saldo inicial", "saldo final", "saldo anterior",
    "anfangssaldo", "endsaldo", "alter saldo", "neuer saldo", "beginsaldo", "eindsaldo",
    "ingaende saldo", "utgaende saldo", "inngaende saldo", "alkusaldo", "loppusaldo",
    // French
    "solde", "solde initial", "solde final", "ancien solde", "nouveau solde",
    // Baltic
    "likutis pradziai", "likutis pabaigai", "algsaldo", "loppsaldo", "sakuma atlikums",
    "beigu atlikums",
    // Polish
    "saldo poczatkowe"};

constexpr std::string_view kTurnoverPhrases[] = {"turnover",    "apyvarta", "kaive",
                                                 "apgrozijums", "umsatz",   "omsattning"};

// Record-type column names, folded as above.
constexpr std::string_view kRecordTypeNames[] = {"row type",      "record type", "line type",
                                                 "entry type",    "reatuup",     "rindas tips",
                                                 "eilutes tipas", "iraso tipas"};

// The row-type codes of the Baltic banks' exports: 10 opening balance, 82 turnover, 86
// closing balance (20 is a transaction).
constexpr std::string_view kBalanceCodes[] = {"10", "82", "86"};

constexpr std::string_view kBalanceReason = "a balance line, not a transaction";
constexpr std::string_view kTurnoverReason = "a turnover line, not a transaction";

bool is_trimmed_away(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x80 && !std::isalnum(byte);
}

// Folded, without accents, punctuation and blanks gone at both ends and inner blanks single.
std::string normalised(std::string_view text) {
  const std::string folded = base::strip_accents(base::case_fold(text));
  const std::string out = base::join(base::split_whitespace(folded), " ");
  const auto first = std::find_if_not(out.begin(), out.end(), is_trimmed_away);
  const auto last = std::find_if_not(out.rbegin(), out.rend(), is_trimmed_away).base();
  return first < last ? std::string(first, last) : std::string();
}

// A stem that every phrase holds, looked for in the raw text before anything is folded:
// most descriptions hold none, and folding every row of a large file costs.
constexpr std::string_view kPhraseStems[] = {"bal", "sal",   "sol",    "turn",   "likut", "apyv",
                                             "ive", "atlik", "apgroz", "umsatz", "ttning"};

bool may_hold_phrase(std::string_view text) {
  const std::string lowered = base::ascii_lower(text);
  for (const std::string_view stem : kPhraseStems) {
    if (lowered.find(stem) != std::string::npos) return true;
  }
  return false;
}

template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&phrases)[N]) {
  return std::find(std::begin(phrases), std::end(phrases), text) != std::end(phrases);
}

std::optional<std::string> phrase_reason(const std::string& text) {
  if (is_one_of(text, kBalancePhrases)) return std::string(kBalanceReason);
  if (is_one_of(text, kTurnoverPhrases)) return std::string(kTurnoverReason);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> balance_line_reason(std::string_view description,
                                               std::optional<std::string_view> record_type) {
  // Far longer than any phrase with its punctuation: spares folding every long description.
  constexpr std::size_t kLongestDescription = 64;
  if (description.size() <= kLongestDescription && may_hold_phrase(description)) {
    if (auto reason = phrase_reason(normalised(description))) return reason;
  }
  if (!record_type) return std::nullopt;
  const std::string type = normalised(*record_type);
  if (is_one_of(type, kBalanceCodes)) {
    return std::string(type == "82" ? kTurnoverReason : kBalanceReason);
  }
  if (auto reason = phrase_reason(type)) return reason;
  if (type.find("balance") != std::string::npos) return std::string(kBalanceReason);
  if (type.find("turnover") != std::string::npos) return std::string(kTurnoverReason);
  return std::nullopt;
}

std::optional<std::string> record_type_column(const std::vector<std::string>& columns) {
  for (const std::string& column : columns) {
    if (is_one_of(normalised(column), kRecordTypeNames)) return column;
  }
  return std::nullopt;
}

}  // namespace statements
