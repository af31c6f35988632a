/*
 * Answers handlers' questions about a request from its public fields, and creates the costlier
 * parts on demand. json() and session() build their object on the first call and keep it; attach()
 * must come before url_for(), and before session() if a stored session is wanted.
 * reset_for_retry() clears what a run produced but leaves the received data alone.
 */
#include "web/request.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/text.h"
#include "web/router.h"

namespace web {

// Constructor and destructor are defined here because json_ points to a type the header only
// declares, and unique_ptr needs it complete to delete it.
Request::Request() = default;
Request::~Request() = default;

std::string Request::header(std::string_view name, std::string_view fallback) const {
  return headers.get(name, fallback);
}

std::string Request::cookie(std::string_view name) const {
  const auto it = cookies.find(std::string(name));
  return it == cookies.end() ? std::string() : it->second;
}

bool Request::is_json() const {
  const std::string type = base::ascii_lower(base::trim(content_type()));
  // The semicolon lets "application/json; charset=utf-8" through but keeps longer type names such
  // as "application/jsonp" out.
  return type == "application/json" || type.starts_with("application/json;");
}

bool Request::is_xhr() const {
  return header("X-Requested-With") == "XMLHttpRequest";
}

bool Request::wants_json() const {
  return is_xhr() || is_json() ||
         base::ascii_lower(header("Accept")).find("application/json") != std::string::npos;
}

const nlohmann::json& Request::json() const {
  if (!json_) {
    // Parsing with exceptions off reports broken text as a discarded value, which becomes null
    // below. The result is cached, so a later change to body is not seen.
    auto parsed = is_json() ? nlohmann::json::parse(body, nullptr, false) : nlohmann::json();
    if (parsed.is_discarded()) parsed = nullptr;
    json_ = std::make_unique<nlohmann::json>(std::move(parsed));
  }
  return *json_;
}

const UploadedFile* Request::file(std::string_view field) const {
  for (const auto& f : files) {
    // The pointer leads into files and is valid only while that vector is not changed.
    if (f.field == field) return &f;
  }
  return nullptr;
}

const std::string& Request::str_arg(std::string_view name) const {
  const auto it = route_args.find(std::string(name));
  if (it == route_args.end()) throw std::out_of_range("no route value " + std::string(name));
  return it->second;
}

long long Request::int_arg(std::string_view name) const {
  const std::string& text = str_arg(name);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up: "12a" stops at the "a" and is refused, as is an empty value.
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::out_of_range("route value " + std::string(name) + " is not an integer");
  }
  return value;
}

double Request::float_arg(std::string_view name) const {
  const std::string& text = str_arg(name);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    throw std::out_of_range("route value " + std::string(name) + " is not a number");
  }
  return value;
}

Session& Request::session() {
  // Without a session interface the request gets a default Session. The reference returned is good
  // until reset_for_retry() drops the object.
  if (!session_) session_ = sessions_ ? sessions_->open(*this) : Session();
  return *session_;
}

std::string Request::url_for(std::string_view endpoint_name, const Params& params) const {
  if (!router_) throw std::logic_error("request is not attached to a router");
  return router_->url_for(endpoint_name, params);
}

void Request::attach(const Router* router, SessionInterface* sessions) {
  // Both pointers are borrowed, so the router and the session interface must outlive their use
  // here.
  router_ = router;
  sessions_ = sessions;
}

void Request::reset_for_retry() {
  endpoint.clear();
  route_args.clear();
  scratch.clear();
  // Unsaved changes go with the session; the next session() call opens it anew.
  session_.reset();
  ++attempt;
}

std::map<std::string, std::string> parse_cookie_header(std::string_view header) {
  std::map<std::string, std::string> out;
  while (!header.empty()) {
    const auto semi = header.find(';');
    const std::string_view pair = header.substr(0, semi);
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    // The split is at the first "=", so a value may itself contain one; a piece without any is
    // skipped.
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string name(base::trim(pair.substr(0, eq)));
    std::string value(base::trim(pair.substr(eq + 1)));
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // The first of two equal names is the most specific one (longest path).
    if (!name.empty()) out.emplace(name, std::move(value));
  }
  return out;
}

}  // namespace web
