// The import form: upload of a statement (or of the analysed PDF waiting in the session),
// the saved column mappings, and resume and discard of abandoned analysed PDFs.
#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/settings/config.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "ledger/account_choice.h"
#include "ledger/account_lens.h"
#include "statements/commit/column_mappings.h"
#include "statements/commit/import_history.h"
#include "statements/import_files.h"
#include "statements/import_preview.h"
#include "statements/import_routes_common.h"
#include "statements/pending_import.h"
#include "statements/plan/bank_presets.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace statements {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSupportEmail = "support@corbalt.app";

std::string display_time(const base::Clock::LocalTime& when) {
  return base::format_datetime(when).substr(0, 16);
}

nlohmann::json category_list(db::Session& session) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : core::Category::get_alphabetical(session)) {
    list.push_back({{"id", c.id}, {"name", c.name}});
  }
  return list;
}

nlohmann::json bank_list() {
  nlohmann::json list = nlohmann::json::array();
  // The round trip through text gives a plain nlohmann::json, which the view is made of, whatever
  // JSON type the preset uses.
  for (const auto& bank : get_all_banks()) list.push_back(nlohmann::json::parse(bank.dump()));
  return list;
}

nlohmann::json account_list(db::Session& session) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& label : ledger::roster_labels(session)) {
    list.push_back(
        {{"label", label}, {"value", std::string(ledger::ACCOUNT_LABEL_PREFIX) + label}});
  }
  return list;
}

// The file a refused upload kept, when it is still in the imports folder.
std::optional<KeptUpload> kept_file(const fs::path& folder, const web::Session& session) {
  auto kept = kept_upload_file(session);
  if (!kept) return std::nullopt;
  // The stored path is checked on each read, and a file deleted since then makes the kept upload
  // count as none. The session entry itself is not touched here.
  const auto path = inside_imports(folder, kept->file_path);
  std::error_code error;
  if (!path || !fs::exists(*path, error)) return std::nullopt;
  kept->file_path = path->string();
  // Without a recorded name the stored file's own name is shown, so the form has something to call
  // it.
  if (kept->original_filename.empty()) kept->original_filename = path->filename().string();
  return kept;
}

// The analysed PDF that the wizard left in the session, when both of its files are there.
std::optional<AiPdfPaths> waiting_pdf(const fs::path& folder, const web::Session& session) {
  const auto pdf = session_text(session, kPdfAiFileKey);
  const auto result = session_text(session, kPdfAiResultKey);
  // The session is only read: keys that point at a vanished file or outside the folder stay there
  // but count as no waiting PDF.
  if (!pdf || !result) return std::nullopt;
  const auto pdf_path = inside_imports(folder, *pdf);
  const auto result_path = inside_imports(folder, *result);
  std::error_code error;
  if (!pdf_path || !result_path || !fs::exists(*pdf_path, error) ||
      !fs::exists(*result_path, error)) {
    return std::nullopt;
  }
  return AiPdfPaths{*pdf_path, *result_path};
}

nlohmann::json pdf_view(const AbandonedPdf& pdf) {
  return {{"stem", pdf.stem}, {"when", display_time(pdf.when)}, {"has_pdf", pdf.has_pdf}};
}

std::string form_url(const web::Request& request) {
  return request.url_for("transactions.import_statement");
}

// The upload form's fields that a refused upload brings back as typed (a file cannot be).
const std::vector<std::string> kUploadFields = {
    "bank_preset",          "account_choice",     "new_account_name",    "account_kind",
    "date_column",          "description_column", "amount_column",       "amount_debit_column",
    "amount_credit_column", "type_column",        "default_category_id", "save_mappings"};

nlohmann::json account_kinds() {
  return nlohmann::json::array({{{"value", ""}, {"label", "Not sure"}},
                                {{"value", "bank"}, {"label", "Bank account"}},
                                {{"value", "credit"}, {"label", "Credit card"}}});
}

