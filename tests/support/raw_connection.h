#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// A bare TCP connection to 127.0.0.1, bytes in and out exactly as written: for clients that
// misbehave (slow, idle, malformed) and for timing answers on one kept-alive connection.
class RawConnection {
 public:
  // Throws std::runtime_error when it cannot connect.
  explicit RawConnection(int port, bool no_delay = true);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the bytes could not be sent (the server closed the connection).
  bool send(std::string_view bytes);
  // One whole answer: its head and, by Content-Length, its body (none for the answer to a
  // HEAD request); "" when none came in time or the connection closed first.
  std::string read_response(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                            bool has_body = true);
  // Everything that arrives until the server closes the connection; what came in time when
  // it does not close within timeout.
  std::string read_until_closed(std::chrono::milliseconds timeout);
  // True when the server closes the connection within timeout (bytes before the close are
  // read and dropped).
  bool closed_within(std::chrono::milliseconds timeout);

 private:
  // Appends what arrives within timeout; false on close or time-out.
  bool receive_more(std::chrono::milliseconds timeout);

  int socket_ = -1;
  std::string pending_;
};

// The status code of an answer's first line; 0 when there is none.
int status_of(std::string_view response);
// A header value of an answer (the first one, name in any case); "" when absent.
std::string header_of(std::string_view response, std::string_view name);
// The body of an answer.
std::string body_of(std::string_view response);
// A chunked body decoded; nullopt when it is cut short before its last chunk.
std::optional<std::string> dechunked(std::string_view body);

}  // namespace test_support
