// What the statement importers share: their result, the services they are handed, and
// the duplicate keys of ledger rows.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/dates.h"
#include "base/decimal.h"
#include "core/records/date_bounds.h"

namespace db {
class Session;
}

namespace statements {

// What became of one line of a statement file. The readers give every line of the file
// exactly one: the rows of its table, and the lines around them (preamble, header, blank
// and continuation lines).
enum class Fate { imported, duplicate, not_transaction, refused };

struct LineFate {
  std::size_t line = 0;  // from 1: the file's line, the sheet's row, the OFX transaction
  Fate fate = Fate::imported;
  // The line's message, self-contained ("Row 7: amount \"1'350.00\" could not be read");
  // empty for a line imported as it stands.
  std::string reason;
  // A line around the table's rows (preamble, header, blank line), no transaction.
  bool layout = false;
};

// The fates of a file's lines: a count of each, and every line that carries a reason.
class LineFates {
 public:
  void add(std::size_t line, Fate fate, std::string reason = {});
  // A line around the rows, no transaction.
  void add_layout(std::size_t line, std::string reason);
  // A later stretch of the same file.
  void append(LineFates&& later);

  int count(Fate fate) const { return counts_[static_cast<std::size_t>(fate)]; }
  int total() const;
  // What became of one line; none for a line no fate was given.
  std::optional<Fate> fate_of(std::size_t line) const;
  // The lines with a reason, in the order they were added.
  const std::vector<LineFate>& noted() const { return noted_; }
  // The reasons of one fate given to rows, in order (layout lines left out).
  std::vector<std::string> reasons(Fate fate) const;
  void sort_by_line();

 private:
  void set_fate(std::size_t line, Fate fate);

  std::array<int, 4> counts_{};
  std::vector<LineFate> noted_;
  // Every line's fate, by line (a byte each, so a large file's preview can mark its rows).
  std::vector<std::uint8_t> by_line_;
};

// "date \"{text}\" could not be read", the refusal of a cell that holds no date.
std::string unreadable_date(std::string_view text);

// Thrown while a row is read: the row is refused with exactly this message.
struct RowRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown while a row is read: the row is no transaction (a balance line, a total, a blank
// row), with exactly this text.
struct RowNotTransaction : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Rows added, rows that failed, and the error texts in row order; with the fate of every
// line of the file.
struct ImportResult {
  ImportResult() = default;
  ImportResult(int added, int failed, std::vector<std::string> error_texts)
      : success_count(added), error_count(failed), errors(std::move(error_texts)) {}

  int success_count = 0;
  int error_count = 0;
  std::vector<std::string> errors;
  LineFates fates;
  // The first and last day of the rows added, when any were.
  std::optional<std::pair<base::Date, base::Date>> added_days;

  // A failure that stopped the whole import.
  static ImportResult failure(std::string message) { return {0, 1, {std::move(message)}}; }
};

// The keyword rule that a description matched.
struct RuleMatch {
  std::int64_t category_id = 0;
  std::optional<std::string> payment_method;
};

// Looks up the keyword rules for a description (the ledger's matcher in the application).
// Called from several threads at once while an import reads its rows.
using CategoryMatcher = std::function<std::optional<RuleMatch>(std::string_view description)>;

// The ledger's keyword rules (the first matching rule, its category and payment method),
// read once, now: make one per import.
CategoryMatcher keyword_rule_matcher(db::Session& session);

// What an import runs against: the request's session (which it commits), the folder whose
// debug log it writes, and the keyword-rule matcher.
struct ImportContext {
  db::Session& session;
  std::filesystem::path imports_folder;
  CategoryMatcher match_category;
};

// "YYYY-MM-DD_description_amount_direction", amount with two decimals.
std::string duplicate_key(const base::Date& day, std::string_view description,
                          const base::Decimal& amount, std::string_view transaction_type);

// A row's day, amount and type in one number: rows whose shapes differ cannot share a
// duplicate key, so a row's description is needed only when its shape is shared.
std::uint64_t key_shape(const base::Date& day, const base::Decimal& amount,
                        std::string_view transaction_type);

// A set of key shapes: gathered, then settled once, then looked up.
class ShapeSet {
 public:
  void add(std::uint64_t shape) { shapes_.push_back(shape); }
  void settle();
  bool contains(std::uint64_t shape) const;

 private:
  std::vector<std::uint64_t> shapes_;
};

// An imported expense row's day and whole cents, as the duplicate read seeks ledger rows near
// it.
struct DayCents {
  base::Date day;
  std::int64_t cents = 0;
  auto operator<=>(const DayCents&) const = default;
};

// The rows being imported as the duplicate read needs them: their shapes, and each expense
// row's day with its whole cents (an index of expense amounts finds their ledger rows when
// they are few beside the window's rows).
class ImportedShapes {
 public:
  void add(const base::Date& day, const base::Decimal& amount, std::string_view transaction_type);
  void settle();
  const ShapeSet& shapes() const { return shapes_; }
  // Distinct and sorted once settled. A row whose amount has no whole cents (none is ever
  // imported) is left out: the scan of the window takes its shape anyway.
  const std::vector<DayCents>& expenses() const { return expenses_; }

 private:
  ShapeSet shapes_;
  std::vector<DayCents> expenses_;
};

// The ledger's duplicate keys that imported rows may repeat.
struct LedgerKeys {
  ShapeSet shapes;                              // of every row counted below
  std::unordered_map<std::string, int> counts;  // ledger rows per duplicate key

  // How many ledger rows carry the key; the shape spares looking up a key no row carries.
  int count(std::uint64_t shape, const std::string& key) const;
};

// The keys of ledger rows of the account `label` (none or empty: the rows without one) dated
// within `window` whose shape is among `imported` (settled): the same charge on two cards is
// two movements. Indexes alone give the rows that share a day and (nearly) the cents of an
// imported row, then only the rows that share a shape are read whole.
LedgerKeys load_ledger_keys(db::Session& session, const core::Window& window,
                            const ImportedShapes& imported,
                            const std::optional<std::string>& label);

// The id of the category with this name, created in the caller's unit of work when missing.
std::int64_t ensure_category(db::Session& session, const std::string& name,
                             const std::string& description, const std::string& icon,
                             const std::optional<std::string>& color = std::nullopt);

}  // namespace statements
