/*
 * Delivers mail by two routes. A password reset link goes first to an HTTP relay, in the caller's
 * own thread. If that is impossible or fails and an SMTP account is set, or if the message carries
 * no reset link, start_smtp copies the settings and the message into a new thread that talks to
 * the mail server through libcurl. MailThreads keeps those threads, and each shares a MailState
 * with the code that stops the program. At shutdown the caller either waits for them all or bounds
 * the wait with a grace.
 */
#include "core/account/mail.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "base/http.h"
#include "base/log.h"
#include "base/text.h"
#include "core/settings/config.h"

namespace core {
namespace {

constexpr std::chrono::seconds kRelayTimeout{10};
constexpr long kSmtpTimeoutSeconds = 60;
constexpr std::size_t kLoggedReplyChars = 200;

// What a mail's thread and the stop share.
struct MailState {
  std::string recipients;
  std::atomic<bool> done = false;
  std::atomic<bool> abandoned = false;  // the program is stopping: give up at once
};

// SMTP threads are joined, not detached, so a message handed over is not cut off at exit; a
// stop waits for them only as long as its grace.
class MailThreads {
 public:
  // Destroying a std::thread that is still joinable ends the process, so the remaining ones are
  // joined first.
  ~MailThreads() { join_all(); }
  // `work` must not let an exception out: one that leaves a thread ends the process.
  void start(const std::string& recipients, std::function<void(const MailState&)> work) {
    auto state = std::make_shared<MailState>();
    state->recipients = recipients;
    const std::lock_guard lock(mutex_);
    reap_finished();
    threads_.push_back({std::thread([this, work = std::move(work), state] {
                          work(*state);
                          {
                            // The flag changes under the mutex. Otherwise it could flip between a
                            // waiter's check and its sleep, and the wake-up would be lost.
                            const std::lock_guard done_lock(mutex_);
                            state->done = true;
                          }
                          finished_.notify_all();
                        }),
                        state});
  }
  void join_all() {
    // The list is taken out first and joined without the mutex. Joining under it would deadlock,
    // because a worker needs the mutex to set `done`.
    for (auto& entry : take_all()) entry.thread.join();
  }
  // Waits up to `grace`, tells the unfinished sends to give up, then waits up to 3 seconds more: a
  // grace of 5 seconds returns after about 8 at the latest. A mail told to give up stays in the
  // returned count even if it ends during the second wait.
  std::size_t finish_within(std::chrono::milliseconds grace) {
    std::vector<Entry> threads = take_all();
    wait_until_done(threads, std::chrono::steady_clock::now() + grace);
    std::size_t abandoned = 0;
    for (auto& entry : threads) {
      if (entry.state->done) continue;
      entry.state->abandoned = true;
      ++abandoned;
      base::log::warning("Abandoned the mail to " + entry.state->recipients +
                         ": the program stopped before it was sent");
    }
    // An abandoned send notices within about a second.
    wait_until_done(threads, std::chrono::steady_clock::now() + kAbandonWait);
    for (auto& entry : threads) {
      if (entry.state->done) {
        entry.thread.join();
      } else {
        entry.thread.detach();
      }
    }
    return abandoned;
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<MailState> state;
  };
  static constexpr std::chrono::seconds kAbandonWait{3};

