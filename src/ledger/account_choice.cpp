/*
 * Turns the picker's posted value into an account label: a listed one is decoded as it stands, and
 * a new one is first matched against the known accounts.
 */
#include "ledger/account_choice.h"

#include "ledger/account_lens.h"
#include "web/flash.h"
#include "web/request.h"

namespace ledger {

std::optional<std::string> chosen_account(
    web::Request& request, const std::function<std::vector<std::string>()>& labels) {
  const std::string choice = request.form.get("account_choice");
  if (choice != ACCOUNT_NEW_TOKEN) return account_label(choice);
  // A blank name gives neither a label nor a match, so the result is no account.
  const auto resolved = resolve_new_account(request.form.find("new_account_name"), labels());
  if (resolved.matched) {
    web::flash(request,
               "Used your existing account \"" + *resolved.label +
                   "\" — the name you typed matches it, so no second account was created.",
               "info");
  }
  return resolved.label;
}

}  // namespace ledger
