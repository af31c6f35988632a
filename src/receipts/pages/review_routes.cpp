// The pages after an upload: attach to a candidate (match), create a new expense (review),
// keep the text in a transaction's notes; the list of transactions with items, one
// transaction's items as JSON, the notes dialog's search and the phone captures' review mark.

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "ledger/editing/transaction_forms.h"
#include "ledger/transaction_writes.h"
#include "receipts/capture/capture_relay.h"
#include "receipts/item_records.h"
#include "receipts/pages/page_routes.h"
#include "receipts/pages/page_support.h"
#include "receipts/pages/receipt_review.h"
#include "receipts/pages/receipt_upload.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/session.h"

namespace receipts {

namespace {

using Json = nlohmann::json;

// A count for a template part that is left out at zero.
Json count_or_absent(std::int64_t count) {
  return count > 0 ? Json(count) : Json();
}

const char* const kNoReceipt = "No receipt data found. Please upload a receipt first.";

std::string url(const web::Request& request, std::string_view endpoint,
                const web::Params& params = {}) {
  return request.url_for(endpoint, params);
}

std::string edit_page(const web::Request& request, std::int64_t id) {
  return url(request, "transactions.edit", {{"id", std::to_string(id)}});
}

// Called only after a commit, so a failed save leaves the upload in the session for another try.
// Attaching and saving to notes also drop the candidates; creating an expense on the review page
// keeps them.
void forget_receipt(web::Request& request, bool with_candidates) {
  request.session().erase("receipt_data");
  if (with_candidates) request.session().erase("matching_transactions");
}

// The receipt's total, item prices and quantities ("1", not "1.0"), as the person reads them.
Json with_money_texts(Json receipt_data, const core::MoneyFormat& money) {
  // Works on its own copy, so the added texts never reach the session. A missing key reads as null
  // here, because the non-const lookup creates it.
  receipt_data["total_text"] = money(money_of(receipt_data["total"]));
  if (receipt_data["items"].is_array()) {
    for (auto& item : receipt_data["items"]) {
      if (!item.is_object()) continue;
      item["total_price_text"] = money(money_of(item["total_price"]));
      // An item without a numeric quantity gets no quantity_text at all. The format writes 2.0 as
      // "2" and 1.5 as "1.5".
      if (item["quantity"].is_number()) {
        item["quantity_text"] = fmt::format("{:g}", item["quantity"].get<double>());
      }
    }
  }
  return receipt_data;
}

// The thrown refusal carries the field name, so a handler can mark the input at fault. With no
// name given, only the message is passed on.
std::int64_t whole_form_number(std::string_view text, std::string field = {}) {
  const auto value = whole_number(text);
  if (!value) throw core::FieldRefusal("'" + std::string(text) + "' is no whole number", field);
  return *value;
}

// The match page's two choices of a transaction, as their refusals mark them: the candidate
// to attach the items to, and the transaction whose notes take the text.
constexpr const char* kAttachChoice = "transaction_id";
constexpr const char* kNotesChoice = "notes_transaction_id";

// Builds the page from the session alone, without the database: the receipt, the stored candidates
// and whatever came back from a refused form. The order matters, since the refused choice is
// applied last, over the default choice made first.
web::Response match_page(core::AppContext& context, web::Request& request,
                         const Json& receipt_data) {
  // Absent or malformed candidates become an empty list, so the page still opens and
  // has_candidates is false.
  Json candidates = request.session().get("matching_transactions");
  if (!candidates.is_array()) candidates = Json::array();
  const Json preselected = request.session().get("pre_selected_transaction");
  const core::MoneyFormat money = core::money_format(context.login, request);
  // A single candidate is offered chosen: it is the one the receipt will most likely go to.
  const bool only_one = candidates.size() == 1;
  for (auto& candidate : candidates) {
    // With several candidates, only the one whose id equals the session's pre_selected_transaction
    // is marked. The type check keeps a missing value from being taken for an id.
    candidate["preselected"] =
        only_one || (preselected.is_number_integer() && candidate["id"] == preselected);
    candidate["amount_text"] = money(money_of(candidate["amount"]));
  }
  Json shown = with_money_texts(receipt_data, money);
  // A receipt read without a date shows no date and no separator before its total.
  const Json date = receipt_data.value("date", Json());
  shown["date_text"] = core::text_or_absent(date.is_string() ? date.get<std::string>() : "");
  const bool unread = receipt_data.contains("unread_reason");
  const Json store = receipt_data.value("store_name", Json(kUnknownStore));
  // The placeholder store name is replaced only when the reading also failed. An unread receipt
  // whose store is known keeps its store as the heading.
  shown["heading"] = unread && store == kUnknownStore ? Json("Nothing read yet") : store;
  // receipt_data is const here, so looking up "items" needs the key to exist; receipt_session_data
  // writes it for each reading, even an empty one.
  Json view = {{"title", "Match receipt"},
               {"receipt_data", shown},
               {"has_items", !receipt_data["items"].empty()},
               {"matching_transactions", candidates},
               {"has_candidates", !candidates.empty()},
               {"pdf_no_items_message", PDF_NO_ITEMS_MESSAGE}};
  const core::TypedForm typed =
      core::take_typed_fields(request, url(request, "receipts.match_transaction"));
  core::mark_refused(view, typed.refused);
  // The refused choice comes back chosen, in the form that was refused.
  if (const auto chosen = typed.fields.find("transaction_id")) {
    // Both forms on the page send their choice as transaction_id, so the field name can't tell
    // which one was refused. The name in the refused list can: save_text_to_notes refuses with
    // kNotesChoice, match_transaction with kAttachChoice.
    const bool notes =
        std::find(typed.refused.begin(), typed.refused.end(), kNotesChoice) != typed.refused.end();
    for (auto& candidate : view["matching_transactions"])
      candidate[notes ? "selected" : "preselected"] = candidate["id"].dump() == *chosen;
  }
  return context.web.render(request, "receipts/match.html", view);
}

// GET shows the candidates and POST attaches the receipt to one of them. The upload is taken from
// the session and not from the form, which sends only the chosen id.
web::Response match_transaction(core::AppContext& context, web::Request& request) {
  const Json receipt_data = request.session().get("receipt_data");
  if (!receipt_data.is_object()) {
    return core::flash_redirect(request, kNoReceipt, "error",
                                url(request, "receipts.upload_receipt"));
  }
  const std::string back = url(request, "receipts.match_transaction");
  if (request.method != "POST") return match_page(context, request, receipt_data);
  // Comes before the form is read or the database opened, so a stale form changes nothing.
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  const std::string chosen = request.form.get("transaction_id");
  if (chosen.empty()) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, {}, "error"),
                             "Please select a transaction to attach this receipt to.",
                             kAttachChoice);
  }
  db::Session session(context.database);
  try {
    const std::int64_t id = whole_form_number(chosen);
    // A transaction takes one set of receipt items; a second would mix with the first and repeat
    // the line numbers from 1. Nothing has been written yet, so this return needs no rollback.
    if (const auto existing = receipt_item_count(session, id); existing > 0) {
      base::log::warning("Transaction " + std::to_string(id) + " already has receipt items");
      return core::refuse_form(
          request, core::RefusalAnswer::back_to_form(back, {"transaction_id"}, "error"),
          "This transaction already has " + std::to_string(existing) +
              " receipt items attached. Please delete the existing receipt first if you want to "
              "replace it.",
          kAttachChoice);
    }
    const ReceiptResult reading = reading_from_session(receipt_data);
    // Null for a receipt without a stored file, in which case attach_receipt_items leaves the
    // transaction's image alone.
    const Json image = receipt_data.value("image_path", Json());
    attach_receipt_items(
        session, id, reading.items,
        image.is_string() ? std::optional(image.get<std::string>()) : std::nullopt);
    // Items and image path are committed together, and the upload is forgotten only after that. If
    // the commit throws, the receipt is still in the session and can be attached again.
    session.commit();
    forget_receipt(request, true);
    return core::flash_redirect(request,
                                "Receipt attached successfully! Added " +
                                    std::to_string(reading.items.size()) + " items to transaction.",
                                "success", url(request, "transactions.index"));
  } catch (const std::exception& error) {
    // Removes items already inserted when a later one failed, so no partly attached receipt
    // remains.
    session.rollback();
    base::log::error(std::string("Error attaching receipt: ") + error.what());
    return core::flash_redirect(request, std::string("Error attaching receipt: ") + error.what(),
                                "error", back);
  }
}

