#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/session.h"

namespace db {

// New values for one column of many rows, written by a single UPDATE: the pairs travel as
// one bound JSON value, so no statement runs per row.
class ColumnUpdate {
 public:
  void add(std::int64_t id, std::int64_t value);
  void add(std::int64_t id, const std::optional<std::string>& value);  // nullopt: NULL

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // Sets `column` of table `table` (both quoted here) for every pair; returns rows changed.
  std::int64_t apply(Session& session, std::string_view table, std::string_view column) const;

 private:
  void begin_pair(std::int64_t id);

  std::string json_ = "[";
  std::size_t count_ = 0;
};

// A text as a JSON string literal, quotes included.
std::string json_string(std::string_view text);

}  // namespace db
