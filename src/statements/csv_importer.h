// Writing the rows of a CSV, XLSX, XLS or PDF statement into the ledger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statements/import_result.h"

namespace statements {

// The columns and choices confirmed by the import preview.
struct CsvImportRequest {
  std::filesystem::path file_path;
  std::optional<std::string> date_column;
  std::optional<std::string> description_column;
  std::optional<std::string> amount_column;        // none with split amounts
  std::optional<std::string> amount_debit_column;  // split amounts: both or neither
  std::optional<std::string> amount_credit_column;
  std::optional<std::int64_t> default_category_id;
  bool flip_signs = false;
  std::optional<std::string> type_column;
  std::optional<std::string> account_name;
  std::optional<std::string> account_kind;
};

// The column to use for a requested name: exact, then lower-cased without spaces, then
// the date, description and amount pattern lists; none when nothing fits.
std::optional<std::string> find_best_match(const std::optional<std::string>& requested,
                                           const std::vector<std::string>& columns);

// Reads the file, resolves its columns, adds every new row (duplicates skipped), commits
// once and links income rows to income sources. ".ofx" files go to the OFX importer.
// Never throws: every failure is in the result.
ImportResult import_csv_with_tags(ImportContext& context, const CsvImportRequest& request);

}  // namespace statements
