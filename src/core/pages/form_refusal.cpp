/*
 * Answers a refused form post in one of three ways: a redirect, the form shown again at once, or
 * JSON for a script. A factory of RefusalAnswer fixes the way, chained setters refine it, and
 * refuse_form turns it into the response. Messages reach a page as flashes; typed values and
 * marked fields are kept for the redirect only.
 */
#include "core/pages/form_refusal.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/pages/page_forms.h"
#include "core/signin/csrf.h"
#include "web/flash.h"
#include "web/response.h"

namespace core {

RefusalAnswer RefusalAnswer::back_to_form(std::string form_url, std::vector<std::string> typed,
                                          std::string category) {
  RefusalAnswer answer(Form::BackToForm);
  answer.form_url_ = std::move(form_url);
  answer.typed_ = std::move(typed);
  answer.category_ = std::move(category);
  return answer;
}

RefusalAnswer RefusalAnswer::form_again(std::function<web::Response()> show, std::string category) {
  RefusalAnswer answer(Form::FormAgain);
  answer.show_ = std::move(show);
  answer.category_ = std::move(category);
  return answer;
}

RefusalAnswer RefusalAnswer::to_script(int status, bool says_success) {
  RefusalAnswer answer(Form::Script);
  answer.status_ = status;
  answer.says_success_ = says_success;
  return answer;
}

// Returns the same object for chaining; a chain begun on a factory's temporary must be used or
// copied within that expression, not held by reference.
RefusalAnswer& RefusalAnswer::with_note(std::string note, std::string category) {
  note_ = std::move(note);
  note_category_ = std::move(category);
  return *this;
}

RefusalAnswer& RefusalAnswer::marking(std::vector<std::string> fields) {
  marked_ = std::move(fields);
  return *this;
}

RefusalAnswer& RefusalAnswer::landing_on(std::string page) {
  landing_page_ = std::move(page);
  return *this;
}

// These values take the place of the typed names given to back_to_form.
RefusalAnswer& RefusalAnswer::keeping(web::Params values) {
  kept_values_ = std::move(values);
  return *this;
}

namespace {

// Several messages as one text, for an answer that holds only one.
std::string one_text(const std::vector<std::string>& messages) {
  std::string text;
  for (const auto& message : messages) text += (text.empty() ? "" : " ") + message;
  return text;
}

}  // namespace

web::Response refuse_form(web::Request& request, const RefusalAnswer& answer, std::string message,
                          std::string_view field) {
  std::vector<std::string> messages;
  messages.push_back(std::move(message));
  return refuse_form(request, answer, std::move(messages), field);
}

web::Response refuse_form(web::Request& request, const RefusalAnswer& answer,
                          std::vector<std::string> messages, std::string_view field) {
  // Returns before anything is flashed or kept, so a script's refusal leaves no message for a
  // later page.
  if (answer.form_ == RefusalAnswer::Form::Script) {
    nlohmann::json body = {{"error", one_text(messages)}};
    if (answer.says_success_) body["success"] = false;
    return web::Response::json(body, answer.status_);
  }
  std::vector<std::string> refused = answer.marked_;
  if (!field.empty()) refused.emplace_back(field);
  // Must run before the flashes below, which move the message texts out.
  if (answer.form_ == RefusalAnswer::Form::BackToForm) {
    if (answer.kept_values_) {
      keep_typed_values(request, answer.form_url_, *answer.kept_values_, refused,
                        one_text(messages));
    } else if (!answer.typed_.empty() || !refused.empty()) {
      keep_typed_fields(request, answer.form_url_, answer.typed_, refused, one_text(messages));
    }
  }
  for (auto& message : messages) web::flash(request, std::move(message), answer.category_);
  if (!answer.note_.empty()) web::flash(request, answer.note_, answer.note_category_);
  // Called after the flashes, so the page it builds can already show them.
  if (answer.form_ == RefusalAnswer::Form::FormAgain) return answer.show_();
  // A landing page changes only the redirect; what was kept stays filed under form_url_.
  return web::Response::redirect(answer.landing_page_.empty() ? answer.form_url_
                                                              : answer.landing_page_);
}

std::optional<web::Response> refuse_stale_form(web::Request& request, const std::string& back) {
  // nullopt means the token passed and the handler may go on; otherwise it returns this response.
  // No typed names are passed, so the expired post's text is not kept.
  if (check_csrf(request)) return std::nullopt;
  return refuse_form(request, RefusalAnswer::back_to_form(back, {}, "warning"), kFormExpired);
}

}  // namespace core
