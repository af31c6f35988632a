/*
 * Converts ids sent as JSON and applies one change to all the rows they name. The parsers are
 * strict, so a single bad element rejects the whole selection before any SQL runs. The bulk
 * functions add the counts the caller reports and leave the writing itself to shared functions.
 * None of them commits, so the caller must do so once it has seen no refusals.
 */
#include "ledger/editing/bulk_edits.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "db/statement.h"

namespace ledger {

namespace {

// One bound JSON list serves any number of ids, and IN counts a row once even when its id is
// repeated.
constexpr std::string_view kSelected = "id IN (SELECT value FROM json_each(?))";

// `extra` is pasted into the SQL as it stands, so pass only fixed text that begins with " AND".
std::int64_t count_where(db::Session& session, const std::string& list, std::string_view extra) {
  return session
      .scalar_int("SELECT COUNT(*) FROM \"transaction\" WHERE " + std::string(kSelected) +
                      std::string(extra),
                  list)
      .value_or(0);
}

}  // namespace

std::optional<std::int64_t> json_whole_number(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // A larger unsigned value would turn negative in the conversion.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The limit lies just below 2^53, up to which a double holds every whole number exactly. 12.0
    // gives 12 and 12.5 gives none.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9e15) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Eighteen digits always fit in 64 bits, so stoll cannot overflow.
    const bool digits =
        !text.empty() && text.size() <= 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return std::stoll(text);
  }
  return std::nullopt;
}

std::optional<std::vector<std::int64_t>> parse_transaction_ids(const nlohmann::json& ids) {
  if (!ids.is_array()) return std::nullopt;
  std::vector<std::int64_t> parsed;
  parsed.reserve(ids.size());
  for (const auto& element : ids) {
    const auto id = json_whole_number(element);
    if (!id) return std::nullopt;
    parsed.push_back(*id);
  }
  return parsed;
}

std::int64_t bulk_delete(db::Session& session, const std::vector<std::int64_t>& ids) {
  // Counted first, since the rows are gone afterwards.
  const std::int64_t existing = count_where(session, db::id_list(ids), "");
  delete_transactions(session, ids);
  return existing;
}

RelabelResult bulk_relabel(db::Session& session, const std::vector<std::int64_t>& ids,
                           const std::optional<std::string>& label,
                           const std::optional<std::string>& kind) {
  const std::string list = db::id_list(ids);
  RelabelResult result;
  result.archived = count_where(session, list, " AND archived_year IS NOT NULL");
  result.updated = set_account_of(session, list, label, kind);
  return result;
}

CategoryUpdate bulk_update_category(db::Session& session, const std::vector<std::int64_t>& ids,
                                    std::int64_t category_id) {
  const std::string list = db::id_list(ids);
  // These are the rows that the update below leaves out.
  const std::int64_t split = count_where(session, list, " AND is_split = 1");
  RowsChanged changed = set_category_of_unsplit(session, list, category_id);
  if (!changed.refusals.empty()) return {0, 0, std::move(changed.refusals)};
  return {changed.changed, split, {}};
}

RowsChanged bulk_update_type(db::Session& session, const std::vector<std::int64_t>& ids,
                             const std::string& type) {
  return set_type_of(session, db::id_list(ids), type);
}

}  // namespace ledger