  std::vector<Entry> take_all() {
    std::vector<Entry> threads;
    const std::lock_guard lock(mutex_);
    threads.swap(threads_);
    return threads;
  }
  void wait_until_done(const std::vector<Entry>& threads,
                       std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an empty list or finished threads return at
    // once.
    finished_.wait_until(lock, deadline, [&threads] {
      return std::all_of(threads.begin(), threads.end(),
                         [](const Entry& entry) { return entry.state->done.load(); });
    });
  }
  // Keeps a long-running process from holding one finished thread per message sent.
  void reap_finished() {
    // Runs with the mutex held by start(). The join is still short: once `done` is set, the worker
    // has released the mutex and has just the notification left.
    std::erase_if(threads_, [](Entry& entry) {
      if (!entry.state->done) return false;
      entry.thread.join();
      return true;
    });
  }

  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Entry> threads_;
};

// Built on first use and destroyed at normal program exit, where the destructor joins what is
// left.
MailThreads& mail_threads() {
  static MailThreads threads;
  return threads;
}

// The relay's reply may echo the link, and the link holds a live token: keep both out of logs.
std::string redact(std::string text, const std::string& reset_url) {
  // The whole link goes first. Replacing its last segment first would break the match and leave
  // the rest of the link in the text.
  std::vector<std::string> secrets{reset_url};
  const auto slash = reset_url.find_last_of('/');
  // The difference counts the slash too: a slash at 20 in a link of 29 characters gives 9, a last
  // segment of 8. A shorter segment is left alone, as it could match ordinary text.
  if (slash != std::string::npos && reset_url.size() - slash > 8) {
    secrets.push_back(reset_url.substr(slash + 1));
  }
  for (const auto& secret : secrets) {
    for (auto at = text.find(secret); !secret.empty() && at != std::string::npos;
         at = text.find(secret, at)) {
      text.replace(at, secret.size(), "[redacted]");
    }
  }
  return text;
}

// True when the relay accepted the message.
bool relay_password_reset(const Config& config, const std::string& recipient,
                          const std::string& reset_url) {
  base::http::HttpRequest request;
  request.method = "POST";
  request.url = password_reset_relay_url(config.get_string("AI_PROXY_URL"));
  request.headers = {{"Authorization", "Bearer " + config.get_string("CLOUD_PROXY_KEY")},
                     {"Content-Type", "application/json"}};
  request.body =
      nlohmann::json{{"email", recipient}, {"reset_url", reset_url}, {"app_name", "Corbalt"}}
          .dump();
  // The send runs in the caller's thread, so this is also how long a silent relay can hold up the
  // request.
  request.timeout = kRelayTimeout;
  const base::http::HttpResult result = base::http::send(request);
  if (!result.ok) {
    base::log::error("Proxy unreachable for password reset to " + recipient + ": " +
                     result.error_text);
    return false;
  }
  if (result.status != 200) {
    // Redacted before it is shortened: cutting at 200 characters first could leave part of a token
    // that no longer matches.
    base::log::error("Proxy returned " + std::to_string(result.status) + " for password reset to " +
                     recipient + ": " +
                     redact(result.body, reset_url).substr(0, kLoggedReplyChars));
    return false;
  }
  base::log::info("Password reset email relayed via proxy to " + recipient);
  return true;
}

// A header value on one line: a line break in a subject or an address must not add headers.
std::string header_value(std::string text) {
  // Each break becomes one space, so "Hi\r\nBcc: x" stays a single Subject line with two spaces in
  // the middle.
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

struct SmtpAccount {
  std::string server;
  long long port = 587;
  bool use_tls = true;
  std::string username;
  std::string password;
};

struct CurlFree {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// curl copies the line, so a temporary string will do, and returns the head of the list.
curl_slist* append(curl_slist* list, const std::string& line) {
  curl_slist* const grown = curl_slist_append(list, line.c_str());
  if (!grown) throw std::runtime_error("out of memory");
  return grown;
}

void add_text_part(curl_mime* mime, const std::string& body, const char* type) {
  curl_mimepart* const part = curl_mime_addpart(mime);
  // curl copies the text, so `body` need not outlive the call; the part ends at the first zero
  // byte.
  curl_mime_data(part, body.c_str(), CURL_ZERO_TERMINATED);
  curl_mime_type(part, type);
}

// Builds the MIME body: the plain text alone, or text and HTML as alternatives.
std::unique_ptr<curl_mime, CurlFree> build_body(CURL* curl, const EmailMessage& message) {
  std::unique_ptr<curl_mime, CurlFree> mime(curl_mime_init(curl));
  if (!message.html_body) {
    add_text_part(mime.get(), message.text_body, "text/plain; charset=utf-8");
    return mime;
  }
  // Alternatives are listed in rising order of preference. Mail readers show the last one they
  // understand, so the HTML must follow the plain text.
  curl_mime* const alternative = curl_mime_init(curl);
  add_text_part(alternative, message.text_body, "text/plain; charset=utf-8");
  add_text_part(alternative, *message.html_body, "text/html; charset=utf-8");
  curl_mimepart* const part = curl_mime_addpart(mime.get());
  curl_mime_subparts(part, alternative);  // the part owns it from here
  curl_mime_type(part, "multipart/alternative");
  return mime;
}

// Called by curl about once a second even while the peer is silent.
int stop_when_abandoned(void* state, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero answer makes curl abort the transfer, and curl_easy_perform then returns an error.
  return static_cast<const MailState*>(state)->abandoned ? 1 : 0;
}

// Throws std::runtime_error with curl's reason on failure.
void smtp_send(const SmtpAccount& account, const EmailMessage& message, const std::string& sender,
               const MailState& state) {
  // Declared before the lists and the body, so it is destroyed after them.
  const std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("cannot start the mail client");
  CURL* const handle = curl.get();
  const std::string url = "smtp://" + account.server + ":" + std::to_string(account.port);
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // With CURLUSESSL_ALL the send fails when TLS cannot be had, instead of going on in plain text.
  if (account.use_tls) curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!account.username.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, account.username.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, account.password.c_str());
  }
  const std::string from = "<" + header_value(sender) + ">";
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
  // curl keeps a pointer to this list, not a copy, so it must live until curl_easy_perform
  // returns. The same holds for the headers and the body.
  std::unique_ptr<curl_slist, CurlFree> recipients;
  for (const auto& recipient : message.recipients) {
    // The list is released first because append returns the same head, which reset would otherwise
    // free.
    recipients.reset(append(recipients.release(), "<" + header_value(recipient) + ">"));
  }
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  std::unique_ptr<curl_slist, CurlFree> headers;
  for (const std::string& line :
       {"Subject: " + header_value(message.subject), "From: " + header_value(sender),
        "To: " + header_value(base::join(message.recipients, ", "))}) {
    headers.reset(append(headers.release(), line));
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  const auto body = build_body(handle, message);
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, body.get());
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kSmtpTimeoutSeconds);
  // Keeps curl from using signals for its timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // Progress reports are off by default; without this, stop_when_abandoned would not be called and
  // a stop could not interrupt the send.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, stop_when_abandoned);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<MailState*>(&state));
  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) throw std::runtime_error(curl_easy_strerror(code));
}

