#pragma once
// Outgoing mail: password-reset messages through the cloud proxy's relay, everything else (and
// a reset the relay refused, when an SMTP account is set) through SMTP on its own thread.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class Config;

struct EmailMessage {
  std::string subject;
  std::string sender;  // empty: MAIL_DEFAULT_SENDER, else MAIL_USERNAME
  std::vector<std::string> recipients;
  std::string text_body;
  std::optional<std::string> html_body{};
};

// Sends one message. `reset_url` marks a password reset: it goes through the relay when
// AI_PROXY_URL and CLOUD_PROXY_KEY are set, synchronously (up to 10 s). True when relayed or
// handed to the SMTP thread (whose outcome is only logged); false when nothing can deliver it:
// a reset with no SMTP account once the relay failed or could not be asked, or no sender
// address at all. Never throws for a network failure.
bool send_email(const Config& config, const EmailMessage& message,
                const std::optional<std::string>& reset_url = std::nullopt);

// The cloud proxy's base address, on which its relays sit: AI_PROXY_URL (the chat address) cut
// before its last "/ask" (whole when it has none), trailing "/" removed.
std::string cloud_proxy_base(std::string_view ai_proxy_url);

// The e-mail relay: the proxy base followed by "/send_password_reset_email".
std::string password_reset_relay_url(std::string_view ai_proxy_url);

// Waits until every SMTP thread started so far has finished. Also run at process exit.
void wait_for_outgoing_mail();

// A stop's wait for the SMTP threads started so far: those not done within `grace` are
// abandoned (each logged) and given up within a few seconds. Returns how many were abandoned.
std::size_t finish_outgoing_mail(std::chrono::milliseconds grace);

}  // namespace core
