/*
 * Names, stores, finds and checks the files of the imports folder. Uploads get a generated name
 * and are created exclusively, while an analysed PDF is found again by the stem it shares with its
 * result file. A stem has to pass is_ai_pdf_stem before a path is built from it, whether a caller
 * names it or the folder scan finds it; a full path is checked by inside_imports instead. Nothing
 * is remembered between calls: the folder is the only state.
 */
#include "statements/import_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/crypto.h"
#include "base/dates.h"
#include "base/files.h"
#include "base/text.h"

namespace statements {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAiPdfPrefix = "ai_pdf_";
constexpr std::size_t kMaxStemDigits = 64;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "%Y%m%d%H%M%S" of a local time.
std::string compact_stamp(base::Clock::LocalTime when) {
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(when - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02u%02ld%02ld%02ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace

std::string upload_extension(std::string_view filename) {
  // The last dot decides: "may.2.CSV" gives "csv", and "may." gives "" just as "may" does.
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return {};
  return base::to_lower(filename.substr(dot + 1));
}

// The comparison is exact, so the extension must come lower-cased and without its dot, as
// upload_extension returns it; "CSV" and ".csv" are refused.
bool is_import_extension(std::string_view extension) {
  return std::find(std::begin(kImportExtensions), std::end(kImportExtensions), extension) !=
         std::end(kImportExtensions);
}

fs::path store_upload(const fs::path& folder, std::string_view extension,
                      std::string_view content) {
  fs::create_directories(folder);
  const std::string stem = "import_" + compact_stamp(base::Clock::now_local()) + "_";
  for (;;) {
    const fs::path path = folder / (stem + base::random_hex(4) + "." + std::string(extension));
    // Creating exclusively lets the file system decide whether the name is taken; a separate check
    // would leave a gap for another upload. A taken name only draws new random digits.
    switch (base::create_exclusive(path, content, 0600)) {
      case base::CreateResult::Created:
        return path;
      case base::CreateResult::AlreadyExists:
        continue;
      case base::CreateResult::Failed:
        throw fs::filesystem_error("cannot store the upload", path,
                                   std::make_error_code(std::errc::io_error));
    }
  }
}

bool is_ai_pdf_stem(std::string_view stem) {
  if (!stem.starts_with(kAiPdfPrefix)) return false;
  const std::string_view digits = stem.substr(kAiPdfPrefix.size());
  // "ai_pdf_3f" passes, "ai_pdf_3F" and "ai_pdf_" do not. Digits alone leave no room for a
  // separator or "..", which ai_orphan_paths relies on when it joins the stem to the folder.
  return !digits.empty() && digits.size() <= kMaxStemDigits &&
         std::all_of(digits.begin(), digits.end(), is_lower_hex);
}

std::optional<AiPdfPaths> ai_orphan_paths(const fs::path& folder, std::string_view stem) {
  if (!is_ai_pdf_stem(stem)) return std::nullopt;
  const std::string name(stem);
  return AiPdfPaths{folder / (name + ".pdf"), folder / (name + std::string(kAiResultSuffix))};
}

std::optional<base::Clock::LocalTime> modified_local(const fs::path& file) {
  std::error_code error;
  const auto written = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  // The file clock may count from another epoch, so the time goes through the system clock before
  // it is made local.
  const auto utc = std::chrono::file_clock::to_sys(written);
  return base::to_local(std::chrono::time_point_cast<base::Clock::TimePoint::duration>(utc));
}

std::vector<AbandonedPdf> find_ai_pdf_orphans(const fs::path& folder) {
  std::vector<AbandonedPdf> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return found;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The result file drives the search: a PDF without one is not listed, a result without its PDF
    // is listed with has_pdf false.
    if (!name.ends_with(kAiResultSuffix)) continue;
    const std::string stem = name.substr(0, name.size() - kAiResultSuffix.size());
    const auto paths = ai_orphan_paths(folder, stem);
    if (!paths) continue;
    const auto when = modified_local(paths->result);
    // A file that vanished since the folder was listed is skipped.
    if (!when) continue;
    std::error_code missing;
    found.push_back({stem, paths->pdf, paths->result, fs::exists(paths->pdf, missing), *when});
  }
  std::sort(found.begin(), found.end(),
            [](const AbandonedPdf& a, const AbandonedPdf& b) { return a.when > b.when; });
  return found;
}

std::optional<fs::path> inside_imports(const fs::path& folder, std::string_view stored) {
  if (stored.empty()) return std::nullopt;
  const fs::path path(stored);
  // A relative path would depend on the working directory, so it is refused outright.
  if (!path.is_absolute() || !base::is_inside(folder, path)) return std::nullopt;
  return path;
}

bool remove_if_present(const fs::path& file, std::error_code& error) {
  error.clear();
  // An absent file counts as done; when the check itself fails, the answer is false and the error
  // is kept.
  if (!fs::exists(file, error)) return !error;
  return fs::remove(file, error);
}

}  // namespace statements
