// GET and POST /receipts/upload: the page with the fair-use figures, and one receipt read by
// its kind, counted, kept in the session with its candidate transactions.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "core/settings/config.h"
#include "db/session.h"
#include "ledger/editing/transaction_forms.h"
#include "receipts/pages/page_routes.h"
#include "receipts/pages/page_support.h"
#include "receipts/pages/receipt_upload.h"
#include "receipts/reading/email_receipt.h"
#include "receipts/reading/pdf_receipt_reader.h"
#include "receipts/reading/receipt_ocr.h"
#include "receipts/reading/text_receipt.h"
#include "receipts/receipt_files.h"
#include "receipts/usage_tracking.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/session.h"

namespace receipts {

namespace {

using Json = nlohmann::json;

// A refusal or failure the person is told about on the upload page.
struct UploadRefusal {
  std::string message;
};

// The form and the file refusals all use this address, so the fields a refusal keeps are looked up
// on the next GET under the same page they were sent back to.
std::string upload_page(const web::Request& request) {
  return request.url_for("receipts.upload_receipt");
}

// A period that has not started yet is written as JSON null, so the template gets the key either
// way.
Json usage_json(const UsageStats& stats) {
  return {{"receipts_used", stats.receipts_used},
          {"receipts_remaining", stats.receipts_remaining},
          {"receipts_limit", stats.receipts_limit},
          {"chats_used", stats.chats_used},
          {"chats_remaining", stats.chats_remaining},
          {"chats_limit", stats.chats_limit},
          {"period_start", stats.period_start ? Json(*stats.period_start) : Json()}};
}

// Builds the GET view from three sources: the categories in alphabetical order, what an earlier
// refusal left behind, and the usage figures of the signed-in person.
web::Response upload_form(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Json categories = Json::array();
  for (const auto& c : core::Category::get_alphabetical(session)) {
    categories.push_back({{"id", c.id}, {"name", c.name}});
  }
  // A refused upload for a transaction comes back still for that transaction.
  const core::TypedForm typed = core::take_typed_fields(request, upload_page(request));
  // The field kept from a refused upload wins; the query parameter is only its default, used on a
  // first visit from a transaction's page. Text that is not a whole number leaves the id empty,
  // and the view then carries null.
  const auto transaction_id =
      whole_number(typed.fields.get("transaction_id", request.args.get("transaction_id")));
  const UsageStats stats = get_usage_stats(session, signed_in_user_id(context, request));
  Json view = {{"title", "Upload receipt"},
               {"categories", categories},
               {"transaction_id", transaction_id ? Json(*transaction_id) : Json()},
               {"usage_stats", usage_json(stats)}};
  core::mark_refused(view, typed.refused);
  return context.web.render(request, "receipts/upload.html", view);
}

// A refused upload comes back for the same transaction. A missing file, or one of a kind not
// taken, marks the file field; a file that could not be read is told of by the message alone.
web::Response refuse_file(web::Request& request, std::string message) {
  return core::refuse_form(
      request, core::RefusalAnswer::back_to_form(upload_page(request), {"transaction_id"}, "error"),
      std::move(message), "receipt_image");
}
web::Response refuse_unread(web::Request& request, std::string message) {
  return core::refuse_form(
      request, core::RefusalAnswer::back_to_form(upload_page(request), {"transaction_id"}, "error"),
      std::move(message));
}

// What read_by_kind hands on. image_path is the stored name and is empty for e-mail and text
// receipts, which are read from memory and not saved here. is_pdf separates the two stored kinds,
// since only a picture gets the advice of unread_reason.
struct Reading {
  ReceiptResult result;
  std::optional<std::string> image_path;
  bool is_pdf = false;
};

constexpr std::string_view kTypeItInstead =
    "type the details yourself with \"Create a new transaction\"; the picture stays with it.";

// Why a picture gave nothing, and what the person can do instead.
std::string why_nothing_was_read(const ReceiptResult& result, const ReceiptAiSettings& settings) {
  const std::string lead = "Nothing was read from this receipt: ";
  // A failed service is told apart from a picture without content by this one warning, compared
  // whole, so the reader that adds it and this check must share the constant.
  const bool failed = std::find(result.warnings.begin(), result.warnings.end(), kAiFailedWarning) !=
                      result.warnings.end();
  // Without a key only the cloud proxy is left, and its failure means the same to the person.
  if (failed && !settings.any_key()) {
    return lead +
           "no AI service is set up to read receipt pictures. Add an API key "
           "(ANTHROPIC_API_KEY, OPENAI_API_KEY or GEMINI_API_KEY) to the .env file and restart, "
           "or " +
           std::string(kTypeItInstead);
  }
  // Some key is set by now, so the setup advice would be misleading; the service's own reason is
  // passed on instead.
  if (failed) {
    constexpr std::string_view kPrefix = "AI extraction failed: ";
    std::string_view reason = result.raw_text;
    // The prefix would repeat what the sentence already says: "AI extraction failed: timeout" ends
    // up as "the AI service failed (timeout)". Text without the prefix is quoted whole.
    if (reason.starts_with(kPrefix)) reason.remove_prefix(kPrefix.size());
    return lead + "the AI service failed (" + std::string(reason) + "). Try again later, or " +
           std::string(kTypeItInstead);
  }
  return lead + "no items or total could be found in the picture. Try a sharper, well-lit photo, " +
         "or " + std::string(kTypeItInstead);
}

// The extension picks the reader. E-mail and text are parsed straight from the uploaded bytes,
// while a PDF or picture is saved first and read from its stored path. An UploadRefusal thrown
// here is shown to the person word for word by upload_post; other exceptions get a general message
// there.
Reading read_by_kind(core::AppContext& context, web::Request& request, db::Session& session,
                     const web::UploadedFile& file, std::int64_t user_id) {
  const std::string extension = receipt_extension(file.filename);
  if (extension == "eml") {
    auto parsed = parse_albertsons_receipt_bytes(file.content);
    if (!parsed) {
      throw UploadRefusal{
          "Could not parse receipt from email. Please try uploading a screenshot instead."};
    }
    return {std::move(*parsed), std::nullopt, false};
  }
  if (extension == "txt") {
    auto parsed = parse_smiths_receipt_bytes(file.content);
    if (!parsed) throw UploadRefusal{"Could not parse receipt from text file."};
    return {std::move(*parsed), std::nullopt, false};
  }
  const auto settings = ReceiptAiSettings::from_config(context.config);
  const auto preferences = session_ai_preferences(request);
  const std::string stored = save_receipt_image(context.config, file.filename, file.content);
  const auto path = ledger::receipt_path(context.config.get_string("UPLOAD_FOLDER"), stored);
  // Thrown as a plain runtime_error and not as an UploadRefusal, so this text goes to the log and
  // the person sees only the general message.
  if (!path) throw std::runtime_error("the stored receipt is outside the upload folder");
  if (extension == "pdf") {
    // The reader's error may hold technical detail, so it is logged here and replaced by a refusal
    // that suggests another format.
    try {
      return {read_pdf_receipt(session, *path, file.filename, settings, preferences), stored, true};
    } catch (const std::exception& error) {
      base::log::error(std::string("Error reading PDF receipt: ") + error.what());
      throw UploadRefusal{"Could not read PDF file. Try uploading as image or .txt file."};
    }
  }
  // Whatever is neither e-mail, text nor PDF is treated as a picture, so a new kind let through by
  // allowed_file needs its own branch above.
  return {process_receipt_image(session, *path, settings, preferences, user_id, file.content),
          stored, false};
}

// For a picture that gave nothing: why, and what the person can do instead; empty otherwise.
std::string unread_reason(core::AppContext& context, const Reading& reading) {
  // Both tests are needed: a missing path rules out e-mail and text, and is_pdf rules out the PDF,
  // which has a stored path too.
  const bool picture = reading.image_path && !reading.is_pdf;
  if (!picture || reading.result.usable()) return {};
  return why_nothing_was_read(reading.result, ReceiptAiSettings::from_config(context.config));
}

// Three items give "Receipt processed! Found 3 items. ", with the trailing space there because
// to_match_page appends its message directly. The data must already hold "items", as a const Json
// cannot add a missing key on lookup.
std::string items_found(const Json& receipt_data) {
  return "Receipt processed! Found " + std::to_string(receipt_data["items"].size()) + " items. ";
}

// Flashes one message and redirects. A PDF without items comes first, then a picture that gave
// nothing; in both cases the caller's message and category are ignored, because a count of items
// found would contradict the warning.
web::Response to_match_page(web::Request& request, const Json& receipt_data,
                            const std::string& message, const std::string& category) {
  if (receipt_data["pdf_no_items"].get<bool>()) {
    web::flash(request, PDF_NO_ITEMS_MESSAGE, "warning");
  } else if (receipt_data.contains("unread_reason")) {
    web::flash(request, receipt_data["unread_reason"].get<std::string>(), "warning");
  } else {
    web::flash(request, items_found(receipt_data) + message, category);
  }
  return web::Response::redirect(request.url_for("receipts.match_transaction"));
}

// Reads the file, counts it, and fills the session that the match page is redirected to. The order
// matters: a refusal thrown while reading leaves both the usage count and the session's earlier
// receipt as they were.
web::Response read_upload(core::AppContext& context, web::Request& request, db::Session& session,
                          const web::UploadedFile& file, std::int64_t user_id) {
  const Reading reading = read_by_kind(context, request, session, file, user_id);
  // An unset from_cache counts as a fresh reading, so only a result that says it came from the
  // cache is free.
  if (!reading.result.from_cache.value_or(false)) increment_receipt_usage(session, user_id);
  Json receipt_data = receipt_session_data(reading.result, reading.image_path, reading.is_pdf);
  // The key is added only when there is a reason, because to_match_page tests for its presence and
  // not its value. It has to be added before the data is put in the session, or the stored receipt
  // would lack it.
  if (const std::string unread = unread_reason(context, reading); !unread.empty()) {
    receipt_data["unread_reason"] = unread;
  }
  web::Session& browser = request.session();
  browser.set("receipt_data", receipt_data);

  // An upload started from a transaction skips the search. An id that is not a whole number, or
  // that no longer finds a transaction, falls through to the ordinary candidates.
  if (const auto id = whole_number(request.form.get("transaction_id"))) {
    if (const auto chosen = core::Transaction::find(session, *id)) {
      // The chosen transaction is stored as a list of one under the key the search also uses, so
      // either path replaces the candidates of an earlier receipt.
      browser.set("matching_transactions", Json::array({candidate_entry(session, *chosen)}));
      browser.set("pre_selected_transaction", *id);
      return to_match_page(request, receipt_data, "Review and attach to transaction.", "success");
    }
  }
  const Json candidates = find_candidate_transactions(session, reading.result);
  // Stored even when empty, so that candidates of an earlier receipt do not linger beside the new
  // one.
  browser.set("matching_transactions", candidates);
  // A choice left from an earlier direct upload would mark the wrong candidate.
  browser.erase("pre_selected_transaction");
  if (candidates.empty()) {
    return to_match_page(request, receipt_data,
                         "No matching transactions found - you can create a new one.", "warning");
  }
  return to_match_page(request, receipt_data, "Select which transaction to attach this receipt to.",
                       "info");
}

// Checks run from the account to the file: quota, stale form, then presence, name and kind of the
// file. Reading, with its storing and counting, starts only when all have passed.
web::Response upload_post(core::AppContext& context, web::Request& request) {
  const std::string back = upload_page(request);
  db::Session session(context.database);
  const std::int64_t user_id = signed_in_user_id(context, request);
  // The message is dereferenced without a test, so check_receipt_quota must supply one whenever it
  // does not allow the upload.
  if (const auto [allowed, message] = check_receipt_quota(session, user_id); !allowed) {
    base::log::info("User " + std::to_string(user_id) + " blocked by quota: " + *message);
    return core::refuse_form(request, core::RefusalAnswer::back_to_form(back, {}, "error"),
                             *message);
  }
  if (auto refused = core::refuse_stale_form(request, back)) return std::move(*refused);
  const web::UploadedFile* file = request.file("receipt_image");
  // Two different cases: a null pointer means the request had no such file field, while browsers
  // send the field with an empty filename when nothing was chosen.
  if (file == nullptr) return refuse_file(request, "No file uploaded");
  if (file->filename.empty()) return refuse_file(request, "No file selected");
  if (!allowed_file(file->filename)) return refuse_file(request, kInvalidReceiptType);
  // UploadRefusal does not derive from std::exception, so it needs its own handler; without it a
  // refusal would leave this function uncaught.
  try {
    return read_upload(context, request, session, *file, user_id);
  } catch (const UploadRefusal& refusal) {
    return refuse_unread(request, refusal.message);
  } catch (const std::exception& error) {
    base::log::error(std::string("Error processing receipt upload: ") + error.what());
    return refuse_unread(request,
                         "Could not process that receipt. Please try again, or try a clearer "
                         "photo if it keeps failing.");
  }
}

web::Response upload_receipt(core::AppContext& context, web::Request& request) {
  return request.method == "POST" ? upload_post(context, request) : upload_form(context, request);
}

}  // namespace

void register_upload_routes(core::AppContext& context, web::RouteGroup& receipts) {
  add_page(context, receipts, "/upload", {"GET", "POST"}, "upload_receipt", upload_receipt);
}

}  // namespace receipts
