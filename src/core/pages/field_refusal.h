#pragma once
// A refused value of a form, as the pages' readers throw it.

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace core {

// A refused value of a form: what() is written for the person and may be flashed as it is;
// field() names the form field it was typed in, so the form that comes back can mark it
// (empty when no one field is at fault).
class FieldRefusal : public std::runtime_error {
 public:
  explicit FieldRefusal(const std::string& message, std::string field = {})
      : std::runtime_error(message), field_(std::move(field)) {}
  const std::string& field() const noexcept { return field_; }

 private:
  std::string field_;
};

// The refused field of a FieldRefusal; empty for any other failure.
std::string refused_field(const std::exception& error);

}  // namespace core