// The form as a refused upload left it: what was typed, the refused fields marked and the
// message beside them.
void show_typed_upload(nlohmann::json& view, const core::TypedForm& typed) {
  // Marks and message come before the check for typed fields, so they reach the page even when no
  // fields were brought back.
  core::mark_refused(view, typed.refused);
  if (!typed.message.empty()) view["refused_message"] = typed.message;
  // True for a refused "amount_debit_column", for example, but not for "account_choice" or
  // "statement_file".
  view["refused_columns"] =
      std::any_of(typed.refused.begin(), typed.refused.end(),
                  [](const std::string& name) { return name.ends_with("_column"); });
  const web::Params& fields = typed.fields;
  if (fields.empty()) return;
  view["typed"] = nlohmann::json::object();
  for (const auto& name : kUploadFields) view["typed"][name] = fields.get(name);
  // The choices are marked inside the lists already in the view, so the caller must have filled
  // banks, account_options, account_kinds and categories first. Banks are matched by "key" and
  // categories by "id".
  core::choose_typed(view["banks"], fields, "bank_preset", "key");
  core::choose_typed(view["account_options"], fields, "account_choice");
  core::choose_typed(view["account_kinds"], fields, "account_kind");
  core::choose_typed(view["categories"], fields, "default_category_id", "id");
  view["new_account_chosen"] = fields.get("account_choice") == ledger::ACCOUNT_NEW_TOKEN;
  // A browser leaves an unticked checkbox out of the post, so the presence of the field is the
  // answer, not its value.
  view["save_mappings_checked"] = fields.contains("save_mappings");
}

// Shows at most one analysed PDF: the one waiting in the session comes first, and the folder is
// searched for abandoned ones only when none is waiting.
web::Response form_page(const ImportRoutes& routes, web::Request& request) {
  const auto mappings = load_mappings(routes.mappings_file());
  const fs::path folder = routes.imports_folder();
  db::Session session(routes.context.database);
  // The resumed PDF, the orphan and the orphan count get their empty values here, so the template
  // finds them whichever branch below runs.
  nlohmann::json view = {{"title", "Import statement"},
                         {"categories", category_list(session)},
                         {"saved_mappings", nlohmann::json::parse(mappings.entries.dump())},
                         {"saved_mappings_json", mappings.entries.dump()},
                         {"banks", bank_list()},
                         {"resumed_pdf", nullptr},
                         {"pdf_orphan", nullptr},
                         {"pdf_orphan_count", 0}};
  if (const auto waiting = waiting_pdf(folder, request.session())) {
    const auto when = modified_local(waiting->result);
    // The time is null when the result file's modification time cannot be read; the PDF is offered
    // all the same.
    view["resumed_pdf"] = {{"stem", waiting->pdf.stem().string()},
                           {"when", when ? nlohmann::json(display_time(*when)) : nullptr}};
  } else {
    const auto orphans = find_ai_pdf_orphans(folder);
    // The list is sorted newest first, so the front is the latest abandoned PDF; the others show
    // only in the count.
    if (!orphans.empty()) view["pdf_orphan"] = pdf_view(orphans.front());
    view["pdf_orphan_count"] = orphans.size();
    view["more_orphans"] = orphans.size() > 1;
  }
  view["account_options"] = account_list(session);
  view["account_kinds"] = account_kinds();
  if (const auto kept = kept_file(folder, request.session())) {
    view["kept_upload"] = {{"name", kept->original_filename}};
  }
  // This has to follow the account lists above, because it marks the typed choices in them.
  show_typed_upload(view, core::take_typed_fields(request, form_url(request)));
  view["scripts"] = {"/static/js/import_form.js", "/static/js/import_assist.js"};
  return routes.context.web.render(request, "transactions/import_statement.html", view);
}

std::optional<std::string> trimmed_field(const web::Request& request, std::string_view name) {
  std::string value(base::trim(request.form.get(name)));
  // A field of blanks counts as not filled in, so missing_column_fields later reports such a
  // column as missing.
  if (value.empty()) return std::nullopt;
  return value;
}

// A category id that names no category (or is no number) counts as none chosen.
std::optional<std::string> chosen_category(const web::Request& request, db::Session& session) {
  const std::string text(base::trim(request.form.get("default_category_id")));
  // At most 18 digits: 999999999999999999 still fits a 64-bit integer, whose largest value has 19,
  // so the stoll below cannot throw on a long number. Signs and inner spaces fail the digit test.
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (!core::Category::find(session, std::stoll(text))) return std::nullopt;
  return text;
}

