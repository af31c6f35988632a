/*
 * Turns the transactions of an OFX file into ledger rows, or reports what would become of each
 * without writing. Both import entry points go through read_and_import, which folds the file into
 * one Statement and hands it to a single-use OfxImport. Its run() loads the ledger's duplicate
 * keys first, gives each transaction a row or a refusal, and then writes the built rows together.
 * Income linking is queued last, for after the caller's unit of work. A fault in one transaction
 * is recorded beside it, while a failed read or write becomes a result with a single error.
 */
#include "statements/commit/ofx_importer.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <set>
#include <span>
#include <stdexcept>

#include "base/clock.h"
#include "base/files.h"
#include "base/text.h"
#include "core/pages/money_input.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "formats/ofx.h"
#include "formats/text_decoding.h"
#include "ledger/transaction_writes.h"
#include "statements/commit/income_link.h"
#include "statements/import_debug_log.h"

namespace statements {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  // The cast is needed because std::isspace is undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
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
  const std::string_view rest = memo.substr(at + 7);
  // An empty rest means the marker has no number, so the memo is kept whole. "SHOP}Trace #123 45"
  // becomes "SHOP", while "SHOP Trace #12A" stays as it is.
  if (rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return is_digit(c) || is_blank(c); })) {
    return memo;
  }
  std::string_view kept = memo.substr(0, at);
  if (!kept.empty() && kept.back() == '}') kept.remove_suffix(1);
  return kept;
}

bool digits_at(std::string_view text, std::size_t from, std::size_t count) {
  if (from + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count), is_digit);
}

// `,?\s*\d{2}-\d{2}-\d{4}\s*@\s*\d{2}:\d{2}\s*$`, read from the end.
std::string_view strip_time_stamp(std::string_view memo) {
  // Each failed step returns the memo as it came in, so a partial stamp removes nothing. For
  // "SHOP, 01-15-2026 @ 14:03" the time starts at 19 and the date at 6, and the remaining "SHOP,"
  // loses its comma.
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
    const std::string empty = "<" + std::string(tag) + "></" + std::string(tag) + ">";
    const std::string filled = "<" + std::string(tag) + ">UNKNOWN</" + std::string(tag) + ">";
    // The search resumes behind the inserted text, and only the exact upper-case pair with nothing
    // between the tags matches.
    for (std::size_t at = text.find(empty); at != std::string::npos;
         at = text.find(empty, at + filled.size())) {
      text.replace(at, empty.size(), filled);
    }
  }
  return text;
}

// The merchant after a card number: "CARD PURCHASE #4521 ENCANTO BISTRO" -> "ENCANTO BISTRO".
std::string merchant_text(const std::string& description) {
  // Each missing piece returns the description unchanged, which categorise() takes as a sign that
  // there is no separate merchant to look up.
  if (!base::contains(base::to_upper_full(description), "CARD PURCHASE")) return description;
  const std::size_t hash = description.find('#');
  if (hash == std::string::npos) return description;
  const std::size_t blank = description.find(' ', hash);
  if (blank == std::string::npos) return description;
  return std::string(base::trim(std::string_view(description).substr(blank + 1)));
}

// A first guess from words anywhere in the text; for expenses, a category rule with its own
// payment method replaces it.
std::string payment_method_for(const std::string& description) {
  const std::string upper = base::to_upper_full(description);
  for (const std::string_view word : {"CARD", "DEBIT", "CREDIT", "PURCHASE", "POS"}) {
    if (base::contains(upper, word)) return "debit_card";
  }
  return "bank_transfer";
}

// The two fixed merchant rules, looked up once per import.
struct MerchantRules {
  // Stays empty when no category of that name is found; category_for then returns none and the
  // expense goes on to the general rules.
  std::optional<std::int64_t> dining_out;
  std::optional<std::int64_t> business;

  explicit MerchantRules(db::Session& session) {
    if (const auto c = core::Category::find_by_name(session, "Dining Out")) dining_out = c->id;
    if (const auto c = core::Category::find_by_name(session, "Business")) business = c->id;
  }

  std::optional<std::int64_t> category_for(const std::string& merchant) const {
    const std::string upper = base::to_upper_full(merchant);
    if (base::contains(upper, "ENCANTO")) return dining_out;
    if (base::contains(upper, "LEMSQZY") || base::contains(upper, "VALTO")) return business;
    return std::nullopt;
  }
};

struct Statement {
  base::Date first;
  base::Date last;
  std::vector<formats::OfxTransaction> transactions;
};