Json category_list(db::Session& session) {
  Json categories = Json::array();
  for (const auto& c : core::Category::get_alphabetical(session)) {
    categories.push_back({{"id", c.id}, {"name", c.name}});
  }
  return categories;
}

// The typed values a refused review form gets back. The names have to match the fields
// reviewed_transaction reads.
const std::vector<std::string> kReviewFields = {"store_name", "date", "total", "category_id",
                                                "notes"};

// The review form's transaction, not yet written.
core::Transaction reviewed_transaction(web::Request& request, const Json& receipt_data) {
  // Values from the form come first, with the stored reading as the default for store, date and
  // total. The category has no default and must be chosen. Each refusal names its field, and since
  // nothing is written here, a throw leaves the ledger as it was.
  core::Transaction t;
  const std::string date = request.form.get("date", receipt_data.value("date", ""));
  const auto day = base::parse_date(date);
  if (!day) {
    throw core::FieldRefusal("time data '" + date + "' does not match format '%Y-%m-%d'", "date");
  }
  // The form gives only a day, so the transaction is dated at that day's start.
  t.date = core::start_of_day(*day);
  const std::string total = request.form.get("total", receipt_data.value("total", "0"));
  const auto amount = core::read_money_input(total);
  if (!amount) throw core::FieldRefusal("Total: " + amount.error, "total");
  t.amount = *amount;
  t.description = request.form.get("store_name", receipt_data.value("store_name", ""));
  const std::string category = request.form.get("category_id");
  if (category.empty()) throw core::FieldRefusal("a category is required", "category_id");
  t.category_id = whole_form_number(category, "category_id");
  t.transaction_type = "expense";
  const Json image = receipt_data.value("image_path", Json());
  // Puts the uploaded file on the new transaction, so the insert stores the path and no separate
  // set_receipt_image call is needed.
  if (image.is_string()) t.receipt_image = image.get<std::string>();
  t.notes = request.form.get("notes");
  return t;
}

