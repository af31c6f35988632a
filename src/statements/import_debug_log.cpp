/*
 * Appends one stamped line per call to a log file in a folder beside the imports folder. The file
 * is opened and closed within the call, so no handle outlives it, and a failure ends in silence so
 * that the import calling it carries on.
 */
#include "statements/import_debug_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/clock.h"

namespace statements {
namespace {

std::string local_stamp() {
  // Whole seconds, so that now - day splits without a fraction: 09:05:07.8 is written as 09:05:07.
  const auto now = std::chrono::floor<std::chrono::seconds>(base::Clock::now_local());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return text;
}

}  // namespace

void debug_log(const std::filesystem::path& imports_folder, std::string_view message) {
  try {
    const std::filesystem::path folder = imports_folder.parent_path() / "logs";
    std::error_code ignored;
    // With the error code a folder that cannot be made does not throw; the stream then fails to
    // open and the write does nothing.
    std::filesystem::create_directories(folder, ignored);
    std::ofstream out(folder / "import_fix_debug.log", std::ios::app);
    out << '[' << local_stamp() << "] " << message << '\n';
  } catch (...) {
    // The trace is best effort.
  }
}

}  // namespace statements
