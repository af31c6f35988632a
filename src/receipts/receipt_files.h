// Where receipt and bill files are kept: the `receipts` subfolder of the upload folder,
// named "receipt_<local stamp>_<safe sent name>", never over an existing file. The value
// stored on a transaction is "uploads/receipts/" + that name, at most 200 characters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace core {
class Config;
}

namespace receipts {

inline constexpr std::size_t kStoredPathLimit = 200;

// UPLOAD_FOLDER/subfolder (UPLOAD_FOLDER itself for an empty one), created when missing.
std::filesystem::path get_upload_folder(const core::Config& config,
                                        std::string_view subfolder = "receipts");

// Writes the file and answers its stored path. The sent name is shortened (its extension
// kept) so the stored path stays within the column's 200 characters. Throws when the
// folder cannot be created or the file written.
std::string save_receipt_image(const core::Config& config, std::string_view sent_name,
                               std::string_view content);

}  // namespace receipts
