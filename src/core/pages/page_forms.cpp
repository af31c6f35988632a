/*
 * Carries a form through its checks, its template view and, when a refused post redirects, the
 * trip back to the form. validate_post gathers field and token errors, and form_view turns them
 * into one object per field. keep_typed_fields leaves the typed values and refused names in the
 * session, and take_typed_fields removes them again. What it returns feeds the longer form_view
 * or, for views built by hand, show_typed, choose_typed and show_typed_rows. A refusal inside a
 * list travels under a name made by row_field, which mark_refused_rows takes apart.
 */
#include "core/pages/page_forms.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/session.h"

namespace core {
namespace {

// One slot per session: keeping a second refused form replaces the first, whatever its address.
constexpr const char* kTypedKey = "_typed_form";
// Between a field's name and its row's id; no form field name holds it.
constexpr char kRowMark = '@';

// Matches any name with "password" in it, so "new_password" is covered too; the match is
// case-sensitive.
bool is_password(std::string_view name) {
  return name.find("password") != std::string_view::npos;
}

// Posted values are text, so a numeric 7 becomes "7" to compare with them. A string is taken as it
// is, since dump() would put quotes around it.
std::string option_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

FormResult validate_post(web::Request& request, const FormFields& fields) {
  FormResult result;
  if (request.method != "POST") return result;
  result.submitted = true;
  result.errors = web::validate_form(request.form, fields);
  if (!check_csrf(request)) {
    // Filed beside the field errors, so valid() is false for a bad token even when every field
    // passes.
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
    // After a submit the post is the only source: a field missing from it does not fall back to
    // `initial`.
    std::string value = result.submitted ? request.form.get(name) : initial.get(name);
    if (is_password(name)) value.clear();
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

nlohmann::json text_or_absent(std::string text) {
  if (text.empty()) return nullptr;
  return text;
}

void mark_refused(nlohmann::json& view, std::string_view name) {
  if (!name.empty()) view["refused"][std::string(name)] = true;
}

void mark_refused(nlohmann::json& view, const std::vector<std::string>& names) {
  for (const auto& name : names) mark_refused(view, name);
}

// row_field("amount", 12) gives "amount@12"; mark_refused_rows splits it again at the last mark.
std::string row_field(std::string_view name, std::int64_t row_id) {
  return std::string(name) + kRowMark + std::to_string(row_id);
}

void mark_refused_rows(nlohmann::json& rows, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const auto mark = name.rfind(kRowMark);
    // A name without the mark belongs to a form of the page itself, not to a row.
    if (mark == std::string::npos) continue;
    const std::string id = name.substr(mark + 1);
    for (auto& row : rows) {
      // Ids compare as text, so a row id stored as 12 or as "12" both match "amount@12".
      if (row.contains("id") && option_text(row["id"]) == id)
        mark_refused(row, std::string_view(name).substr(0, mark));
    }
  }
}

web::Params posted_fields(const web::Request& request, const std::vector<std::string>& names) {
  web::Params fields;
  for (const auto& [name, value] : request.form) {
    // Adding each match keeps every value of a repeated name, such as several ticked boxes.
    if (std::find(names.begin(), names.end(), name) != names.end()) fields.add(name, value);
  }
  return fields;
}

void keep_typed_values(web::Request& request, const std::string& form_url, const web::Params& typed,
                       const std::vector<std::string>& refused, std::string_view message) {
  // Stored as an array of name and value pairs, because a JSON object would hold just one value
  // for a repeated name.
  nlohmann::json fields = nlohmann::json::array();
  for (const auto& [name, value] : typed) {
    if (!is_password(name)) fields.push_back({name, value});
  }
  request.session().set(
      kTypedKey,
      {{"url", form_url}, {"fields", fields}, {"refused", refused}, {"message", message}});
}

void keep_typed_fields(web::Request& request, const std::string& form_url,
                       const std::vector<std::string>& names,
                       const std::vector<std::string>& refused, std::string_view message) {
  keep_typed_values(request, form_url, posted_fields(request, names), refused, message);
}

TypedForm take_typed_fields(web::Request& request, const std::string& form_url) {
  TypedForm typed;
  web::Session& session = request.session();
  if (!session.contains(kTypedKey)) return typed;
  const nlohmann::json kept = session.get(kTypedKey);
  // Erased before the address is compared, so showing a different form that takes its fields also
  // discards what was kept.
  session.erase(kTypedKey);
  if (kept.value("url", "") != form_url) return typed;
  for (const auto& field : kept.value("fields", nlohmann::json::array()))
    typed.fields.add(field.at(0).get<std::string>(), field.at(1).get<std::string>());
  for (const auto& name : kept.value("refused", nlohmann::json::array()))
    if (name.is_string()) typed.refused.push_back(name.get<std::string>());
  typed.message = kept.value("message", "");
  return typed;
}

nlohmann::json form_view(web::Request& request, const FormResult& result,
                         const std::vector<std::string>& names, const web::Params& initial,
                         const TypedForm& refusal) {
  if (result.submitted) return form_view(request, result, names, initial);
  web::Params shown = initial;
  // Laid over a copy of `initial`, so fields the refusal did not keep still show their initial
  // values.
  for (const auto& [name, value] : refusal.fields) shown.set(name, value);
  nlohmann::json view = form_view(request, result, names, shown);
  for (const auto& name : refusal.refused) {
    // Without this skip, view[name] would create an entry for a field this form does not have.
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    view[name]["invalid"] = true;
    view[name]["errors"] = nlohmann::json::array({refusal.message});
  }
  return view;
}

void show_ticked(nlohmann::json& form, const std::string& name) {
  // The view must already hold `name` as an object, because value() throws on the null that
  // form[name] would otherwise create. An empty text and "false" count as unticked; anything else
  // is ticked.
  const std::string value = form[name].value("value", "");
  form[name]["checked"] = !value.empty() && value != "false";
}

void show_typed(nlohmann::json& fields, const web::Params& typed) {
  for (auto& [name, value] : fields.items()) {
    // Numbers, booleans, arrays and objects are left alone, so a row's `refused` marks survive. A
    // field posted empty does overwrite the stored text.
    const bool text = value.is_string() || value.is_null();
    if (text && typed.contains(name)) value = typed.get(name);
  }
}

void choose_typed(nlohmann::json& options, const web::Params& typed, std::string_view field,
                  std::string_view key) {
  // When the field was not kept, the options hold on to the selection they came with; otherwise
  // each one is set to true or false.
  if (!typed.contains(field)) return;
  const auto chosen = typed.get_all(field);
  for (auto& option : options) {
    const std::string text = option_text(option.at(std::string(key)));
    option["selected"] = std::find(chosen.begin(), chosen.end(), text) != chosen.end();
  }
}

void show_typed_rows(nlohmann::json& rows, const TypedForm& refusal) {
  // Must run before the loop, which finds the refused row by the `refused` entry made here.
  mark_refused_rows(rows, refusal.refused);
  for (auto& row : rows) {
    if (row.contains("refused")) show_typed(row, refusal.fields);
  }
}

bool refuses_a_row(const TypedForm& refusal) {
  return std::any_of(refusal.refused.begin(), refusal.refused.end(), [](const std::string& name) {
    return name.find(kRowMark) != std::string::npos;
  });
}

void show_typed_form(nlohmann::json& view, const TypedForm& refusal, nlohmann::json fields) {
  // The typed text goes in before `fields` is moved into the view.
  show_typed(fields, refusal.fields);
  view["fields"] = std::move(fields);
  mark_refused(view, refusal.refused);
}

}  // namespace core
