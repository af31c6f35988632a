#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How banks name the columns of a statement file, and the two operations built on
// it: guessing every field from a header list, and resolving one wanted column name
// against the headers actually read.
namespace statements {

enum class ColumnKind {
  Date,
  Description,
  Amount,
  Debit,
  Credit,
  Type,
  CheckNumber,
  Category,
  Balance,
  Account
};

// The kind's key: "date", "description", ..., "check_number", "balance", "account".
std::string_view to_string(ColumnKind kind);
// The kind named by a key, or none for a text that names no kind.
std::optional<ColumnKind> column_kind_from_key(std::string_view key);

// COLUMN_SYNONYMS: the kind's lower-case synonyms, best first: the English names, then the
// other languages' (the one table of column words; the header scan, the type column and
// the PDF reader all read it).
std::span<const std::string_view> column_synonyms(ColumnKind kind);
// EXCLUSIONS: words that bar a header from the kind when they occur inside its
// normalised name; empty for kinds that bar nothing.
std::span<const std::string_view> column_exclusions(ColumnKind kind);

// Lower-cased with the white space at both ends removed.
std::string normalize_column_name(std::string_view name);

// A header as the words compare with it: case folded (ICU), accents dropped, blanks as single
// spaces, and a currency named after it in brackets, after a dash or by its code in capitals
// dropped, so "Amount (EUR)", "Betrag - EUR" and "Amount JOD" compare as "amount" and "betrag".
std::string column_word_key(std::string_view header);

// The ISO code of the currency a header names after it in brackets, after a dash or as its
// last word ("Betrag (CHF)", "Monto - CLP", "Amount JOD"), or as the whole header by a mark of
// one currency ("Gs."); none when it names none.
std::optional<std::string> header_currency_code(std::string_view header);

bool is_excluded(std::string_view normalized_name, ColumnKind kind);

// The header names a column of some kind: it is one of the synonyms, or holds one as a
// whole word ("Date Processed"). Tells a header line from a line of data.
bool names_a_column(std::string_view header);

// The kind one header names on its own: a kind it is a word of, else the first kind (in
// the detection order) whose word it holds; none when it names none. For readers that
// meet headers one at a time (a PDF's column words).
std::optional<ColumnKind> kind_of_header(std::string_view header);

// Debit or Credit when the text, as a whole, is one of those kinds' words in any language
// ("Soll", "Haben", "Addebito", "Приход", "出金"); a type column's cells read the same words.
std::optional<ColumnKind> side_of_word(std::string_view text);

// The purpose column ("Verwendungszweck") that extends a description column naming the other
// party ("Auftraggeber / Begünstigter", "Empfänger", "Payee"); none for another description
// column or a table without one.
std::optional<std::string> purpose_column(const std::vector<std::string>& columns,
                                          std::string_view description);
// The payer's column a file prints beside a description column of the payee
// ("Zahlungspflichtige*r" beside "Zahlungsempfänger*in"); none for another description column.
std::optional<std::string> payer_column(const std::vector<std::string>& columns,
                                        std::string_view description);
// The party of a row that is not the account's holder, where a file names both: the payer of
// income, the payee of an expense; the one filled where the other is blank.
std::string other_party(std::string_view payee, std::string_view payer, bool income);

// The counterparty's text extended by the purpose: "REWE MARKT - Einkauf"; either alone when
// the other is blank, the description alone when the purpose is marks only ("-").
std::string with_purpose(std::string description, std::string_view purpose);

// Every kind detected from the headers (given in file order); a header is given to
// one kind at most, and undetected kinds are absent.
std::map<ColumnKind, std::string> auto_detect_columns(const std::vector<std::string>& columns);

struct ColumnMatch {
  std::optional<std::string> column;  // the header as the file gives it
  double confidence = 0.0;
  bool operator==(const ColumnMatch&) const = default;
};

// Resolves `target_column` against `available_columns`: exact (1.0), then the kind's
// synonyms in file order (0.95 equal, 0.9 multi-word contained), then the similarity
// ratio (0.8 at least when one text contains the other), kept from 0.6 up.
ColumnMatch find_column_match(std::string_view target_column,
                              const std::vector<std::string>& available_columns,
                              std::optional<ColumnKind> column_type = std::nullopt);

// A byte of a word: an ASCII letter or digit, or any byte of a letter outside ASCII.
bool is_word_byte(char c);

// `word` stands in `text` with no letter or digit right before or after it.
bool holds_as_word(std::string_view text, std::string_view word);

}  // namespace statements