// The list sent by the form wins over the stored reading, so edits on the page count. A sent "[]"
// is not empty text: it means no items and does not fall back to the reading. Only a missing or
// blank field does.
std::vector<ReviewItem> reviewed_items(web::Request& request, const Json& receipt_data) {
  const auto sent = request.form.get_all("items");
  if (!sent.empty() && !sent.front().empty()) return review_items_from_json(sent.front());
  std::vector<ReviewItem> items;
  for (const auto& item : reading_from_session(receipt_data).items) {
    // A line number of 0 or less means none was read, so it is stored as absent.
    items.push_back({item, item.line_number > 0 ? std::optional(item.line_number) : std::nullopt});
  }
  return items;
}

// GET shows the reading for correction; POST writes a new expense and its items in one database
// transaction. The web session keeps the receipt until the commit has gone through, so a refused
// form can be corrected and sent again.
web::Response review_receipt(core::AppContext& context, web::Request& request) {
  Json receipt_data = request.session().get("receipt_data");
  if (!receipt_data.is_object()) {
    return core::flash_redirect(request, kNoReceipt, "error",
                                url(request, "receipts.upload_receipt"));
  }
  const std::string back = url(request, "receipts.review_receipt");
  db::Session session(context.database);
  if (request.method != "POST") {
    try {
      // Only the local copy is changed. It gives the page both keys, even when the stored reading
      // has no image path or notes.
      if (!receipt_data.contains("image_path")) receipt_data["image_path"] = Json();
      receipt_data["notes"] = "";
      Json view = {{"title", "Review receipt"},
                   {"receipt_data",
                    with_money_texts(receipt_data, core::money_format(context.login, request))},
                   {"categories", category_list(session)}};
      const core::TypedForm typed = core::take_typed_fields(request, back);
      // Runs after the view is filled, because it works on the entries already in it: the
      // receipt's fields and the category list.
      core::show_typed(view["receipt_data"], typed.fields);
      core::choose_typed(view["categories"], typed.fields, "category_id", "id");
      core::mark_refused(view, typed.refused);
      return context.web.render(request, "receipts/review.html", view);
    } catch (const std::exception& error) {
      return core::flash_redirect(request,
                                  std::string("Error loading review page: ") + error.what(),
                                  "error", url(request, "receipts.upload_receipt"));
    }
  }
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  try {
    // The transaction and the items are both read before the first write, so malformed item JSON
    // is refused before a transaction exists.
    core::Transaction t = reviewed_transaction(request, receipt_data);
    const auto items = reviewed_items(request, receipt_data);
    // An empty list means the transaction was accepted. Otherwise the first refusal supplies both
    // the message and the field to mark. The items have to wait for this call, since they need
    // t.id.
    if (const auto refused = ledger::add_transaction(session, t); !refused.empty()) {
      session.rollback();
      return core::refuse_form(
          request, core::RefusalAnswer::back_to_form(back, kReviewFields, "error"),
          "Error saving receipt: " + refused.front().message, refused.front().field);
    }
    for (const auto& review : items)
      insert_receipt_item(session, t.id, review.item, review.line_number);
    session.commit();
    forget_receipt(request, false);
    // Nothing read is said as such: the picture is kept, but no line came from it.
    const std::string saved =
        items.empty() ? "Receipt saved with its picture. The transaction has no item lines: "
                        "nothing was read from the receipt."
                      : "Receipt saved successfully! Transaction created with " +
                            std::to_string(items.size()) + " items.";
    return core::flash_redirect(request, saved, "success", url(request, "transactions.index"));
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error saving receipt: ") + error.what());
    // Goes back with the typed fields, so the person corrects one value and need not enter the
    // rest again. The field to mark is taken from the exception.
    return core::refuse_form(
        request, core::RefusalAnswer::back_to_form(back, kReviewFields, "error"),
        std::string("Error saving receipt: ") + error.what(), core::refused_field(error));
  }
}

