// Single receipt items and bill lines from a transaction's edit page, all bill lines at once,
// and the old bill addresses that now lead to the receipt pages.

#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/transaction_writes.h"
#include "receipts/pages/item_lines.h"
#include "receipts/pages/page_routes.h"
#include "receipts/pages/page_support.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace receipts {

namespace {

std::string transaction_edit_page(const web::Request& request, std::int64_t transaction_id) {
  return request.url_for("transactions.edit", {{"id", std::to_string(transaction_id)}});
}

std::string ledger(const web::Request& request) {
  return request.url_for("transactions.index");
}

// Where a change to a stored line returns: the page the post came from, else the line's
// transaction, or the ledger when no line has the address's id.
std::string back_from_line(const web::Request& request, const std::optional<StoredLine>& stored) {
  return referrer_or(
      request, stored ? transaction_edit_page(request, stored->transaction_id) : ledger(request));
}

// Commits one change to the lines and flashes what `change` says it did; a failure is rolled
// back, logged and flashed as "Error <doing> item: ...".
template <class Change>
web::Response commit_line_change(web::Request& request, db::Session& session,
                                 const std::string& back, const char* doing, Change change) {
  // The change writes through the session without committing and returns the text to flash. That
  // text is used after the commit has succeeded, so a success message is not shown for a change
  // that was not stored.
  try {
    const std::string done = change();
    session.commit();
    return core::flash_redirect(request, done, "success", back);
  } catch (const std::exception& error) {
    session.rollback();
    const std::string message = std::string("Error ") + doing + " item: " + error.what();
    base::log::error(message);
    return core::flash_redirect(request, message, "error", back);
  }
}

// A refused line goes back to the page it came from; the transaction's edit page shows the
// line (the add form is line 0 there) as typed, with the refused field marked.
web::Response refuse_line(web::Request& request, const LineKind& kind,
                          const core::FieldRefusal& refusal, std::int64_t transaction_id,
                          std::int64_t line_id, const std::string& back) {
  // These are the fields whose typed values go back with the refusal: item_name, price and
  // quantity for a receipt item, or line_description, amount and item_category for a bill line.
  std::vector<std::string> typed = {kind.name_field, kind.money_field};
  if (kind.has_quantity) typed.push_back("quantity");
  if (kind.has_category) typed.push_back("item_category");
  const auto answer =
      core::RefusalAnswer::back_to_form(transaction_edit_page(request, transaction_id),
                                        std::move(typed), "error")
          .landing_on(back);
  // The field name is combined with the line id because the edit page holds several lines with the
  // same fields, and the mark must land on the right one.
  return core::refuse_form(request, answer, refusal.what(),
                           core::row_field(refusal.field(), line_id));
}

web::Response add_line_route(core::AppContext& context, web::Request& request,
                             const LineKind& kind) {
  const std::int64_t transaction_id = request.int_arg("transaction_id");
  const std::string back = referrer_or(request, transaction_edit_page(request, transaction_id));
  // The stale-form check and the reading of the form both come before the session is opened, so a
  // refused post writes nothing.
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  auto form = read_line_form(kind, request.form);
  if (auto* refusal = std::get_if<core::FieldRefusal>(&form))
    return refuse_line(request, kind, *refusal, transaction_id, 0, back);
  // The refusal case has returned above, so the variant holds a LineForm here and std::get cannot
  // throw.
  const LineForm& line = std::get<LineForm>(form);
  db::Session session(context.database);
  // The lambda captures locals by reference, which works because commit_line_change runs it before
  // returning. An unknown transaction makes add_line throw, and the user sees, for id 7, "Error
  // adding item: no transaction has the id 7".
  return commit_line_change(request, session, back, "adding", [&] {
    add_line(session, kind, transaction_id, line);
    return "Added item: " + money_note(line);
  });
}

web::Response edit_line_route(core::AppContext& context, web::Request& request,
                              const LineKind& kind) {
  db::Session session(context.database);
  // The line is looked up before the form is checked because the return address, needed even for a
  // stale form, may depend on the line's transaction.
  const auto stored = find_line(session, kind, request.int_arg("item_id"));
  const std::string back = back_from_line(request, stored);
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  auto form = read_line_form(kind, request.form);
  if (auto* refusal = std::get_if<core::FieldRefusal>(&form)) {
    // Without a stored line there is no transaction page to go back to and no row to mark, so the
    // refusal carries just its text and no typed values.
    if (!stored) {
      return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, {}, "error"),
                               refusal->what());
    }
    return refuse_line(request, kind, *refusal, stored->transaction_id, stored->id, back);
  }
  const LineForm& line = std::get<LineForm>(form);
  return commit_line_change(request, session, back, "editing", [&] {
    // Thrown inside the change, so that a missing line takes the same path of rollback, log entry
    // and flash as other failures.
    if (!stored) throw std::out_of_range("no item has that id");
    update_line(session, kind, stored->id, line);
    // The stored name was read before the update, so the message can show both: renaming "Milk" to
    // "Oat milk" at 3.50 starts with "Updated item: Milk" and ends with "Oat milk ($3.50)".
    return "Updated item: " + stored->name + " \xE2\x86\x92 " + money_note(line);
  });
}

web::Response delete_line_route(core::AppContext& context, web::Request& request,
                                const LineKind& kind) {
  db::Session session(context.database);
  // This lookup also keeps the name for the flash text, which is built after the row is gone.
  const auto stored = find_line(session, kind, request.int_arg("item_id"));
  const std::string back = back_from_line(request, stored);
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  return commit_line_change(request, session, back, "deleting", [&] {
    if (!stored) throw std::out_of_range("no item has that id");
    delete_line(session, kind, stored->id);
    return "Deleted item: " + stored->name;
  });
}

