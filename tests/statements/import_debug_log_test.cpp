/*
 * Checks that each call appends a stamped line to a log in the folder beside the one it is given.
 */
#include "statements/import_debug_log.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/clock.h"

namespace statements {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(ImportDebugLog, AppendsStampedLinesBesideTheImportsFolder) {
  const fs::path data = fs::temp_directory_path() / ("statements_log_" + std::to_string(getpid()));
  fs::create_directories(data);
  // Pins the time the stamps show: 9 hours, 5 minutes and 7 seconds must come out zero-padded as
  // 09:05:07.
  const base::FixedClock clock(local_days{year(2024) / 1 / 15} + hours(9) + minutes(5) +
                               seconds(7));
  // Only the data folder exists so far; the logs folder is made by the call.
  debug_log(data / "imports", "first");
  debug_log(data / "imports", "second");
  std::ifstream in(data / "logs" / "import_fix_debug.log");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[2024-01-15 09:05:07] first\n[2024-01-15 09:05:07] second\n");
  fs::remove_all(data);
  // An unwritable place is silently ignored.
  debug_log("/proc/imports", "lost");
}

}  // namespace
}  // namespace statements
