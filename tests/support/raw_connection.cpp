/*
 * Talks to a loopback server over a plain socket and takes its answers apart as text. receive_more
 * appends arriving bytes to pending_, from which read_response cuts one answer at a time, so bytes
 * of a following answer wait there for the next call. read_until_closed hands over the whole
 * buffer, while closed_within reads the socket directly and leaves pending_ as it is. The free
 * functions work on the returned strings and need no connection.
 */
#include "support/raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where the head ends (the index after its blank line), or npos.
std::size_t head_end(std::string_view response) {
  const auto blank = response.find("\r\n\r\n");
  return blank == std::string_view::npos ? blank : blank + 4;
}

}  // namespace

RawConnection::RawConnection(int port, bool no_delay) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The destructor does not run when a constructor throws, so the socket is closed by hand on this
  // path.
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  // With the option on, small writes leave at once; with it off, the kernel may hold them back to
  // join them with later ones.
  const int on = no_delay ? 1 : 0;
  ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawConnection::~RawConnection() {
  if (socket_ >= 0) ::close(socket_);
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to
    // a closed connection would raise SIGPIPE and end the test process instead of returning an
    // error.
    const auto sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool RawConnection::receive_more(std::chrono::milliseconds timeout) {
  pollfd wanted{socket_, POLLIN, 0};
  // A time-out, a poll error and, below, a closed connection all give false, so callers cannot
  // tell them apart. A timeout of zero still collects bytes that have already arrived.
  if (::poll(&wanted, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char buffer[16384];
  const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

std::string RawConnection::read_response(std::chrono::milliseconds timeout, bool has_body) {
  // One deadline covers head and body, so a server that drips single bytes cannot stretch the
  // wait.
  const auto deadline = Clock::now() + timeout;
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
  };
  while (head_end(pending_) == std::string::npos) {
    if (!receive_more(left())) return "";
  }
  const auto end = head_end(pending_);
  const std::string length = header_of(std::string_view(pending_).substr(0, end), "Content-Length");
  // With a head of 80 bytes and a Content-Length of 20, total is 100; if 130 bytes are pending, 30
  // stay for the next call. Without a Content-Length the answer ends with its head, and a chunked
  // body remains in pending_.
  const std::size_t total = end + (length.empty() || !has_body ? 0 : std::stoul(length));
  while (pending_.size() < total) {
    // What has arrived so far stays in pending_, so a later call can still complete the answer.
    if (!receive_more(left())) return "";
  }
  std::string response = pending_.substr(0, total);
  pending_.erase(0, total);
  return response;
}

std::string RawConnection::read_until_closed(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!receive_more(std::max(left, std::chrono::milliseconds(0)))) break;
  }
  return std::exchange(pending_, std::string());
}

bool RawConnection::closed_within(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    pollfd wanted{socket_, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (::poll(&wanted, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return false;
    char buffer[4096];
    // Zero is an orderly close and a negative result an error such as a reset; both count as
    // closed.
    if (::recv(socket_, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

int status_of(std::string_view response) {
  if (!response.starts_with("HTTP/1.") || response.size() < 12) return 0;
  // "HTTP/1.1 " takes nine characters, so the code stands at indexes 9 to 11, as 404 does in
  // "HTTP/1.1 404 Not Found".
  return std::stoi(std::string(response.substr(9, 3)));
}

std::string header_of(std::string_view response, std::string_view name) {
  // The colon belongs to the comparison, so "Content" does not match a "Content-Length" line.
  const std::string wanted = lower(name) + ":";
  const auto end = head_end(response);
  std::string_view head = response.substr(0, end);
  while (!head.empty()) {
    const auto line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    if (lower(line.substr(0, wanted.size())) == wanted) {
      std::string_view value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    if (line_end == std::string_view::npos) break;
    head.remove_prefix(line_end + 2);
  }
  return "";
}

std::string body_of(std::string_view response) {
  const auto end = head_end(response);
  return end == std::string_view::npos ? "" : std::string(response.substr(end));
}

std::optional<std::string> dechunked(std::string_view body) {
  std::string out;
  for (;;) {
    const auto line_end = body.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    // Sizes are hexadecimal, and stoul stops at the first other character, so an extension after
    // ';' is ignored. "5\r\nhello\r\n0\r\n\r\n" gives "hello": five bytes are copied, seven
    // removed, and the zero chunk ends the loop.
    const std::size_t size = std::stoul(std::string(body.substr(0, line_end)), nullptr, 16);
    body.remove_prefix(line_end + 2);
    if (size == 0) return body.starts_with("\r\n") ? std::optional(out) : std::nullopt;
    // The two extra bytes are the line end that closes each chunk's data.
    if (body.size() < size + 2) return std::nullopt;
    out.append(body.substr(0, size));
    body.remove_prefix(size + 2);
  }
}

}  // namespace test_support
