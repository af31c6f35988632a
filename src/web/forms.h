#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/params.h"

namespace web {

// Checks of one form field, in order; the first failing check of a field gives its error.
// optional() stops the checks of an empty field without an error.
class FieldRules {
 public:
  FieldRules& required(std::string message = "This field is required.");
  FieldRules& optional();
  // Length in characters (code points); max 0 means no upper bound.
  FieldRules& length(std::size_t min, std::size_t max, std::string message = "");
  FieldRules& equal_to(std::string other_field, std::string message = "");
  FieldRules& email(std::string message = "Invalid email address.");
  // Any other check: returns the error text, or none.
  FieldRules& check(std::function<std::optional<std::string>(std::string_view, const Params&)> fn);

  // The errors of value within form (empty when the value passes).
  std::vector<std::string> validate(std::string_view value, const Params& form) const;

 private:
  using Check = std::function<std::optional<std::string>(std::string_view, const Params&)>;
  std::vector<Check> checks_;
  bool optional_ = false;
};

using FormErrors = std::map<std::string, std::vector<std::string>>;

// Validates every named field of form; only fields with errors appear in the result.
FormErrors validate_form(const Params& form,
                         const std::vector<std::pair<std::string, FieldRules>>& fields);

// A plausible e-mail address: one "@", a local part, a dotted domain, no blanks.
bool looks_like_email(std::string_view text);

}  // namespace web
