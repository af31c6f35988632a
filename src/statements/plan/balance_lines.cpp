#include "statements/plan/balance_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "base/number_text.h"
#include "base/text.h"

namespace statements {
namespace {

// The phrases as the banks write them, in English, then the languages of the column words;
// compared case-folded and without accents, so "Likutis pradžiai" and "SALDO FINALE" match as
// typed.
struct SummaryPhrase {
  std::string_view phrase;
  SummaryLine kind;
};
constexpr SummaryLine kOpening = SummaryLine::OpeningBalance;
constexpr SummaryLine kBalance = SummaryLine::Balance;
constexpr SummaryLine kTurnover = SummaryLine::Turnover;
constexpr SummaryPhrase kSummaryPhrases[] = {
    // en
    {"opening balance", kOpening},
    {"beginning balance", kOpening},
    {"starting balance", kOpening},
    {"previous balance", kOpening},
    {"balance brought forward", kOpening},
    {"balance forward", kOpening},
    {"brought forward", kOpening},
    {"balance b/f", kOpening},
    {"bal b/f", kOpening},
    {"b/f", kOpening},
    {"brought fwd", kOpening},
    {"b/fwd", kOpening},
    {"balance b/fwd", kOpening},
    {"previous statement balance", kOpening},
    {"start balance", kOpening},
    {"opening bal", kOpening},
    {"closing balance", kBalance},
    {"ending balance", kBalance},
    {"balance carried forward", kBalance},
    {"carried forward", kBalance},
    {"balance c/f", kBalance},
    {"bal c/f", kBalance},
    {"c/f", kBalance},
    {"carried fwd", kBalance},
    {"c/fwd", kBalance},
    {"balance c/fwd", kBalance},
    {"end balance", kBalance},
    {"daily balance", kBalance},
    {"closing bal", kBalance},
    {"new balance", kBalance},
    {"statement balance", kBalance},
    {"available balance", kBalance},
    {"current balance", kBalance},
    {"ledger balance", kBalance},
    {"account balance", kBalance},
    {"balance", kBalance},
    {"turnover", kTurnover},
    // it, es, pt
    {"saldo iniziale", kOpening},
    {"saldo precedente", kOpening},
    {"saldo inicial", kOpening},
    {"saldo anterior", kOpening},
    {"saldo", kBalance},
    {"saldo finale", kBalance},
    {"saldo final", kBalance},
    {"saldo actual", kBalance},
    {"saldo atual", kBalance},
    {"saldo disponibile", kBalance},
    {"saldo disponible", kBalance},
    {"saldo disponível", kBalance},
    {"saldo contabile", kBalance},
    {"saldo contable", kBalance},
    {"saldo liquido", kBalance},
    {"saldo do dia", kBalance},
    {"saldo total disponível dia", kBalance},
    {"s a l d o", kBalance},
    {"suma y sigue", kBalance},
    // de
    {"anfangssaldo", kOpening},
    {"alter saldo", kOpening},
    {"alter kontostand", kOpening},
    {"saldovortrag", kOpening},
    {"saldo vortrag", kOpening},
    {"vortrag", kOpening},
    {"saldo alt", kOpening},
    {"übertrag", kOpening},
    {"anfangsbestand", kOpening},
    {"endsaldo", kBalance},
    {"schlusssaldo", kBalance},
    {"saldo neu", kBalance},
    {"neuer saldo", kBalance},
    {"kontostand", kBalance},
    {"neuer kontostand", kBalance},
    {"endbestand", kBalance},
    {"umsatz", kTurnover},
    // nl
    {"beginsaldo", kOpening},
    {"vorig saldo", kOpening},
    {"eindsaldo", kBalance},
    {"nieuw saldo", kBalance},
    // sv, da, no, fi
    {"ingående saldo", kOpening},
    {"inngående saldo", kOpening},
    {"alkusaldo", kOpening},
    {"saldo primo", kOpening},
    {"primosaldo", kOpening},
    {"ingående balans", kOpening},
    {"overført saldo", kOpening},
    {"overført fra forrige side", kOpening},
    {"utgående saldo", kBalance},
    {"loppusaldo", kBalance},
    {"saldo ultimo", kBalance},
    {"ultimosaldo", kBalance},
    {"utgående balans", kBalance},
    {"omsättning", kTurnover},
    // fr
    {"solde initial", kOpening},
    {"solde précédent", kOpening},
    {"solde antérieur", kOpening},
    {"ancien solde", kOpening},
    {"solde d'ouverture", kOpening},
    {"solde", kBalance},
    {"solde final", kBalance},
    {"nouveau solde", kBalance},
    {"solde de clôture", kBalance},
    {"solde créditeur", kBalance},
    {"solde débiteur", kBalance},
    // Baltic
    {"likutis pradžiai", kOpening},
    {"algsaldo", kOpening},
    {"sākuma atlikums", kOpening},
    {"likutis pabaigai", kBalance},
    {"loppsaldo", kBalance},
    {"beigu atlikums", kBalance},
    {"apyvarta", kTurnover},
    {"käive", kTurnover},
    {"apgrozījums", kTurnover},
    // pl, cs
    {"saldo początkowe", kOpening},
    {"saldo otwarcia", kOpening},
    {"počáteční zůstatek", kOpening},
    {"saldo końcowe", kBalance},
    {"saldo zamknięcia", kBalance},
    {"konečný zůstatek", kBalance},
    {"zůstatek", kBalance},
    {"počáteční stav", kOpening},
    {"konečný stav", kBalance},
    {"obraty", kTurnover},
    {"obraty celkem", kTurnover},
    // ru
    {"входящий остаток", kOpening},
    {"остаток на начало", kOpening},
    {"исходящий остаток", kBalance},
    {"остаток на конец", kBalance},
    {"остаток", kBalance},
    {"обороты", kTurnover},
    {"обороты за период", kTurnover},
    // ja, zh
    {"前月繰越", kOpening},
    {"前回残高", kOpening},
    {"繰越", kOpening},
    {"期初余额", kOpening},
    {"上期结转", kOpening},
    {"上日余额", kOpening},
    {"承前页", kOpening},
    {"承前頁", kOpening},
    {"过次页", kBalance},
    {"過次頁", kBalance},
    {"次月繰越", kBalance},
    {"残高", kBalance},
    {"期末余额", kBalance},
    {"余额", kBalance},
    {"本页合计", SummaryLine::Total},
    {"本期合计", SummaryLine::Total},
    {"本月合计", SummaryLine::Total}};

// The first words of a total, and what may follow them: a total of something ("Total
// purchases", "Total des débits", "Summe Soll"), so a merchant such as "TOTAL WINE" stays a
// transaction.
constexpr std::string_view kTotalStarts[] = {
    "total",         "totals", "grand total", "page total", "subtotal",  "sub-total",
    "sub total",     "totaux", "sous-total",  "sous total", "totales",   "gran total",
    "totale",        "totali", "subtotale",   "totaal",     "subtotaal", "summe",
    "zwischensumme", "gesamt", "gesamtsumme", "suma",       "razem",     "summa",
    "yhteensä",      "celkem", "итого",       "всего",      "合計",      "小計",
    "合计",          "小计"};
constexpr std::string_view kTotalledWords[] = {
    // en
    "purchases", "payments", "credits", "debits", "charges", "fees", "interest", "amount",
    "amounts", "balance", "spend", "spending", "spent", "for", "of", "this", "new", "transactions",
    "cash", "withdrawals", "deposits", "due", "paid", "received", "in", "out", "money", "card",
    "account", "statement", "period", "month", "activity", "sales", "refunds", "adjustments",
    "other", "general",
    // the other languages: articles, and what their statements total
    "des", "du", "de", "del", "della", "delle", "dei", "der", "die", "den", "van", "av", "af",
    "operations", "mouvements", "movimenti", "addebiti", "accrediti", "generale", "movimientos",
    "cargos", "abonos", "operaciones", "movimentos", "umsätze", "buchungen", "soll", "haben",
    "transakcji", "operacji", "obciążeń", "uznań", "obroty", "obrotów", "za", "transaktioner", "по",
    "оборотов"};

// Words that may follow a phrase before its date ("Closing balance as of 31/01/2024",
// "Kontostand am 31.01.2024", "Balance forward from previous statement").
constexpr std::string_view kTailWords[] = {
    "as",   "of",        "at",  "on",     "from",      "to",      "previous", "last", "next",
    "page", "statement", "end", "period", "au",        "du",      "le",       "al",   "el",
    "del",  "periodo",   "em",  "am",     "zum",       "vom",     "per",      "op",   "pa",
    "na",   "на",        "von", "seite",  "crediteur", "debiteur"};

// Record-type column names, folded as above.
constexpr std::string_view kRecordTypeNames[] = {"row type",      "record type", "line type",
                                                 "entry type",    "reatuup",     "rindas tips",
                                                 "eilutes tipas", "iraso tipas"};

// The row-type codes of the Baltic banks' exports: 10 opening balance, 82 turnover, 86
// closing balance (20 is a transaction).
constexpr std::string_view kBalanceCodes[] = {"10", "82", "86"};

constexpr std::string_view kBalanceReason = "a balance line, not a transaction";
constexpr std::string_view kTurnoverReason = "a turnover line, not a transaction";
constexpr std::string_view kTotalReason = "a total line, not a transaction";

// A stem that every phrase and total word holds, looked for in the raw text before anything
// is folded: most descriptions hold none, and folding every row of a large file costs.
constexpr std::string_view kPhraseStems[] = {
    "bal",    "sal",     "sol",     "turn",     "likut",  "apyv",   "ive",    "atlik",  "apgroz",
    "umsatz", "ttning",  "forward", "b/f",      "c/f",    "tot",    "sum",    "gesamt", "razem",
    "celkem", "yhteens", "vortrag", "kontost",  "statek", "статок", "СТАТОК", "того",   "ТОГО",
    "сего",   "СЕГО",    "борот",   "БОРОТ",    "繰越",   "残高",   "合計",   "小計",   "合计",
    "小计",   "余额",    "结转",    "承前",     "过次",   "過次",   "fwd",    "trag",   "bestand",
    "obrat",  "stav",    "overf",   "s a l d o"};

// Far longer than any phrase with its dates and figures: spares folding long descriptions.
constexpr std::size_t kLongestSummary = 96;

bool is_trimmed_away(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 0x80 && !std::isalnum(byte);
}

std::string_view trimmed(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), is_trimmed_away);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), is_trimmed_away).base();
  return first < last ? text.substr(static_cast<std::size_t>(first - text.begin()),
                                    static_cast<std::size_t>(last - first))
                      : std::string_view();
}

