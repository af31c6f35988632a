#include "core/account/mail.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/settings/config.h"
#include "support/fake_peer.h"
#include "support/smtp_sink.h"

namespace {

using test_support::FakePeer;
using test_support::ScriptedAnswer;
using test_support::SmtpSink;

// The key and the token in the address below are distinctive texts, so that a search of the log
// can show whether either leaked into it.
constexpr const char* kKey = "proxy-key-do-not-log";
constexpr const char* kResetUrl = "http://localhost:5000/auth/reset-password/tok3n-abcdefghijkl";

// Points the configuration at the two local servers. MAIL_USERNAME is left unset, so a test that
// wants an SMTP account has to add it.
class MailTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so the servers already have their address and port to
  // put into the configuration.
  MailTest() : config_(core::LoadTimeValues{}) {
    config_.set("AI_PROXY_URL", peer_.url("/v1/ask"));
    config_.set("CLOUD_PROXY_KEY", kKey);
    config_.set("MAIL_SERVER", "127.0.0.1");
    config_.set("MAIL_PORT", sink_.port());
    config_.set("MAIL_USE_TLS", false);
  }
  // Waits before the members are destroyed, as the sending thread may still be talking to the sink
  // or writing to the captured log.
  ~MailTest() override { core::wait_for_outgoing_mail(); }

  bool send_reset() { return core::send_email(config_, reset_message_, std::string(kResetUrl)); }
  // Returns every session since the test began, not just the new ones, so counts grow across calls
  // in one test.
  std::vector<std::string> delivered() {
    core::wait_for_outgoing_mail();
    return sink_.sessions();
  }

  SmtpSink sink_;
  FakePeer peer_;
  core::Config config_;
  base::log::Capture log_;
  // The empty second field is the sender, which leaves it to be taken from the configuration.
  const core::EmailMessage reset_message_{
      "Password Reset Request", "", {"ann@example.com"}, "Follow the link.", std::nullopt};
};

TEST(PasswordResetRelayUrl, CutsBeforeTheLastAskAndTrailingSlashes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://proxy.example/ask", "https://proxy.example/send_password_reset_email"},
      {"https://proxy.example/v1/ask/", "https://proxy.example/v1/send_password_reset_email"},
      {"https://proxy.example//ask", "https://proxy.example/send_password_reset_email"},
      {"https://proxy.example/ask/x/ask", "https://proxy.example/ask/x/send_password_reset_email"},
      {"https://proxy.example/", "https://proxy.example/send_password_reset_email"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(core::password_reset_relay_url(given), expected) << given;
  }
}

TEST_F(MailTest, RelayedResetSendsNoSmtp) {
  // With an account set, SMTP would be possible too, so the empty list of sessions at the end
  // shows that a relayed reset is not sent twice.
  config_.set("MAIL_USERNAME", "me@example.com");
  EXPECT_TRUE(send_reset());
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/v1/send_password_reset_email");
  EXPECT_EQ(requests[0].headers.get("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            (nlohmann::json{
                {"email", "ann@example.com"}, {"reset_url", kResetUrl}, {"app_name", "Corbalt"}}));
  EXPECT_TRUE(log_.contains(base::log::Level::Info,
                            "Password reset email relayed via proxy to ann@example.com"));
  EXPECT_TRUE(delivered().empty());
}

TEST_F(MailTest, RefusedResetFallsBackOnlyWithAnAccountAndKeepsSecretsOutOfTheLog) {
  // The answer repeats the reset address, as a real server's error page might. The start of the
  // body has to reach the log, but the token has to be taken out.
  peer_.answer("/v1/send_password_reset_email",
               ScriptedAnswer{.status = 500, .body = std::string("boom for ") + kResetUrl});
  EXPECT_FALSE(send_reset());
  EXPECT_TRUE(log_.contains(base::log::Level::Error,
                            "Proxy returned 500 for password reset to ann@example.com: boom for"));
  EXPECT_FALSE(log_.contains("tok3n-abcdefghijkl"));
  EXPECT_FALSE(log_.contains(kKey));
  EXPECT_TRUE(delivered().empty());

  // The relay still answers 500; the account alone turns the same call from a failure into a
  // fallback.
  config_.set("MAIL_USERNAME", "me@example.com");
  EXPECT_TRUE(send_reset());  // the SMTP thread takes over
  EXPECT_EQ(delivered().size(), 1u);
}

