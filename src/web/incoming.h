#pragma once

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

// Fills out from in: the path (see request_path), query arguments, cookies, headers as sent
// (never decoded), the url-encoded or multipart form and its files. Text fields, names and
// file names that are not valid UTF-8 get U+FFFD in place of each broken sequence; file
// contents stay as sent. Returns the status to refuse the request with instead: 404 for a
// path with encoded dot segments, 400 for a target or multipart body that does not parse.
std::optional<int> fill_request(Incoming in, Request& out);

}  // namespace web
