/*
 * Checks sessions kept as files and found again through a cookie that holds their id. A request is
 * opened into a session, the handler changes it, and saving writes the record and sets the cookie
 * on the response; an unchanged session does neither. The tests also cover expiry, malformed ids
 * and a reader running beside a writer. The helpers at the end work on a session alone, without a
 * store.
 */
#include "core/signin/sessions.h"

#include <gtest/gtest.h>

#include "base/log.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/clock.h"
#include "base/crypto.h"
#include "web/request.h"
#include "web/response.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test a store over a folder of its own, named with a fresh uuid so that parallel runs
// do not meet. SetUp just picks the path and does not create the folder; TearDown removes whatever
// was made there.
class FileSessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("corbalt-sessions-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + base::uuid4());
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The short wait between read attempts keeps tests that hit a missing record quick.
  core::FileSessionStore make_store(int attempts = 3) {
    core::FileSessionOptions options;
    options.read_attempts = attempts;
    options.retry_wait = 5ms;
    return core::FileSessionStore(folder_, options);
  }

  static void send_cookie(web::Request& request, const std::string& id) {
    request.cookies[std::string(core::SESSION_COOKIE_NAME)] = id;
  }

  // The result points into response.cookies, so it is valid just as long as the response lives and
  // its cookies are not changed. Null means that no session cookie was set.
  static const web::Cookie* session_cookie(const web::Response& response) {
    for (const auto& cookie : response.cookies) {
      if (cookie.name == core::SESSION_COOKIE_NAME) return &cookie;
    }
    return nullptr;
  }

  fs::path folder_;
};

TEST_F(FileSessionStoreTest, WrittenSessionIsReadBackUnderItsCookie) {
  auto store = make_store();
  web::Request first;
  web::Session session = store.open(first);
  EXPECT_TRUE(base::is_uuid(session.id()));
  session.set("_user_id", "7");
  web::Response response;
  store.save(session, response);

  const web::Cookie* cookie = session_cookie(response);
  ASSERT_NE(cookie, nullptr);
  EXPECT_EQ(cookie->value, session.id());
  // The cookie lives 1800 seconds, which is 30 minutes.
  EXPECT_EQ(cookie->max_age, 1800);
  EXPECT_TRUE(cookie->http_only);
  EXPECT_FALSE(cookie->secure);
  EXPECT_EQ(cookie->same_site, "Lax");
  EXPECT_EQ(cookie->path, "/");

  web::Request second;
  send_cookie(second, cookie->value);
  const web::Session again = store.open(second);
  EXPECT_EQ(again.id(), session.id());
  EXPECT_EQ(again.get_string("_user_id"), "7");
  EXPECT_FALSE(again.is_new());
}

// Reading a value does not mark the session as modified, so saving it leaves both the disk and the
// response alone.
TEST_F(FileSessionStoreTest, ReadOnlyRequestWritesNothingAndSendsNoCookie) {
  auto store = make_store();
  web::Request request;
  const web::Session session = store.open(request);
  (void)session.get("anything");
  web::Response response;
  store.save(session, response);
  EXPECT_EQ(session_cookie(response), nullptr);
  EXPECT_FALSE(fs::exists(store.record_path(session.id())));
}

TEST_F(FileSessionStoreTest, EmptiedSessionLosesRecordAndCookie) {
  auto store = make_store();
  web::Request first;
  web::Session session = store.open(first);
  session.set("k", 1);
  web::Response saved;
  store.save(session, saved);
  ASSERT_TRUE(fs::exists(store.record_path(session.id())));

  // The session is loaded again through its cookie, as a later request would do, so that clearing
  // it affects a record that exists on disk.
  web::Request second;
  send_cookie(second, session.id());
  web::Session loaded = store.open(second);
  loaded.clear();
  web::Response cleared;
  store.save(loaded, cleared);
  EXPECT_FALSE(fs::exists(store.record_path(session.id())));
  const web::Cookie* cookie = session_cookie(cleared);
  ASSERT_NE(cookie, nullptr);
  // A max age of 0 tells the browser to drop its cookie at once.
  EXPECT_EQ(cookie->max_age, 0);
}

