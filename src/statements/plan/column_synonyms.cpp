#include "statements/plan/column_synonyms.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "base/number_text.h"
#include "base/similarity.h"
#include "base/text.h"

namespace statements {
namespace {

using Words = std::span<const std::string_view>;

// The words of every kind, best first: the English names, then those of the banks of other
// languages (German, French, Italian, Spanish, Portuguese, Dutch, the Nordic languages,
// Polish, Czech, Russian, Japanese, Chinese). Matching folds case and accents on both sides,
// so "débit" also reads "DEBIT" and "Debito" reads "Débito".
constexpr std::string_view kDate[] = {
    "processed date", "transaction date", "trans date", "posting date", "posted date",
    "effective date", "value date", "post date", "settlement date", "trade date", "entry date",
    "date",
    // de
    "buchungsdatum", "buchungstag", "buchung", "datum", "valutadatum", "wertstellung",
    "wertstellungsdatum", "belegdatum",
    // fr
    "date opération", "date d'opération", "date de l'opération", "date comptable",
    "date de comptabilisation", "date de valeur", "date valeur",
    // it, pt, pl
    "data operazione", "data contabile", "data di registrazione", "data registrazione",
    "data valuta", "data movimento", "data lançamento", "data do movimento", "data operacji",
    "data księgowania", "data transakcji", "data",
    // es
    "fecha operación", "fecha de operación", "fecha de transacción", "fecha transacción",
    "fecha contable", "fecha valor", "f. operación", "f. valor", "fecha",
    // nl
    "boekdatum", "transactiedatum", "uitvoeringsdatum", "rentedatum",
    // sv, da, no, fi
    "bokföringsdag", "bokföringsdatum", "transaktionsdag", "transaktionsdatum", "valutadag",
    "bogføringsdato", "bokføringsdato", "dato", "kirjauspäivä", "tapahtumapäivä", "maksupäivä",
    "päivämäärä", "arvopäivä",
    // cs
    "datum zaúčtování", "datum transakce", "datum provedení",
    // ru
    "дата операции", "дата проводки", "дата транзакции", "дата",
    // ja
    "お取引日", "取引日", "ご利用日", "利用日", "日付", "年月日",
    // zh
    "交易日期", "记账日期", "記帳日期", "日期",
    // id, hu
    "tanggal transaksi", "tanggal", "könyvelés dátuma", "tranzakció dátuma", "értéknap"};
constexpr std::string_view kDescription[] = {
    "extended description", "transaction description", "trans desc", "description", "desc", "memo",
    "merchant", "payee", "beneficiary", "partner name", "details", "narrative", "narration",
    "particulars",
    // de: the counterparty before the purpose (kCounterparties), the payee before the payer
    // (kPayers)
    "zahlungsempfänger*in", "zahlungspflichtige*r", "auftraggeber / begünstigter",
    "begünstigter / zahlungspflichtiger", "beguenstigter / zahlungspflichtiger",
    "name zahlungsbeteiligter", "auftraggeber / empfänger", "zahlungsempfänger", "empfänger",
    "begünstigter", "auftraggeber", "verwendungszweck", "buchungstext", "avisierungstext",
    "beschreibung", "umsatztext", "vorgang",
    // fr
    "nom de la contrepartie", "libellé de l'opération", "libellé opération", "libellé", "détail",
    "intitulé",
    // it
    "descrizione operazione", "descrizione", "causale", "dettagli",
    // es
    "concepto", "descripción", "detalle", "movimiento",
    // pt
    "descrição", "histórico", "lançamento",
    // nl
    "naam van de tegenpartij", "naam / omschrijving", "omschrijving", "mededelingen",
    "beschrijving",
    // sv, da, no, fi
    "saaja / maksaja", "beskrivning", "meddelande", "rubrik", "specifikation", "beskrivelse",
    "tekst", "forklaring", "text", "selite", "kuvaus", "viesti",
    // pl, cs
    "opis operacji", "tytuł operacji", "opis", "tytuł", "popis", "zpráva", "poznámka",
    // ru
    "назначение платежа", "описание операции", "описание", "назначение",
    // ja
    "お取引内容", "取引内容", "ご利用店名", "利用店名", "摘要", "内容",
    // zh
    "交易摘要", "交易描述", "说明", "描述",
    // id, hu
    "uraian transaksi", "keterangan", "uraian", "partner neve", "közlemény", "megjegyzés"};
constexpr std::string_view kAmount[] = {
    "transaction amount", "trans amount", "net amount", "amount", "value", "sum", "total",
    "payment",
    // de, fr, it, es, pt, nl
    "buchungsbetrag", "betrag", "umsatz", "montant de l'opération", "montant opération", "montant",
    "importo", "importe", "monto", "valor", "montante", "bedrag",
    // sv, da, no, fi, pl, cs
    "belopp", "beløb", "beløp", "summa", "määrä", "kwota operacji", "kwota", "částka", "objem",
    // ru
    "сумма операции", "сумма в валюте", "сумма",
    // py: the guaraníes' mark alone
    "gs",
    // ja, zh
    "お取引金額", "取引金額", "ご利用金額", "利用金額", "交易金额", "交易金額", "金额", "金額",
    // id, hu
    "jumlah", "mutasi", "összeg"};
constexpr std::string_view kDebit[] = {
    "debit amount", "amount debit", "withdrawal amount", "withdrawal amt", "debit", "debits",
    "withdrawal", "withdrawals", "money out", "paid out",
    // de
    "soll", "belastung", "lastschrift", "ausgang", "ausgabe",
    // fr, it
    "débit", "dépenses", "addebito", "addebiti", "uscite", "dare",
    // es, pt
    "cargo", "cargos", "débito", "debe", "saída", "saídas",
    // nl, sv, da, no, fi
    "debet", "uttag", "belastning", "udbetaling", "hævet", "uttak fra konto", "ut fra konto",
    "uttak", "veloitus", "nosto",
    // pl, cs
    "obciążenia", "obciążenie", "wydatki", "výdaj", "výdej",
    // ru
    "расход", "списание", "дебет",
    // ja
    "お引出し", "お支払金額", "出金金額", "出金額", "出金", "引出額",
    // zh
    "支出金额", "借方金额", "支出", "借方",
    // hu
    "terhelés"};
constexpr std::string_view kCredit[] = {
    "credit amount", "amount credit", "deposit amount", "deposit amt", "credit", "credits",
    "deposit", "deposits", "money in", "paid in", "received",
    // de
    "haben", "gutschrift", "eingang", "einnahme",
    // fr, it
    "crédit", "recettes", "accredito", "accrediti", "entrate", "avere",
    // es, pt
    "abono", "abonos", "crédito", "haber", "ingreso", "ingresos", "entrada", "entradas",
    // nl, sv, da, no, fi
    "bij", "insättning", "kredit", "indbetaling", "indsat", "innskudd på konto", "inn på konto",
    "innskudd", "hyvitys", "pano",
    // pl, cs
    "uznania", "uznanie", "wpływy", "wpłata", "příjem",
    // ru
    "приход", "зачисление", "поступление", "кредит",
    // ja
    "お預入れ", "お預り金額", "入金金額", "入金額", "入金", "預入額",
    // zh
    "收入金额", "贷方金额", "收入", "贷方",
    // hu
    "jóváírás"};
constexpr std::string_view kType[] = {
    "credit or debit", "debit or credit", "transaction type", "trans type", "dr/cr", "dr cr",
    "debit/credit", "type", "direction", "af bij", "af/bij", "d/k", "cr/dr", "d/c", "c/d",
    // de
    "soll/haben", "s/h", "buchungsart", "umsatzart",
    // fr, it, es, pt
    "débit/crédit", "sens", "type d'opération", "dare/avere", "segno", "tipo operazione",
    "cargo/abono", "signo", "tipo de movimiento", "tipo", "natureza",
    // sv, da, no, fi, pl, cs
    "typ", "tyyppi", "typ operacji", "rodzaj operacji", "rodzaj", "typ transakce", "směr",
    // ru
    "дебет/кредит", "тип операции", "вид операции", "тип",
    // ja, zh
    "入出金区分", "取引区分", "区分", "收支类型", "借贷标志", "收/支", "收支", "交易类型"};
constexpr std::string_view kCheckNumber[] = {
    "check number",     "check no", "check #", "cheque number", "cheque no",
    "reference number", "ref no",   "check",   "cheque",        "ref"};
constexpr std::string_view kCategory[] = {"category", "categories", "classification", "group"};
constexpr std::string_view kBalance[] = {
    "running balance", "available balance", "ledger balance", "account balance", "current balance",
    "balance",
    // de, fr, it, es, pt, nl, nordic, pl
    "kontostand", "saldo", "solde", "saldo disponibile", "saldo contabile", "saldo disponible",
    "saldo após", "saldo na konto", "stan konta",
    // cs, ru, ja, zh
    "zůstatek", "остаток", "баланс", "差引残高", "残高", "账户余额", "余额", "餘額",
    // hu
    "egyenleg"};
constexpr std::string_view kAccount[] = {"account name", "account", "account number", "acct",
                                         "acct no"};

constexpr std::string_view kDescriptionBars[] = {"account", "acct",    "balance", "check",
                                                 "cheque",  "type",    "saldo",   "kontostand",
                                                 "solde",   "остаток", "残高",    "余额"};
constexpr std::string_view kAmountBars[] = {"account", "balance", "saldo", "kontostand",
                                            "solde",   "остаток", "残高",  "余额"};
constexpr std::string_view kDateBars[] = {"account"};

struct KindInfo {
  ColumnKind kind;
  std::string_view key;
  Words synonyms;
  Words exclusions;
};

constexpr std::array<KindInfo, 10> kKinds = {{
    {ColumnKind::Date, "date", kDate, kDateBars},
    {ColumnKind::Description, "description", kDescription, kDescriptionBars},
    {ColumnKind::Amount, "amount", kAmount, kAmountBars},
    {ColumnKind::Debit, "debit", kDebit, {}},
    {ColumnKind::Credit, "credit", kCredit, {}},
    {ColumnKind::Type, "type", kType, {}},
    {ColumnKind::CheckNumber, "check_number", kCheckNumber, {}},
    {ColumnKind::Category, "category", kCategory, {}},
    {ColumnKind::Balance, "balance", kBalance, {}},
    {ColumnKind::Account, "account", kAccount, {}},
}};

// Auto-detection visits the kinds in this order, not the table's.
constexpr std::array<ColumnKind, 10> kDetectionOrder = {
    ColumnKind::Date,    ColumnKind::Type,        ColumnKind::Debit,       ColumnKind::Credit,
    ColumnKind::Amount,  ColumnKind::Description, ColumnKind::CheckNumber, ColumnKind::Balance,
    ColumnKind::Account, ColumnKind::Category};

const KindInfo& info(ColumnKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

// A word written in a script without blanks between words (Chinese, Japanese): it names a
// column wherever it stands in the header ("お支払金額" holds "金額").
bool is_unspaced_script(std::string_view word) {
  const std::u32string points = base::code_points(word);
  return !points.empty() && ((points[0] >= 0x3040 && points[0] <= 0x30FF) ||
                             (points[0] >= 0x3400 && points[0] <= 0x9FFF));
}

// Marks of one currency that banks print as a money column's whole header, and the code they
// name: the guaraníes of "Gs.".
struct HeaderCurrency {
  std::string_view mark;
  std::string_view code;
};
constexpr HeaderCurrency kHeaderCurrencies[] = {{"Gs.", "PYG"}, {"Gs", "PYG"}, {"\u20b2", "PYG"}};

std::optional<std::string_view> header_currency(std::string_view mark) {
  for (const HeaderCurrency& currency : kHeaderCurrencies) {
    if (currency.mark == mark) return currency.code;
  }
  return std::nullopt;
}

bool is_upper_code(std::string_view word) {
  return word.size() == 3 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A text with the currency its amounts are in, named after it in brackets, after a dash or
// by its code in capitals as the last word ("Amount (EUR)", "Betrag [€]", "Amount - USD",
// "Umsatz in EUR", "Amount JOD"), without that name.
struct CurrencyTail {
  std::string_view head;  // the text before the currency
  std::string_view mark;  // empty when the text names none
};

bool is_header_currency_mark(std::string_view text) {
  return base::is_currency_mark(text) || header_currency(base::trim(text));
}

CurrencyTail currency_tail(std::string_view text) {
  text = base::trim(text);
  using Brackets = std::pair<std::string_view, std::string_view>;
  for (const auto& [open, close] :
       {Brackets{"(", ")"}, Brackets{"[", "]"}, Brackets{"\xEF\xBC\x88", "\xEF\xBC\x89"}}) {
    if (!text.ends_with(close)) continue;
    const auto at = text.rfind(open);
    if (at == std::string_view::npos || at == 0) continue;
    const auto inside =
        text.substr(at + open.size(), text.size() - at - open.size() - close.size());
    if (is_header_currency_mark(inside))
      return {base::trim(text.substr(0, at)), base::trim(inside)};
  }
  for (const std::string_view joint : {" - ", " \xE2\x80\x93 ", " in "}) {
    const auto at = text.rfind(joint);
    if (at != std::string_view::npos && at > 0 &&
        is_header_currency_mark(text.substr(at + joint.size()))) {
      return {base::trim(text.substr(0, at)), base::trim(text.substr(at + joint.size()))};
    }
  }
  const auto last_blank = text.find_last_of(' ');
  if (last_blank != std::string_view::npos) {
    const std::string_view last = text.substr(last_blank + 1);
    if ((is_upper_code(last) && base::is_currency_mark(last)) || header_currency(last))
      return {base::trim(text.substr(0, last_blank)), last};
  }
  return {text, {}};
}

std::string_view without_currency_tail(std::string_view text) {
  return currency_tail(text).head;
}

// How headers and words compare: case folded, accents dropped, ASCII punctuation and blanks as
// single spaces ("#Kwota", "Withdrawal Amt.", "Chq./Ref.No." compare by their words).
std::string fold_key(std::string_view text) {
  std::string folded = base::strip_accents(base::case_fold(text));
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) < 0x80 && std::ispunct(static_cast<unsigned char>(c)) != 0)
      c = ' ';
  }
  return base::join(base::split_whitespace(folded), " ");
}

// A word of the table as matching uses it.
struct Word {
  std::string key;
  bool multi_word = false;  // matches inside a header, not only as the whole of it
};

// Each kind's words, folded once.
const std::vector<Word>& folded_words(ColumnKind kind) {
  static const std::array<std::vector<Word>, kKinds.size()> words = [] {
    std::array<std::vector<Word>, kKinds.size()> all;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
      for (const std::string_view word : kKinds[i].synonyms) {
        all[i].push_back({fold_key(word), base::contains(word, " ") || is_unspaced_script(word)});
      }
    }
    return all;
  }();
  return words[static_cast<std::size_t>(kind)];
}

