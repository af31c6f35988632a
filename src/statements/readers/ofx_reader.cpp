/*
 * Reads an OFX file into a table with a row for each transaction that can be imported and a
 * refusal for each that cannot. The file's text is decoded, trimmed and patched before parsing;
 * each transaction is then checked, and only one that passes is turned into cells. Its description
 * is built from the memo, stripped of bank noise, with the payee, the posted day and the
 * transaction id. Row building reads the date and amount unchecked, so the refusal test has to
 * come first.
 */
#include "statements/readers/ofx_reader.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "base/files.h"
#include "base/text.h"
#include "core/pages/money_input.h"
#include "formats/ofx.h"
#include "formats/text_decoding.h"

namespace statements {
namespace {

using formats::Cell;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  // The cast matters: isspace is undefined for a negative char, which a byte of a non-ASCII UTF-8
  // letter can be.
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// `\}?Trace #[0-9\s]+$`: only the last "Trace #" can be followed by digits alone.
std::string_view strip_trace(std::string_view memo) {
  const std::size_t at = memo.rfind("Trace #");
  if (at == std::string_view::npos) return memo;
  // 7 is the length of "Trace #". "SHOP}Trace #123 45" becomes "SHOP", while "SHOP Trace #12 ref"
  // stays whole because letters follow the number.
  const std::string_view rest = memo.substr(at + 7);
  if (rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return is_digit(c) || is_blank(c); })) {
    return memo;
  }
  std::string_view kept = memo.substr(0, at);
  if (!kept.empty() && kept.back() == '}') kept.remove_suffix(1);
  return kept;
}

bool digits_at(std::string_view text, std::size_t from, std::size_t count) {
  // Too short a text gives false, so the iterators below never run past its end.
  if (from + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count), is_digit);
}

// `,?\s*\d{2}-\d{2}-\d{4}\s*@\s*\d{2}:\d{2}\s*$`, read from the end.
std::string_view strip_time_stamp(std::string_view memo) {
  // Works on a trimmed copy, but each failed test returns the memo as it came in. For "STORE 12,
  // 03-02-2024 @ 14:05" the time starts at 23 of 28 characters, the "@" goes next, the date then
  // starts at 10 of 20, and dropping the comma leaves "STORE 12". Only the shape is tested, not
  // whether the date or time exists.
  std::string_view text = trim_right(memo);
  if (text.size() < 5) return memo;
  const std::size_t time = text.size() - 5;
  if (!digits_at(text, time, 2) || text[time + 2] != ':' || !digits_at(text, time + 3, 2)) {
    return memo;
  }
  text = trim_right(text.substr(0, time));
  if (text.empty() || text.back() != '@') return memo;
  text = trim_right(text.substr(0, text.size() - 1));
  if (text.size() < 10) return memo;
  const std::size_t date = text.size() - 10;
  if (!digits_at(text, date, 2) || text[date + 2] != '-' || !digits_at(text, date + 3, 2) ||
      text[date + 5] != '-' || !digits_at(text, date + 6, 4)) {
    return memo;
  }
  text = trim_right(text.substr(0, date));
  if (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return text;
}

// Empty ORG, FID and INTU.BID elements make strict readers fail; give them a value.
std::string fill_empty_ids(std::string text) {
  for (const std::string_view tag : {"ORG", "FID", "INTU.BID"}) {
    // Matches only an opening tag directly followed by its closing tag, in this exact case; blanks
    // between them or an element without a closing tag are left alone.
    const std::string empty = "<" + std::string(tag) + "></" + std::string(tag) + ">";
    const std::string filled = "<" + std::string(tag) + ">UNKNOWN</" + std::string(tag) + ">";
    for (std::size_t at = text.find(empty); at != std::string::npos;
         at = text.find(empty, at + filled.size())) {
      text.replace(at, empty.size(), filled);
    }
  }
  return text;
}

formats::OfxDocument read_document(const std::filesystem::path& file) {
  const auto bytes = base::read_file(file);
  if (!bytes) throw std::runtime_error("cannot read " + file.filename().string());
  formats::OfxDocument document =
      formats::parse_ofx(fill_empty_ids(std::string(base::trim(formats::decode_ofx(*bytes)))));
  // Tested before the general error below, which would otherwise hide the more useful reason.
  if (document.statements.empty() && document.holds_investment) {
    throw std::runtime_error(
        "This file holds an investment statement; only bank and credit card statements can be "
        "imported");
  }
  if (document.statements.empty()) throw std::runtime_error("no statement found");
  return document;
}

Cell text_or_missing(const std::string& text) {
  return text.empty() ? Cell::missing_cell() : Cell::text_cell(text);
}

// Why the transaction makes no row, or nothing when it makes one.
std::string refusal_of(const formats::OfxTransaction& transaction) {
  // This test and the next guarantee that row_of can dereference both optionals. The first reason
  // found is the one reported.
  if (!transaction.posted) return "missing posted date";
  if (!transaction.amount) return "invalid amount '" + transaction.amount_text + "'";
  // The range is checked on the magnitude rounded to cents, so a debit and a credit of the same
  // size are judged alike.
  if (!core::amount_in_range(transaction.amount->abs().quantize_cents()))
    return std::string(core::AMOUNT_RANGE_ERROR);
  return {};
}

// The amount as a number cell, read by its value: a statement writes its amounts in one
// form, so no reading of marks may take its decimal point for a thousands mark.
std::vector<Cell> row_of(const formats::OfxTransaction& transaction) {
  const base::Date day = base::date_of(*transaction.posted);
  const base::Decimal& amount = *transaction.amount;
  // The cells must follow the order in which read_ofx_statement adds the columns. The memo is
  // cleaned for the description only; its own column keeps the text as written.
  return {Cell::date_time_cell(*transaction.posted),
          Cell::text_cell(ofx_description(clean_ofx_memo(transaction.memo), transaction.payee,
                                          transaction.fitid, day)),
          Cell::number_cell(amount.to_double(), amount.to_string(), false),
          text_or_missing(transaction.fitid),
          text_or_missing(transaction.memo),
          text_or_missing(transaction.payee),
          text_or_missing(transaction.type)};
}

}  // namespace

