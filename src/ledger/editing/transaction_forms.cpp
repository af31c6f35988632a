/*
 * Reads what the transaction forms send and stores uploaded receipts. Unreadable input comes back
 * as none or as an error in the result, except from parse_whole, which throws, as do failed file
 * writes. A stored receipt is recorded as a value beginning with "uploads/", and receipt_path
 * turns such a value back into a path under the folder. The hook for manual additions is shared
 * state behind a mutex: one function replaces it, another runs it.
 */
#include "ledger/editing/transaction_forms.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "base/clock.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/text.h"
#include "core/pages/money_input.h"
#include "core/records/transaction.h"

namespace ledger {

namespace {

bool has_control(std::string_view text) {
  // The unsigned type matters: where char is signed, the bytes of non-ASCII UTF-8 text are
  // negative and would all count as control characters.
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::optional<std::string> trimmed_or_none(const std::vector<std::string>& values,
                                           std::size_t index) {
  // The optional columns may be shorter than the list of shares; a missing entry is treated like a
  // blank one.
  if (index >= values.size()) return std::nullopt;
  const auto text = base::trim(values[index]);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Local time as "%Y%m%d" + `between` + "%H%M%S".
std::string local_stamp(std::string_view between) {
  using namespace std::chrono;
  const auto now = floor<seconds>(base::Clock::now_local());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[40];
  // The separator is not necessarily zero-terminated, hence the explicit length. With "_" as
  // separator, 14:07:09 ends the stamp in "_140709".
  std::snprintf(text, sizeof text, "%04d%02u%02u%.*s%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(between.size()), between.data(),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

// The safe name cut to a length every file system takes, its extension kept, so that the stored
// value ("uploads/receipts/receipt_<stamp>_<name>") stays within the column's 200 characters.
std::string shortened(std::string safe) {
  constexpr std::size_t kLongest = 100;
  if (safe.size() <= kLongest) return safe;
  // The ending counts as an extension only up to 10 characters, dot included, so a late dot in a
  // long name cannot claim most of the room. A 120-character name ending in ".pdf" keeps its first
  // 96 characters plus ".pdf".
  const auto dot = safe.rfind('.');
  const std::string extension =
      dot != std::string::npos && safe.size() - dot <= 10 ? safe.substr(dot) : "";
  return safe.substr(0, kLongest - extension.size()) + extension;
}

// Writes "receipt_<stamp>_<safe sent name>" into `folder` (created when missing) and answers
// the name used: a name that exists already gets a numeric suffix, so no file is replaced.
std::string write_receipt(const std::filesystem::path& folder, std::string_view stamp,
                          std::string_view sent_name, std::string_view content) {
  std::filesystem::create_directories(folder);
  std::string safe = shortened(base::secure_filename(sent_name));
  if (safe.empty()) safe = "upload";
  const std::string base_name = "receipt_" + std::string(stamp) + "_" + safe;
  // Split at the last dot so that the number goes before the extension: a second "scan.pdf" with
  // the same stamp ends in "scan_1.pdf".
  const auto dot = base_name.rfind('.');
  const std::string stem = dot == std::string::npos ? base_name : base_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : base_name.substr(dot);
  std::string name = base_name;
  for (int n = 1;; ++n) {
    // Opening with exclusive creation means a clash is never overwritten.
    const auto path = folder / name;
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (file != nullptr) {
      const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
      std::fclose(file);
      if (!written) throw std::runtime_error("could not write " + path.string());
      return name;
    }
    // If the open failed and no such file exists, the cause is not a name clash and another name
    // would not help. The counter ends the search after the plain name and the suffixes 1 to 1000.
    if (!std::filesystem::exists(path) || n > 1000) {
      throw std::runtime_error("could not create " + path.string());
    }
    name = stem + "_" + std::to_string(n) + extension;
  }
}

std::mutex hook_mutex;
// Being a local static, the hook is constructed on first use, whatever the order in which other
// globals are set up. Callers must hold hook_mutex while they use the reference.
std::function<void()>& manual_add_hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

std::string normalize_tags(std::string_view typed) {
  std::vector<std::string> tags;
  for (const auto& piece : core::split_tags(typed)) tags.push_back(core::with_hash(piece));
  return core::join_tags(tags);
}

std::optional<std::string> safe_return_to(std::string_view raw, std::string_view own_host) {
  if (raw.empty() || has_control(raw)) return std::nullopt;
  std::string_view rest = raw;
  // A colon marks a scheme only if it comes before the first slash, question mark or hash. In
  // "/list?at=10:30" it belongs to the query and is left alone.
  const auto scheme_end = rest.find(':');
  const auto first_stop = rest.find_first_of("/?#");
  if (scheme_end != std::string_view::npos && scheme_end > 0 &&
      (first_stop == std::string_view::npos || scheme_end < first_stop)) {
    const std::string scheme = base::ascii_lower(rest.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    rest.remove_prefix(scheme_end + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto host_end = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, host_end);
    // The comparison is exact, so a port or a difference in letter case counts as another host.
    if (host.find('@') != std::string_view::npos || host != own_host) return std::nullopt;
    // An address that stops after the host leaves nothing here and is refused below for lacking a
    // leading slash.
    rest = host_end == std::string_view::npos ? std::string_view{} : rest.substr(host_end);
  }
  rest = rest.substr(0, rest.find('#'));
  if (!rest.starts_with('/')) return std::nullopt;
  if (rest.size() > 1 && (rest[1] == '/' || rest[1] == '\\')) return std::nullopt;
  return std::string(rest);
}

// Accepts surrounding blanks and one sign: " +5 " gives 5, while "-" alone gives none. The limit
// of 18 characters includes the sign and keeps stoll within 64 bits.
std::optional<std::int64_t> read_whole(std::string_view text) {
  const std::string_view digits = base::trim(text);
  std::size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  if (digits.size() == start || digits.size() > 18) return std::nullopt;
  for (std::size_t i = start; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  }
  return std::stoll(std::string(digits));
}

std::int64_t parse_whole(std::string_view text) {
  const auto value = read_whole(text);
  if (!value) throw std::invalid_argument("invalid literal for int(): '" + std::string(text) + "'");
  return *value;
}

// The lists are parallel, and position i in each describes share i. The result is all or nothing:
// the first bad share clears the rows read so far and is reported alone. For the second share the
// error begins with "Share 2: " while refused_share is 1, counted from zero.
SplitRows parse_split_rows(const std::vector<std::string>& category_ids,
                           const std::vector<std::string>& amounts,
                           const std::vector<std::string>& notes,
                           const std::vector<std::string>& receipt_item_ids,
                           const std::function<bool(std::int64_t)>& known_category) {
  SplitRows split;
  const std::size_t pairs = std::min(category_ids.size(), amounts.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    // A share without an amount is passed over; one with an amount but no category (its picker
    // left on "Choose a category") is refused below, never stored under a category nobody chose.
    if (amounts[i].empty()) continue;
    const std::string share = "Share " + std::to_string(i + 1) + ": ";
    const auto amount = core::read_money_input(amounts[i]);
    auto category = read_whole(category_ids[i]);
    // The check is optional: with an empty known_category, any readable number passes as a
    // category.
    if (category && known_category && !known_category(*category)) category.reset();
    if (!amount || !category) {
      split.rows.clear();
      // When both fields are wrong, the amount's error wins, and refused_amount tells the caller
      // which field the message concerns.
      split.error = share + (amount ? "choose a category from the list." : amount.error);
      split.refused_share = i;
      split.refused_amount = !amount;
      return split;
    }
    split.rows.push_back(
        {*category, *amount, trimmed_or_none(notes, i), trimmed_or_none(receipt_item_ids, i)});
  }
  return split;
}

// Looks at the name only, not the content. "scan.PDF" is compared as "pdf", so the configured
// extensions must be lower case and without a dot; a name without a dot is refused.
bool allowed_receipt(std::string_view filename, const std::vector<std::string>& extensions) {
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = base::ascii_lower(filename.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::string store_receipt(const std::filesystem::path& folder, std::string_view sent_name,
                          std::string_view content) {
  return "uploads/" + write_receipt(folder, local_stamp(""), sent_name, content);
}

std::string save_receipt_image(const std::filesystem::path& upload_folder,
                               std::string_view sent_name, std::string_view content) {
  // The returned value repeats the "receipts" folder, so receipt_path finds the file again when
  // given the same upload_folder.
  return "uploads/receipts/" +
         write_receipt(upload_folder / "receipts", local_stamp("_"), sent_name, content);
}

std::optional<std::filesystem::path> receipt_path(const std::filesystem::path& folder,
                                                  std::string_view stored) {
  std::string_view relative = stored;
  // The 8 is the length of "uploads/". A value without that prefix is taken as already relative to
  // the folder.
  if (relative.starts_with("uploads/")) relative.remove_prefix(8);
  if (relative.empty() || relative.starts_with('/') ||
      relative.find('\\') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::filesystem::path path = folder / std::filesystem::path(std::string(relative));
  // Compared part by part, so a name like "a..b" is accepted while a step up to the parent folder
  // is not. The is_inside test then checks the joined path as a whole.
  for (const auto& part : std::filesystem::path(std::string(relative))) {
    if (part == "..") return std::nullopt;
  }
  if (!base::is_inside(folder, path)) return std::nullopt;
  return path;
}

void set_manual_add_hook(std::function<void()> hook) {
  const std::lock_guard lock(hook_mutex);
  manual_add_hook() = std::move(hook);
}

void notify_manual_add() {
  // The hook is copied under the lock but called outside it. A slow hook thus does not hold up
  // other threads, and a hook that calls set_manual_add_hook itself does not deadlock.
  std::function<void()> hook;
  {
    const std::lock_guard lock(hook_mutex);
    hook = manual_add_hook();
  }
  if (!hook) return;
  try {
    hook();
  } catch (...) {
    // The beacon is best effort: its failures never touch the saved transaction.
  }
}

}  // namespace ledger