// The handlers of one kind of line, as the route table takes them.
template <const LineKind& kind>
web::Response add_line_of_kind(core::AppContext& c, web::Request& r) {
  // PageHandler is a plain function pointer and cannot carry a captured kind, so the kind is a
  // template argument and each one gets a function of its own.
  return add_line_route(c, r, kind);
}
template <const LineKind& kind>
web::Response edit_line_of_kind(core::AppContext& c, web::Request& r) {
  return edit_line_route(c, r, kind);
}
template <const LineKind& kind>
web::Response delete_line_of_kind(core::AppContext& c, web::Request& r) {
  return delete_line_route(c, r, kind);
}

// A stored bill document is removed only when it lies inside the static folder.
void remove_bill_document(const std::filesystem::path& static_folder, const std::string& stored) {
  const std::filesystem::path relative(stored);
  // An absolute path must be refused before the join below, because the / operator of
  // std::filesystem::path drops the left side when the right side is absolute: "static" /
  // "/tmp/a.pdf" gives "/tmp/a.pdf".
  if (relative.empty() || relative.is_absolute()) return;
  for (const auto& part : relative) {
    // Refuses a ".." part anywhere, even where the path would end up inside the folder, as in
    // "bills/../a.pdf".
    if (part == "..") return;
  }
  const std::filesystem::path file = static_folder / relative;
  if (!base::is_inside(static_folder, file)) return;
  std::error_code error;
  // The error_code overloads report file-system errors without throwing, so a document that cannot
  // be removed is logged and delete_bill still goes on to clear its reference.
  if (std::filesystem::is_regular_file(file, error) && !std::filesystem::remove(file, error)) {
    base::log::error("Error deleting bill file: " + error.message());
  } else if (error) {
    base::log::error("Error deleting bill file: " + error.message());
  }
}

web::Response delete_bill(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  auto t = core::Transaction::find(session, request.int_arg("transaction_id"));
  // The lines below dereference t, so they rely on abort not returning.
  if (!t) web::abort(404);
  const std::string back = transaction_edit_page(request, t->id);
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  // Asks just whether a bill line exists. With none, the handler stops here, and neither the
  // document nor its reference on the transaction is touched.
  if (!session.scalar_int("SELECT 1 FROM bill_items WHERE transaction_id = ? LIMIT 1", t->id)) {
    return core::flash_redirect(request, "No bill items attached to this transaction", "warning",
                                back);
  }
  session.execute("DELETE FROM bill_items WHERE transaction_id = ?", t->id);
  // The path comes from the transaction as loaded above, so it is still at hand when the stored
  // reference is cleared further down. A null or empty path means there is no file to remove.
  if (t->bill_document && !t->bill_document->empty()) {
    remove_bill_document(context.web.options().static_folder, *t->bill_document);
  }
  ledger::clear_bill_document(session, t->id);
  session.commit();
  return core::flash_redirect(request, "Bill items deleted successfully", "success", back);
}

web::Response upload_bill(core::AppContext&, web::Request& request) {
  web::Params params;
  // The transaction id is carried over when the old address had one, so that the upload page can
  // still be tied to that transaction; other query arguments are dropped.
  if (request.args.contains("transaction_id")) {
    params.add("transaction_id", request.args.get("transaction_id"));
  }
  return web::Response::redirect(request.url_for("receipts.upload_receipt", params));
}

web::Response review_bill(core::AppContext&, web::Request& request) {
  return web::Response::redirect(request.url_for("receipts.review_receipt"));
}

web::Response view_all_bills(core::AppContext&, web::Request& request) {
  return web::Response::redirect(request.url_for("receipts.view_all_receipts"));
}

}  // namespace

// The placeholder names in the rules, item_id and transaction_id, must match the names the
// handlers pass to int_arg. Both groups use the same three line handlers, each bound to its own
// kind. Rules that change data accept POST alone, so merely following a link cannot delete a line.
void register_item_routes(core::AppContext& context, web::RouteGroup& receipts,
                          web::RouteGroup& bills) {
  add_page(context, receipts, "/item/delete/<int:item_id>", {"POST"}, "delete_receipt_item",
           delete_line_of_kind<RECEIPT_ITEM>);
  add_page(context, receipts, "/item/add/<int:transaction_id>", {"POST"}, "add_receipt_item",
           add_line_of_kind<RECEIPT_ITEM>);
  add_page(context, receipts, "/item/edit/<int:item_id>", {"POST"}, "edit_receipt_item",
           edit_line_of_kind<RECEIPT_ITEM>);

  // The upload, review and list rules in this group just redirect, while the delete, add and edit
  // rules below them do their own work.
  add_page(context, bills, "/upload", {"GET", "POST"}, "upload_bill", upload_bill);
  add_page(context, bills, "/review", {"GET", "POST"}, "review_bill", review_bill);
  add_page(context, bills, "/all", {"GET"}, "view_all", view_all_bills);
  add_page(context, bills, "/delete/<int:transaction_id>", {"POST"}, "delete_bill", delete_bill);
  add_page(context, bills, "/item/delete/<int:item_id>", {"POST"}, "delete_bill_item",
           delete_line_of_kind<BILL_LINE>);
  add_page(context, bills, "/item/add/<int:transaction_id>", {"POST"}, "add_bill_item",
           add_line_of_kind<BILL_LINE>);
  add_page(context, bills, "/item/edit/<int:item_id>", {"POST"}, "edit_bill_item",
           edit_line_of_kind<BILL_LINE>);
}

}  // namespace receipts
