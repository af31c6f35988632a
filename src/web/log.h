#pragma once

#include <string_view>

// The web layer's log lines, written to the program's log.
namespace web::log {

void error(std::string_view line);
void warning(std::string_view line);

}  // namespace web::log
