/*
 * Percent-encodes and decodes URL text, and builds on that to clean request paths and to read and
 * write query strings. Paths and queries are split on their separators first and decoded
 * afterwards, so an encoded separator stays part of its segment or value while splitting.
 */
#include "web/url.h"

#include <vector>

namespace web {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Returns -1 for a character that is not a hex digit, which url_decode() relies on to spot
// malformed escapes.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string encode(std::string_view text, bool keep_slash) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // As a signed char, a byte from 0x80 up would be negative and index outside kHex. Byte 0xC3
    // gives "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c) || (keep_slash && c == '/')) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

}  // namespace

std::string url_encode(std::string_view text) {
  return encode(text, false);
}

std::string url_encode_path(std::string_view text) {
  return encode(text, true);
}

std::string url_decode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_space) {
      // Only form-style text writes a space as "+"; in a path a plus is itself.
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". Decoding is done once, so "%2541" becomes "%41". An
      // incomplete or malformed escape, as in "100%", is copied as it is.
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

bool is_dot_segment(std::string_view segment) {
  return segment == "." || segment == "..";
}

// "/a/b/../c" becomes "/a/c". A ".." at the root has nothing to remove and is dropped. Empty
// segments are kept, so a trailing slash and doubled slashes survive.
std::string remove_dot_segments(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  std::vector<std::string_view> kept;
  bool ends_in_folder = false;
  while (true) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    const bool last = slash == std::string_view::npos;
    if (segment == ".") {
      ends_in_folder = last;
    } else if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      ends_in_folder = last;
    } else {
      kept.push_back(segment);
      ends_in_folder = false;
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out = "/";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  // A path ending in a dot segment names a folder: "/a/b/.." becomes "/a/", while "/a/.." is just
  // "/".
  if (ends_in_folder && !kept.empty()) out.push_back('/');
  return out;
}

}  // namespace

std::optional<std::string> request_path(std::string_view raw_path) {
  std::string path = url_decode(remove_dot_segments(raw_path), false);
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    // Dot segments that appear only after decoding are refused, not resolved: "/a/%2e%2e/b" gives
    // nullopt, whereas "/a/../b" was already reduced to "/b".
    if (is_dot_segment(rest.substr(0, slash))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return path;
}

Params parse_query(std::string_view query) {
  Params params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // A key without "=" gets an empty value, and only the first "=" splits: "a&&b=1=2" gives a
    // with "" and b with "1=2".
    params.add(url_decode(key, true), url_decode(value, true));
  }
  return params;
}

std::string build_query(const Params& params) {
  std::string out;
  for (const auto& [key, value] : params) {
    // Each pair writes at least its "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    out += url_encode(key);
    out.push_back('=');
    out += url_encode(value);
  }
  return out;
}

}  // namespace web