// A date or figure standing beside the words: digits and the marks between them, a
// currency, or a direction mark.
bool is_figure(std::string_view token) {
  const bool figure =
      std::any_of(token.begin(), token.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      std::all_of(token.begin(), token.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) ||
               std::string_view(".,/-+'():$").find(c) != std::string_view::npos;
      });
  return figure || token == "cr" || token == "dr" || token == "-" || token == ":" ||
         base::is_currency_mark(token);
}

template <std::size_t N>
bool is_one_of(std::string_view text, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), text) != std::end(words);
}

// The folded words of a line without the dates and figures before and after them.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words =
      base::split_whitespace(base::strip_accents(base::case_fold(text)));
  const auto first = std::find_if_not(words.begin(), words.end(),
                                      [](const std::string& word) { return is_figure(word); });
  words.erase(words.begin(), first);
  while (!words.empty() && is_figure(words.back())) words.pop_back();
  return words;
}

// Folded, without accents, punctuation and blanks gone at both ends and inner blanks single.
std::string normalised(std::string_view text) {
  return std::string(
      trimmed(base::join(base::split_whitespace(base::strip_accents(base::case_fold(text))), " ")));
}

// A table of words as the lines compare with them, folded once.
template <std::size_t N>
std::vector<std::string> folded(const std::string_view (&words)[N]) {
  std::vector<std::string> out;
  for (const std::string_view word : words) out.push_back(normalised(word));
  return out;
}

