/*
 * Decides how a table's numeric dates are read and which of its columns or column names are dates.
 * For the reading, sniff_date_order goes through the date column first, and a number above 12
 * settles the matter. Only when no date does so is day_first_sign asked for a hint in the amounts,
 * the currencies and the dots. For the columns, headers are brought to one plain spelling and
 * compared with a single phrase table, which preferred_date_column, date_phrases and
 * other_date_columns all depend on. Nothing is kept between calls; the tables are constant.
 */
#include "statements/plan/date_order.h"

#include <algorithm>
#include <array>

#include "base/text.h"
#include "statements/plan/column_synonyms.h"

namespace statements {
namespace {

using formats::Cell;
using formats::Table;

// Currencies of the countries that write the day before the month, by ISO code and by the
// symbol that names only that currency ("$" names too many to say anything).
struct DayFirstCurrency {
  std::string_view code;
  // Empty where the table gives no symbol; such a currency is found by its code alone.
  std::string_view symbol;
};
// A code that is not listed, such as USD, gives no sign. The order matters only when one text
// names several currencies: day_first_currency returns the one listed first, so "GBP/EUR" gives
// EUR.
constexpr DayFirstCurrency kDayFirstCurrencies[] = {
    {"EUR", "\u20ac"}, {"GBP", "\u00a3"}, {"CHF", ""},       {"INR", "\u20b9"},  {"BRL", "R$"},
    {"AUD", "A$"},     {"NZD", "NZ$"},    {"ZAR", ""},       {"PLN", "z\u0142"}, {"CZK", "K\u010d"},
    {"DKK", ""},       {"NOK", ""},       {"SEK", ""},       {"ISK", ""},        {"RON", ""},
    {"BGN", ""},       {"RSD", ""},       {"RUB", "\u20bd"}, {"UAH", "\u20b4"},  {"TRY", "\u20ba"},
    {"ILS", "\u20aa"}, {"EGP", ""},       {"MAD", ""},       {"TND", ""},        {"NGN", "\u20a6"},
    {"KES", ""},       {"ARS", ""},       {"CLP", ""},       {"COP", ""},        {"PEN", ""},
    {"UYU", ""},       {"MXN", ""},       {"SGD", "S$"},     {"HKD", "HK$"},     {"MYR", ""},
    {"IDR", ""},       {"THB", "\u0e3f"}, {"VND", "\u20ab"}, {"PKR", ""},        {"AED", ""},
};

// The words by which a header names a date, by the date it names. Headers are compared
// lower-cased, without accents, punctuation as blanks.
enum class DateRole { Transaction, Booking, Value, Plain };
// A phrase has to be spelled exactly as header_words would return it, or it can never match: "date
// d operation", not "Date d'opération".
struct DateWords {
  DateRole role;
  std::string_view phrase;
};
// The order of the roles matters, because date_role takes the first phrase a header holds.
// "posting date" also holds the plain word "date", so the Plain entries have to stay last; placed
// earlier they would turn each such header into a Plain one.
constexpr DateWords kDateWords[] = {
    {DateRole::Transaction, "trans date"},
    {DateRole::Transaction, "transaction date"},
    {DateRole::Transaction, "txn date"},
    {DateRole::Transaction, "purchase date"},
    {DateRole::Transaction, "operation date"},
    {DateRole::Transaction, "date of transaction"},
    {DateRole::Transaction, "date operation"},
    {DateRole::Transaction, "date d operation"},
    {DateRole::Transaction, "date de l operation"},
    {DateRole::Transaction, "date d execution"},
    {DateRole::Transaction, "data operazione"},
    {DateRole::Transaction, "data dell operazione"},
    {DateRole::Transaction, "data transazione"},
    {DateRole::Transaction, "fecha de operacion"},
    {DateRole::Transaction, "fecha operacion"},
    {DateRole::Transaction, "fecha de la operacion"},
    {DateRole::Transaction, "fecha transaccion"},
    {DateRole::Transaction, "f operacion"},
    {DateRole::Transaction, "data da operacao"},
    {DateRole::Transaction, "data de operacao"},
    {DateRole::Transaction, "data operacji"},
    {DateRole::Transaction, "data transakcji"},
    {DateRole::Transaction, "transaktionsdatum"},
    {DateRole::Transaction, "belegdatum"},
    {DateRole::Transaction, "kaufdatum"},
    {DateRole::Transaction, "umsatzdatum"},
    {DateRole::Transaction, "transactiedatum"},
    {DateRole::Transaction, "uitvoeringsdatum"},
    {DateRole::Transaction, "fecha de transaccion"},
    {DateRole::Transaction, "transaktionsdag"},
    {DateRole::Transaction, "datum transakce"},
    {DateRole::Transaction, "datum provedeni"},
    {DateRole::Transaction, "maksupaiva"},
    {DateRole::Transaction, "дата операции"},
    {DateRole::Transaction, "дата транзакции"},
    {DateRole::Transaction, "取引日"},
    {DateRole::Transaction, "お取引日"},
    {DateRole::Transaction, "利用日"},
    {DateRole::Transaction, "ご利用日"},
    {DateRole::Transaction, "交易日期"},
    {DateRole::Transaction, "tanggal transaksi"},
    {DateRole::Transaction, "tranzakcio datuma"},
    {DateRole::Booking, "post date"},
    {DateRole::Booking, "posting date"},
    {DateRole::Booking, "posted date"},
    {DateRole::Booking, "booking date"},
    {DateRole::Booking, "book date"},
    {DateRole::Booking, "processed date"},
    {DateRole::Booking, "entry date"},
    {DateRole::Booking, "settlement date"},
    {DateRole::Booking, "date comptable"},
    {DateRole::Booking, "date de comptabilisation"},
    {DateRole::Booking, "data contabile"},
    {DateRole::Booking, "data registrazione"},
    {DateRole::Booking, "data di registrazione"},
    {DateRole::Booking, "fecha contable"},
    {DateRole::Booking, "fecha de contabilizacion"},
    {DateRole::Booking, "buchungstag"},
    {DateRole::Booking, "buchungsdatum"},
    {DateRole::Booking, "buchung"},
    {DateRole::Booking, "boekingsdatum"},
    {DateRole::Booking, "data ksiegowania"},
    {DateRole::Booking, "bokforingsdag"},
    {DateRole::Booking, "bokforingsdatum"},
    {DateRole::Booking, "bogforingsdato"},
    {DateRole::Booking, "kirjauspaiva"},
    {DateRole::Booking, "datum zauctovani"},
    {DateRole::Booking, "дата проводки"},
    {DateRole::Booking, "дата обработки"},
    {DateRole::Booking, "记账日期"},
    {DateRole::Booking, "記帳日期"},
    {DateRole::Booking, "konyveles datuma"},
    {DateRole::Value, "value date"},
    {DateRole::Value, "effective date"},
    {DateRole::Value, "valuta"},
    {DateRole::Value, "valutadatum"},
    {DateRole::Value, "wertstellung"},
    {DateRole::Value, "rentedatum"},
    {DateRole::Value, "date de valeur"},
    {DateRole::Value, "date valeur"},
    {DateRole::Value, "data valuta"},
    {DateRole::Value, "fecha valor"},
    {DateRole::Value, "fecha de valor"},
    {DateRole::Value, "f valor"},
    {DateRole::Value, "data valor"},
    {DateRole::Value, "valutadag"},
    {DateRole::Value, "arvopaiva"},
    {DateRole::Value, "erteknap"},
    {DateRole::Plain, "date"},
    {DateRole::Plain, "datum"},
    {DateRole::Plain, "fecha"},
    {DateRole::Plain, "data"},
    {DateRole::Plain, "dato"},
    {DateRole::Plain, "tanggal"},
    {DateRole::Plain, "дата"},
    {DateRole::Plain, "日付"},
    {DateRole::Plain, "日期"},
};

// Rows looked at for the conventions; dates are read in every row.
constexpr std::size_t kConventionRows = 1000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_separator(char c) {
  return c == '/' || c == '-' || c == '.';
}

// Reads a run of `min`..`max` digits at `at`; none when the run is shorter or longer.
std::optional<int> digit_run(std::string_view text, std::size_t& at, std::size_t min,
                             std::size_t max) {
  // The whole run is consumed before its length is checked, so a run that is too long fails
  // instead of being cut. With a maximum of 2, "2024-03-04" fails on its first run, which keeps
  // year-first dates out of numeric_date. `at` has moved past the digits even when none is
  // returned.
  const std::size_t start = at;
  int value = 0;
  while (at < text.size() && is_digit(text[at])) value = value * 10 + (text[at++] - '0');
  const std::size_t length = at - start;
  if (length < min || length > max) return std::nullopt;
  return value;
}

// A numeric date "n<sep>n<sep>yyyy": its two first numbers and whether both separators are dots.
struct NumericDate {
  int first = 0;
  int second = 0;
  bool dotted = false;
};

// "03.04.2024" gives 3, 4 and dotted; "3/4/24" gives 3, 4 and not dotted. The year may have two to
// four digits and its value is dropped, since only the first two numbers tell the order. The text
// must end with the year, so "03/04/2024 10:15" gives none.
std::optional<NumericDate> numeric_date(std::string_view text) {
  std::size_t at = 0;
  const auto first = digit_run(text, at, 1, 2);
  if (!first || at >= text.size() || !is_separator(text[at])) return std::nullopt;
  const char separator = text[at++];
  const auto second = digit_run(text, at, 1, 2);
  if (!second || at >= text.size() || !is_separator(text[at])) return std::nullopt;
  // Has to be worked out before the step past the second separator, while `at` still points to it.
  const bool dotted = separator == '.' && text[at] == '.';
  ++at;
  if (!digit_run(text, at, 2, 4) || at != text.size()) return std::nullopt;
  return NumericDate{*first, *second, dotted};
}

// The first day-first currency the text names by its code (a whole upper-case word) or its
// symbol.
std::optional<std::string_view> day_first_currency(std::string_view text) {
  for (const DayFirstCurrency& currency : kDayFirstCurrencies) {
    if (holds_as_word(text, currency.code)) return currency.code;
    if (!currency.symbol.empty() && base::contains(text, currency.symbol)) return currency.code;
  }
  return std::nullopt;
}

// Lower-cased, accents removed, every run of other characters than letters and digits one blank.
std::string header_words(std::string_view header) {
  // Accents go before the comparison, so "Date d'opération" becomes "date d operation": the
  // apostrophe turns into the blank that the phrase table expects.
  const std::string folded = base::to_lower(base::strip_accents(header));
  std::string words;
  for (const char c : folded) {
    if (is_word_byte(c)) {
      // Blanks are added only after a word, so the result never starts with one or holds two in a
      // row; the one that may be left at the end is taken off after the loop.
      words += c;
    } else if (!words.empty() && words.back() != ' ') {
      words += ' ';
    }
  }
  if (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

std::optional<DateRole> date_role(std::string_view header) {
  const std::string words = header_words(header);
  for (const DateWords& entry : kDateWords) {
    // The phrase may stand anywhere in the header as whole words, so "Card posting date" is a
    // Booking date. date_phrases is stricter and wants the whole phrase to be equal.
    if (holds_as_word(words, entry.phrase)) return entry.role;
  }
  return std::nullopt;
}

// Lower is better. Booking and Plain share a rank, so between "Date" and "Posting date" the order
// in the file decides.
int rank(DateRole role) {
  switch (role) {
    case DateRole::Transaction:
      return 0;
    case DateRole::Booking:
    case DateRole::Plain:
      return 1;
    case DateRole::Value:
      return 2;
  }
  return 3;
}

// What the file's own conventions say of its dates: the first sign that points day-first.
std::string day_first_sign(const Table& table,
                           const std::vector<std::optional<std::string>>& money_columns,
                           const MoneyMarks& money_marks, bool dotted_dates) {
  // The signs are tried in a fixed order and the first one found is returned: decimal comma,
  // currency in the headers, currency in the cells, dotted dates. The text doubles as the answer,
  // since DateOrder::default_day_first only asks whether it is empty.
  if (money_marks.marks.decimal == ',') return "its amounts are written with a decimal comma";
  std::vector<std::size_t> amounts;
  for (const auto& name : money_columns) {
    // Money columns that are not set or not in the table are skipped, so column_index is asked
    // only for names that has_column has confirmed.
    if (name && table.has_column(*name)) amounts.push_back(table.column_index(*name));
  }
  std::optional<std::string_view> currency;
  for (const std::string& header : table.columns) {
    if (!currency) currency = day_first_currency(header);
  }
  // The limit holds for this currency search only. sniff_date_order reads the date column to the
  // end, because the one date that settles the order may stand in the last row.
  const std::size_t rows = std::min(table.row_count(), kConventionRows);
  for (std::size_t row = 0; row < rows && !currency; ++row) {
    for (std::size_t column = 0; column < table.column_count() && !currency; ++column) {
      const Cell& cell = table.rows[row][column];
      if (!cell.is_text()) continue;
      const bool amount = std::find(amounts.begin(), amounts.end(), column) != amounts.end();
      // The size is in bytes: "EUR" passes, and so does a lone "€", which takes three bytes in
      // UTF-8. A longer text outside the money columns, such as "Hotel 80 EUR", is not taken as a
      // sign.
      const std::string_view text = base::trim(cell.text);
      // An amount cell may carry its currency; elsewhere only a cell that is a code alone
      // (a currency column) says so.
      if (amount || text.size() == 3) currency = day_first_currency(text);
    }
  }
  if (currency) return "its amounts are in " + std::string(*currency);
  if (dotted_dates) return "its dates are written with dots";
  return {};
}

}  // namespace

// The match is exact. None is a valid outcome: DateOrder::day_first then falls back to the file's
// default.
std::optional<bool> day_first_choice(std::string_view value) {
  if (value == kDayFirstChoice) return true;
  if (value == kMonthFirstChoice) return false;
  return std::nullopt;
}

// `date_column` must be a valid index in every row, as it is used unchecked. Missing cells and
// texts that are not numeric dates are passed over; if no numeric date is left, nothing is forced
// and ambiguous_dates stays false, but the sign is still looked for.
DateOrder sniff_date_order(const Table& table, std::size_t date_column,
                           const std::vector<std::optional<std::string>>& money_columns,
                           const MoneyMarks& money_marks) {
  DateOrder order;
  bool month_first = false;
  bool dotted = false;
  for (const auto& row : table.rows) {
    const Cell& cell = row[date_column];
    if (cell.is_missing()) continue;
    const std::string text(base::trim(cell.to_string()));
    const auto date = numeric_date(text);
    if (!date) continue;
    // A first number above 12 cannot be a month, so this ends the search at once, even if an
    // earlier row looked month-first. The other fields then hold only what was gathered so far,
    // and the sign stays empty.
    if (date->first > 12) {
      order.forced_day_first = true;
      return order;
    }
    // Noted but not returned yet, because a later row such as 25/03/2024 still overrides it. Here
    // the first number is known to be at most 12, so 03/25/2024 sets month_first and 03/04/2024
    // counts as ambiguous.
    month_first = month_first || date->second > 12;
    order.ambiguous_dates = order.ambiguous_dates || date->second <= 12;
    dotted = dotted || date->dotted;
  }
  if (month_first) {
    order.forced_day_first = false;
    return order;
  }
  order.day_first_sign = day_first_sign(table, money_columns, money_marks, dotted);
  return order;
}

std::optional<std::string> preferred_date_column(const std::vector<std::string>& headers) {
  std::optional<std::string> best;
  int best_rank = 0;
  std::size_t dates = 0;
  for (const std::string& header : headers) {
    const auto role = date_role(header);
    if (!role) continue;
    ++dates;
    // The strict comparison keeps the earlier header among equals. "Value date", "Date",
    // "Transaction date" rank 2, 1, 0, so the last one wins.
    if (!best || rank(*role) < best_rank) {
      best = header;
      best_rank = rank(*role);
    }
  }
  if (dates < 2) return std::nullopt;
  return best;
}

std::vector<std::string> date_phrases(std::string_view line) {
  constexpr std::size_t kLongestPhrase = 5;  // words of "date de l operation" and the like
  const std::vector<std::string> words = base::split_whitespace(line);
  std::vector<std::string> phrases;
  bool kinds = false;  // a phrase names a kind of date, not a date alone
  for (std::size_t at = 0; at < words.size();) {
    std::size_t taken = 0;
    // Longest first, so that "date" alone does not cut "Date valeur" short. In "Posting date Value
    // date Amount" the lengths 5, 4 and 3 fail at the first word and 2 fits; the search goes on at
    // "Value".
    for (std::size_t length = std::min(kLongestPhrase, words.size() - at); length > 0 && !taken;
         --length) {
      std::string phrase = words[at];
      for (std::size_t i = 1; i < length; ++i) phrase += " " + words[at + i];
      const std::string key = header_words(phrase);
      const auto found = std::find_if(std::begin(kDateWords), std::end(kDateWords),
                                      [&](const DateWords& entry) { return entry.phrase == key; });
      if (found != std::end(kDateWords)) {
        kinds = kinds || found->role != DateRole::Plain;
        // The phrase is kept as the line spells it, with single blanks between its words; only the
        // key is folded.
        phrases.push_back(std::move(phrase));
        taken = length;
      }
    }
    // A word that starts no phrase is stepped over by one; without the minimum of 1 the loop would
    // never end.
    at += std::max<std::size_t>(taken, 1);
  }
  if (!kinds) phrases.clear();
  return phrases;
}

std::vector<std::string> other_date_columns(const std::vector<std::string>& headers,
                                            std::string_view used) {
  std::vector<std::string> others;
  for (const std::string& header : headers) {
    // `used` is compared by its exact text, so every header with that same name is left out, and
    // none is if `used` is not among them.
    if (header != used && date_role(header)) others.push_back(header);
  }
  return others;
}

}  // namespace statements