PlanColumns ofx_columns() {
  PlanColumns columns;
  columns.date = kOfxDateColumn;
  columns.description = kOfxDescriptionColumn;
  // Only the single amount column is set, so split() is false and money() yields just this one.
  columns.amount = std::string(kOfxAmountColumn);
  return columns;
}

formats::Table read_ofx_statement(const std::filesystem::path& file) {
  const formats::OfxDocument document = read_document(file);
  formats::Table table;
  for (const std::string_view column :
       {kOfxDateColumn, kOfxDescriptionColumn, kOfxAmountColumn, kOfxIdColumn, kOfxMemoColumn,
        kOfxPayeeColumn, kOfxTypeColumn}) {
    table.columns.emplace_back(column);
  }
  // Runs on across all statements of the file and counts refused transactions too, so line numbers
  // do not restart with each account.
  std::size_t index = 0;
  for (const formats::OfxStatement& statement : document.statements) {
    for (const formats::OfxTransaction& transaction : statement.transactions) {
      const std::size_t line = ++index;
      if (const std::string refusal = refusal_of(transaction); !refusal.empty()) {
        table.refused_lines.emplace_back(
            line, "Transaction " + std::to_string(index - 1) + ": Error: " + refusal);
        continue;
      }
      table.rows.push_back(row_of(transaction));
      // Kept in step with the rows, one entry for each. If the second of three transactions is
      // refused, row_lines holds 1 and 3 while line_count is 3.
      table.row_lines.push_back(line);
    }
  }
  table.line_count = index;
  return table;
}

std::string clean_ofx_memo(std::string_view memo) {
  // The trace number goes first because it may stand behind the time stamp: "SHOP 03-02-2024 @
  // 14:05 Trace #123" shows its stamp at the end only once the trace is gone.
  const std::string_view without_trace = base::trim(strip_trace(memo));
  return std::string(base::trim(strip_time_stamp(without_trace)));
}

std::string ofx_description(std::string_view memo, std::string_view payee, std::string_view fitid,
                            const base::Date& posted) {
  const std::string_view trimmed_memo = base::trim(memo);
  const std::string_view trimmed_payee = base::trim(payee);
  std::string description;
  if (!memo.empty() && !payee.empty()) {
    // A memo that already opens with the payee, in any case, is used alone: "Coffee Bar 12" with
    // payee "COFFEE BAR" stays as it is, while "card 12" with that payee gives "COFFEE BAR - card
    // 12". A payee of blanks trims to nothing, which every memo starts with, so the memo is used.
    if (base::to_upper_full(memo).starts_with(base::to_upper_full(trimmed_payee))) {
      description = memo;
    } else if (!trimmed_memo.empty() && !trimmed_payee.empty()) {
      description = std::string(payee) + " - " + std::string(memo);
    } else {
      // Reached with a memo of blanks only, where the payee stands alone without a dangling " - ".
      description = trimmed_memo.empty() ? payee : memo;
    }
  } else {
    description = memo.empty() ? payee : memo;
  }
  // Done before the id is added, so a transaction without memo and payee still reads as
  // "Transaction on 2024-03-02 (ID: 77)".
  if (base::trim(description).empty()) {
    description = "Transaction on " + base::format_date(posted);
  }
  // The ending is tested so that an id the bank already put last in the memo is not printed twice.
  if (!fitid.empty() && !description.ends_with(fitid)) {
    description += " (ID: " + std::string(fitid) + ")";
  }
  return description;
}

}  // namespace statements
