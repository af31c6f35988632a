/*
 * Collects id and value pairs as the text of one JSON array, then lets SQLite unpack that array
 * and join it to the table in a single UPDATE. The array stays open while pairs are added and is
 * closed only in the copy that apply() binds.
 */
#include "db/bulk.h"

#include <cstdio>

#include "db/schema.h"

namespace db {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // Unsigned, so UTF-8 bytes from 0x80 up are not taken for control characters and pass
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

void ColumnUpdate::begin_pair(std::int64_t id) {
  if (count_++ > 0) json_ += ',';
  json_ += '[';
  json_ += std::to_string(id);
  json_ += ',';
}

void ColumnUpdate::add(std::int64_t id, std::int64_t value) {
  begin_pair(id);
  json_ += std::to_string(value);
  json_ += ']';
}

void ColumnUpdate::add(std::int64_t id, const std::optional<std::string>& value) {
  begin_pair(id);
  json_ += value ? json_string(*value) : "null";
  json_ += ']';
}

std::int64_t ColumnUpdate::apply(Session& session, std::string_view table,
                                 std::string_view column) const {
  // Without pairs no statement runs.
  if (empty()) return 0;
  const std::string quoted_table = quote_identifier(table);
  // Adding 3 with 10 and 5 with nullopt binds [[3,10],[5,null]]: row 3 gets 10 and row 5 gets
  // NULL.
  const std::string sql = "UPDATE " + quoted_table + " SET " + quote_identifier(column) +
                          " = pair.value FROM (SELECT json_extract(value, '$[0]') AS id, "
                          "json_extract(value, '$[1]') AS value FROM json_each(?)) AS pair "
                          "WHERE " +
                          quoted_table + ".id = pair.id";
  return session.execute(sql, json_ + "]");
}

}  // namespace db
