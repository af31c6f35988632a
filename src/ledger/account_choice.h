#pragma once
// The account picker of the add and edit forms (a transaction, a bill, an import): a listed
// account, none, or a new name typed beside the list.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace web {
class Request;
}  // namespace web

namespace ledger {

// The account that the post's `account_choice` names. For a new one, the name typed in
// `new_account_name`, or the account of `labels` that it matches, flashed as used so that no
// second account is made; `labels` is asked only then.
std::optional<std::string> chosen_account(
    web::Request& request, const std::function<std::vector<std::string>()>& labels);

}  // namespace ledger
