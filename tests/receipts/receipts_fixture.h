#pragma once
// A database with every table, one or two users, and the clock fixed in a known zone.

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/clock.h"
#include "base/dates.h"
#include "core/records/user.h"
#include "ledger/ledger_fixture.h"

namespace receipts_test {

// Local-day rules are checked in a zone away from UTC.
class ReceiptsTest : public ledger_test::LedgerTest {
 protected:
  void SetUp() override {
    setenv("TZ", "America/Denver", 1);
    tzset();
    LedgerTest::SetUp();
    alice_ = add_user("alice");
    bob_ = add_user("bob");
    session().commit();
  }
  void TearDown() override {
    base::Clock::reset();
    LedgerTest::TearDown();
  }

  std::int64_t add_user(const std::string& name) {
    core::User user;
    user.username = name;
    user.insert(session());
    return user.id;
  }

  // Fixes the clock at a local wall-clock time.
  static void at_local(int y, unsigned m, unsigned d, int hour = 12, int minute = 0,
                       double second = 0) {
    using namespace std::chrono;
    const auto day = base::midnight(*base::make_date(y, m, d));
    base::Clock::set_fixed_local(
        day + hours(hour) + minutes(minute) +
        duration_cast<base::Clock::LocalTime::duration>(duration<double>(second)));
  }

  std::int64_t alice_ = 0;
  std::int64_t bob_ = 0;
};

}  // namespace receipts_test
