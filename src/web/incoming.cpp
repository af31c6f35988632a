/*
 * Turns the raw parts of a request into the fields handlers read, or stops with a refusal.
 * fill_request() works in a fixed order: target, headers, body, field count, then form parsing,
 * because the later steps read the content type and body already stored in the request. A refusal
 * can leave the request partly filled, so it is complete only when nothing is returned.
 */
#include "web/incoming.h"

#include "base/text.h"
#include "web/multipart.h"
#include "web/request.h"
#include "web/url.h"

namespace web {

namespace {

std::string valid_utf8(std::string text) {
  if (base::is_valid_utf8(text)) return text;
  return base::from_code_points(base::code_points(text));
}

// The result compares keys with regard to case, whatever the input did, so it suits arguments and
// forms but not headers.
Params valid_utf8(const Params& params) {
  Params out;
  for (const auto& [key, value] : params) out.add(valid_utf8(key), valid_utf8(value));
  return out;
}

bool has_media_type(const Request& request, std::string_view type) {
  // A prefix match, so parameters such as "; charset=utf-8" or a boundary may follow the type.
  return base::ascii_lower(base::trim(request.content_type())).starts_with(type);
}

bool read_multipart(Request& request) {
  const auto parts = parse_multipart(multipart_boundary(request.content_type()), request.body);
  if (!parts) return false;
  for (const auto& part : *parts) {
    // A file input always sends a file name or a content type, even when left empty.
    if (!part.filename && part.content_type.empty()) {
      request.form.add(valid_utf8(part.name), valid_utf8(part.content));
    } else {
      request.files.push_back({valid_utf8(part.name), valid_utf8(part.filename.value_or("")),
                               part.content_type, part.content});
    }
  }
  return true;
}

// Counts matches that do not overlap. The part must not be empty, or the search would never move
// forward.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// How many fields the form's body holds at least, read from its separators alone.
std::size_t form_fields_in(const Request& request) {
  if (has_media_type(request, "application/x-www-form-urlencoded")) {
    // Two fields in "a=1&b=2" have one separator, hence the added one; an empty body counts as one
    // field.
    return occurrences(request.body, "&") + 1;
  }
  if (has_media_type(request, "multipart/form-data")) {
    const std::string boundary = multipart_boundary(request.content_type());
    // Each part has a mark before it and the closing boundary adds one, so two parts give three
    // marks. An empty boundary is ruled out first, since a bare "--" could match anywhere.
    const std::size_t marks = boundary.empty() ? 0 : occurrences(request.body, "--" + boundary);
    return marks == 0 ? 0 : marks - 1;  // the closing boundary ends the last part
  }
  return 0;
}

Refusal too_many_fields() {
  return {413, "The form holds more than " + std::to_string(MAX_FORM_FIELDS) +
                   " fields; no page of Corbalt sends that many."};
}

}  // namespace

std::optional<Refusal> fill_request(Incoming in, Request& out) {
  out.method = std::move(in.method);
  const std::string_view target = in.target;
  if (!target.starts_with('/')) return Refusal{400, {}};
  const auto question = target.find('?');
  const auto path = request_path(target.substr(0, question));
  if (!path) return Refusal{404, {}};
  out.path = valid_utf8(*path);
  if (question != std::string_view::npos) out.query_string = target.substr(question + 1);
  out.args = valid_utf8(parse_query(out.query_string));
  for (auto& [name, value] : in.headers) {
    // This must run before the value is moved into the headers. merge() keeps names already
    // present, so the first of several Cookie headers wins.
    if (base::ascii_iequals(name, "cookie")) out.cookies.merge(parse_cookie_header(value));
    out.headers.add(std::move(name), std::move(value));
  }
  out.body = std::move(in.body);
  out.remote_addr = std::move(in.remote_addr);
  out.local_port = in.local_port;
  // Counting needs only a scan, so an oversized form is refused before memory is spent on its
  // fields.
  if (form_fields_in(out) > MAX_FORM_FIELDS) return too_many_fields();
  if (has_media_type(out, "application/x-www-form-urlencoded")) {
    out.form = valid_utf8(parse_query(out.body));
  } else if (has_media_type(out, "multipart/form-data") && !read_multipart(out)) {
    return Refusal{400, {}};
  }
  return std::nullopt;
}

}  // namespace web
