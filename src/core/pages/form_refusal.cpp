#include "core/pages/form_refusal.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "core/pages/page_forms.h"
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

web::Response refuse_form(web::Request& request, const RefusalAnswer& answer, std::string message,
                          std::string_view field) {
  switch (answer.form_) {
    case RefusalAnswer::Form::BackToForm:
      if (!answer.typed_.empty() || !field.empty()) {
        keep_typed_fields(request, answer.form_url_, answer.typed_, {std::string(field)}, message);
      }
      return flash_redirect(request, std::move(message), answer.category_, answer.form_url_);
    case RefusalAnswer::Form::FormAgain:
      web::flash(request, std::move(message), answer.category_);
      return answer.show_();
    case RefusalAnswer::Form::Script:
      break;
  }
  nlohmann::json body = {{"error", std::move(message)}};
  if (answer.says_success_) body["success"] = false;
  return web::Response::json(body, answer.status_);
}

}  // namespace core