const std::vector<std::string>& folded_bars(ColumnKind kind) {
  static const std::array<std::vector<std::string>, kKinds.size()> bars = [] {
    std::array<std::vector<std::string>, kKinds.size()> all;
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
      for (const std::string_view word : kKinds[i].exclusions) all[i].push_back(fold_key(word));
    }
    return all;
  }();
  return bars[static_cast<std::size_t>(kind)];
}

bool barred(std::string_view key, ColumnKind kind) {
  for (const std::string& bar : folded_bars(kind)) {
    if (base::contains(key, bar)) return true;
  }
  return false;
}

// The best word position of the kind that matches the header's key, or none.
std::optional<std::size_t> synonym_priority(std::string_view key, ColumnKind kind) {
  const std::vector<Word>& words = folded_words(kind);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (key == words[i].key || (words[i].multi_word && base::contains(key, words[i].key))) {
      return i;
    }
  }
  return std::nullopt;
}

double match_score(std::string_view target, std::string_view header) {
  double score = base::similarity_ratio(target, header);
  // An empty text sits inside every text, so it earns no containment bonus.
  const bool both_present = !target.empty() && !header.empty();
  if (both_present && (base::contains(target, header) || base::contains(header, target)) &&
      score < 0.8) {
    score = 0.8;
  }
  return score;
}