// Every statement of the file as one, with the window that the duplicate keys cover:
// the statement dates and every posted date, so rows posted outside the stated
// period are still recognised on a second import. A statement that states no period
// has the window of its rows' own dates.
Statement read_statement(const std::filesystem::path& file_path) {
  formats::OfxDocument document = read_ofx_file(file_path);
  std::optional<base::Date> first;
  std::optional<base::Date> last;
  Statement statement;
  // The first date sets both ends and later ones can only push them apart: a period of 1 to 31
  // January with a row posted on 2 February gives 1 January to 2 February.
  const auto widen = [&](const formats::DateTime& value) {
    const base::Date day = core::day_of(value);
    if (!first || day < *first) first = day;
    if (!last || day > *last) last = day;
  };
  for (formats::OfxStatement& part : document.statements) {
    if (part.start) widen(*part.start);
    if (part.end) widen(*part.end);
    for (formats::OfxTransaction& transaction : part.transactions) {
      if (transaction.posted) widen(*transaction.posted);
      statement.transactions.push_back(std::move(transaction));
    }
  }
  // A statement without transactions passes here and gives an import of nothing; only a file with
  // no statement at all is an error.
  if (document.statements.empty()) throw std::runtime_error("no statement found");
  // With no date anywhere no row can match the ledger, and each undated row fails alone.
  const base::Date today = base::Clock::today_local();
  statement.first = first.value_or(today);
  statement.last = last.value_or(today);
  return statement;
}

// Serves a single run(): the key sets and built rows are not reset, and the result is moved out at
// the end. The context and account strings are held by reference and must outlive the object.
class OfxImport {
 public:
  OfxImport(ImportContext& context, std::int64_t default_category_id,
            std::int64_t income_category_id, const std::optional<std::string>& account_name,
            const std::optional<std::string>& account_kind)
      : context_(context),
        default_category_id_(default_category_id),
        income_category_id_(income_category_id),
        account_name_(account_name),
        account_kind_(account_kind),
        merchants_(context.session),
        notes_("Imported from OFX on " + base::format_date(base::Clock::today_local())) {}

  // Reads the statement's transactions, then writes the new ones in the caller's unit of work,
  // unless `write` is false: then the result only tells what an import would do with each.
  OfxResult run(const Statement& statement, bool write) {
    ledger_keys_ = load_ledger_keys(context_.session,
                                    core::inclusive_date_window(statement.first, statement.last),
                                    shapes_of(statement), account_name_);
    for (std::size_t index = 0; index < statement.transactions.size(); ++index) {
      try {
        result_.fates.add(index + 1, add(statement.transactions[index]));
      } catch (const std::exception& error) {
        result_.errors.push_back("Transaction " + std::to_string(index) +
                                 ": Error: " + error.what());
        result_.fates.add(index + 1, Fate::refused, result_.errors.back());
        ++result_.failed;
      }
    }
    // The counting run ends here, before the write and the income linking, with `added` as the
    // number of rows that would be written.
    if (!write) {
      result_.added = static_cast<int>(built_.size());
      return std::move(result_);
    }
    if (!built_.empty() && !write_rows()) return std::move(result_);
    result_.added = static_cast<int>(built_.size());
    for (const core::Transaction& row : built_) {
      const base::Date day = core::day_of(row.date);
      if (!result_.added_days) result_.added_days = {day, day};
      result_.added_days->first = std::min(result_.added_days->first, day);
      result_.added_days->second = std::max(result_.added_days->second, day);
    }
    link_income();
    // A member is not moved implicitly on return, so the std::move spares a copy.
    return std::move(result_);
  }

 private:
  // The sign decides the type and is then dropped by the callers' abs(): -12.50 becomes an expense
  // of 12.50. Zero counts as income here.
  static const char* type_of(const base::Decimal& amount) {
    return amount.is_negative() ? "expense" : "income";
  }

  // The key shapes of the statement's readable rows.
  static ImportedShapes shapes_of(const Statement& statement) {
    // The day, rounded amount and type are derived exactly as in add(), which looks its keys up by
    // the same shape; change one and the other must follow.
    ImportedShapes shapes;
    for (const auto& source : statement.transactions) {
      if (!source.posted || !source.amount) continue;
      shapes.add(core::day_of(*source.posted), source.amount->abs().quantize_cents(),
                 type_of(*source.amount));
    }
    shapes.settle();
    return shapes;
  }

