#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/params.h"

namespace web {

// Percent-encoding of one query value or form value ("+"-free: blanks become %20).
std::string url_encode(std::string_view text);
// Percent-encoding of a path; "/" stays as it is so a <path:...> value keeps its folders.
std::string url_encode_path(std::string_view text);
// Decodes %XX escapes; with plus_as_space, "+" becomes a blank (query strings and forms).
// A malformed escape is kept literally.
std::string url_decode(std::string_view text, bool plus_as_space);

// The path routes see, from the path of a request target: dot segments removed ("/a/./b" is
// "/a/b", "/a/b/../c" is "/a/c"), then %XX escapes decoded. None when decoding brings a dot
// segment to light ("/%2e%2e/x", "/a%2f..%2fb"): such a path is refused, never resolved.
std::optional<std::string> request_path(std::string_view raw_path);

// Parses "a=1&b=2&a=3" into an ordered multimap, keeping repeated keys and their order.
Params parse_query(std::string_view query);
// The reverse: "a=1&b=2" with every key and value encoded.
std::string build_query(const Params& params);

}  // namespace web
