/*
 * Carries one-time messages from one request to a later one through the session. Both queueing
 * calls go through push(), which writes the whole list back under one key, and
 * get_flashed_messages() removes that key as it reads. push() and the reader share the entry
 * layout, so they must change together.
 */
#include "web/flash.h"

#include <nlohmann/json.hpp>

#include "web/request.h"

namespace web {

namespace {

constexpr const char* kFlashKey = "_flashes";

void push(Request& request, std::string message, std::string category, bool markup) {
  Session& session = request.session();
  nlohmann::json flashes = session.get(kFlashKey);
  // An absent or non-array value is replaced by a fresh queue.
  if (!flashes.is_array()) flashes = nlohmann::json::array();
  nlohmann::json entry = nlohmann::json::array({std::move(category), std::move(message)});
  // The reader takes a missing third element as false: ["error", "x"] is plain, ["error", "x",
  // true] is markup.
  if (markup) entry.push_back(true);
  flashes.push_back(std::move(entry));
  session.set(kFlashKey, flashes);
}

}  // namespace

void flash(Request& request, std::string message, std::string category) {
  push(request, std::move(message), std::move(category), false);
}

void flash_markup(Request& request, std::string html, std::string category) {
  push(request, std::move(html), std::move(category), true);
}

std::vector<FlashMessage> get_flashed_messages(Request& request) {
  std::vector<FlashMessage> out;
  Session& session = request.session();
  // Reading an empty queue must not count as a change of the session.
  if (!session.contains(kFlashKey)) return out;
  const nlohmann::json flashes = session.get(kFlashKey);
  // The loop works on the copy taken above, so the key can go first; a malformed queue is dropped
  // as well.
  session.erase(kFlashKey);
  if (!flashes.is_array()) return out;
  for (const auto& entry : flashes) {
    if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || !entry[1].is_string())
      continue;
    out.push_back({entry[0].get<std::string>(), entry[1].get<std::string>(),
                   entry.size() > 2 && entry[2].is_boolean() && entry[2].get<bool>()});
  }
  return out;
}

nlohmann::json flashes_to_json(const std::vector<FlashMessage>& messages) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& m : messages) {
    out.push_back({{"category", m.category}, {"message", m.message}, {"markup", m.markup}});
  }
  return out;
}

}  // namespace web