  // Builds the transaction's row unless the ledger or the file already holds it.
  Fate add(const formats::OfxTransaction& source) {
    if (!source.posted) throw std::runtime_error("missing posted date");
    if (!source.amount) throw std::runtime_error("invalid amount '" + source.amount_text + "'");
    const base::Date day = core::day_of(*source.posted);
    const std::string description =
        ofx_description(clean_ofx_memo(source.memo), source.payee, source.fitid, day);
    const base::Decimal amount = source.amount->abs().quantize_cents();
    // The range is checked after rounding to cents, so it is the amount to be stored that has to
    // fit.
    if (!core::amount_in_range(amount))
      throw std::runtime_error(std::string(core::AMOUNT_RANGE_ERROR));
    core::Transaction row;
    row.transaction_type = type_of(*source.amount);
    const std::string key = duplicate_key(day, description, amount, row.transaction_type);
    // The ledger is asked first. If it lacks the key, the insert both records it and tells whether
    // an earlier transaction of this file had it, so repeats within the file are caught before
    // anything is written.
    if (ledger_keys_.count(key_shape(day, amount, row.transaction_type), key) > 0 ||
        !file_keys_.insert(key).second) {
      return Fate::duplicate;
    }

    row.amount = amount;
    row.description = description;
    row.date = core::start_of_day(day);
    row.tags = std::nullopt;  // as the start-up's tag repair would leave an empty text
    row.notes = notes_;
    row.payment_method = payment_method_for(description);
    row.account_name = account_name_;
    row.account_kind = account_kind_;
    // Stands for income rows; categorise() replaces it for expenses on each of its paths.
    row.category_id = income_category_id_;
    if (row.transaction_type == "expense") categorise(row, description);
    // Has to come before the push below, which moves the row and its type text away.
    result_.rows.push_back(
        {base::format_date(day), description, amount.to_cents_string(), row.transaction_type});
    built_.push_back(std::move(row));
    return Fate::imported;
  }

  // The fixed merchants win over the general rules, and those are tried on the full description
  // before the shorter merchant text. "CARD PURCHASE #4521 ENCANTO BISTRO" takes Dining Out at
  // once if that category exists; otherwise "ENCANTO BISTRO" is tried when the full text finds no
  // rule.
  void categorise(core::Transaction& row, const std::string& description) {
    const std::string merchant = merchant_text(description);
    if (const auto fixed = merchants_.category_for(merchant)) {
      row.category_id = *fixed;
      return;
    }
    std::optional<RuleMatch> match;
    if (context_.match_category) match = context_.match_category(description);
    if (!match && merchant != description && context_.match_category)
      match = context_.match_category(merchant);
    if (!match) {
      row.category_id = default_category_id_;
      return;
    }
    row.category_id = match->category_id;
    // A rule without a payment method leaves the one guessed from the description.
    if (match->payment_method) row.payment_method = match->payment_method;
  }

  // Hands over pointers into built_, which must not grow while they are in use. A refusal and an
  // exception both fail the whole import.
  bool write_rows() {
    std::vector<core::Transaction*> rows;
    for (core::Transaction& row : built_) rows.push_back(&row);
    try {
      if (const auto refused = ledger::add_transactions(context_.session, rows); !refused.empty())
        return failed("Error committing transactions: " + refused.front().message);
    } catch (const std::exception& error) {
      return failed(std::string("Error committing transactions: ") + error.what());
    }
    return true;
  }

  // Replaces the per-transaction fates and errors by a single failure, since no row counts as
  // imported once the write has failed. It returns false so that write_rows() can end with it.
  bool failed(std::string message) {
    result_.added = 0;
    result_.failed = 1;
    result_.fates = {};
    result_.errors = {std::move(message)};
    return false;
  }

  // The new income is linked to its sources in a unit of its own once the import's unit has
  // ended: a failure there never undoes the rows.
  void link_income() {
    std::vector<core::Transaction> income;
    for (const core::Transaction& row : built_) {
      if (row.transaction_type == "income") income.push_back(row);
    }
    if (income.empty()) return;
    // The callback owns its copies of the folder and the rows, because it runs after the import's
    // unit and this object may be gone by then.
    db::run_after_unit(
        context_.session.database(), [folder = context_.imports_folder,
                                      income = std::move(income)](db::Session& session) mutable {
          const ledger::RowsChanged linked = match_income_transactions(session, income);
          if (!linked.refusals.empty())
            debug_log(folder, "  Income auto-match skipped: " + linked.refusals.front().message);
        });
  }

  ImportContext& context_;
  const std::int64_t default_category_id_;
  const std::int64_t income_category_id_;
  const std::optional<std::string>& account_name_;
  const std::optional<std::string>& account_kind_;
  const MerchantRules merchants_;
  const std::string notes_;
  LedgerKeys ledger_keys_;
  std::set<std::string> file_keys_;
  std::vector<core::Transaction> built_;
  OfxResult result_;
};

}  // namespace