std::optional<ColumnMatch> synonym_match(const std::vector<std::string>& columns, ColumnKind kind) {
  const std::vector<Word>& words = folded_words(kind);
  for (const std::string& column : columns) {
    const std::string key = column_word_key(column);
    if (barred(key, kind)) continue;
    for (const Word& word : words) {
      if (key == word.key) return ColumnMatch{column, 0.95};
    }
    for (const Word& word : words) {
      if (word.multi_word && base::contains(key, word.key)) return ColumnMatch{column, 0.9};
    }
  }
  return std::nullopt;
}

std::vector<std::string> normalize_all(const std::vector<std::string>& columns) {
  std::vector<std::string> normalized;
  normalized.reserve(columns.size());
  for (const auto& column : columns) normalized.push_back(normalize_column_name(column));
  return normalized;
}

}  // namespace

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) != 0;
}

bool holds_as_word(std::string_view text, std::string_view word) {
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_word_byte(text[at - 1])) &&
        (end == text.size() || !is_word_byte(text[end])))
      return true;
  }
  return false;
}

std::string_view to_string(ColumnKind kind) {
  return info(kind).key;
}

std::optional<ColumnKind> column_kind_from_key(std::string_view key) {
  for (const auto& kind : kKinds) {
    if (kind.key == key) return kind.kind;
  }
  return std::nullopt;
}

