#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A mail server on a free loopback port that accepts every message and records the sessions
// (commands and message data as received). Speaks plain SMTP only: point MAIL_USE_TLS off.
class SmtpSink {
 public:
  SmtpSink();
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  // The finished conversations, once the one in progress (if any) is recorded: a client may
  // have seen the last reply before the sink has stored the transcript.
  std::vector<std::string> sessions() const;

 private:
  void serve();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> sessions_;
};

}  // namespace test_support