// The upload this browser has not yet attached or saved (nothing read from it, or not yet
// matched): the list offers it again, so a picture is never lost from sight.
Json pending_upload(web::Request& request) {
  const Json receipt_data = request.session().get("receipt_data");
  // nullptr becomes JSON null, which tells the page that no upload is waiting.
  if (!receipt_data.is_object()) return nullptr;
  const Json image = receipt_data.value("image_path", Json());
  const Json unread = receipt_data.value("unread_reason", Json());
  // A missing image or reason is no error: the image becomes null, and unread is true only when
  // the stored reason is text.
  return {{"match_url", url(request, "receipts.match_transaction")},
          {"image_path", image.is_string() ? image : Json()},
          {"unread", unread.is_string()}};
}

// A stored receipt the list can show as a picture (not a PDF or an e-mail).
bool is_picture(const std::string& path) {
  return web::mime_type_for(path).starts_with("image/");
}

// Works in two steps: attached_transaction_ids collects the ids, then one query loads those rows
// with their counts. An exception on the way ends in a redirect to the transaction list with the
// message.
web::Response view_all_receipts(core::AppContext& context, web::Request& request) {
  try {
    db::Session session(context.database);
    const core::MoneyFormat money = core::money_format(context.login, request);
    const auto ids = attached_transaction_ids(session);
    Json transactions = Json::array();
    const Json id_list(std::vector<std::int64_t>(ids.begin(), ids.end()));
    // The counts are subqueries because joining both tables would multiply rows: 2 items and 3
    // bill lines would count as 6. json_each unpacks the ids from a single bound value, such as
    // "[3,8]", so the statement stays the same for any number of ids; "[]" gives no rows.
    db::Statement rows = session.query(
        "SELECT t.id, t.description, t.amount, t.date, t.receipt_image, t.receipt_reviewed, "
        "(SELECT COUNT(*) FROM receipt_items r WHERE r.transaction_id = t.id), "
        "(SELECT COUNT(*) FROM bill_items b WHERE b.transaction_id = t.id) "
        "FROM \"transaction\" t WHERE t.id IN (SELECT value FROM json_each(?)) "
        "ORDER BY t.date DESC, t.id DESC",
        id_list.dump());
    while (rows.step()) {
      const std::int64_t id = rows.get_int(0);
      transactions.push_back({{"id", id},
                              {"description", rows.get_text(1)},
                              {"amount_text", money(rows.get_money(2))},
                              {"date", base::format_date(core::day_of(*rows.get_datetime(3)))},
                              {"receipt_image", core::text_or_absent(rows.get_text(4))},
                              {"picture", is_picture(rows.get_text(4))},
                              {"needs_review", !rows.get_bool(5)},
                              {"receipt_items_count", count_or_absent(rows.get_int(6))},
                              {"bill_items_count", count_or_absent(rows.get_int(7))},
                              {"edit_url", edit_page(request, id)}});
    }
    return context.web.render(request, "receipts/view_all.html",
                              {{"title", "Receipts and bills"},
                               {"transactions", transactions},
                               {"count", ids.size()},
                               {"pending_upload", pending_upload(request)},
                               {"has_transactions", !transactions.empty()},
                               {"relay_configured", capture_relay_configured(context.config)}});
  } catch (const std::exception& error) {
    return core::flash_redirect(request,
                                std::string("Error loading attached items: ") + error.what(),
                                "error", url(request, "transactions.index"));
  }
}