bool is_one_of(std::string_view text, const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), text) != words.end();
}

std::optional<SummaryLine> phrase_kind(std::string_view phrase) {
  static const std::vector<std::pair<std::string, SummaryLine>> kPhrases = [] {
    std::vector<std::pair<std::string, SummaryLine>> out;
    for (const SummaryPhrase& entry : kSummaryPhrases)
      out.emplace_back(normalised(entry.phrase), entry.kind);
    return out;
  }();
  for (const auto& [folded_phrase, kind] : kPhrases) {
    if (folded_phrase == phrase) return kind;
  }
  return std::nullopt;
}

// The words as one phrase, the tail words after it dropped one by one until it is one.
std::optional<SummaryLine> balance_kind(std::vector<std::string> words) {
  while (!words.empty()) {
    if (const auto kind = phrase_kind(trimmed(base::join(words, " ")))) return kind;
    if (!is_one_of(trimmed(words.back()), kTailWords) && !is_figure(words.back()))
      return std::nullopt;
    words.pop_back();
  }
  return std::nullopt;
}

// How many of the line's first words name a total ("Total", "Grand total"); none when they
// name none.
std::optional<std::size_t> total_start(const std::vector<std::string>& words) {
  static const std::vector<std::vector<std::string>> kStarts = [] {
    std::vector<std::vector<std::string>> starts;
    for (const std::string& start : folded(kTotalStarts))
      starts.push_back(base::split_whitespace(start));
    return starts;
  }();
  for (const auto& start : kStarts) {
    if (start.size() <= words.size() &&
        std::equal(
            start.begin(), start.end(), words.begin(),
            [](const std::string& a, const std::string& word) { return a == trimmed(word); }))
      return start.size();
  }
  return std::nullopt;
}