TEST_F(FileSessionStoreTest, MissingOrExpiredRecordKeepsTheBrowsersId) {
  auto store = make_store();
  const std::string id = base::uuid4();
  web::Request request;
  send_cookie(request, id);
  // A well-formed id survives even though no record exists for it.
  EXPECT_EQ(store.open(request).id(), id);

  // A record older than the lifetime reads as missing and is pruned.
  const base::FixedClock clock(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1});
  web::Session session(id, nlohmann::json{{"k", 1}}, false);
  // Without this mark the save would have nothing to do, since the content was given at
  // construction and not changed through set.
  session.mark_modified();
  web::Response response;
  store.save(session, response);
  // 31 minutes goes one minute past the 30-minute lifetime without any real waiting.
  base::Clock::advance(31min);
  const web::Session expired = store.open(request);
  EXPECT_EQ(expired.id(), id);
  EXPECT_TRUE(expired.empty());
  // The count of one also shows that opening the expired session left its file in place for
  // pruning.
  EXPECT_EQ(store.prune_expired(), 1u);
}

TEST_F(FileSessionStoreTest, MalformedIdsNeverReachThePathAndGetANewId) {
  auto store = make_store();
  // The last value has the length and dashes of a uuid and fails just because g is not a hex
  // digit.
  for (const char* bad : {"../../etc/passwd", "abc", "", "00000000-0000-0000-0000-00000000000g"}) {
    web::Request request;
    send_cookie(request, bad);
    const web::Session session = store.open(request);
    EXPECT_NE(session.id(), bad) << bad;
    EXPECT_TRUE(base::is_uuid(session.id())) << bad;
  }
  // Record files are named by a digest, inside the folder.
  const fs::path path = store.record_path("x/../../y");
  EXPECT_EQ(path.parent_path(), folder_);
  EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
}

// The id must hold at every moment of a write, including before the first record exists. If the
// reader were given a new id while the file was being replaced, the user would lose the session.
// The session object belongs to the writer thread; the store is what both threads share.
TEST_F(FileSessionStoreTest, ReaderRacingAWriterKeepsItsId) {
  auto store = make_store(3);
  const std::string id = base::uuid4();
  web::Session session(id, nlohmann::json{{"n", 0}}, false);
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      session.set("n", i);
      web::Response response;
      store.save(session, response);
    }
  });
  for (int i = 0; i < 200; ++i) {
    web::Request request;
    send_cookie(request, id);
    ASSERT_EQ(store.open(request).id(), id);
  }
  writer.join();
}

TEST(SessionHelpers, RotateKeepsContentAndClearEmpties) {
  web::Session session(base::uuid4(), nlohmann::json{{"a", 1}}, false);
  const std::string old_id = session.id();
  // Only the id changes here; the value stored under a must still be there afterwards.
  core::rotate_session_id(session);
  EXPECT_NE(session.id(), old_id);
  EXPECT_TRUE(base::is_uuid(session.id()));
  EXPECT_EQ(session.get("a"), 1);

  core::update_session_activity(session);
  EXPECT_TRUE(session.get("last_activity").is_number_float());

  // The trace is a debug line: the terminal never shows it at the default level.
  testing::internal::CaptureStdout();
  base::log::Capture capture;
  core::clear_session(session);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(capture.records().empty());
  // The first clear emptied the session, so it is filled again to give the second trace some keys
  // to list.
  session.set("a", 1);
  core::update_session_activity(session);
  base::log::set_level(base::log::Level::Debug);
  core::clear_session(session);
  // The level outlives this test, so it is put back for the tests that follow.
  base::log::set_level(base::log::Level::Info);
  EXPECT_TRUE(session.empty());
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].level, base::log::Level::Debug);
  const std::string line = capture.records()[0].message;
  EXPECT_TRUE(line.starts_with("[SESSION DEBUG ")) << line;
  EXPECT_NE(line.find("clear_session() called from "), std::string::npos) << line;
  EXPECT_NE(line.find("Session keys before clear: ['a', 'last_activity']"), std::string::npos)
      << line;
}

}  // namespace