// Answers with JSON, not a page. Money goes out as text, which keeps cents exact where a JSON
// number could be read as a binary fraction.
web::Response view_receipt_items(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto t = core::Transaction::find(session, request.int_arg("transaction_id"));
  // The lines below dereference t, so they rely on abort not returning.
  if (!t) web::abort(404);
  Json items = Json::array();
  for (const auto& item : ReceiptItem::load_for(session, t->id)) {
    items.push_back({{"id", item.id},
                     {"item_name", item.item_name},
                     {"quantity", item.quantity.value_or(1.0)},
                     {"total_price", item.total_price.to_cents_string()},
                     {"line_number", item.line_number ? Json(*item.line_number) : Json()}});
  }
  return web::Response::json({{"transaction_id", t->id},
                              {"store_name", t->description.value_or("")},
                              {"date", base::format_date(core::day_of(t->date))},
                              {"total", t->amount.to_cents_string()},
                              {"image_path", t->receipt_image ? Json(*t->receipt_image) : Json()},
                              {"items", items}});
}

web::Response delete_receipt(core::AppContext& context, web::Request& request) {
  // Worked out first because each way out, refused, failed or done, returns to this page. Without
  // a usable Referer it is the list of receipts.
  const std::string back = referrer_or(request, url(request, "receipts.view_all_receipts"));
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  db::Session session(context.database);
  try {
    const std::int64_t id = request.int_arg("transaction_id");
    // Without this check an unknown id would match no rows and be reported as a successful removal
    // of 0 items.
    if (!core::Transaction::find(session, id)) {
      throw std::out_of_range("no transaction has the id " + std::to_string(id));
    }
    const auto removed = session.execute("DELETE FROM receipt_items WHERE transaction_id = ?", id);
    // Clears the path in the same commit as the items. If it stayed, attached_transaction_ids
    // would go on listing the transaction. Bill lines are not touched, so a transaction that has
    // them stays in the list.
    ledger::set_receipt_image(session, id, std::nullopt);
    session.commit();
    return core::flash_redirect(
        request,
        "Successfully deleted " + std::to_string(removed) + " receipt items from transaction.",
        "success", back);
  } catch (const std::exception& error) {
    session.rollback();
    return core::flash_redirect(request, std::string("Error deleting receipt: ") + error.what(),
                                "error", back);
  }
}

