/*
 * Checks a posted form and turns the outcome into the JSON a template reads. The FormResult of
 * validate_post goes to form_view with the same request, so typed values and errors meet under
 * each field's name.
 */
#include "core/page_forms.h"

#include "core/csrf.h"
#include "core/login_manager.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace core {

FormResult validate_post(web::Request& request, const FormFields& fields) {
  FormResult result;
  if (request.method != "POST") return result;
  result.submitted = true;
  result.errors = web::validate_form(request.form, fields);
  // Checked even when fields have failed, so one answer reports both; it must follow the
  // assignment above, which replaces the whole error map.
  if (!check_csrf(request)) {
    result.errors["csrf_token"].push_back(request.form.get(CSRF_FIELD).empty()
                                              ? "The CSRF token is missing."
                                              : "The CSRF token is invalid.");
  }
  return result;
}

nlohmann::json form_view(web::Request& request, const FormResult& result,
                         const std::vector<std::string>& names, const web::Params& initial) {
  nlohmann::json view = nlohmann::json::object();
  for (const auto& name : names) {
    // After a submit the initial value no longer counts: a field posted empty comes back empty.
    std::string value = result.submitted ? request.form.get(name) : initial.get(name);
    // Matches part of the name, so "new_password" is blanked too.
    if (name.find("password") != std::string::npos) value.clear();
    const auto it = result.errors.find(name);
    const auto errors = it == result.errors.end() ? std::vector<std::string>{} : it->second;
    view[name] = {{"value", value}, {"errors", errors}, {"invalid", !errors.empty()}};
  }
  const auto csrf = result.errors.find("csrf_token");
  view["csrf_errors"] = csrf == result.errors.end() ? std::vector<std::string>{} : csrf->second;
  view["csrf_token"] = csrf_token(request);
  view["action"] = requested_path(request);
  return view;
}

web::Response flash_redirect(web::Request& request, std::string message, std::string category,
                             const std::string& target) {
  web::flash(request, std::move(message), std::move(category));
  return web::Response::redirect(target);
}

}  // namespace core
