#pragma once
// The checks and template values that the hand-built forms of the sign-in and account pages share.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/forms.h"
#include "web/params.h"

namespace web {
class Request;
class Response;
}  // namespace web

namespace core {

using FormFields = std::vector<std::pair<std::string, web::FieldRules>>;

// A submitted form: its CSRF token and field checks.
struct FormResult {
  bool submitted = false;
  web::FormErrors errors;
  bool valid() const { return submitted && errors.empty(); }
};

// Nothing submitted for a GET; for a POST the field errors plus a missing or wrong token.
FormResult validate_post(web::Request& request, const FormFields& fields);

// Field values (passwords never echoed) and their errors, as the templates read them.
nlohmann::json form_view(web::Request& request, const FormResult& result,
                         const std::vector<std::string>& names, const web::Params& initial = {});

web::Response flash_redirect(web::Request& request, std::string message, std::string category,
                             const std::string& target);

// A refused post that redirects back to its form comes back as typed: the named fields of
// the post are kept in the session for the next showing of the form at `form_url`, which
// takes them once. Passwords are never kept.
void keep_typed_fields(web::Request& request, const std::string& form_url,
                       const std::vector<std::string>& names);
web::Params take_typed_fields(web::Request& request, const std::string& form_url);

// A form's view as typed: each text (or absent) value of `fields` whose name was posted takes the
// posted text; in a choice list, each option whose `key` is among the posted values of `field` is
// the selected one.
void show_typed(nlohmann::json& fields, const web::Params& typed);
void choose_typed(nlohmann::json& options, const web::Params& typed, std::string_view field,
                  std::string_view key = "value");

// An optional text for a template: absent when empty, so that its {{#name}} part is left out
// instead of showing an empty value with its separators.
nlohmann::json text_or_absent(std::string text);

}  // namespace core