bool is_total(const std::vector<std::string>& words) {
  static const std::vector<std::string> kTotalled = folded(kTotalledWords);
  const auto start = total_start(words);
  if (!start) return false;
  // "Total:" and "Total - purchases" as "Total" and "Total purchases".
  const auto next = std::find_if(words.begin() + static_cast<std::ptrdiff_t>(*start), words.end(),
                                 [](const std::string& word) { return !trimmed(word).empty(); });
  return next == words.end() || is_one_of(trimmed(*next), kTotalled);
}

// Whether `stem` (lower-case ASCII, or other bytes) stands in `text` at `at`, the text's ASCII
// letters read in lower case.
bool stem_at(std::string_view text, std::size_t at, std::string_view stem) {
  if (text.size() - at < stem.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (base::ascii_lower(text[at + i]) != stem[i]) return false;
  }
  return true;
}

bool may_hold_summary(std::string_view text) {
  // The stems by their first byte: no stem begins at most bytes, and few at the others.
  static const std::array<std::vector<std::string_view>, 256> kByFirst = [] {
    std::array<std::vector<std::string_view>, 256> by_first;
    for (const std::string_view stem : kPhraseStems)
      by_first[static_cast<unsigned char>(stem[0])].push_back(stem);
    return by_first;
  }();
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto first = static_cast<unsigned char>(base::ascii_lower(text[at]));
    for (const std::string_view stem : kByFirst[first]) {
      if (stem_at(text, at, stem)) return true;
    }
  }
  return false;
}

}  // namespace

std::string summary_line_reason(SummaryLine kind) {
  switch (kind) {
    case SummaryLine::Turnover:
      return std::string(kTurnoverReason);
    case SummaryLine::Total:
      return std::string(kTotalReason);
    case SummaryLine::OpeningBalance:
    case SummaryLine::Balance:
      break;
  }
  return std::string(kBalanceReason);
}

namespace {

std::optional<std::string> record_type_reason(std::string_view record_type) {
  const std::string type = normalised(record_type);
  if (is_one_of(type, kBalanceCodes)) {
    return std::string(type == "82" ? kTurnoverReason : kBalanceReason);
  }
  if (const auto kind = phrase_kind(type)) return summary_line_reason(*kind);
  if (type.find("balance") != std::string::npos) return std::string(kBalanceReason);
  if (type.find("turnover") != std::string::npos) return std::string(kTurnoverReason);
  return std::nullopt;
}

}  // namespace

std::optional<SummaryLine> summary_line(std::string_view text) {
  if (text.size() > kLongestSummary || !may_hold_summary(text)) return std::nullopt;
  const std::vector<std::string> words = words_of(text);
  if (const auto kind = balance_kind(words)) return kind;
  if (is_total(words)) return SummaryLine::Total;
  return std::nullopt;
}

std::optional<std::string> balance_line_reason(std::string_view description,
                                               std::optional<std::string_view> record_type) {
  if (record_type) {
    if (auto reason = record_type_reason(*record_type)) return reason;
  }
  if (const auto kind = summary_line(description)) return summary_line_reason(*kind);
  return std::nullopt;
}

std::optional<std::string> record_type_column(const std::vector<std::string>& columns) {
  for (const std::string& column : columns) {
    if (is_one_of(normalised(column), kRecordTypeNames)) return column;
  }
  return std::nullopt;
}

}  // namespace statements