std::span<const std::string_view> column_synonyms(ColumnKind kind) {
  return info(kind).synonyms;
}

std::span<const std::string_view> column_exclusions(ColumnKind kind) {
  return info(kind).exclusions;
}

std::string normalize_column_name(std::string_view name) {
  return std::string(base::trim(base::to_lower(name)));
}

std::string column_word_key(std::string_view header) {
  return fold_key(without_currency_tail(header));
}

std::optional<std::string> header_currency_code(std::string_view header) {
  const std::string_view mark = currency_tail(header).mark;
  // A mark of one currency names it as the whole header ("Gs.") or after its words.
  if (const auto code = header_currency(mark.empty() ? base::trim(header) : mark))
    return std::string(*code);
  if (mark.size() != 3) return std::nullopt;
  return base::currency_code_of(mark);
}

bool is_excluded(std::string_view normalized_name, ColumnKind kind) {
  return barred(fold_key(normalized_name), kind);
}

bool names_a_column(std::string_view header) {
  const std::string key = column_word_key(header);
  if (key.empty()) return false;
  for (const auto& kind : kKinds) {
    for (const Word& word : folded_words(kind.kind)) {
      if (is_unspaced_script(word.key) ? base::contains(key, word.key)
                                       : holds_as_word(key, word.key)) {
        return true;
      }
    }
  }
  return false;
}