// True means the mail was handed to a thread, not that it was delivered; a later failure shows up
// in the log alone.
bool start_smtp(const Config& config, const EmailMessage& message) {
  std::string sender = message.sender;
  if (sender.empty()) sender = config.get_string("MAIL_DEFAULT_SENDER");
  if (sender.empty()) sender = config.get_string("MAIL_USERNAME");
  const std::string recipients = base::join(message.recipients, ", ");
  if (sender.empty()) {
    base::log::error("Failed to send email to " + recipients + ": no sender address");
    return false;
  }
  // The thread gets copies: it may outlive the request and the configuration.
  SmtpAccount account{config.get_string("MAIL_SERVER"), config.get_int("MAIL_PORT"),
                      config.get_bool("MAIL_USE_TLS"), config.get_string("MAIL_USERNAME"),
                      config.get_string("MAIL_PASSWORD")};
  mail_threads().start(recipients, [account = std::move(account), message, sender,
                                    recipients](const MailState& state) {
    try {
      smtp_send(account, message, sender, state);
      base::log::info("Email sent successfully to " + recipients);
    } catch (const std::exception& e) {
      // An abandoned mail was already logged by finish_within, so its error is not reported twice.
      if (!state.abandoned) {
        base::log::error("Failed to send email to " + recipients + ": " + e.what());
      }
    }
  });
  return true;
}

}  // namespace

// Cuts at the last "/ask" and drops trailing slashes: "host/api/ask" gives "host/api". Without
// "/ask", rfind returns npos, which min turns into the full length, so just the slashes go.
std::string cloud_proxy_base(std::string_view ai_proxy_url) {
  std::string base(
      ai_proxy_url.substr(0, std::min(ai_proxy_url.rfind("/ask"), ai_proxy_url.size())));
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string password_reset_relay_url(std::string_view ai_proxy_url) {
  return cloud_proxy_base(ai_proxy_url) + "/send_password_reset_email";
}

bool send_email(const Config& config, const EmailMessage& message,
                const std::optional<std::string>& reset_url) {
  const bool has_smtp_account = !config.get_string("MAIL_USERNAME").empty();
  if (reset_url) {
    const bool relay_possible = !config.get_string("AI_PROXY_URL").empty() &&
                                !config.get_string("CLOUD_PROXY_KEY").empty() &&
                                !message.recipients.empty();
    if (relay_possible && relay_password_reset(config, message.recipients.front(), *reset_url)) {
      return true;
    }
    // Without an account nothing could deliver the message: say so, so the caller can offer
    // the link another way.
    if (!has_smtp_account) return false;
  }
  // A message without a reset link gets here even with no user name set: the send then skips the
  // login, but start_smtp still needs a sender address.
  return start_smtp(config, message);
}

// Has no deadline of its own; what bounds it is the time limit on each SMTP transfer.
void wait_for_outgoing_mail() {
  mail_threads().join_all();
}

std::size_t finish_outgoing_mail(std::chrono::milliseconds grace) {
  return mail_threads().finish_within(grace);
}

}  // namespace core
