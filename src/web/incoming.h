#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace web {

class Request;

// A request as it came off the wire, before any of it is interpreted.
struct Incoming {
  std::string method;
  std::string target;  // path and query, as sent
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string remote_addr;
  int local_port = 0;
};

// A form has a few dozen fields; a body of a million empty ones costs a hundred times its
// size to read, for nothing.
inline constexpr std::size_t MAX_FORM_FIELDS = 10000;

// Why a request is answered without being handled.
struct Refusal {
  int status = 400;
  std::string message;  // shown on the answer's page; none for the plain refusals
};

// Fills out from in: the path (see request_path), query arguments, cookies, headers as sent
// (never decoded), the url-encoded or multipart form and its files. Text fields, names and
// file names that are not valid UTF-8 get U+FFFD in place of each broken sequence; file
// contents stay as sent. Returns the refusal to answer instead: 404 for a path with encoded
// dot segments, 400 for a target or multipart body that does not parse, 413 for a form of
// more than MAX_FORM_FIELDS fields (counted before any is read).
std::optional<Refusal> fill_request(Incoming in, Request& out);

}  // namespace web
