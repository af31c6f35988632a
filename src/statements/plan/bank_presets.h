#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The shipped export layouts of banks and payment services. Each record is an
// ordered JSON object: `key` first, then the preset's own fields; a field the
// preset lacks is absent, never null.
namespace statements {

// Every preset in table order, as new records.
std::vector<nlohmann::ordered_json> get_all_banks();

// The preset stored under exactly `bank_key` (letter case counts), or none.
std::optional<nlohmann::ordered_json> get_bank_preset(std::string_view bank_key);

}  // namespace statements
