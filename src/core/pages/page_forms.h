#pragma once
// The checks, template values and refusal marks that the hand-built forms share.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/pages/field_refusal.h"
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

// A refused field is marked in a view as `refused.<name>`; the page's fields read it through
// the shared partial (partials/refused), which ties each marked field to the flashed message,
// and the page script puts focus on the first one. An empty name marks nothing.
void mark_refused(nlohmann::json& view, std::string_view name);
void mark_refused(nlohmann::json& view, const std::vector<std::string>& names);

// A row's own form on a list page (one per row) is refused under its row's name, so only that
// row's field is marked: each row of `rows` whose `id` names one gets its `refused` marks.
std::string row_field(std::string_view name, std::int64_t row_id);
void mark_refused_rows(nlohmann::json& rows, const std::vector<std::string>& names);

// What a refused post leaves for the next showing of its form.
struct TypedForm {
  web::Params fields;
  std::vector<std::string> refused;
  std::string message;
};

// A refused post that redirects back to its form comes back as typed: the named fields of
// the post, and the names of the refused ones, are kept in the session for the next showing
// of the form at `form_url`, which takes them once, with the `message` it was refused with.
// Passwords are never kept.
void keep_typed_fields(web::Request& request, const std::string& form_url,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& refused = {}, std::string_view message = {});
TypedForm take_typed_fields(web::Request& request, const std::string& form_url);
// The same for values typed into an earlier post, kept since (passwords are never kept).
void keep_typed_values(web::Request& request, const std::string& form_url, const web::Params& typed,
                       const std::vector<std::string>& refused, std::string_view message = {});
// The named fields of the post, as posted.
web::Params posted_fields(const web::Request& request, const std::vector<std::string>& names);

// form_view of a form shown again after a refused post redirected to it: what the post typed
// over `initial`, and each field it refused invalid with its message as the field's error. A
// form answered at once (a submitted `result`) shows the post instead.
nlohmann::json form_view(web::Request& request, const FormResult& result,
                         const std::vector<std::string>& names, const web::Params& initial,
                         const TypedForm& refusal);

// A check box's field object (form_view) says whether the box is ticked, as `checked`.
void show_ticked(nlohmann::json& form, const std::string& name);

// A form's view as typed: each text (or absent) value of `fields` whose name was posted takes the
// posted text; in a choice list, each option whose `key` is among the posted values of `field` is
// the selected one.
void show_typed(nlohmann::json& fields, const web::Params& typed);
void choose_typed(nlohmann::json& options, const web::Params& typed, std::string_view field,
                  std::string_view key = "value");

// On a list of row forms, the rows that a refusal marks (mark_refused_rows) take its typed
// fields as well.
void show_typed_rows(nlohmann::json& rows, const TypedForm& refusal);

// Whether a refusal is of a row's form (its names made by row_field), whose typed fields are
// then no one's but that row's.
bool refuses_a_row(const TypedForm& refusal);

// A form's text fields for its template as `fields.<name>`: the stored or default `fields`, with
// what a refused post typed over them, and its refused fields marked.
void show_typed_form(nlohmann::json& view, const TypedForm& refusal, nlohmann::json fields);

// An optional text for a template: absent when empty, so that its {{#name}} part is left out
// instead of showing an empty value with its separators.
nlohmann::json text_or_absent(std::string text);

}  // namespace core
