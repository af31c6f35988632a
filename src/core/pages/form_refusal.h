#pragma once
// The one answer to a posted form that is refused, in the form its page reads it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/params.h"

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

  // A page's answer also flashes `note` under `category` after the messages: what the refusal
  // leaves the person to do again, such as choosing a file that no page can fill back in. A
  // script is not told it.
  RefusalAnswer& with_note(std::string note, std::string category = "info");
  // Back at the form, these fields are marked as well as the one refuse_form names: for a
  // refusal that more than one field takes part in.
  RefusalAnswer& marking(std::vector<std::string> fields);
  // Back at the form, the person lands on `page` (the page the form was posted from, which
  // shows it among others), while the form at form_url takes what was kept when next shown.
  RefusalAnswer& landing_on(std::string page);
  // Back at the form, `values` come back as typed in place of the post's fields: what the
  // person typed into an earlier post, kept since. They are kept even when they are none.
  RefusalAnswer& keeping(web::Params values);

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
  std::string note_;
  std::string note_category_;
  std::vector<std::string> marked_;
  std::string landing_page_;
  std::optional<web::Params> kept_values_;

  friend web::Response refuse_form(web::Request& request, const RefusalAnswer& answer,
                                   std::vector<std::string> messages, std::string_view field);
};

// Answers a refused post as `answer` says, with `message` written for the person; `field`
// names the form field at fault, when one is.
web::Response refuse_form(web::Request& request, const RefusalAnswer& answer, std::string message,
                          std::string_view field = {});
// The same for a post refused for several reasons: a page flashes each message in turn, and a
// script reads them as one `error`, one sentence after another.
web::Response refuse_form(web::Request& request, const RefusalAnswer& answer,
                          std::vector<std::string> messages, std::string_view field = {});

// None when the posted form carries this session's token; otherwise the answer that refuses
// it: the form-expired warning, and back to `back`.
std::optional<web::Response> refuse_stale_form(web::Request& request, const std::string& back);

}  // namespace core
