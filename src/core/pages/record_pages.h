#pragma once
// What the pages of one stored record answer when the id in the address names none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "web/response.h"

namespace web {
class Request;
}

namespace core {

// The record, or the 404 answer (thrown, as web::abort does) when there is none.
template <class Record>
Record found_or_404(std::optional<Record> record) {
  if (!record) web::abort(404);
  return std::move(*record);
}

// The page of a record that is not there: "Error loading <page>: <record> <id> not found" is
// logged and flashed as a danger, and the answer goes back to `back` (the record's list).
web::Response record_not_found(web::Request& request, std::string_view page,
                               std::string_view record, std::int64_t id, const std::string& back);

}  // namespace core