std::optional<ColumnKind> kind_of_header(std::string_view header) {
  const std::string key = column_word_key(header);
  if (key.empty()) return std::nullopt;
  // A header that is one of the words beats one that only holds a word of another kind.
  std::optional<ColumnKind> holding;
  for (const ColumnKind kind : kDetectionOrder) {
    if (barred(key, kind) || !synonym_priority(key, kind)) continue;
    const std::vector<Word>& words = folded_words(kind);
    if (std::any_of(words.begin(), words.end(), [&](const Word& word) { return word.key == key; }))
      return kind;
    if (!holding) holding = kind;
  }
  return holding;
}

namespace {

// Description columns that name the other party of a payment, and the columns of its purpose
// that extend them.
constexpr std::string_view kCounterparties[] = {"payee",
                                                "zahlungsempfänger*in",
                                                "beneficiary",
                                                "partner name",
                                                "auftraggeber / begünstigter",
                                                "begünstigter / zahlungspflichtiger",
                                                "beguenstigter / zahlungspflichtiger",
                                                "name zahlungsbeteiligter",
                                                "auftraggeber / empfänger",
                                                "zahlungsempfänger",
                                                "empfänger",
                                                "begünstigter",
                                                "auftraggeber",
                                                "saaja / maksaja",
                                                "naam van de tegenpartij",
                                                "nom de la contrepartie",
                                                "partner neve"};
// A payee's column and the payer's column a file prints beside it.
struct PayeeAndPayer {
  std::string_view payee;
  std::string_view payer;
};
constexpr PayeeAndPayer kPayers[] = {{"zahlungsempfänger*in", "zahlungspflichtige*r"},
                                     {"zahlungsempfänger", "zahlungspflichtiger"},
                                     {"payee", "payer"}};

constexpr std::string_view kPurposes[] = {"verwendungszweck", "payment reference", "viesti",
                                          "mededeling",       "communication",     "közlemény"};

bool key_among(std::string_view header, std::span<const std::string_view> words) {
  const std::string key = column_word_key(header);
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view word) { return fold_key(word) == key; });
}

}  // namespace

