// The JSON endpoints behind the bulk action bar of the list pages.
#include <functional>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/records/category.h"
#include "core/signin/login_manager.h"
#include "ledger/account_lens.h"
#include "ledger/editing/bulk_edits.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace ledger {

namespace {

constexpr std::string_view kInvalidIds = "Invalid transaction IDs";
constexpr std::string_view kNoneSelected = "No transactions selected";
constexpr std::string_view kMissingFields = "Missing required fields";

// The default 400 stands for input that cannot be used; handlers pass 404 for a category or
// account that does not exist, and bulk_endpoint passes 500 for an exception.
web::Response refuse(web::Request& request, std::string_view error, int status = 400) {
  return core::refuse_form(request, core::RefusalAnswer::to_script(status), std::string(error));
}

// Takes the body by value and adds the success flag, so each handler supplies just its message and
// counts.
web::Response succeed(nlohmann::json body) {
  body["success"] = true;
  return web::Response::json(body);
}

// The body only counts when it was sent as JSON; a page elsewhere cannot send that
// without the browser asking this server first.
bool has(const nlohmann::json& body, const char* key) {
  // The object test must come first, since reading a key of another JSON type throws. An explicit
  // null counts as missing, whereas an empty array counts as present and is dealt with by the
  // selection check.
  return body.is_object() && body.contains(key) && !body.at(key).is_null();
}

bool has_all(const nlohmann::json& body, std::initializer_list<const char*> keys) {
  return std::all_of(keys.begin(), keys.end(), [&](const char* key) { return has(body, key); });
}

bool is_empty_selection(const nlohmann::json& ids) {
  return (ids.is_array() || ids.is_string()) && ids.empty();
}

std::string in_quotes(const std::string& text) {
  return "\"" + text + "\"";
}

std::string count_text(std::int64_t count) {
  return std::to_string(count) + " transaction(s)";
}

using BulkHandler = std::function<web::Response(db::Session&, web::Request&)>;

// The four handlers share one pattern: check that the fields are present, refuse an empty
// selection, convert the values, write, commit, answer. Each refusal returns before the commit, so
// a refused request stores nothing.
web::Response bulk_delete_route(db::Session& session, web::Request& request) {
  const nlohmann::json& body = request.json();
  if (!has(body, "ids")) return refuse(request, "No transaction IDs provided");
  // An empty array needs its own check: parse_transaction_ids accepts it, and the request would
  // then report success for 0 transactions.
  if (is_empty_selection(body["ids"])) return refuse(request, kNoneSelected);
  const auto ids = parse_transaction_ids(body["ids"]);
  if (!ids) return refuse(request, kInvalidIds);
  // This is the number of rows that existed, not of ids sent: three different ids of which one
  // names no transaction report 2.
  const std::int64_t deleted = bulk_delete(session, *ids);
  session.commit();
  return succeed(
      {{"message", "Successfully deleted " + count_text(deleted)}, {"deleted_count", deleted}});
}

// Moves the selected rows to an account, or takes their label off. The account arrives in the
// notation that account_filter decodes, so the decoded condition has to be narrowed to something
// that can be assigned.
web::Response bulk_relabel_route(db::Session& session, web::Request& request) {
  const nlohmann::json& body = request.json();
  if (!has_all(body, {"ids", "account"})) return refuse(request, kMissingFields);
  if (is_empty_selection(body["ids"])) return refuse(request, kNoneSelected);
  const auto ids = parse_transaction_ids(body["ids"]);
  if (!ids) return refuse(request, kInvalidIds);
  const auto& account = body["account"];
  // Another JSON type is passed on as empty text instead of letting get throw, which would turn a
  // bad field into a 500. The check on the decoded condition then settles the outcome.
  const std::string raw = account.is_string() ? account.get<std::string>() : "";
  const AccountFilter decoded = account_filter(raw);
  // A filter condition may describe rows without saying which label they should carry. Only these
  // two kinds translate into a value to store: a named label, or none.
  const bool assignable = decoded.condition.kind == AccountCondition::Kind::Unlabeled ||
                          decoded.condition.kind == AccountCondition::Kind::Label;
  // This endpoint never creates an account.
  if (!assignable) return refuse(request, "Choose an account to assign to");
  // Stays empty for the unlabeled choice, and bulk_relabel takes that as the order to remove the
  // label.
  std::optional<std::string> label;
  if (decoded.condition.binds_label()) {
    label = decoded.condition.label;
    // The label must match a roster entry exactly. Without this check a mistyped name would be
    // written to the rows as a label that no account has.
    const auto labels = roster_labels(session);
    if (std::find(labels.begin(), labels.end(), *label) == labels.end()) {
      return refuse(request, "No account named " + in_quotes(*label) + " exists in this ledger",
                    404);
    }
  }
  // The kind is looked up from the same label, so that the two are written together and cannot
  // disagree.
  const RelabelResult result = bulk_relabel(session, *ids, label, account_kind_for(session, label));
  session.commit();
  std::string message =
      label ? "Assigned " + count_text(result.updated) + " to " + in_quotes(*label) + "."
            : "Removed the account label from " + count_text(result.updated) + ".";
  // Archived rows are changed too and are part of the updated count, so the user is told: 5 rows
  // with 2 archived read "Assigned 5 transaction(s) to "Cash". 2 of them are archived."
  if (result.archived > 0) {
    message += " " + std::to_string(result.archived) + " of them are archived.";
  }
  return succeed({{"message", message},
                  {"updated_count", result.updated},
                  {"archived_count", result.archived}});
}

web::Response bulk_category_route(db::Session& session, web::Request& request) {
  const nlohmann::json& body = request.json();
  if (!has_all(body, {"ids", "category_id"})) return refuse(request, kMissingFields);
  if (is_empty_selection(body["ids"])) return refuse(request, kNoneSelected);
  const auto category_id = json_whole_number(body["category_id"]);
  if (!category_id) return refuse(request, "Invalid category ID");
  // The category is loaded rather than merely tested for existence, because its name goes into the
  // message after the update.
  const auto category = core::Category::find(session, *category_id);
  if (!category) return refuse(request, "Category not found", 404);
  const auto ids = parse_transaction_ids(body["ids"]);
  if (!ids) return refuse(request, kInvalidIds);
  const CategoryUpdate result = bulk_update_category(session, *ids, *category_id);
  // Refusals mean that no row was changed. Only the first one is shown, and returning here skips
  // the commit.
  if (!result.refusals.empty()) return refuse(request, result.refusals.front().message);
  session.commit();
  // Split transactions keep their categories in their shares and are left alone. With 3 split rows
  // among 10, the answer reports 7 updated and 3 skipped, and the longer message explains why.
  const std::string name = in_quotes(category->name);
  const std::string message =
      result.skipped == 0
          ? "Successfully updated " + count_text(result.updated) + " to category " + name
          : "Updated " + count_text(result.updated) + " to " + name + ". Skipped " +
                std::to_string(result.skipped) +
                " split transaction(s) \u2014 edit those individually to change split categories.";
  return succeed(
      {{"message", message}, {"updated_count", result.updated}, {"skipped_count", result.skipped}});
}

web::Response bulk_type_route(db::Session& session, web::Request& request) {
  const nlohmann::json& body = request.json();
  if (!has_all(body, {"ids", "type"})) return refuse(request, kMissingFields);
  if (is_empty_selection(body["ids"])) return refuse(request, kNoneSelected);
  const auto& type = body["type"];
  // The string test guards get_ref, which throws on any other JSON type; the order turns a number
  // or an array into a 400 instead of a 500.
  if (!type.is_string() || !is_transaction_type(type.get_ref<const std::string&>())) {
    return refuse(request, "Invalid transaction type. Must be \"income\" or \"expense\"");
  }
  const auto ids = parse_transaction_ids(body["ids"]);
  if (!ids) return refuse(request, kInvalidIds);
  const std::string value = type.get<std::string>();
  const RowsChanged changed = bulk_update_type(session, *ids, value);
  if (!changed.refusals.empty()) return refuse(request, changed.refusals.front().message);
  const std::int64_t updated = changed.changed;
  session.commit();
  return succeed(
      {{"message", "Successfully updated " + count_text(updated) + " to type " + in_quotes(value)},
       {"updated_count", updated}});
}

// Runs a bulk handler in one unit of work: any failure rolls everything back and answers 500.
web::Handler bulk_endpoint(core::AppContext& context, std::string log_prefix, BulkHandler handler) {
  // The prefix and the handler are captured by copy, because the parameters are gone by the time a
  // request arrives. The context is captured by reference and must outlive the route.
  return context.login.login_required([&context, log_prefix, handler](web::Request& request) {
    // Declared outside the try block so that the catch block can still roll it back.
    db::Session session(context.database);
    try {
      // A refusal is an ordinary return value and does not pass through the rollback below. A
      // handler must therefore not commit before its last possible refusal.
      return handler(session, request);
    } catch (const std::exception& error) {
      session.rollback();
      base::log::error(log_prefix + error.what());
      return refuse(request, error.what(), 500);
    }
  });
}

}  // namespace

// Every route goes through bulk_endpoint and so gets the login check, the session and the error
// handling. The prefixes end in a colon and a space because the exception text is appended
// directly.
void register_bulk_edit_routes(core::AppContext& context, web::RouteGroup& transactions) {
  transactions.add("/bulk-delete", {"POST"}, "bulk_delete",
                   bulk_endpoint(context, "Bulk delete error: ", bulk_delete_route));
  transactions.add("/bulk-relabel-account", {"POST"}, "bulk_relabel_account",
                   bulk_endpoint(context, "Bulk relabel account error: ", bulk_relabel_route));
  transactions.add("/bulk-update-category", {"POST"}, "bulk_update_category",
                   bulk_endpoint(context, "Bulk update category error: ", bulk_category_route));
  transactions.add("/bulk-update-type", {"POST"}, "bulk_update_type",
                   bulk_endpoint(context, "Bulk update type error: ", bulk_type_route));
}

}  // namespace ledger
