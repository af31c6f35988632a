/*
 * Gives the folder for receipt files and stores a sent file under a name short enough for the
 * column. The writing itself is done by the ledger's function of the same name.
 */
#include "receipts/receipt_files.h"

#include "base/files.h"
#include "core/settings/config.h"
#include "ledger/editing/transaction_forms.h"

namespace receipts {

namespace {

// "uploads/receipts/receipt_YYYYMMDD_HHMMSS_" and room for a "_NNNN" clash suffix.
constexpr std::size_t kPrefixRoom = 41 + 5;

// The room is 200 - 46 = 154 bytes. A longer name ending in ".jpeg" keeps its first 149 bytes plus
// those 5. An ending of more than 10 bytes, point included, does not count as an extension and is
// cut with the rest.
std::string shortened(std::string_view sent_name) {
  std::string safe = base::secure_filename(sent_name);
  const std::size_t room = kStoredPathLimit - kPrefixRoom;
  if (safe.size() <= room) return safe;
  const auto dot = safe.rfind('.');
  const std::string extension =
      dot != std::string::npos && safe.size() - dot <= 10 ? safe.substr(dot) : "";
  return safe.substr(0, room - extension.size()) + extension;
}

}  // namespace

std::filesystem::path get_upload_folder(const core::Config& config, std::string_view subfolder) {
  std::filesystem::path folder = config.get_string("UPLOAD_FOLDER");
  if (!subfolder.empty()) folder /= std::string(subfolder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string save_receipt_image(const core::Config& config, std::string_view sent_name,
                               std::string_view content) {
  // Takes the upload root, not the result of get_upload_folder().
  return ledger::save_receipt_image(config.get_string("UPLOAD_FOLDER"), shortened(sent_name),
                                    content);
}

}  // namespace receipts
