// Fair-use counters and the reading cache on a set clock.

#include "receipts/usage_tracking.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/log.h"
#include "receipts_fixture.h"

namespace {

using namespace std::chrono_literals;
using receipts::UserUsage;

// Moves a fixed local clock and checks how the receipt and chat quotas, their statistics and the
// cache of readings respond. Each test sets the clock first, then drives the counters through the
// increment calls or by writing the user_usage row with SQL, and reads the outcome back through
// the quota checks and get_usage_stats. The receipt check also writes: it creates a missing row
// and zeroes the count of a past month, so the order of calls decides the figures.
class UsageTest : public receipts_test::ReceiptsTest {};

TEST_F(UsageTest, FirstCheckCreatesTheRowAndAllows) {
  at_local(2025, 3, 14);
  EXPECT_EQ(receipts::check_receipt_quota(session(), alice_),
            std::make_pair(true, std::optional<std::string>{}));
  const auto stats = receipts::get_usage_stats(session(), alice_);
  EXPECT_EQ(stats.receipts_used, 0);
  EXPECT_EQ(stats.chats_used, 0);
  EXPECT_EQ(stats.period_start, "2025-03-14");
  EXPECT_EQ(stats.last_upload, std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM user_usage"), 1);
}

// The wait is 12 seconds from the last upload, and the message drops the fraction: after 5.4 s
// there are 6.6 s left, shown as 6. After 11.5 s the half second left reads as 0 but is still a
// refusal; at exactly 12 s the upload is allowed.
TEST_F(UsageTest, UploadThrottleCountsDownWholeSeconds) {
  struct Case {
    std::chrono::milliseconds after;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {5400ms, "Please wait 6 seconds before uploading again."},
      {11500ms, "Please wait 0 seconds before uploading again."},
      {12000ms, std::nullopt},
      {40000ms, std::nullopt},
  };
  for (const auto& c : cases) {
    // Puts the clock back to 09:00, since the advance of the case before would otherwise add up.
    at_local(2025, 3, 14, 9);
    session().execute("DELETE FROM user_usage");
    session().commit();  // counts are stored after the unit they are counted in
    receipts::increment_receipt_usage(session(), alice_);
    base::Clock::advance(c.after);
    const auto [allowed, message] = receipts::check_receipt_quota(session(), alice_);
    EXPECT_EQ(allowed, !c.refusal) << c.after.count();
    EXPECT_EQ(message, c.refusal) << c.after.count();
  }
}

TEST_F(UsageTest, MonthlyCapAndItsRollOver) {
  at_local(2025, 3, 14);
  // The row has to exist before the UPDATE below, which would otherwise match nothing. It carries
  // no upload time, so the throttle stays out of the cap checks.
  UserUsage::get_or_create(session(), alice_);
  session().execute("UPDATE user_usage SET receipt_count = 99");
  session().commit();  // counts are stored after the unit they are counted in
  EXPECT_TRUE(receipts::check_receipt_quota(session(), alice_).first);

  // The cap is reached at 100, not passed: 99 used still allows one more.
  session().execute("UPDATE user_usage SET receipt_count = 100");
  session().commit();
  EXPECT_EQ(receipts::check_receipt_quota(session(), alice_).second,
            "Monthly receipt limit reached (100). Resets on the 1st.");

  // A count added in the new month before any check still lands on the old month's count...
  at_local(2025, 4, 3);
  receipts::increment_receipt_usage(session(), alice_);
  EXPECT_EQ(count("SELECT receipt_count FROM user_usage"), 101);
  // ...and the first check of the month zeroes it and opens the period on that day.
  base::Clock::advance(20s);
  // The increment above stamped an upload, so without the 20 seconds the 12-second throttle would
  // refuse this check.
  EXPECT_TRUE(receipts::check_receipt_quota(session(), alice_).first);
  const auto stats = receipts::get_usage_stats(session(), alice_);
  EXPECT_EQ(stats.receipts_used, 0);
  EXPECT_EQ(stats.receipts_remaining, 100);
  EXPECT_EQ(stats.period_start, "2025-04-03");
}

TEST_F(UsageTest, StatsOfAnEarlierMonthShowAFreshPeriod) {
  at_local(2025, 1, 20);
  UserUsage::get_or_create(session(), alice_);
  // Both counts are set above their caps of 100 and 70 over 50, so a remainder left unclamped
  // would come out negative.
  session().execute("UPDATE user_usage SET receipt_count = 130, chat_query_count = 70");
  at_local(2025, 2, 1, 0, 5);
  const auto stats = receipts::get_usage_stats(session(), alice_);
  EXPECT_EQ(stats.receipts_used, 0);
  EXPECT_EQ(stats.receipts_remaining, 100);
  // No question was ever stamped, so the question count is not reset, and never below 0.
  EXPECT_EQ(stats.chats_used, 70);
  EXPECT_EQ(stats.chats_remaining, 0);
}

TEST_F(UsageTest, QuestionCountStartsAgainOnTheNextLocalDay) {
  // 23:30 in Denver is already the next day in UTC: the local day decides.
  at_local(2025, 3, 14, 23, 30);
  // These increments fall at 05:30 UTC on the 15th and the last check at 06:01 UTC on that same
  // day, so a count kept by UTC day would still refuse there.
  for (int i = 0; i < 50; ++i) receipts::increment_chat_usage(session(), alice_);
  EXPECT_EQ(receipts::check_chat_quota(session(), alice_).second,
            "Daily chat limit reached (50). Resets at midnight.");
  at_local(2025, 3, 14, 23, 59);
  EXPECT_FALSE(receipts::check_chat_quota(session(), alice_).first);
  at_local(2025, 3, 15, 0, 1);
  EXPECT_TRUE(receipts::check_chat_quota(session(), alice_).first);
  EXPECT_EQ(receipts::get_usage_stats(session(), alice_).chats_used, 0);
}

TEST_F(UsageTest, CacheIsPerUserAndKeepsTheRecord) {
  at_local(2025, 3, 14);
  receipts::ReceiptResult reading;
  reading.store_name = "Corner Deli";
  reading.total = base::Decimal("12.30");
  reading.items = {{"Soup", 2.0, base::Decimal("8.00"), 1},
                   {"Bread", 1.0, base::Decimal("4.30"), 2}};
  reading.raw_text = "STORE: Corner Deli";
  reading.confidence = 95;
  reading.from_cache = false;

  // The digest comes back on a miss as well, so the caller can store the reading under it without
  // hashing the bytes again.
  const auto [miss, digest] = receipts::check_receipt_cache(session(), "photo bytes", alice_);
  EXPECT_EQ(miss, std::nullopt);
  EXPECT_EQ(digest, "2a6927613ddc903379f3e02145f22074ccf048c7753cfa1ed8ee26c746682997");
  receipts::save_to_receipt_cache(session(), digest, alice_, reading);

  EXPECT_EQ(receipts::check_receipt_cache(session(), "photo bytes", alice_).first, reading);
  EXPECT_EQ(receipts::check_receipt_cache(session(), "photo bytes", bob_).first, std::nullopt);
  // The same digest is accepted for a second user, because a cached row is identified by digest
  // and user together.
  receipts::save_to_receipt_cache(session(), digest, bob_, reading);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipt_cache"), 2);
}

TEST_F(UsageTest, RefusedCacheWriteDropsOnlyItsOwnRow) {
  at_local(2025, 3, 14);
  base::log::Capture log;
  const std::string digest = receipts::compute_file_hash("x");
  receipts::save_to_receipt_cache(session(), digest, alice_, {});
  const auto food = add_category("Food");
  add_row(food, "3.00");                                           // pending work of the caller
  receipts::save_to_receipt_cache(session(), digest, alice_, {});  // same pair: refused
  // The commit has to succeed after the refused insert: the caller's transaction row is kept, and
  // so is the first cache row.
  session().commit();
  EXPECT_TRUE(log.contains("Failed to cache receipt: "));
  EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\""), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipt_cache"), 1);
}

}  // namespace
