/*
 * Answers a request for a record that is not there; the message is built once, so the error log
 * and the flash carry the same words.
 */
#include "core/pages/record_pages.h"

#include <fmt/format.h>

#include "base/log.h"
#include "core/pages/page_forms.h"

namespace core {

web::Response record_not_found(web::Request& request, std::string_view page,
                               std::string_view record, std::int64_t id, const std::string& back) {
  std::string message = fmt::format("Error loading {}: {} {} not found", page, record, id);
  base::log::error(message);
  return flash_redirect(request, std::move(message), "danger", back);
}

}  // namespace core