nlohmann::json optional_json(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

void save_account_mapping(const ImportRoutes& routes, web::Request& request,
                          const PendingImport& pending) {
  // All mappings are loaded, one account's entry is replaced and the whole is written back, so the
  // other accounts keep theirs.
  nlohmann::ordered_json mappings = load_mappings(routes.mappings_file()).entries;
  // An absent date or description is stored as "", an absent amount or type column as null.
  nlohmann::ordered_json entry = {
      {"date_column", pending.date_column.value_or("")},
      {"description_column", pending.description_column.value_or("")},
      {"amount_column", optional_json(pending.amount_column)},
      {"amount_debit_column", optional_json(pending.amount_debit_column)},
      {"amount_credit_column", optional_json(pending.amount_credit_column)},
      {"type_column", optional_json(pending.type_column)}};
  // The key is written only when a category is chosen. As the new entry replaces the old one
  // whole, saving without a category also drops the account's earlier default.
  if (pending.default_category_id) entry["default_category_id"] = *pending.default_category_id;
  mappings[pending.account_name] = std::move(entry);
  // Saving the mapping is a side matter: its failure becomes a warning and the import goes on.
  try {
    save_mappings(routes.mappings_file(), mappings);
  } catch (const std::exception& error) {
    web::flash(request, std::string("Error saving mappings: ") + error.what(), "warning");
  }
}

// A refused upload goes back to the form as typed, with `refused` marked.
web::Response refuse_upload(web::Request& request, std::string message,
                            const std::vector<std::string>& refused) {
  return core::refuse_form(
      request, core::RefusalAnswer::back_to_form(form_url(request), kUploadFields).marking(refused),
      std::move(message));
}

// Replaces the kept file by another (or by none), removing the one it replaces; a pending
// import's file stays where it is, as an upload that is not committed does.
void replace_kept_file(const fs::path& folder, web::Session& session,
                       const std::optional<KeptUpload>& kept,
                       const std::optional<KeptUpload>& replacement) {
  // The old file is deleted only when it is not a pending import's and the replacement is another
  // file. Replacing a.csv by b.csv deletes a.csv; keeping a.csv again deletes nothing.
  if (kept && !kept->pending && (!replacement || replacement->file_path != kept->file_path)) {
    std::error_code ignored;
    // The path came from the session, so it must pass the folder check before anything is deleted.
    if (const auto path = inside_imports(folder, kept->file_path))
      remove_if_present(*path, ignored);
  }
  if (replacement) {
    keep_upload_file(session, *replacement);
  } else {
    forget_upload_file(session);
  }
}

// The column fields a table file still needs: the date and the description, and an amount or
// the missing half of a debit and credit pair.
std::vector<std::string> missing_column_fields(const PendingImport& pending) {
  std::vector<std::string> missing;
  if (!pending.date_column) missing.push_back("date_column");
  if (!pending.description_column) missing.push_back("description_column");
  // A single amount column is enough, even beside half a pair. With neither, only amount_column is
  // reported; with a debit column alone, amount_credit_column is. An empty result means the
  // columns are complete.
  if (pending.amount_column || (pending.amount_debit_column && pending.amount_credit_column))
    return missing;
  if (!pending.amount_debit_column && !pending.amount_credit_column) {
    missing.push_back("amount_column");
  } else {
    missing.push_back(pending.amount_debit_column ? "amount_credit_column" : "amount_debit_column");
  }
  return missing;
}

// Drops the AI result of an analysed PDF that this upload does not import.
void drop_unused_ai_result(const fs::path& folder, web::Session& session) {
  const auto stored = session_text(session, kPdfAiResultKey);
  // The key goes first, so the session forgets the result even when its path is refused or the
  // file cannot be removed.
  session.erase(kPdfAiResultKey);
  if (!stored) return;
  if (const auto path = inside_imports(folder, *stored)) {
    std::error_code ignored;
    remove_if_present(*path, ignored);
  }
}

// Turns the posted form into the session's pending import. The file is the one posted, else the
// waiting PDF, else the file kept from a refused upload. Account and columns are checked before
// the session's files change hands; then the file gets its place, is planned, and the pending
// import is stored for the preview page.
web::Response upload(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  const fs::path folder = routes.imports_folder();
  web::Session& browser = request.session();
  // Both are looked up before the session changes, as the steps below erase the very keys they are
  // read from.
  const auto waiting = waiting_pdf(folder, browser);
  const auto kept = kept_file(folder, browser);
  const auto* file = request.file("statement_file");
  // A form sent with no file chosen still posts the field, with an empty file name; that counts as
  // no file.
  if (file != nullptr && file->filename.empty()) file = nullptr;

  PendingImport pending;
  if (file != nullptr) {
    // Only the last part of the name is kept, should the browser send a folder with it.
    pending.original_filename = fs::path(file->filename).filename().string();
    pending.file_type = upload_extension(file->filename);
    // This refusal comes before anything is stored, so a file of another type never reaches the
    // folder and the earlier kept file stays.
    if (!is_import_extension(pending.file_type)) {
      return refuse_upload(
          request, "File type not supported. Please upload a CSV, Excel, PDF, OFX, or QFX file.",
          {"statement_file"});
    }
  } else if (waiting) {
    pending.file_type = "pdf";
  } else if (kept) {
    pending.file_type = kept->file_type;
    pending.original_filename = kept->original_filename;
  } else {
    return refuse_upload(request, "No file selected.", {"statement_file"});
  }
  // A refusal from here on keeps the chosen file for the retry.
  const auto refuse_keeping_file = [&](std::string message,
                                       const std::vector<std::string>& refused) {
    if (file != nullptr) {
      // Only a file posted just now needs storing; a waiting or kept one is on disk already. It is
      // stored before the old one is removed, so a failed write leaves the earlier kept file in
      // place.
      const fs::path stored = store_upload(folder, pending.file_type, file->content);
      replace_kept_file(
          folder, browser, kept,
          KeptUpload{stored.string(), pending.file_type, pending.original_filename.value_or("")});
    }
    return refuse_upload(request, std::move(message), refused);
  };

  db::Session session(routes.context.database);
  const auto account =
      ledger::chosen_account(request, [&] { return ledger::roster_labels(session); });
  pending.account_kind = ledger::account_kind_value(request.form.get("account_kind"));
  for (const auto& field : PendingImport::kColumnFields) {
    // The key is both the form field's name and the way to its member, so one list fills every
    // column.
    pending.*field.member = trimmed_field(request, field.key);
  }
  pending.default_category_id = chosen_category(request, session);
  if (!account) {
    // When a new account was chosen, its name is what is missing, so that field is marked instead
    // of the choice.
    const bool new_account = request.form.get("account_choice") == ledger::ACCOUNT_NEW_TOKEN;
    return refuse_keeping_file("Please pick an account or name a new one.",
                               {new_account ? "new_account_name" : "account_choice"});
  }
  pending.account_name = *account;
  // Only these types need column names from the person; PDF, OFX and QFX files go on without them.
  const bool table_file =
      pending.file_type == "csv" || pending.file_type == "xlsx" || pending.file_type == "xls";
  if (table_file && !missing_column_fields(pending).empty()) {
    return refuse_keeping_file(
        "Please specify all required column names. You need either: Date + Description + "
        "Amount, OR Date + Description + Amount Debit + Amount Credit.",
        missing_column_fields(pending));
  }
  // Following the column check, this saves a table file's mapping only when it is complete. A PDF
  // is left out, since its typed columns are cleared below.
  if (request.form.contains("save_mappings") && pending.file_type != "pdf") {
    save_account_mapping(routes, request, pending);
  }

  // Only the PDF's key goes in every case. The result's key stays when the waiting PDF is
  // imported, and is dropped with its file otherwise.
  browser.erase(kPdfAiFileKey);
  if (pending.file_type == "pdf" && waiting) {
    pending.file_path = waiting->pdf.string();  // the posted bytes, if any, are not kept
  } else {
    // Another file is imported, so the analysis is given up. With its result file gone,
    // find_ai_pdf_orphans no longer lists that PDF, though the PDF itself stays in the folder.
    drop_unused_ai_result(folder, browser);
    if (file != nullptr) {
      pending.file_path = store_upload(folder, pending.file_type, file->content).string();
    } else if (kept) {
      pending.file_path = kept->file_path;
    } else {
      return refuse_upload(request, "No file selected.", {"statement_file"});
    }
  }
  // The kept file is now the pending one, or replaced by the one just chosen.
  if (kept && kept->file_path == pending.file_path) {
    forget_upload_file(browser);
  } else {
    replace_kept_file(folder, browser, kept, std::nullopt);
  }
  // A PDF's columns are found from its own headers while it is planned, so names typed in the form
  // must not linger.
  if (pending.file_type == "pdf") pending.clear_columns();
  // A file that cannot be read here leaves the digest unset and does not stop the upload.
  if (const auto bytes = base::read_file(pending.file_path)) {
    pending.file_digest = file_digest(*bytes);
  }
  // The file is planned once, as it comes: the preview and the commit read it by that plan.
  PreviewInputs inputs{session, folder, routes.ai_result(browser)};
  plan_upload(inputs, pending);
  // Storing has to wait for the plan: plan_upload writes the plan and settled columns into
  // pending, and for an analysed PDF it also switches file_path and file_type to the extracted
  // CSV.
  pending.store(browser);
  keep_upload_form(browser, core::posted_fields(request, kUploadFields));
  browser.erase(kPreviewRefusalKey);
  // Answering the post with a redirect means that reloading the preview does not send the upload
  // again.
  return web::Response::redirect(request.url_for("transactions.import_preview"));
}

web::Response clear_mappings(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  try {
    // An empty object replaces the whole file, so the mappings of all accounts go at once.
    save_mappings(routes.mappings_file(), nlohmann::ordered_json::object());
  } catch (const std::exception& error) {
    return routes.back_to_form(request, std::string("Error clearing mappings: ") + error.what(),
                               "danger");
  }
  return routes.back_to_form(request, "Saved mappings cleared successfully.", "success");
}

// Imports nothing itself: it puts the PDF and its result back into the session, where form_page
// shows them as resumed and an upload without a file picks them up.
web::Response resume(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  // The stem comes from the URL; a malformed one gives no paths and gets the same answer as a
  // vanished file.
  const auto paths = ai_orphan_paths(routes.imports_folder(), request.str_arg("stem"));
  std::error_code error;
  if (!paths || !fs::exists(paths->pdf, error) || !fs::exists(paths->result, error)) {
    return routes.back_to_form(
        request, "That analyzed PDF is no longer available. Please upload it again.", "warning");
  }
  // On the next request these paths must pass inside_imports, which refuses relative ones, so the
  // imports folder has to be absolute.
  request.session().set(kPdfAiFileKey, paths->pdf.string());
  request.session().set(kPdfAiResultKey, paths->result.string());
  return routes.back_to_form(
      request, "Picked up where you left off — enter an account name and click Import.", "success");
}

void forget_if_pointing_at(web::Session& session, std::string_view key, const fs::path& path) {
  // The comparison is by text, which works because resume stores paths built by the same
  // ai_orphan_paths. A missing key equals no path and is left alone.
  if (session_text(session, key) == path.string()) session.erase(key);
}

web::Response discard(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  const std::string stem = request.str_arg("stem");
  const auto paths = ai_orphan_paths(routes.imports_folder(), stem);
  // Only a malformed stem stops here. Files that are already gone are no obstacle, so discarding
  // twice succeeds.
  if (!paths) return routes.back_to_form(request, "Nothing to discard.", "warning");
  // Besides the PDF and its result there may be the CSV that the preview extracted from them,
  // named after the same stem.
  const fs::path files[] = {paths->result, paths->pdf,
                            routes.imports_folder() / (stem + std::string(kAiExtractedSuffix))};
  bool left_over = false;
  for (const fs::path& file : files) {
    std::error_code error;
    // A failure is logged and the loop goes on, so one locked file does not keep the others from
    // being removed.
    if (!remove_if_present(file, error)) {
      base::log::warning("discard_pdf_import: could not delete " + file.filename().string() + ": " +
                         error.category().name());
    }
    std::error_code ignored;
    // The disk is asked again, so what counts is whether the file is still there, not how the
    // removal reported itself.
    if (fs::exists(file, ignored)) left_over = true;
  }
  // The session forgets only this PDF, even when files were left over; another PDF waiting there
  // is not disturbed.
  forget_if_pointing_at(request.session(), kPdfAiFileKey, paths->pdf);
  forget_if_pointing_at(request.session(), kPdfAiResultKey, paths->result);
  if (left_over) {
    return routes.back_to_form(
        request,
        "Could not remove that analyzed PDF: its files are still in your imports folder, so it "
        "will be offered here again. Close any program that may have the file open and try "
        "again. If it keeps happening, contact " +
            std::string(kSupportEmail) + ".",
        "danger");
  }
  return routes.back_to_form(request, "Discarded that analyzed PDF.", "info");
}

}  // namespace

void register_import_form(const ImportRoutes& routes, web::RouteGroup& transactions) {
  const auto& login = routes.context.login;
  // The handlers run long after this function returns, so each lambda holds its own copy of
  // routes.
  transactions.add("/import-statement", {"GET", "POST"}, "import_statement",
                   login.login_required([routes](web::Request& request) {
                     return request.method == "POST" ? upload(routes, request)
                                                     : form_page(routes, request);
                   }));
  // Clearing, resuming and discarding change state, so they answer to POST alone, and each handler
  // turns a stale form away before it acts.
  transactions.add("/import-statement/clear-mappings", {"POST"}, "clear_import_mappings",
                   login.login_required([routes](web::Request& request) {
                     return clear_mappings(routes, request);
                   }));
  transactions.add(
      "/resume-pdf-import/<stem>", {"POST"}, "resume_pdf_import",
      login.login_required([routes](web::Request& request) { return resume(routes, request); }));
  transactions.add(
      "/discard-pdf-import/<stem>", {"POST"}, "discard_pdf_import",
      login.login_required([routes](web::Request& request) { return discard(routes, request); }));
}

}  // namespace statements
