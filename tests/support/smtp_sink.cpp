/*
 * Plays a mail server on a loopback port and keeps what clients send it. One background thread
 * accepts connections and serves them one after another; in the silent manner it only holds each
 * connection open, otherwise talk returns a transcript that is stored under mutex_. stop_ ends the
 * thread, and busy_ tells sessions that a conversation is still running.
 */
#include "support/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace test_support {
namespace {

void say(int client, const std::string& line) {
  const std::string out = line + "\r\n";
  (void)!::write(client, out.data(), out.size());
}

// One conversation: every command is answered "250 ok", DATA takes the message up to the lone ".".
std::string talk(int client) {
  std::string transcript;
  std::string pending;
  bool in_data = false;
  say(client, "220 sink ready");
  char buffer[4096];
  for (;;) {
    pollfd readable{client, POLLIN, 0};
    // Five seconds without input end the conversation, and the transcript so far is kept.
    if (::poll(&readable, 1, 5000) <= 0) return transcript;
    const ssize_t got = ::read(client, buffer, sizeof buffer);
    if (got <= 0) return transcript;
    pending.append(buffer, static_cast<std::size_t>(got));
    if (in_data) {
      const auto end = pending.find("\r\n.\r\n");
      if (end == std::string::npos) continue;
      // The message is kept up to and including its last line end; the five bytes erased next also
      // cover the dot line. After "Hi\r\n.\r\nQUIT\r\n" the transcript gains "Hi\r\n", and QUIT is
      // handled below in the same pass.
      transcript += pending.substr(0, end + 2);
      pending.erase(0, end + 5);
      in_data = false;
      say(client, "250 queued");
    }
    // Several commands may arrive in one read, and half a command waits for the next. The loop
    // stops at DATA because what follows is message text.
    for (auto eol = pending.find("\r\n"); !in_data && eol != std::string::npos;
         eol = pending.find("\r\n")) {
      const std::string command = pending.substr(0, eol);
      pending.erase(0, eol + 2);
      transcript += command + "\n";
      if (command.rfind("DATA", 0) == 0) {
        in_data = true;
        say(client, "354 go on");
      } else if (command.rfind("QUIT", 0) == 0) {
        say(client, "221 bye");
        return transcript;
      } else {
        say(client, "250 ok");
      }
    }
  }
}

// Holds the connection without a word until the client leaves or the sink stops.
void keep_silent(int client, const std::atomic<bool>& stop) {
  char buffer[4096];
  while (!stop) {
    pollfd readable{client, POLLIN, 0};
    // The short wait lets the loop notice stop while the client says nothing.
    if (::poll(&readable, 1, 50) == 0) continue;
    if (::read(client, buffer, sizeof buffer) <= 0) return;
  }
}

}  // namespace

// The port is left at zero, so the system picks a free one, which getsockname reads back.
// Listening starts before the thread does, so clients can connect as soon as the constructor
// returns.
SmtpSink::SmtpSink(Manner manner) : manner_(manner) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
  ::listen(listener_, 4);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SmtpSink::~SmtpSink() {
  stop_ = true;
  // The thread polls listener_, so it must have ended before the socket is closed. The join can
  // take as long as talk waits for a quiet client.
  thread_.join();
  ::close(listener_);
}

std::vector<std::string> SmtpSink::sessions() const {
  // Waits up to five seconds (500 times 10 ms) for a running conversation, then returns what is
  // stored.
  for (int i = 0; i < 500 && busy_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::lock_guard lock(mutex_);
  return sessions_;
}

void SmtpSink::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    ++connections_;
    if (manner_ == Manner::silent) {
      keep_silent(client, stop_);
      ::close(client);
      continue;
    }
    busy_ = true;
    std::string transcript = talk(client);
    ::close(client);
    {
      const std::lock_guard lock(mutex_);
      sessions_.push_back(std::move(transcript));
    }
    // Cleared after the transcript is stored, so a caller that waited for it finds that session in
    // the list.
    busy_ = false;
  }
}

}  // namespace test_support