web::Response search_transactions(core::AppContext& context, web::Request& request) {
  try {
    if (!request.is_json()) throw std::invalid_argument("the body is not JSON");
    const Json& body = request.json();
    if (!body.is_object()) throw std::invalid_argument("the body is not a JSON object");
    // Lower-cased because search_recent_transactions compares with lower-cased descriptions. A
    // missing search_term reads as "", while one that is not text throws and ends in the handler
    // below.
    const std::string term = base::to_lower(base::trim(body.value("search_term", std::string())));
    // Fewer than two characters would match nearly everything, so the answer is an empty list and
    // not an error. The count is of characters: "é" is one, though it takes two bytes.
    if (base::utf8_length(term) < 2) return web::Response::json({{"transactions", Json::array()}});
    db::Session session(context.database);
    return web::Response::json(
        {{"transactions",
          search_recent_transactions(session, term, core::money_format(context.login, request))}});
  } catch (const std::exception& error) {
    base::log::error(std::string("Transaction search failed: ") + error.what());
    // The caller gets a fixed message; the details go only to the log.
    return web::Response::json({{"error", "Search failed"}}, 500);
  }
}

// Has two outcomes, chosen by the stored reading and not by the form. A reading with items is
// attached as in match_transaction, and the posted text is not used. Only a reading without items
// has its text cleaned and added to the notes. Each path commits once, and both then forget the
// upload and open the transaction's edit page.
web::Response save_text_to_notes(core::AppContext& context, web::Request& request) {
  const std::string upload = url(request, "receipts.upload_receipt");
  if (auto refused = core::refuse_stale_form(request, upload)) return std::move(*refused);
  const std::string chosen = request.form.get("transaction_id");
  if (chosen.empty()) {
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(upload, {}, "error"),
                             "Missing transaction selection");
  }
  db::Session session(context.database);
  try {
    const std::int64_t id = whole_form_number(chosen);
    auto t = core::Transaction::find(session, id);
    if (!t) throw std::out_of_range("no transaction has the id " + std::to_string(id));
    const Json receipt_data = request.session().get("receipt_data");
    const ReceiptResult reading = reading_from_session(receipt_data);
    if (!reading.items.empty()) {
      if (const auto existing = receipt_item_count(session, id); existing > 0) {
        // Returns to the match page, where the choice was made, and names kNotesChoice so that
        // match_page marks the notes form and not the attach form.
        return core::refuse_form(
            request,
            core::RefusalAnswer::back_to_form(url(request, "receipts.match_transaction"),
                                              {"transaction_id"}, "error"),
            "This transaction already has " + std::to_string(existing) +
                " receipt items. Delete them first if you want to replace.",
            kNotesChoice);
      }
      const Json image = receipt_data.value("image_path", Json());
      attach_receipt_items(
          session, id, reading.items,
          image.is_string() ? std::optional(image.get<std::string>()) : std::nullopt);
      session.commit();
      web::flash(request,
                 "Successfully attached " + std::to_string(reading.items.size()) +
                     " receipt items to transaction!",
                 "success");
    } else {
      const std::string text = request.form.get("receipt_text");
      if (text.empty())
        return core::flash_redirect(request, "No receipt data available to save", "error", upload);
      // Cleaning can fall back to the raw first lines, so text of nothing but noise still leaves
      // something in the notes. Existing notes are kept in front.
      t->notes = notes_with_receipt_text(t->notes, clean_receipt_text_for_notes(text),
                                         request.form.get("receipt_info"));
      // As with add_transaction, an empty list means accepted, and the first refusal is the one
      // shown.
      if (const auto refused = ledger::edit_transaction(session, *t); !refused.empty()) {
        session.rollback();
        return core::refuse_form(request, core::RefusalAnswer::back_to_form(upload, {}, "error"),
                                 "Error saving text to notes: " + refused.front().message);
      }
      session.commit();
      web::flash(request,
                 "Receipt text saved to notes! The AI chatbot can now analyze this content.",
                 "success");
    }
    // Reached only after a commit on either path; the refusals and errors above return earlier and
    // keep the upload.
    forget_receipt(request, true);
    return web::Response::redirect(edit_page(request, id));
  } catch (const std::exception& error) {
    session.rollback();
    return core::flash_redirect(request, std::string("Error saving text to notes: ") + error.what(),
                                "error", upload);
  }
}

