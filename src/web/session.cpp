/*
 * Holds a browser's state between requests as a JSON object, stored in a mutex-guarded map from id
 * to JSON text. The request's cookie leads open() to a record, from which a separate Session is
 * built; save() writes it back and sets or deletes the cookie only when it is marked modified.
 * Requests sharing an id therefore work on separate copies, and the last save replaces the whole
 * record.
 */
#include "web/session.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/crypto.h"
#include "web/request.h"
#include "web/response.h"

namespace web {

Session::Session() : data_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

// Data that is not an object, such as an array or null, is replaced by an empty object, because
// the key lookups and set() rely on the object form.
Session::Session(std::string id, const nlohmann::json& data, bool is_new)
    : id_(std::move(id)),
      data_(std::make_unique<nlohmann::json>(data.is_object() ? data : nlohmann::json::object())),
      is_new_(is_new) {}

// Defined here because the header only forward-declares the JSON type, and unique_ptr needs it
// complete to delete it.
Session::~Session() = default;

Session::Session(const Session& other)
    : id_(other.id_),
      data_(std::make_unique<nlohmann::json>(*other.data_)),
      is_new_(other.is_new_),
      modified_(other.modified_) {}

Session& Session::operator=(const Session& other) {
  // The copy is built in full before it is moved in, so a failed allocation leaves this session as
  // it was.
  if (this != &other) *this = Session(other);
  return *this;
}

// The source is left with a null data_, so afterwards it may only be destroyed or assigned to.
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;

void Session::set_id(std::string id) {
  id_ = std::move(id);
  modified_ = true;
}

bool Session::contains(std::string_view key) const {
  return data_->contains(key);
}

nlohmann::json Session::get(std::string_view key) const {
  const auto it = data_->find(key);
  return it == data_->end() ? nlohmann::json() : *it;
}

std::string Session::get_string(std::string_view key, std::string_view fallback) const {
  const auto it = data_->find(key);
  if (it == data_->end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

void Session::set(std::string_view key, const nlohmann::json& value) {
  (*data_)[std::string(key)] = value;
  modified_ = true;
}

void Session::erase(std::string_view key) {
  if (data_->erase(std::string(key)) > 0) modified_ = true;
}

void Session::clear() {
  if (!data_->empty()) modified_ = true;
  *data_ = nlohmann::json::object();
}

bool Session::empty() const {
  return data_->empty();
}

std::vector<std::string> Session::keys() const {
  std::vector<std::string> out;
  for (const auto& item : data_->items()) out.push_back(item.key());
  return out;
}

void write_session_cookie(Response& response, const SessionCookieOptions& options,
                          const Session& session) {
  if (session.empty()) {
    response.delete_cookie(options.name, options.path);
    return;
  }
  Cookie cookie;
  cookie.name = options.name;
  cookie.value = session.id();
  cookie.max_age = options.max_age_seconds;
  cookie.path = options.path;
  cookie.same_site = options.same_site;
  cookie.http_only = options.http_only;
  cookie.secure = options.secure;
  response.set_cookie(std::move(cookie));
}

MemorySessionInterface::MemorySessionInterface(SessionCookieOptions options)
    : options_(std::move(options)) {}

Session MemorySessionInterface::open(const Request& request) {
  const std::string id = request.cookie(options_.name);
  if (!base::is_uuid(id)) return Session(base::uuid4(), nlohmann::json::object(), true);
  const std::lock_guard lock(mutex_);
  const auto it = records_.find(id);
  if (it == records_.end()) return Session(id, nlohmann::json::object(), true);
  // Parsed while the lock is held, since a save on another thread could replace the text.
  return Session(id, nlohmann::json::parse(it->second), false);
}

void MemorySessionInterface::save(const Session& session, Response& response) {
  // Reading alone does not resend the cookie, so its max_age runs from the last saved change.
  if (!session.modified()) return;
  {
    const std::lock_guard lock(mutex_);
    if (session.empty()) {
      records_.erase(session.id());
    } else {
      records_[session.id()] = session.data().dump();
    }
  }
  // A session that never held anything has no cookie to delete.
  if (session.empty() && session.is_new()) return;
  write_session_cookie(response, options_, session);
}

}  // namespace web
