#include "statements/commit/column_mappings.h"

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"

namespace statements {
namespace {

bool is_set(const nlohmann::ordered_json& value) {
  if (value.is_null()) return false;
  if (value.is_string()) return !base::trim(value.get<std::string>()).empty();
  return true;
}

bool maps_a_column(const nlohmann::ordered_json& entry) {
  for (const char* key : kMappingColumns) {
    const auto found = entry.find(key);
    if (found != entry.end() && is_set(*found)) return true;
  }
  return false;
}

}  // namespace

nlohmann::ordered_json _usable_mappings(const nlohmann::ordered_json& loaded) {
  nlohmann::ordered_json usable = nlohmann::ordered_json::object();
  if (!loaded.is_object()) return usable;
  int skipped = 0;
  for (const auto& [label, entry] : loaded.items()) {
    if (!entry.is_object()) continue;
    if (!maps_a_column(entry)) {
      ++skipped;
      continue;
    }
    usable[label] = entry;
  }
  if (skipped > 0) {
    base::log::debug("Ignored " + std::to_string(skipped) +
                     " saved mapping(s) that map no columns");
  }
  return usable;
}

LoadedMappings load_mappings(const std::filesystem::path& file) {
  LoadedMappings loaded;
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) return loaded;
  try {
    const auto text = base::read_file(file);
    if (!text) throw std::runtime_error("cannot read " + file.filename().string());
    loaded.entries = _usable_mappings(nlohmann::ordered_json::parse(*text));
  } catch (const std::exception& error) {
    loaded.error = error.what();
    base::log::console(std::string("Error loading mappings: ") + error.what());
  }
  return loaded;
}

void save_mappings(const std::filesystem::path& file, const nlohmann::ordered_json& mappings) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  base::write_file_atomic(file, mappings.dump(2, ' ', true));
}

}  // namespace statements
