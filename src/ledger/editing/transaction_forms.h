// ledger/editing: the add and edit forms with their choices, and the bulk edits of the list pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"

// The pieces of the add and edit forms that do not need a request.
namespace ledger {

// "food, #Fun ,, travel" -> "#food,#Fun,#travel"; case and repeats stay as typed.
std::string normalize_tags(std::string_view typed);

// A local path (with its query) for a return target from the browser, or none.
// Control characters, user-info, other schemes, other hosts and paths a
// browser would read as leaving the site are refused.
std::optional<std::string> safe_return_to(std::string_view raw, std::string_view own_host);

struct SplitRow {
  std::int64_t category_id = 0;
  base::Decimal amount;
  std::optional<std::string> notes;
  std::optional<std::string> receipt_item_ids;
};

// The kept rows of the repeated split fields, paired by position; a row with an
// empty amount is passed over. A share whose amount does not read (see
// core::read_money_input) or whose category is empty, not a whole number, or not one that
// `known_category` knows (when given), leaves the rows empty and says why in `error`, naming the
// share by its place ("Share 2: ...") and marking it in `refused_share` (its place from 0) and
// `refused_amount` (else its category is at fault).
struct SplitRows {
  std::vector<SplitRow> rows;
  std::string error;
  std::size_t refused_share = 0;
  bool refused_amount = false;
};
SplitRows parse_split_rows(const std::vector<std::string>& category_ids,
                           const std::vector<std::string>& amounts,
                           const std::vector<std::string>& notes,
                           const std::vector<std::string>& receipt_item_ids,
                           const std::function<bool(std::int64_t)>& known_category = {});

// A whole number (blanks around it allowed), or none.
std::optional<std::int64_t> read_whole(std::string_view text);
// The same; throws std::invalid_argument otherwise.
std::int64_t parse_whole(std::string_view text);

bool allowed_receipt(std::string_view filename, const std::vector<std::string>& extensions);
// Stores an uploaded receipt under "receipt_<stamp>_<safe name>" in `folder`, never
// over an existing file (a clash gets a numeric suffix). Answers the stored
// value, "uploads/" + the file name.
std::string store_receipt(const std::filesystem::path& folder, std::string_view sent_name,
                          std::string_view content);
// The receipt pages' store: the same safe, never-overwriting name, stamped
// "%Y%m%d_%H%M%S", in the `receipts` subfolder of the upload folder. Answers
// "uploads/receipts/" + the file name.
std::string save_receipt_image(const std::filesystem::path& upload_folder,
                               std::string_view sent_name, std::string_view content);
// The file a stored receipt value names inside `folder`, or none when the value
// would reach outside it.
std::optional<std::filesystem::path> receipt_path(const std::filesystem::path& folder,
                                                  std::string_view stored);

// Called after every manual add (the usage beacon's first-transaction event).
void set_manual_add_hook(std::function<void()> hook);
void notify_manual_add();

}  // namespace ledger
