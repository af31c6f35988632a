#pragma once

#include <filesystem>
#include <string>

#include "core/settings/platform.h"

namespace core {

// The folder of `secret.key`: TOLVIX_SECRET_KEY_DIR when set and not empty, else `data_dir`.
std::filesystem::path secret_key_dir(const Environment& env, const std::filesystem::path& data_dir);

// This install's session key. SECRET_KEY from the environment when set and not empty;
// else the trimmed ASCII text of `secret.key` in `data_dir`; else a new key of 32 random bytes
// as 64 lower-case hex characters, stored in `secret.key` (owner-only, no line end) so that of
// several processes starting at once exactly one key is stored and every process returns it.
// Never fails: a key that cannot be stored is returned anyway and lives only in memory.
std::string load_or_create_secret_key(const Environment& env,
                                      const std::filesystem::path& data_dir);

namespace detail {
// The placing step for file systems without hard links: create `key_file` exclusively (0600)
// and write `key`; when it exists already, read it up to 50 times 10 ms apart and return the
// first non-empty key, else `key`.
std::string place_key_directly(const std::filesystem::path& key_file, const std::string& key);
}  // namespace detail

}  // namespace core
