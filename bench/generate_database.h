#pragma once

#include <filesystem>

namespace bench {

// Writes a database of `transactions` ledger rows in the current shape, with the leftovers
// the start-up maintenance repairs: orphan shares and item lines, "#None" tags, unlinked
// income rows, card entries carrying only a card name. Replaces any file at `path`.
void generate_database(const std::filesystem::path& path, int transactions);

}  // namespace bench
