/*
 * Lets tests write a file together with the folders above it and read it back as one string.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "base/files.h"
#include "support/temp_dir.h"

namespace core_test {

using test_support::TempDir;

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  // No value becomes "", so a comparison fails rather than throws.
  return base::read_file(path).value_or("");
}

}  // namespace core_test