// Called by a script, so each answer is meant for one and none is a redirect to a page. An unknown
// id takes the same way as other failures: rollback, then status 500 with the error text.
web::Response mark_receipt_reviewed(core::AppContext& context, web::Request& request) {
  if (!request.is_json()) {
    return core::refuse_form(request, core::RefusalAnswer::to_script(),
                             "The request must be sent as JSON.");
  }
  db::Session session(context.database);
  try {
    const std::int64_t id = request.int_arg("transaction_id");
    // False means no transaction has this id. It is turned into an exception so that the handler
    // below does the rollback and the answer.
    if (!ledger::mark_receipt_reviewed(session, id)) {
      throw std::out_of_range("no transaction has the id " + std::to_string(id));
    }
    session.commit();
    return web::Response::json({{"success", true}});
  } catch (const std::exception& error) {
    session.rollback();
    return web::Response::json({{"success", false}, {"error", error.what()}}, 500);
  }
}

web::Response receipts_home(core::AppContext&, web::Request& request) {
  return web::Response::redirect(url(request, "receipts.view_all_receipts"));
}

}  // namespace

// The endpoint names here are the ones the handlers pass to url() with "receipts." in front, so
// renaming one means changing those calls too. In the same way the name inside <int:...> must stay
// transaction_id, which the handlers read with int_arg. Pages that only change data accept POST
// alone; match and review take both methods and branch on it themselves.
void register_review_routes(core::AppContext& context, web::RouteGroup& receipts) {
  add_page(context, receipts, "/", {"GET"}, "index", receipts_home);
  add_page(context, receipts, "/match", {"GET", "POST"}, "match_transaction", match_transaction);
  add_page(context, receipts, "/review", {"GET", "POST"}, "review_receipt", review_receipt);
  add_page(context, receipts, "/all", {"GET"}, "view_all_receipts", view_all_receipts);
  add_page(context, receipts, "/view/<int:transaction_id>", {"GET"}, "view_receipt_items",
           view_receipt_items);
  add_page(context, receipts, "/delete/<int:transaction_id>", {"POST"}, "delete_receipt",
           delete_receipt);
  add_page(context, receipts, "/search_transactions", {"POST"}, "search_transactions",
           search_transactions);
  add_page(context, receipts, "/save_text_to_notes", {"POST"}, "save_text_to_notes",
           save_text_to_notes);
  add_page(context, receipts, "/mark-reviewed/<int:transaction_id>", {"POST"},
           "mark_receipt_reviewed", mark_receipt_reviewed);
}

}  // namespace receipts
