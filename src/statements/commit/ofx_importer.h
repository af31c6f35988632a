// Writing the transactions of an OFX or QFX statement into the ledger.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ofx.h"
#include "statements/commit/import_result.h"

namespace statements {

// One added row as the import summary lists it.
struct OfxAddedRow {
  std::string date;  // "YYYY-MM-DD"
  std::string description;
  std::string amount;  // positive, two decimals
  std::string transaction_type;
};

struct OfxResult {
  int added = 0;
  int failed = 0;
  std::vector<std::string> errors;
  std::vector<OfxAddedRow> rows;
  // One for each transaction of the statement, by its position from 1.
  LineFates fates;
  std::optional<std::pair<base::Date, base::Date>> added_days;

  ImportResult as_import_result() const;
};

// The statement file read as the importer reads it: bytes as UTF-8 with bad bytes replaced,
// trimmed, empty ORG, FID and INTU.BID elements given "UNKNOWN". Throws on failure, and
// for a file that holds only an investment statement, saying so.
formats::OfxDocument read_ofx_file(const std::filesystem::path& file_path);

// Removes a trailing trace number and a trailing "MM-DD-YYYY @ HH:MM" stamp, trimmed.
std::string clean_ofx_memo(std::string_view memo);

// The description from memo and payee; the posted day fills in an empty one.
std::string ofx_description(std::string_view memo, std::string_view payee, std::string_view fitid,
                            const base::Date& posted);

// Reads, de-duplicates and categorises the statement's transactions and writes them in the
// caller's unit of work, which the caller ends; the new income rows are linked to income
// sources once it has committed. Never throws: every failure is in the result, and the caller
// then commits nothing.
OfxResult import_ofx(ImportContext& context, const std::filesystem::path& file_path,
                     std::int64_t default_category_id, std::int64_t income_category_id,
                     const std::optional<std::string>& account_name = std::nullopt,
                     const std::optional<std::string>& account_kind = std::nullopt);

// What the import of the file into the account would make of each transaction, writing
// nothing: the account's ledger rows decide the duplicates.
OfxResult count_ofx_fates(ImportContext& context, const std::filesystem::path& file_path,
                          const std::optional<std::string>& account_name);

}  // namespace statements
