/*
 * Sends one HTTP or HTTPS request through libcurl and collects status, headers and body in an
 * HttpResult. send() calls perform() and turns an exception into an error result; perform() makes
 * a new handle for each call, so calls share no connection. While curl_easy_perform runs, it calls
 * write_body and write_header, which fill the result in place. `ok` means that the exchange
 * finished, so a 404 is ok too and callers must look at the status.
 */
#include "base/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/text.h"

namespace base::http {
namespace {

void global_init() {
  // Concurrent first requests wait here until the library is set up, since curl_global_init is not
  // thread-safe in every libcurl build.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Reaches write_body through curl's single user pointer. `body` is borrowed from the result, and
// `overflow` tells perform() that the stop came from the limit.
struct Sink {
  std::string* body;
  std::size_t limit;
  bool overflow = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Tested before appending, so the body never grows past the limit: with a limit of 100 and 90
  // bytes held, 10 more fit and 11 stop the transfer.
  if (sink->body->size() + bytes > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body->append(data, bytes);
  return bytes;
}

size_t write_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<Headers*>(user);
  const size_t bytes = size * count;
  std::string_view line(data, bytes);
  // A new status line starts a new response (after a redirect or "100 Continue").
  if (line.starts_with("HTTP/")) headers->clear();
  // The blank line that ends the headers has no colon and adds nothing. "Content-Type: text/html"
  // is stored as "content-type" and "text/html"; a repeated name gets an entry for each line.
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    headers->emplace_back(ascii_lower(line.substr(0, colon)), std::string(value));
  }
  // Even a skipped line must be reported as fully taken, because curl aborts on any other count.
  return bytes;
}

// Sorts failures for callers; codes not listed, such as a malformed URL or too many redirects,
// become Other.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return ErrorKind::Connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return ErrorKind::Tls;
    default:
      return ErrorKind::Other;
  }
}

// The host name of the URL, lower-cased, without user, port or a final dot; "" for an
// address in brackets.
std::string host_of(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  std::string_view authority =
      scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  // The path and query go first, so an "@" or ":" in them is not taken for a user or port mark.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) return "";
  std::string_view host = authority.substr(0, authority.find(':'));
  if (host.ends_with('.')) host.remove_suffix(1);
  return ascii_lower(host);
}

// Names under .invalid never resolve (RFC 6761): such a request fails before any lookup, so
// an install whose outside addresses are still the defaults sends nothing off the computer.
bool never_resolves(std::string_view url) {
  const std::string host = host_of(url);
  // The dot in the suffix matters: "api.invalid" matches, "notinvalid" does not.
  return host == "invalid" || host.ends_with(".invalid");
}

HttpResult perform(const HttpRequest& request) {
  HttpResult result;
  if (never_resolves(request.url)) {
    result.error_kind = ErrorKind::Connection;
    result.error_text = "a name under .invalid is never looked up";
    return result;
  }
  global_init();
  const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    result.error_kind = ErrorKind::Other;
    result.error_text = "cannot start an HTTP client";
    return result;
  }
  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  for (const auto& [name, value] : request.headers) {
    // curl reads "Name:" with nothing after it as an order to leave that header out; "Name;" sends
    // it with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (extended == nullptr) {
      result.error_kind = ErrorKind::Other;
      result.error_text = "out of memory";
      return result;
    }
    (void)header_list.release();
    // `extended` is the head of the same list, so the old pointer is released first; reset() alone
    // would free nodes still in use.
    header_list.reset(extended);
  }
  Sink sink{&result.body, request.max_response_bytes};
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // CURLOPT_CUSTOMREQUEST changes only the method word; without NOBODY curl would wait for a body
  // that a HEAD response does not have.
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    // curl does not copy these bytes, so the request must outlive the transfer. The explicit size
    // lets the body hold zero bytes.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Keeps curl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, write_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &result.headers);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    result.body.clear();
    // The limit is tested first because curl reports that stop as a plain write error, which
    // kind_of would turn into Other.
    result.error_kind = sink.overflow ? ErrorKind::TooLarge : kind_of(code);
    result.error_text = sink.overflow             ? "response too large"
                        : error_buffer[0] != '\0' ? std::string(error_buffer)
                                                  : std::string(curl_easy_strerror(code));
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.ok = true;
  return result;
}

}  // namespace

std::string HttpResult::header(std::string_view name) const {
  // Stored names are already lower-case, so only the wanted one is converted. The first match
  // wins, and a missing header looks the same as an empty one.
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (key == wanted) return value;
  }
  return {};
}

HttpResult send(const HttpRequest& request) noexcept {
  try {
    return perform(request);
  } catch (...) {
    HttpResult result;
    result.error_kind = ErrorKind::Other;
    result.error_text = "HTTP client failure";
    return result;
  }
}

}  // namespace base::http
