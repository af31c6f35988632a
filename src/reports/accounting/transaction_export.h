#pragma once
// The export of ledger rows as export records, CSV text and a spreadsheet file.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_bounds.h"
#include "db/session.h"

namespace reports::accounting {

inline constexpr std::array<std::string_view, 11> kExportKeys = {
    "id",       "amount",           "description",    "date",
    "category", "transaction_type", "payment_method", "tags",
    "notes",    "income_source",    "account_name"};

// One exported row; every field but the id is text as it is written out ("12.50",
// "2026-03-31"), nullopt where the stored value is missing.
struct ExportRow {
  std::int64_t id = 0;
  std::array<std::optional<std::string>, kExportKeys.size()> values;  // values[0] is the id
};

// Every row dated in the window, archived rows and excluded categories included, in the
// database's row order.
std::vector<ExportRow> export_rows(db::Session& session, const core::Window& window);

// Header line of the quoted keys, then one line per row, joined by line feeds. Text that a
// spreadsheet program would take for a formula gets a leading apostrophe.
std::string export_csv(const std::vector<ExportRow>& rows);

// One sheet: the keys, then the rows, the id and amount as numbers and everything else as text
// (so nothing becomes a formula). Throws std::runtime_error when the file cannot be written.
void write_export_xlsx(const std::vector<ExportRow>& rows, const std::filesystem::path& path);

}  // namespace reports::accounting
