#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A mail server on a free loopback port that accepts every message and records the sessions
// (commands and message data as received). Speaks plain SMTP only: point MAIL_USE_TLS off.
// A silent one accepts connections and never says a word, as a stuck server does.
class SmtpSink {
 public:
  enum class Manner { answering, silent };
  explicit SmtpSink(Manner manner = Manner::answering);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  int port() const { return port_; }
  // The finished conversations, once the one in progress (if any) is recorded: a client may
  // have seen the last reply before the sink has stored the transcript.
  std::vector<std::string> sessions() const;
  // Connections accepted so far.
  int connections() const { return connections_; }

 private:
  void serve();

  const Manner manner_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> sessions_;
};

}  // namespace test_support