ImportResult OfxResult::as_import_result() const {
  ImportResult result(added, failed, errors);
  result.fates = fates;
  result.added_days = added_days;
  return result;
}

formats::OfxDocument read_ofx_file(const std::filesystem::path& file_path) {
  const auto bytes = base::read_file(file_path);
  if (!bytes) throw std::runtime_error("cannot read " + file_path.filename().string());
  formats::OfxDocument document =
      formats::parse_ofx(fill_empty_ids(std::string(base::trim(formats::decode_ofx(*bytes)))));
  // A file with both kinds passes, and its other statements are used. One with neither also passes
  // and is refused later by read_statement().
  if (document.statements.empty() && document.holds_investment) {
    throw std::runtime_error(
        "This file holds an investment statement; only bank and credit card statements can be "
        "imported");
  }
  return document;
}

// The trace number goes first because the stamp is recognised at the very end only: "SHOP
// 01-15-2026 @ 14:03 Trace #998" loses the trace, then the stamp, and leaves "SHOP".
std::string clean_ofx_memo(std::string_view memo) {
  const std::string_view without_trace = base::trim(strip_trace(memo));
  return std::string(base::trim(strip_time_stamp(without_trace)));
}

// Payee "ENCANTO" and memo "DINNER" give "ENCANTO - DINNER", while "Encanto" and "ENCANTO DINNER"
// give just the memo. add() builds its duplicate key from this text, so a change of wording here
// also changes what goes into the keys.
std::string ofx_description(std::string_view memo, std::string_view payee, std::string_view fitid,
                            const base::Date& posted) {
  const std::string_view trimmed_memo = base::trim(memo);
  const std::string_view trimmed_payee = base::trim(payee);
  std::string description;
  if (!memo.empty() && !payee.empty()) {
    // A payee of blanks trims to nothing, which every text starts with, so the memo is used alone.
    if (base::to_upper_full(memo).starts_with(base::to_upper_full(trimmed_payee))) {
      description = memo;
    } else if (!trimmed_memo.empty() && !trimmed_payee.empty()) {
      description = std::string(payee) + " - " + std::string(memo);
    } else {
      description = trimmed_memo.empty() ? payee : memo;
    }
  } else {
    description = memo.empty() ? payee : memo;
  }
  if (base::trim(description).empty()) {
    description = "Transaction on " + base::format_date(posted);
  }
  // An id already at the end is not added twice. With the id 77, "ENCANTO - DINNER" becomes
  // "ENCANTO - DINNER (ID: 77)", so two otherwise equal purchases have different descriptions.
  if (!fitid.empty() && !description.ends_with(fitid)) {
    description += " (ID: " + std::string(fitid) + ")";
  }
  return description;
}

namespace {

OfxResult parse_failure(const std::exception& error) {
  OfxResult result;
  result.failed = 1;
  result.errors = {std::string("Error parsing OFX file: ") + error.what()};
  return result;
}

OfxResult read_and_import(ImportContext& context, const std::filesystem::path& file_path,
                          std::int64_t default_category_id, std::int64_t income_category_id,
                          const std::optional<std::string>& account_name,
                          const std::optional<std::string>& account_kind, bool write) {
  Statement statement;
  try {
    statement = read_statement(file_path);
  } catch (const std::exception& error) {
    return parse_failure(error);
  }
  if (write) {
    debug_log(context.imports_folder,
              "OFX import: " + std::to_string(statement.transactions.size()) +
                  " transactions from " + base::format_date(statement.first) + " to " +
                  base::format_date(statement.last));
  }
  // The constructor looks up categories and run() loads the ledger keys outside the
  // per-transaction try, so their exceptions are caught here.
  try {
    OfxImport import(context, default_category_id, income_category_id, account_name, account_kind);
    return import.run(statement, write);
  } catch (const std::exception& error) {
    return parse_failure(error);
  }
}

}  // namespace

OfxResult import_ofx(ImportContext& context, const std::filesystem::path& file_path,
                     std::int64_t default_category_id, std::int64_t income_category_id,
                     const std::optional<std::string>& account_name,
                     const std::optional<std::string>& account_kind) {
  return read_and_import(context, file_path, default_category_id, income_category_id, account_name,
                         account_kind, true);
}

OfxResult count_ofx_fates(ImportContext& context, const std::filesystem::path& file_path,
                          const std::optional<std::string>& account_name) {
  // The zero category ids are placeholders: they reach only rows built in memory, which are
  // dropped unwritten.
  return read_and_import(context, file_path, 0, 0, account_name, std::nullopt, false);
}

}  // namespace statements
