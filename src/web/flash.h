#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace web {

class Request;

struct FlashMessage {
  std::string category;
  std::string message;
  bool markup = false;  // trusted HTML, shown as is; every other message is escaped
};

// Queues a message for the next page, in the session under "_flashes" as
// [category, message] pairs.
void flash(Request& request, std::string message, std::string category = "message");
// Queues a message whose text is trusted HTML. The caller escapes whatever it puts inside.
void flash_markup(Request& request, std::string html, std::string category = "message");
// Takes the queued messages out of the session (oldest first).
std::vector<FlashMessage> get_flashed_messages(Request& request);
// [{category, message, markup}] for templates.
nlohmann::json flashes_to_json(const std::vector<FlashMessage>& messages);

}  // namespace web
