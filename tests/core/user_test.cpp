/*
 * Checks password hashing, the defaults and uniqueness of stored users, which users count for
 * login, and how a session's id text becomes a user. The password tests work on a record in
 * memory, while the rest insert users through the fixture's session. A refusal, from a malformed
 * hash to a database error, shows up as false or as no user, except for a duplicate name, which
 * throws.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/core_fixture.h"
#include "core/records/user.h"
#include "db/error.h"

namespace {

class UserTest : public test::DatabaseTest {
 protected:
  // An empty optional stores a NULL name. The returned record carries the id that the insert gave
  // it.
  core::User add_user(std::optional<std::string> name) {
    core::User user;
    user.username = std::move(name);
    user.insert(session());
    return user;
  }
};

TEST(UserPassword, SetPasswordStoresASaltedHashThatChecks) {
  core::User user;
  user.set_password("s3cret");
  ASSERT_TRUE(user.password_hash);
  EXPECT_TRUE(user.password_hash->starts_with("pbkdf2:sha256:"));
  // The two signs separate the method, the salt and the hash.
  EXPECT_EQ(std::count(user.password_hash->begin(), user.password_hash->end(), '$'), 2);
  EXPECT_TRUE(user.check_password("s3cret"));
  EXPECT_FALSE(user.check_password("s3cret "));
}

TEST(UserPassword, StoredForms) {
  struct Case {
    std::string stored;
    std::string password;
    bool matches;
  };
  // Belongs to "correct horse" with salt NaClNaCl and 1000 iterations. Most of the cases below
  // change one part of that form, so a refusal points at that part; substr(2), for instance,
  // shortens the hash by one byte.
  const std::string sha256 = "0c5447c8fef936184ff4a7e6050570dc344c4e5a654710f69b4fd7e82508a568";
  const Case cases[] = {
      {"pbkdf2:sha256:1000$NaClNaCl$" + sha256, "correct horse", true},
      {"pbkdf2:sha256:1000$NaClNaCl$" + sha256, "correct horsf", false},
      {"pbkdf2:sha512:1000$NaClNaCl$547c5c840c405d28109de071e534ae1c122c51f286699ed4b8c5531892d26d"
       "55f0cee45e278130004bc458dd4fba5395ee6bfeb5a0eac5d28322ceca179b8015",
       "correct horse", true},
      {"pbkdf2:sha256:1$abc$cf10c3948b2feee6b81e665819d3bd4ffa3998bbde047966e4c733bc78d8d10d",
       "p\xC3\xA4ssw\xC3\xB6rd", true},
      {"pbkdf2:sha256$NaClNaCl$" + sha256, "correct horse", false},  // no iterations
      {"pbkdf2:sha256:0$NaClNaCl$" + sha256, "correct horse", false},
      {"pbkdf2:sha256:1000x$NaClNaCl$" + sha256, "correct horse", false},
      {"pbkdf2:nosuchhash:1000$NaClNaCl$" + sha256, "correct horse", false},
      {"scrypt:32768:8:1$NaClNaCl$" + sha256, "correct horse", false},
      {"pbkdf2:sha256:1000$NaClNaCl$" + sha256.substr(2), "correct horse", false},
      {"plain text password", "plain text password", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    core::User user;
    user.password_hash = c.stored;
    EXPECT_EQ(user.check_password(c.password), c.matches) << c.stored;
  }
}

TEST_F(UserTest, CheckPasswordWithoutAPasswordIsFalse) {
  core::User user;
  EXPECT_FALSE(user.check_password(""));
  EXPECT_FALSE(user.check_password("anything"));
}

TEST_F(UserTest, StoredDefaultsAndUniqueness) {
  const auto user = add_user("alice");
  // Reads the row again, because the record in memory was given nothing but a name.
  const auto back = core::User::find(session(), user.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->currency_preference, "USD");
  EXPECT_TRUE(back->agent_proposals_enabled);
  EXPECT_TRUE(back->created_at);
  EXPECT_EQ(back->get_id(), std::to_string(user.id));
  EXPECT_THROW(add_user("alice"), db::Error);
}

TEST_F(UserTest, LoginEligibility) {
  // These three names are left out of the count of real users.
  for (const char* legacy : {"demo-ambrel", "test", "testuser"}) add_user(legacy);
  EXPECT_EQ(core::User::real_user_count(session()), 0);
  add_user(std::nullopt);  // NOT IN is not true for a NULL name
  EXPECT_EQ(core::User::real_user_count(session()), 0);
  add_user("Test");  // names compare exactly
  EXPECT_EQ(core::User::real_user_count(session()), 1);
  EXPECT_EQ(core::User::login_eligible(session()).at(0).username, "Test");
}

TEST_F(UserTest, LoadUser) {
  const auto user = add_user("bob");
  EXPECT_EQ(core::load_user(session(), std::to_string(user.id))->username, "bob");
  // The whole text has to be a positive id: stopping at the first odd character would read "1.5"
  // as 1 and "12abc" as 12. The last one is too large for 64 bits.
  for (const char* text : {"", "abc", "0", "-1", "1.5", "12abc", "99999999999999999999"}) {
    EXPECT_FALSE(core::load_user(session(), text)) << text;
  }
  session().execute("DELETE FROM \"user\" WHERE id = ?", user.id);
  EXPECT_FALSE(core::load_user(session(), std::to_string(user.id)));
}

TEST_F(UserTest, LoadUserTurnsADatabaseErrorIntoNoUser) {
  // The drops stay uncommitted, so load_user meets a missing table inside an open transaction.
  session().execute("DROP TABLE user_usage");
  session().execute("DROP TABLE receipt_cache");
  session().execute("DROP TABLE \"user\"");
  // No user exists in any case, so it is the ended transaction below that shows the error was
  // handled.
  EXPECT_FALSE(core::load_user(session(), "1"));
  EXPECT_FALSE(session().in_transaction());  // rolled back: the table is back
  EXPECT_EQ(count("SELECT count(*) FROM \"user\""), 0);
}

}  // namespace
