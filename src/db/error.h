#pragma once

#include <stdexcept>
#include <string>

namespace db {

// A failure reported by SQLite. The primary result code tells the kind: constraint
// violations are integrity errors, most others are operational (locked, busy, I/O, SQL).
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}

  int code() const { return code_; }
  int primary_code() const { return code_ & 0xff; }
  bool is_integrity() const;
  bool is_operational() const;
  // Another unit of work was in the way (busy or locked): the same work may succeed when
  // run again from its start.
  bool is_conflict() const;
  // The file is damaged (see FileHealth).
  bool is_damage() const;

 private:
  int code_;
};

}  // namespace db
