// The imports folder and the files the import road keeps in it: uploads, the analysed
// PDFs of the wizard with their AI results, and the files the preview derives.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace statements {

// Extensions the import form accepts, lower case.
inline constexpr std::string_view kImportExtensions[] = {"csv", "ofx", "pdf", "qfx", "xls", "xlsx"};
inline constexpr std::string_view kAiResultSuffix = "_ai_result.json";
inline constexpr std::string_view kAiExtractedSuffix = "_ai_extracted.csv";

// The text after the last "." of a file name, lower-cased; "" without a ".".
std::string upload_extension(std::string_view filename);
bool is_import_extension(std::string_view extension);

// Stores an upload as "import_" + local "%Y%m%d%H%M%S" + "_" + 8 random hex digits + "." +
// extension, creating the folder when missing. The random part keeps two uploads of the
// same second apart. Throws std::filesystem::filesystem_error when it cannot be written.
std::filesystem::path store_upload(const std::filesystem::path& folder, std::string_view extension,
                                   std::string_view content);

// "ai_pdf_" followed by 1 to 64 lower-case hexadecimal digits and nothing else.
bool is_ai_pdf_stem(std::string_view stem);

struct AiPdfPaths {
  std::filesystem::path pdf;
  std::filesystem::path result;
};
// The PDF and AI result of a well-formed stem, rebuilt inside the folder; none otherwise,
// so no path from a request reaches the file system.
std::optional<AiPdfPaths> ai_orphan_paths(const std::filesystem::path& folder,
                                          std::string_view stem);

// An analysed PDF whose import was never finished (its result file survived).
struct AbandonedPdf {
  std::string stem;
  std::filesystem::path pdf_path;
  std::filesystem::path result_path;
  bool has_pdf = false;
  base::Clock::LocalTime when;  // the result file's last change, local time
};

// Newest first. Reads only directory entries and modification times; an unreadable
// folder gives none.
std::vector<AbandonedPdf> find_ai_pdf_orphans(const std::filesystem::path& folder);

// The local modification time of a file, or none when it cannot be read.
std::optional<base::Clock::LocalTime> modified_local(const std::filesystem::path& file);

// A path kept in the session, accepted only when it lies inside the imports folder;
// every open or delete of such a path goes through here.
std::optional<std::filesystem::path> inside_imports(const std::filesystem::path& folder,
                                                    std::string_view stored);

// Removes the file when it exists; false only when it exists and could not be removed
// (the error in `error`).
bool remove_if_present(const std::filesystem::path& file, std::error_code& error);

}  // namespace statements
