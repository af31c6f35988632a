#pragma once
// The one answer to a posted form that is refused, in the form its page reads it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace web {
class Request;
class Response;
}  // namespace web

namespace core {

// How the page that posted a form hears that it was refused.
class RefusalAnswer {
 public:
  // The person is sent back to the form at `form_url` with the message flashed under
  // `category`: the `typed` fields come back as typed and the refused field is marked there
  // (neither kept when there are none).
  static RefusalAnswer back_to_form(std::string form_url, std::vector<std::string> typed = {},
                                    std::string category = "danger");
  // The form is shown again at once by `show`, with the message flashed under `category`.
  static RefusalAnswer form_again(std::function<web::Response()> show,
                                  std::string category = "danger");
  // The page script that posted the form reads the message as the JSON `error`, beside
  // "success": false unless `says_success` is false, under `status`.
  static RefusalAnswer to_script(int status = 400, bool says_success = true);

 private:
  enum class Form { BackToForm, FormAgain, Script };
  explicit RefusalAnswer(Form form) : form_(form) {}

  Form form_;
  std::string form_url_;
  std::vector<std::string> typed_;
  std::string category_;
  std::function<web::Response()> show_;
  int status_ = 400;
  bool says_success_ = true;

  friend web::Response refuse_form(web::Request& request, const RefusalAnswer& answer,
                                   std::string message, std::string_view field);
};

// Answers a refused post as `answer` says, with `message` written for the person; `field`
// names the form field at fault, when one is.
web::Response refuse_form(web::Request& request, const RefusalAnswer& answer, std::string message,
                          std::string_view field = {});

}  // namespace core
