/*
 * Collects the checks of a form field as closures and runs them against submitted text. The rule
 * methods return the same object so that calls chain, and the order of the calls decides which
 * error is reported. validate_form() looks up each field's text and passes the whole form along,
 * which lets one check compare two fields.
 */
#include "web/forms.h"

#include <algorithm>

#include "base/text.h"

namespace web {

namespace {

std::string length_message(std::size_t min, std::size_t max) {
  // With max 0 there is no upper bound to name, so this case must come before the others.
  if (max == 0) return "Field must be at least " + std::to_string(min) + " characters long.";
  if (min == 0) return "Field cannot be longer than " + std::to_string(max) + " characters.";
  return "Field must be between " + std::to_string(min) + " and " + std::to_string(max) +
         " characters long.";
}

}  // namespace

bool looks_like_email(std::string_view text) {
  const auto at = text.find('@');
  if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
    return false;
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  const std::string_view domain = text.substr(at + 1);
  const auto dot = domain.rfind('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() &&
         domain.find("..") == std::string_view::npos;
}

FieldRules& FieldRules::required(std::string message) {
  checks_.push_back([message = std::move(message)](std::string_view value,
                                                   const Params&) -> std::optional<std::string> {
    if (base::trim(value).empty()) return message;
    return std::nullopt;
  });
  return *this;
}

FieldRules& FieldRules::optional() {
  // A flag rather than a check, so it works the same wherever it stands in the chain.
  optional_ = true;
  return *this;
}

FieldRules& FieldRules::length(std::size_t min, std::size_t max, std::string message) {
  if (message.empty()) message = length_message(min, max);
  checks_.push_back([=](std::string_view value, const Params&) -> std::optional<std::string> {
    // Blanks count here because the value is not trimmed: three spaces satisfy a minimum of 3,
    // though required() would refuse them.
    const std::size_t n = base::utf8_length(value);
    if (n < min || (max > 0 && n > max)) return message;
    return std::nullopt;
  });
  return *this;
}

FieldRules& FieldRules::equal_to(std::string other_field, std::string message) {
  // The default text must be built before other_field is moved into the closure.
  if (message.empty()) message = "Field must be equal to " + other_field + ".";
  checks_.push_back([other = std::move(other_field), message = std::move(message)](
                        std::string_view value, const Params& form) -> std::optional<std::string> {
    // An absent other field reads as empty text, so it equals an empty value; the comparison is
    // exact, blanks included.
    if (form.get(other) != value) return message;
    return std::nullopt;
  });
  return *this;
}

FieldRules& FieldRules::email(std::string message) {
  checks_.push_back([message = std::move(message)](std::string_view value,
                                                   const Params&) -> std::optional<std::string> {
    if (!looks_like_email(base::trim(value))) return message;
    return std::nullopt;
  });
  return *this;
}

FieldRules& FieldRules::check(
    std::function<std::optional<std::string>(std::string_view, const Params&)> fn) {
  checks_.push_back(std::move(fn));
  return *this;
}

std::vector<std::string> FieldRules::validate(std::string_view value, const Params& form) const {
  // Decided before any check runs, so on a blank value optional() also overrides required().
  if (optional_ && base::trim(value).empty()) return {};
  for (const auto& check : checks_) {
    if (auto error = check(value, form)) return {std::move(*error)};
  }
  return {};
}

FormErrors validate_form(const Params& form,
                         const std::vector<std::pair<std::string, FieldRules>>& fields) {
  FormErrors errors;
  for (const auto& [name, rules] : fields) {
    // Only the first value of a repeated field is checked, and an absent field is checked as empty
    // text.
    auto field_errors = rules.validate(form.get(name), form);
    if (!field_errors.empty()) errors[name] = std::move(field_errors);
  }
  return errors;
}

}  // namespace web
