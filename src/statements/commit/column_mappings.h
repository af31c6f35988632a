// The column mappings saved per account label (column_mappings.json), so the import form
// can fill in the columns of an account's next statement.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace statements {

// The six column keys of an entry, in their stored order.
inline constexpr const char* kMappingColumns[] = {"date_column",          "description_column",
                                                  "amount_column",        "amount_debit_column",
                                                  "amount_credit_column", "type_column"};

// The entries of a loaded mappings object that map at least one column; everything else
// (non-objects, entries of blank columns) is dropped. Not an object: none at all.
nlohmann::ordered_json _usable_mappings(const nlohmann::ordered_json& loaded);

struct LoadedMappings {
  nlohmann::ordered_json entries = nlohmann::ordered_json::object();
  std::optional<std::string> error;  // the file exists but could not be read or parsed
};

// The usable saved mappings; a missing file gives none. Reading never changes the file.
LoadedMappings load_mappings(const std::filesystem::path& file);

// Writes the whole object (non-ASCII escaped) through a temporary file and a rename, so a
// crash never leaves half a file behind. Creates the folder when missing. Throws
// std::filesystem::filesystem_error.
void save_mappings(const std::filesystem::path& file, const nlohmann::ordered_json& mappings);

}  // namespace statements
