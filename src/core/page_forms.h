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

}  // namespace core