TEST_F(MailTest, UnreachableRelayIsLoggedAndFallsBackToSmtpWithAnAccount) {
  // Nothing is expected to listen on port 1 of the local machine, so the connection fails without
  // waiting for an answer.
  config_.set("AI_PROXY_URL", "http://127.0.0.1:1/ask");
  EXPECT_FALSE(send_reset());
  EXPECT_TRUE(log_.contains(base::log::Level::Error,
                            "Proxy unreachable for password reset to ann@example.com: "));
  config_.set("MAIL_USERNAME", "me@example.com");
  EXPECT_TRUE(send_reset());
  ASSERT_EQ(delivered().size(), 1u);
  EXPECT_TRUE(log_.contains(base::log::Level::Info, "Email sent successfully to ann@example.com"));
}

TEST_F(MailTest, ResetWithoutCredentialNeedsAnSmtpAccount) {
  // Without the key the relay is not tried at all, which the request count of 0 below confirms.
  config_.erase("CLOUD_PROXY_KEY");
  EXPECT_FALSE(send_reset());  // nothing could deliver it
  config_.set("MAIL_USERNAME", "me@example.com");
  EXPECT_TRUE(send_reset());
  EXPECT_EQ(peer_.request_count(), 0u);
  const auto sessions = delivered();
  ASSERT_EQ(sessions.size(), 1u);
  // The message names no sender and no default is set, so the account name serves as one.
  EXPECT_NE(sessions[0].find("MAIL FROM:<me@example.com>"), std::string::npos) << sessions[0];
  EXPECT_NE(sessions[0].find("RCPT TO:<ann@example.com>"), std::string::npos);
  EXPECT_NE(sessions[0].find("Follow the link."), std::string::npos);
}

TEST_F(MailTest, OtherMessagesGoBySmtpWithTextAndHtmlAlternatives) {
  // The subject carries a line break followed by what would be a header line. Each of the two
  // break characters has to become a space, hence the two spaces in the expected subject.
  const core::EmailMessage message{"Hello\r\nBcc: evil@example.com",
                                   "from@example.com",
                                   {"a@example.com", "b@example.com"},
                                   "plain words",
                                   std::string("<p>html words</p>")};
  // No reset address is passed, so the relay is left alone even though its key is set.
  EXPECT_TRUE(core::send_email(config_, message));
  EXPECT_EQ(peer_.request_count(), 0u);
  const auto sessions = delivered();
  ASSERT_EQ(sessions.size(), 1u);
  const std::string& s = sessions[0];
  for (const char* expected :
       {"MAIL FROM:<from@example.com>", "RCPT TO:<a@example.com>", "RCPT TO:<b@example.com>",
        "Subject: Hello  Bcc: evil@example.com", "From: from@example.com",
        "To: a@example.com, b@example.com", "multipart/alternative", "text/plain", "plain words",
        "text/html", "<p>html words</p>"}) {
    EXPECT_NE(s.find(expected), std::string::npos) << expected << "\n" << s;
  }
  // A break before Bcc would turn part of the subject into a header of its own.
  EXPECT_EQ(s.find("\r\nBcc:"), std::string::npos);
  EXPECT_TRUE(log_.contains("Email sent successfully to a@example.com, b@example.com"));
}

TEST_F(MailTest, SenderFallsBackToDefaultThenUsernameAndIsRequired) {
  const core::EmailMessage message{"Hi", "", {"a@example.com"}, "x", std::nullopt};
  // With neither a sender in the message, nor a default, nor an account name, the call fails at
  // once and logs it.
  EXPECT_FALSE(core::send_email(config_, message));
  EXPECT_TRUE(log_.contains(base::log::Level::Error, "Failed to send email to a@example.com"));
  config_.set("MAIL_USERNAME", "user@example.com");
  EXPECT_TRUE(core::send_email(config_, message));
  ASSERT_EQ(delivered().size(), 1u);  // one at a time, so the sessions come in order
  // The account name is still set, so the second session shows that the default sender goes before
  // it.
  config_.set("MAIL_DEFAULT_SENDER", "default@example.com");
  EXPECT_TRUE(core::send_email(config_, message));
  const auto sessions = delivered();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_NE(sessions[0].find("MAIL FROM:<user@example.com>"), std::string::npos);
  EXPECT_NE(sessions[1].find("MAIL FROM:<default@example.com>"), std::string::npos);
}

TEST_F(MailTest, SmtpFailureIsOnlyLogged) {
  config_.set("MAIL_PORT", 1);
  const core::EmailMessage message{"Hi", "from@example.com", {"a@example.com"}, "x", std::nullopt};
  // True although nothing answers on port 1: the message has been handed to the sending thread,
  // and the failure shows up later in the log alone.
  EXPECT_TRUE(core::send_email(config_, message));
  // The log line is written by that thread, so reading the log earlier could miss it.
  core::wait_for_outgoing_mail();
  EXPECT_TRUE(log_.contains(base::log::Level::Error, "Failed to send email to a@example.com: "));
}

}  // namespace
