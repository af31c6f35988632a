/*
 * Checks two ways a page deals with a missing record: throwing a 404, or redirecting to a list
 * with a flash message and an error in the log.
 */
#include "core/pages/record_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/log.h"
#include "web/flash.h"
#include "web/request.h"

namespace core {
namespace {

TEST(RecordPages, FoundOr404PassesTheRecordOrAnswers404) {
  EXPECT_EQ(found_or_404(std::optional<std::string>("Rent")), "Rent");
  // Caught by hand so that the status can be checked too. FAIL keeps the test from passing when
  // nothing is thrown.
  try {
    found_or_404(std::optional<std::string>());
    FAIL() << "no 404 for a missing record";
  } catch (const web::HttpError& error) {
    EXPECT_EQ(error.status(), 404);
  }
}

// The flash, the log and the way back name the page, the record and its id.
TEST(RecordPages, RecordNotFoundFlashesLogsAndGoesBack) {
  const struct {
    const char* page;
    const char* record;
    std::int64_t id;
    const char* message;
  } cases[] = {
      {"budget", "Budget", 999, "Error loading budget: Budget 999 not found"},
      {"subscription", "Bill", 7, "Error loading subscription: Bill 7 not found"},
  };
  for (const auto& c : cases) {
    // The capture has to exist before the call to see its log line. A new request for each case
    // keeps the flash count at one.
    base::log::Capture log;
    web::Request request;
    const web::Response answer = record_not_found(request, c.page, c.record, c.id, "/list");
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.headers.get("Location"), "/list");
    const auto flashes = web::get_flashed_messages(request);
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_EQ(flashes[0].message, c.message);
    EXPECT_EQ(flashes[0].category, "danger");
    EXPECT_TRUE(log.contains(base::log::Level::Error, c.message));
  }
}

}  // namespace
}  // namespace core
