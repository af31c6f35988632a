// The one writer of the ledger's transaction and split rows. Every change to a row goes
// through a function here; each checks what it is given by the same rules, returns what it
// refuses as values and never commits: the caller's unit of work does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/transaction.h"
#include "db/session.h"

namespace ledger {

// One refused field of a row: the form field it came from and the message to show.
struct RowRefusal {
  std::string field;
  std::string message;
};
using RowRefusals = std::vector<RowRefusal>;

// What a change of many rows did: how many rows it changed, or why it refused (and then it
// changed none).
struct RowsChanged {
  std::int64_t changed = 0;
  RowRefusals refusals;
};

// The two types a row can have.
bool is_transaction_type(std::string_view type);

// The rules every stored row keeps: its category exists, so does its income source when it has
// one (a source deleted in another tab is refused here, before the foreign key would fail the
// write), and its type is income or expense.
[[nodiscard]] RowRefusals check_row(db::Session& session, const core::Transaction& row);
// The same rules over many rows, in a fixed number of queries whatever their number; each rule
// broken is named once.
[[nodiscard]] RowRefusals check_rows(db::Session& session,
                                     std::span<const core::Transaction* const> rows);
// The rules of a row's shares: a split row has at least two, adding up to its amount to the
// cent, each in a category that exists; a row that is not split is given none. Without
// `shares`, a split row's stored shares are checked against its amount.
[[nodiscard]] RowRefusals check_shares(
    db::Session& session, const core::Transaction& row,
    const std::optional<std::vector<core::TransactionSplit>>& shares);

// Inserts a new row (and sets its id) unless the checks refuse it.
[[nodiscard]] RowRefusals add_transaction(db::Session& session, core::Transaction& row);
// Many new rows at once (an import), unless the checks refuse any: in the order given, through
// batched statements; sets each id. Past core::Transaction::kBulkRows rows, the kept sums and
// search texts of the new rows are written in grouped passes after the insert rather than by
// a trigger a row.
[[nodiscard]] RowRefusals add_transactions(db::Session& session,
                                           std::span<core::Transaction* const> rows);
// Writes every column of a stored row unless the row's or the shares' checks refuse it;
// `shares`, when given, replace the stored ones (an empty set takes them all away; their
// transaction_id is set here), and a split row is filed under its largest share's category
// (set in `row` too).
[[nodiscard]] RowRefusals edit_transaction(
    db::Session& session, core::Transaction& row,
    std::optional<std::vector<core::TransactionSplit>> shares = std::nullopt);
// The category of the largest share (strictly greater, first wins), else `chosen`.
std::int64_t category_of_largest_share(std::span<const core::TransactionSplit> shares,
                                       std::int64_t chosen);
// What a delete took away, by table.
struct RowsDeleted {
  std::int64_t rows = 0;
  std::int64_t shares = 0;
  std::int64_t receipt_lines = 0;
  std::int64_t bill_lines = 0;
};
// Deletes rows with their shares, receipt lines and bill lines. An id that names no row still
// takes the children that name it (left by a writer with foreign keys off).
RowsDeleted delete_transactions(db::Session& session, std::span<const std::int64_t> ids);
void delete_transaction(db::Session& session, std::int64_t id);
// Deletes every row with its children (the reset of all data): the kept sums and search texts
// are emptied with them in a few statements, whatever the number of rows.
void delete_every_transaction(db::Session& session);

// Single columns of one row.
// Refused when the category does not exist, or the row is split: its category follows its
// shares.
[[nodiscard]] RowRefusals set_category(db::Session& session, std::int64_t id,
                                       std::int64_t category_id);
// The stored tags text as given (callers differ on whether none is "" or null).
void set_tags(db::Session& session, std::int64_t id, const std::optional<std::string>& tags);
void set_receipt_image(db::Session& session, std::int64_t id,
                       const std::optional<std::string>& path);
// False when no row has the id.
bool mark_receipt_reviewed(db::Session& session, std::int64_t id);
void clear_bill_document(db::Session& session, std::int64_t id);

// Links to the planning records, and their removal when the record goes.
// Refused when no bill has the id.
[[nodiscard]] RowRefusals link_bill(db::Session& session, std::int64_t id, std::int64_t bill_id);
void unlink_bill(db::Session& session, std::int64_t bill_id);
void unlink_income_source(db::Session& session, std::int64_t source_id);
// One row's income source.
struct IncomeSourceLink {
  std::int64_t transaction_id = 0;
  std::int64_t source_id = 0;
};
// Sets the income source of every row named, in one statement whatever their number, unless
// a source named does not exist.
[[nodiscard]] RowsChanged link_income_sources(db::Session& session,
                                              std::span<const IncomeSourceLink> links);

// Closing and reopening a year: its rows, their kept sums and their search texts move in a few
// grouped statements, whatever the number of rows.
// Files the open rows a JSON array of ids lists under archived year `year`; returns how many
// rows moved.
std::int64_t archive_rows(db::Session& session, int year, const std::string& listed);
// Opens every row archived under `year`; returns how many rows moved.
std::int64_t reopen_year(db::Session& session, int year);

// Bulk changes, over exactly the ids a JSON array lists, in one statement whatever their
// number.
// Returns how many rows changed.
std::int64_t set_account_of(db::Session& session, const std::string& listed,
                            const std::optional<std::string>& label,
                            const std::optional<std::string>& kind);
// Split rows are passed over: their categories live in their shares. Refused when the
// category does not exist.
[[nodiscard]] RowsChanged set_category_of_unsplit(db::Session& session, const std::string& listed,
                                                  std::int64_t category_id);
// Refused when the type is not one of the two.
[[nodiscard]] RowsChanged set_type_of(db::Session& session, const std::string& listed,
                                      const std::string& type);

// Removes "#None" tags (an old form's empty field) and empties tag texts left blank; returns
// how many rows changed.
std::int64_t repair_none_tags(db::Session& session);

}  // namespace ledger
