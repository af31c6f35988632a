/*
 * Passes lines to spdlog as "{}" arguments, so braces in them print literally.
 */
#include "web/log.h"

#include <spdlog/spdlog.h>

namespace web::log {

void error(std::string_view line) {
  spdlog::error("{}", line);
}
void warning(std::string_view line) {
  spdlog::warn("{}", line);
}

}  // namespace web::log