std::optional<std::string> purpose_column(const std::vector<std::string>& columns,
                                          std::string_view description) {
  if (!key_among(description, kCounterparties)) return std::nullopt;
  for (const std::string& column : columns) {
    if (key_among(column, kPurposes)) return column;
  }
  return std::nullopt;
}

std::optional<std::string> payer_column(const std::vector<std::string>& columns,
                                        std::string_view description) {
  const std::string key = column_word_key(description);
  for (const PayeeAndPayer& pair : kPayers) {
    if (fold_key(pair.payee) != key) continue;
    for (const std::string& column : columns) {
      if (column_word_key(column) == fold_key(pair.payer)) return column;
    }
  }
  return std::nullopt;
}

std::string other_party(std::string_view payee, std::string_view payer, bool income) {
  payee = base::trim(payee);
  payer = base::trim(payer);
  if (payee.empty() || (income && !payer.empty())) return std::string(payer);
  return std::string(payee);
}

std::string with_purpose(std::string description, std::string_view purpose) {
  purpose = base::trim(purpose);
  // A purpose of marks alone ("-", "/") says nothing: the bank prints it for a card payment.
  const bool says_something = std::any_of(purpose.begin(), purpose.end(), is_word_byte);
  if (!says_something || purpose == description) return description;
  if (description.empty()) return std::string(purpose);
  return description + " - " + std::string(purpose);
}

std::optional<ColumnKind> side_of_word(std::string_view text) {
  const std::string key = fold_key(text);
  for (const ColumnKind side : {ColumnKind::Debit, ColumnKind::Credit}) {
    const std::vector<Word>& words = folded_words(side);
    if (std::any_of(words.begin(), words.end(), [&](const Word& word) { return word.key == key; }))
      return side;
  }
  return std::nullopt;
}

std::map<ColumnKind, std::string> auto_detect_columns(const std::vector<std::string>& columns) {
  std::vector<std::string> keys;
  keys.reserve(columns.size());
  for (const auto& column : columns) keys.push_back(column_word_key(column));
  std::vector<bool> taken(columns.size(), false);
  std::map<ColumnKind, std::string> detected;
  for (const ColumnKind kind : kDetectionOrder) {
    std::optional<std::size_t> winner;
    std::size_t winner_priority = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (taken[i] || barred(keys[i], kind)) continue;
      const auto priority = synonym_priority(keys[i], kind);
      if (priority && *priority < winner_priority) {
        winner = i;
        winner_priority = *priority;
      }
    }
    if (winner) {
      taken[*winner] = true;
      detected.emplace(kind, columns[*winner]);
    }
  }
  return detected;
}

ColumnMatch find_column_match(std::string_view target_column,
                              const std::vector<std::string>& available_columns,
                              std::optional<ColumnKind> column_type) {
  const std::string target = normalize_column_name(target_column);
  if (target_column.empty()) return {};
  const std::vector<std::string> normalized = normalize_all(available_columns);
  for (std::size_t i = 0; i < available_columns.size(); ++i) {
    if (normalized[i] == target) return {available_columns[i], 1.0};
  }
  if (column_type) {
    if (auto match = synonym_match(available_columns, *column_type)) return *match;
  }
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t i = 0; i < available_columns.size(); ++i) {
    if (column_type && barred(column_word_key(available_columns[i]), *column_type)) continue;
    const double score = match_score(target, normalized[i]);
    if (!best || score > best_score) {
      best = i;
      best_score = score;
    }
  }
  if (!best || best_score < 0.6) return {};
  return {available_columns[*best], best_score};
}

}  // namespace statements
