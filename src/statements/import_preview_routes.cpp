// The import preview (GET) and the commit that confirms it (POST to the same address).
#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "base/log.h"
#include "base/plural.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "formats/charset_names.h"
#include "ledger/lists/list_pages.h"
#include "statements/commit/csv_importer.h"
#include "statements/commit/import_commit.h"
#include "statements/commit/import_history.h"
#include "statements/import_files.h"
#include "statements/import_preview.h"
#include "statements/import_routes_common.h"
#include "statements/pending_import.h"
#include "statements/plan/amount_marks.h"
#include "statements/plan/date_order.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/templates.h"
#include "web/text_util.h"

namespace statements {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoImportData =
    "No import data found. Please start the import process again.";
constexpr const char* kFileNotFound = "Import file not found. Please try again.";

// File-derived text is escaped first; only then do its line breaks become <br>. `markup`
// (trusted) follows it.
void flash_lines(web::Request& request, const std::string& text, std::string category,
                 const std::string& markup = {}) {
  std::string html;
  for (const char c : web::html_escape(text))
    html += c == '\n' ? std::string("<br>") : std::string(1, c);
  web::flash_markup(request, std::move(html) + markup, std::move(category));
}

nlohmann::json quality_json(const std::optional<QualityReport>& report) {
  if (!report) return nullptr;
  nlohmann::json view = nlohmann::json::parse(quality_report_to_json(*report));
  view["percent"] = static_cast<int>(report->score * 100 + 0.5);
  view["has_issues"] = !report->issues.empty();  // templates cannot ask whether a list has items
  return view;
}

// The words of a shown row's fate, and its badge's class; none for a row the import takes.
struct FateMark {
  Fate fate;
  const char* name;
  const char* badge;
};
constexpr FateMark kFateMarks[] = {
    {Fate::duplicate, "duplicate", "bg-secondary"},
    {Fate::refused, "refused", "bg-warning text-dark"},
    {Fate::not_transaction, "passed over", "bg-light text-dark border"},
};

nlohmann::json fate_json(const PreviewRow& row) {
  for (const FateMark& mark : kFateMarks) {
    if (row.fate != mark.fate) continue;
    return {{"name", mark.name},
            {"badge", mark.badge},
            {"is_refused", mark.fate == Fate::refused},
            {"left_out", mark.fate != Fate::duplicate},
            {"reason",
             row.refusal.value_or(mark.fate == Fate::duplicate ? "already in your records" : "")}};
  }
  return nullptr;
}

nlohmann::json row_json(const PreviewRow& row, const core::MoneyFormat& money,
                        const nlohmann::json& line_heading) {
  const bool left_out = row.fate == Fate::refused || row.fate == Fate::not_transaction;
  return {{"date", row.date},
          {"date_parse_failed", row.date_parse_failed.value_or(false)},
          {"description", row.description},
          {"amount", left_out ? row.amount_text : money(row.amount)},
          {"line", row.line},
          {"line_heading", line_heading},
          {"fate", fate_json(row)},
          {"left_out", left_out},
          {"transaction_type", row.transaction_type},
          {"type_source", row.type_source},
          {"unflipped_type", row.unflipped_type},
          {"is_income", row.transaction_type == "income"},
          {"is_expense", row.transaction_type == "expense"}};
}

nlohmann::json category_list(db::Session& session) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : core::Category::get_alphabetical(session)) {
    list.push_back({{"id", c.id}, {"name", c.name}});
  }
  return list;
}

std::string pending_name(const PendingImport& pending) {
  return fs::path(pending.file_path).filename().string();
}

std::string preview_path(const web::Request& request) {
  const std::string path = request.url_for("transactions.import_preview");
  return request.query_string.empty() ? path : path + "?" + request.query_string;
}

// A preview that cannot show the file links back to the form, which then comes back as the
// upload left it, with the message and the fields of the missing columns marked.
void keep_refusal(web::Request& request, const std::string& message,
                  const std::vector<std::string>& fields) {
  request.session().set(kPreviewRefusalKey, {{"message", message}, {"refused", fields}});
}

web::Response back_to_form_as_typed(web::Request& request) {
  web::Session& browser = request.session();
  const nlohmann::json refusal = browser.get(kPreviewRefusalKey);
  browser.erase(kPreviewRefusalKey);
  const std::string form = request.url_for("transactions.import_statement");
  if (!refusal.is_object()) return web::Response::redirect(form);
  const auto answer = core::RefusalAnswer::back_to_form(form)
                          .keeping(kept_upload_form(browser))
                          .marking(refusal.value("refused", std::vector<std::string>()));
  return core::refuse_form(request, answer, refusal.value("message", ""));
}

// "all 18 will be imported", or what happens to the rows that will not be; `passed_over`
// shown rows are no transactions.
std::string import_outcome(const LineFates& fates, int rows, int passed_over) {
  const int imported = fates.count(Fate::imported);
  if (imported == rows && passed_over == 0)
    return "all " + std::to_string(rows) + " will be imported.";
  std::string text = std::to_string(imported) + " will be imported";
  if (const int duplicates = fates.count(Fate::duplicate)) {
    text += "; " + std::to_string(duplicates) + (duplicates == 1 ? " is" : " are") +
            " already in your records and will be skipped";
  }
  if (const int refused = fates.count(Fate::refused)) {
    text += "; " + std::to_string(refused) + " cannot be read and will be left out";
  }
  if (passed_over > 0) {
    text += "; " + std::to_string(passed_over) + (passed_over == 1 ? " is" : " are") +
            " no transaction" + std::string(base::plural_s(passed_over)) +
            " and will be passed over";
  }
  return text + ".";
}

// Which rows of the file the page shows.
std::string shown_rows(const Preview& preview) {
  const std::size_t listed = preview.listed_rows;
  if (preview.rows.size() == listed)
    return "Showing all " + base::count_of(static_cast<int>(listed), "row");
  return "Showing rows " + std::to_string(preview.first_shown + 1) + "–" +
         std::to_string(preview.first_shown + preview.rows.size()) + " of " +
         std::to_string(listed);
}

// How much of the file the page shows and what the import will do with its rows.
nlohmann::json row_summary(const PendingImport& pending, const Preview& preview) {
  if (preview.error_message || !preview.fates) return nullptr;
  const int total = static_cast<int>(preview.transaction_rows);
  if (total == 0) return "No transaction rows were found in this file.";
  // The rows the page lists that the import passes over (a line of details, a blank row).
  const int passed_over = static_cast<int>(preview.listed_rows) - total;
  return shown_rows(preview) + "; " +
         import_outcome(*preview.fates, total, std::max(0, passed_over));
}

// The heading of the column of the rows' places in the file; none for a file without lines a
// person could find.
nlohmann::json line_heading(const Preview& preview) {
  if (preview.line_unit.empty()) return nullptr;
  return preview.line_unit == "line" ? "Line" : "Row";
}

// A file of which nothing will be imported says so in place of the button.
nlohmann::json nothing_to_import(const Preview& preview) {
  if (!preview.fates || preview.error_message || preview.fates->count(Fate::imported) > 0)
    return nullptr;
  const bool duplicates = preview.fates->count(Fate::duplicate) > 0;
  const bool refused = preview.fates->count(Fate::refused) > 0;
  std::string why = "it holds no transaction rows";
  if (duplicates && refused) {
    why = "its rows are already in your records or cannot be read";
  } else if (duplicates) {
    why = "every row of it is already in your records";
  } else if (refused) {
    why = "none of its rows can be read";
  }
  return "Nothing will be imported from this file: " + why + ".";
}

// The address of the preview with the query but `page` and `rows`, and `extra` added.
std::string preview_url(const web::Request& request, const web::Params& extra) {
  web::Params query = ledger::without(request.args, {"page", "rows"});
  for (const auto& [name, value] : extra) query.add(name, value);
  return request.url_for("transactions.import_preview", query);
}

// The page's links to the other pages of rows, and to all rows on one page or back to pages;
// none when the file's rows fit one page.
nlohmann::json paging_json(const web::Request& request, const Preview& preview) {
  if (preview.show_all) {
    if (preview.listed_rows <= kPreviewRows) return nullptr;
    return {{"show_all", true}, {"pages_url", preview_url(request, {})}};
  }
  if (preview.rows.size() == preview.listed_rows) return nullptr;
  const auto per_page = static_cast<std::int64_t>(preview.page_rows);
  nlohmann::json view = ledger::page_json(
      nlohmann::json::array(), static_cast<std::int64_t>(preview.first_shown) / per_page + 1,
      per_page, static_cast<std::int64_t>(preview.listed_rows), request.args);
  view.erase("items");
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& [name, value] : ledger::without(request.args, {"page"})) {
    kept.push_back({{"name", name}, {"value", value}});
  }
  view["kept_query"] = kept;
  view["action"] = request.url_for("transactions.import_preview");
  view["all_url"] = preview_url(request, {{"rows", "all"}});
  return view;
}

// Every line of the file by its fate.
nlohmann::json fate_counts(const Preview& preview) {
  if (!preview.fates || preview.error_message) return nullptr;
  const LineFates& fates = *preview.fates;
  const std::string counted =
      preview.counted_workbook
          ? "The spreadsheet converted from this file has " + base::count_of(fates.total(), "row")
          : "This file has " + base::count_of(fates.total(), "line");
  return counted + ": " + std::to_string(fates.count(Fate::imported)) + " to import, " +
         std::to_string(fates.count(Fate::duplicate)) + " already in your records, " +
         std::to_string(fates.count(Fate::not_transaction)) + " not transactions (the header, " +
         "preamble and blank lines among them), " + std::to_string(fates.count(Fate::refused)) +
         " that cannot be read.";
}

// The page lists this many lines of each kind; the count above a list is of them all.
constexpr std::size_t kListedLines = 50;

// A line of a list, with where the person finds it in the file unless its text says so.
nlohmann::json listed_line(const Preview& preview, std::size_t line, const std::string& text) {
  nlohmann::json item = {{"text", text}};
  const std::string number = std::to_string(line);
  if (preview.line_unit.empty() || text.starts_with("Line " + number + ":")) return item;
  item["place"] = preview.line_unit == "line" ? "line " + number + " of the file"
                                              : "row " + number + " of the sheet";
  return item;
}

// The first lines of a list, and how many more there are.
class LineList {
 public:
  explicit LineList(const Preview& preview) : preview_(preview) {}

  void add(std::size_t line, const std::string& text) {
    if (count_++ < kListedLines) items_.push_back(listed_line(preview_, line, text));
  }
  int count() const { return static_cast<int>(count_); }
  nlohmann::json items() const {
    nlohmann::json all = items_;
    if (count_ > kListedLines)
      all.push_back({{"text", "...and " + std::to_string(count_ - kListedLines) + " more"}});
    return all;
  }

 private:
  const Preview& preview_;
  nlohmann::json items_ = nlohmann::json::array();
  std::size_t count_ = 0;
};

nlohmann::json surplus_json(const Preview& preview) {
  LineList list(preview);
  for (const auto& [line, text] : preview.surplus_fields) list.add(line, text);
  return list.items();
}

// The lines of one fate that carry a reason (of the lines passed over, those around the rows
// too), under a heading; none when there are none.
nlohmann::json listed_lines(const Preview& preview, Fate fate, std::string (*heading)(int count)) {
  if (!preview.fates || preview.error_message) return nullptr;
  LineList list(preview);
  for (const LineFate& noted : preview.fates->noted()) {
    if (noted.fate == fate) list.add(noted.line, noted.reason);
  }
  if (list.count() == 0) return nullptr;
  return {{"summary", heading(list.count())}, {"lines", list.items()}};
}

std::string skipped_summary(int lines) {
  return base::count_of(lines, "line") + (lines == 1 ? " is" : " are") + " no transaction" +
         std::string(base::plural_s(lines)) + " and will be skipped:";
}

std::string refused_summary(int lines) {
  return base::count_of(lines, "line") + " cannot be read and will not be imported:";
}

std::string repaired_summary(int lines) {
  return base::count_of(lines, "row") + " will be imported repaired:";
}

nlohmann::json long_lines_note(const Preview& preview) {
  if (preview.long_lines == 0) return nullptr;
  const int lines = static_cast<int>(preview.long_lines);
  return base::count_of(lines, "line") + (lines == 1 ? " has" : " have") +
         " more fields than the header; the extra fields are left out of every column:";
}

// The charset a CSV file was read in, and a warning when its header reads like another one.
nlohmann::json encoding_note(const Preview& preview) {
  if (preview.encoding.empty()) return nullptr;
  std::string note = "Read as " + formats::charset_display_name(preview.encoding) + ".";
  if (preview.header_misdecoded) {
    note +=
        " Its column names hold letters that suggest another text encoding: check them "
        "before importing.";
  }
  return note;
}

// The page's own query, which a choice on the page sends along, so a converted or skipped
// check, a chosen flip and the other choice of reading stay so; `chosen` is the choice's own.
nlohmann::json kept_query(const web::Request& request, std::string_view chosen) {
  nlohmann::json kept = nlohmann::json::array();
  for (const std::string_view name :
       {"check_conversion", "convert", "flip_signs", "rows", "date_order", "amount_reading"}) {
    const std::string value = request.args.get(name);
    if (name != chosen && !value.empty()) kept.push_back({{"name", name}, {"value", value}});
  }
  return kept;
}

// The sheet the rows come from, when the workbook's first sheet holds something else.
nlohmann::json sheet_note(const Preview& preview) {
  if (preview.later_sheet.empty()) return nullptr;
  return "Read from the sheet \"" + preview.later_sheet +
         "\", the first of the workbook whose columns name a date and an amount.";
}

// Why the dates that read either way are read as they are.
std::string date_reason(const PendingImport& pending, const DateOrder& order) {
  if (day_first_choice(pending.date_order.value_or(""))) return ", as you chose";
  if (order.default_day_first()) return ", because " + order.day_first_sign;
  return ", the usual reading when nothing in the file points the other way";
}

// Which column the dates come from and, where they read either way, the choice of reading.
nlohmann::json date_reading(const web::Request& request, const PendingImport& pending,
                            const Preview& preview) {
  if (!preview.date_order || !pending.date_column) return nullptr;
  std::string source = "Dates come from the column \"" + *pending.date_column + "\"";
  if (!preview.other_date_columns.empty()) {
    source += " (the file also has " + base::quoted_list(preview.other_date_columns, '"') + ")";
  }
  nlohmann::json view = {{"source", source + "."}};
  if (!preview.date_order->either_way()) return view;
  view["either_way"] = {{"reading", preview.day_first ? "day first" : "month first"},
                        {"reason", date_reason(pending, *preview.date_order)},
                        {"options",
                         {{{"value", kDayFirstChoice},
                           {"label", "Day first (31/12/2024)"},
                           {"selected", preview.day_first}},
                          {{"value", kMonthFirstChoice},
                           {"label", "Month first (12/31/2024)"},
                           {"selected", !preview.day_first}}}}};
  view["either_way"]["kept_query"] = kept_query(request, "date_order");
  view["either_way"]["action"] = request.url_for("transactions.import_preview");
  return view;
}

// Where every mark of the amounts reads either way, how they are read and the other reading.
nlohmann::json amount_reading(const web::Request& request, const PendingImport& pending,
                              const Preview& preview) {
  if (!preview.plan || !preview.plan->money_marks.either_way) return nullptr;
  const MoneyMarks& marks = preview.plan->money_marks;
  const bool thousands = marks.marks.group_either_way;
  const std::string mark(1, marks.either_mark);
  const std::string example = "23" + mark + "990";
  const std::string reason = thousands_choice(pending.amount_reading.value_or(""))
                                 ? ", as you chose"
                                 : ", because no amount has one or two decimals";
  return {
      {"text", "Every amount in this file has its \"" + mark + "\" before exactly three digits (" +
                   example + "), so the \"" + mark + "\" is read " +
                   (thousands ? "as a thousands separator (" + example + " is 23990)"
                              : "as the decimal mark (" + example + " is 23.99)") +
                   reason + "."},
      {"options",
       {{{"value", kThousandsChoice},
         {"label", "Thousands (" + example + " is 23990)"},
         {"selected", thousands}},
        {{"value", kDecimalsChoice},
         {"label", "Decimals (" + example + " is 23.99)"},
         {"selected", !thousands}}}},
      {"kept_query", kept_query(request, "amount_reading")},
      {"action", request.url_for("transactions.import_preview")}};
}

std::string reading_words(std::string_view date_order) {
  return day_first_choice(date_order).value_or(false) ? "day first" : "month first";
}

// The earlier imports of the same bytes, newest first: when, into which account and with
// which reading of the dates, and what a second import with another reading would do.
nlohmann::json imported_before(db::Session& session, const PendingImport& pending,
                               const Preview& preview) {
  if (!pending.file_digest) return nullptr;
  const std::vector<ImportRecord> earlier = imports_of_file(session, *pending.file_digest);
  if (earlier.empty()) return nullptr;
  nlohmann::json lines = nlohmann::json::array();
  bool other_reading = false;
  for (const ImportRecord& record : earlier) {
    std::string line =
        "On " + base::format_datetime(base::to_local(record.imported_at)).substr(0, 16) + " into " +
        (record.account_name && !record.account_name->empty() ? "\"" + *record.account_name + "\""
                                                              : std::string("no account")) +
        ", " + base::count_of(static_cast<int>(record.rows_added), "transaction") + " added";
    if (record.date_order) {
      line += ", its dates read " + reading_words(*record.date_order);
      other_reading = other_reading || (preview.date_order &&
                                        day_first_choice(*record.date_order) != preview.day_first);
    }
    lines.push_back(line + ".");
  }
  nlohmann::json view = {{"summary", "This file was imported before:"}, {"lines", lines}};
  if (other_reading) {
    view["other_reading"] = std::string("This time its dates read ") +
                            (preview.day_first ? "day first" : "month first") +
                            ": the rows whose dates read either way would be stored again, on "
                            "other days.";
  }
  return view;
}

web::Response render_preview(const ImportRoutes& routes, web::Request& request,
                             const PendingImport& pending, const Preview& preview) {
  db::Session session(routes.context.database);
  nlohmann::json verdict = nullptr;
  if (preview.sign_verdict) {
    verdict = {{"inverted", preview.sign_verdict->inverted},
               {"confidence", preview.sign_verdict->confidence},
               {"direction_note", preview.sign_verdict->direction_note},
               // A file whose signs are as a ledger writes them needs no word on them.
               {"says_something", preview.sign_verdict->confidence != "ambiguous"},
               {"all_column", preview.sign_verdict->all_column}};
  }
  // An OFX file that did not read is still handed to its importer, which reports why.
  const bool show_commit = !preview.error_message || pending.is_ofx();
  if (!show_commit) keep_refusal(request, *preview.error_message, preview.missing_fields);
  const nlohmann::json line_column = line_heading(preview);
  const nlohmann::json view = {
      {"title", "Import preview"},
      {"date_parse_failed_count", preview.date_parse_failed_count()},
      {"has_date_failures", preview.date_parse_failed_count() > 0},
      {"error_message", preview.error_message ? nlohmann::json(*preview.error_message) : nullptr},
      {"import_params", pending.to_json()},
      {"categories", category_list(session)},
      {"pdf_quality_report", quality_json(preview.pdf_quality_report)},
      {"sign_verdict", verdict},
      {"flip_preview", preview.flip_preview},
      {"date_reading", date_reading(request, pending, preview)},
      {"amount_reading", amount_reading(request, pending, preview)},
      {"show_commit", show_commit},
      {"back_url", request.url_for("transactions.import_back")},
      {"pending_file", pending_name(pending)},
      {"file_name", pending.original_filename.value_or(pending_name(pending))},
      {"form_action", preview_path(request)},
      {"is_pdf", pending.file_type == "pdf"},
      {"row_summary", row_summary(pending, preview)},
      {"paging", paging_json(request, preview)},
      {"nothing_to_import", nothing_to_import(preview)},
      {"line_heading", line_column},
      {"fate_counts", fate_counts(preview)},
      {"refused_lines", listed_lines(preview, Fate::refused, refused_summary)},
      {"skipped_lines", listed_lines(preview, Fate::not_transaction, skipped_summary)},
      {"repaired_lines", listed_lines(preview, Fate::imported, repaired_summary)},
      {"long_lines_note", long_lines_note(preview)},
      {"surplus_fields", surplus_json(preview)},
      {"encoding_note", encoding_note(preview)},
      {"encoding_doubtful", preview.header_misdecoded},
      {"sheet_note", sheet_note(preview)},
      {"imported_before", imported_before(session, pending, preview)},
      {"scripts", {"/static/js/import_preview.js"}}};
  if (!show_commit)
    return routes.context.web.render(request, "transactions/import_preview.html", view);
  // A file shown whole can have a hundred thousand rows: each is written from its template
  // straight into the page.
  web::Templates& templates = routes.context.web.templates();
  web::Templates::Repeated row_template =
      templates.repeated("transactions/import_preview_row.html");
  const core::MoneyFormat money = core::money_format(routes.context.login, request);
  return web::Response::html(templates.render_streamed(
      "transactions/import_preview.html", view, "preview_rows",
      [&](std::string& out) {
        for (const PreviewRow& row : preview.rows)
          row_template.append(row_json(row, money, line_column), out);
      },
      &request));
}

web::Response render_conversion(const ImportRoutes& routes, web::Request& request,
                                const PendingImport& pending) {
  const std::string base = request.url_for("transactions.import_preview");
  return routes.context.web.render(
      request, "transactions/conversion_prompt.html",
      {{"title", "Convert statement"},
       {"file_name", pending.original_filename.value_or(pending_name(pending))},
       {"import_params", pending.to_json()},
       {"convert_action", request.url_for("transactions.import_convert")},
       {"skip_url", base + "?check_conversion=skip"}});
}

struct Prepared {
  std::optional<PendingImport> pending;
  Preview preview;
  std::optional<web::Response> answer;  // the preparation answered by itself
};

Prepared prepare(const ImportRoutes& routes, web::Request& request, bool commit) {
  Prepared prepared;
  web::Session& browser = request.session();
  prepared.pending = PendingImport::load(browser);
  if (!prepared.pending) {
    prepared.answer = routes.back_to_form(request, kNoImportData, "warning");
    return prepared;
  }
  PendingImport& pending = *prepared.pending;
  // The commit form names the file it previewed; another upload since then is not imported.
  if (commit && request.form.get("pending_file") != pending_name(pending)) {
    prepared.answer = routes.back_to_form(request, kNoImportData, "warning");
    return prepared;
  }
  const fs::path folder = routes.imports_folder();
  if (!inside_imports(folder, pending.file_path)) {
    prepared.answer = routes.back_to_form(request, kFileNotFound, "danger");
    return prepared;
  }
  db::Session session(routes.context.database);
  PreviewInputs inputs{session, folder, routes.ai_result(browser)};
  PreviewOptions options;
  options.skip_issue_check = request.args.get("check_conversion") == "skip";
  options.convert = request.args.get("convert") == "yes";
  options.commit = commit;
  options.flip_submitted = request.form.get("flip_signs") == "on";
  options.show_all = !commit && request.args.get("rows") == "all";
  options.page = static_cast<std::size_t>(
      std::max<std::int64_t>(1, ledger::whole_number(request.args.get("page"), 1)));
  // The flip ticked on one page of rows stays when the person turns to another.
  if (const std::string flip = request.args.get("flip_signs"); flip == "on" || flip == "off")
    options.flip_chosen = flip == "on";
  // The readings the person picks, of dates and of amounts that read either way, travel in the
  // page's query: the page plans by them without storing, and the commit posted to the page's
  // address keeps them with the import.
  if (const std::string order = request.args.get("date_order"); day_first_choice(order))
    pending.date_order = order;
  if (const std::string reading = request.args.get("amount_reading"); thousands_choice(reading))
    pending.amount_reading = reading;
  prepared.preview = prepare_preview(inputs, pending, options);
  // A preview, a GET, writes nothing.
  if (commit) pending.store(browser);
  switch (prepared.preview.outcome) {
    case Preview::Outcome::MissingFile:
      prepared.answer = routes.back_to_form(request, kFileNotFound, "danger");
      break;
    case Preview::Outcome::Conversion:
      prepared.answer = render_conversion(routes, request, pending);
      break;
    case Preview::Outcome::Page:
      break;
  }
  return prepared;
}

// The spreadsheet the person asked a troublesome CSV to be converted to, made and planned here,
// so that the preview after it writes nothing.
web::Response convert_upload(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  web::Session& browser = request.session();
  auto pending = PendingImport::load(browser);
  if (!pending) return routes.back_to_form(request, kNoImportData, "warning");
  const fs::path folder = routes.imports_folder();
  if (!inside_imports(folder, pending->file_path))
    return routes.back_to_form(request, kFileNotFound, "danger");
  db::Session session(routes.context.database);
  PreviewInputs inputs{session, folder, routes.ai_result(browser)};
  for (const auto& [message, category] : convert_pending_csv(inputs, *pending))
    web::flash(request, message, category);
  pending->store(browser);
  return web::Response::redirect(
      request.url_for("transactions.import_preview", {{"convert", "yes"}}));
}

web::Response preview_page(const ImportRoutes& routes, web::Request& request) {
  Prepared prepared = prepare(routes, request, false);
  if (prepared.answer) return std::move(*prepared.answer);
  return render_preview(routes, request, *prepared.pending, prepared.preview);
}

// --- the commit ------------------------------------------------------------------------------

void remove_stored(const fs::path& folder, const std::string& stored) {
  if (const auto path = inside_imports(folder, stored)) {
    std::error_code ignored;
    remove_if_present(*path, ignored);
  }
}

web::Response to_ledger(web::Request& request) {
  return web::Response::redirect(request.url_for("transactions.index"));
}

std::int64_t ofx_default_category(db::Session& session, const PendingImport& pending) {
  const auto id = import_request(pending, false).default_category_id;
  if (id && core::Category::find(session, *id)) return *id;
  return ensure_category(session, "Uncategorized", "Transactions without a specific category",
                         "fa-question-circle");
}

// A link to the rows just added, in the list of all transactions filtered to their days and
// account: the ledger opens on the current month, where they may not be.
std::string added_rows_link(const web::Request& request, const PendingImport& pending,
                            const std::optional<std::pair<base::Date, base::Date>>& days) {
  if (!days) return {};
  const auto& [first, last] = *days;
  const std::string account =
      pending.account_name.empty() ? std::string("n:") : "l:" + pending.account_name;
  const std::string url =
      request.url_for("transactions.view_all", {{"date_range", "custom"},
                                                {"start_date", base::format_date(first)},
                                                {"end_date", base::format_date(last)},
                                                {"account", account}});
  const std::string span =
      first == last ? "on " + base::format_date(first)
                    : "from " + base::format_date(first) + " to " + base::format_date(last);
  return "<br><a href=\"" + web::html_escape(url) + "\" data-imported-rows>Show the imported " +
         "transactions (" + span + ")</a>";
}

// Keeps the import of the file's bytes, so that the file is known when it comes again: in a
// unit of its own after the import's, so its failure loses only that notice, never the rows.
void remember_import(db::Session& session, const PendingImport& pending, int added,
                     std::optional<bool> day_first) {
  if (!pending.file_digest || added == 0) return;
  ImportRecord record;
  record.file_digest = *pending.file_digest;
  record.file_name = pending.original_filename;
  if (!pending.account_name.empty()) record.account_name = pending.account_name;
  if (day_first) record.date_order = std::string(*day_first ? kDayFirstChoice : kMonthFirstChoice);
  record.rows_added = added;
  db::run_after_unit(session.database(), [record = std::move(record)](db::Session& own) mutable {
    record_import(own, record);
  });
}

// Ends the import's unit of work: what it wrote is committed, with the notice of the file
// after it. A commit that fails is the import's failure, its message given, and nothing of
// the import stays.
std::optional<std::string> commit_import(db::Session& session, const PendingImport& pending,
                                         int added, std::optional<bool> day_first) {
  remember_import(session, pending, added, day_first);
  try {
    session.commit();
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string("Error committing transactions: ") + error.what();
  }
}

// An OFX or QFX upload imported once in this browser's session is not imported again.
bool already_processed(web::Request& request, const PendingImport& pending) {
  const nlohmann::json processed = request.session().get(kProcessedImportsKey);
  if (!processed.is_array() ||
      std::find(processed.begin(), processed.end(), pending.file_path) == processed.end())
    return false;
  web::flash(request, "This file appears to have been already processed.", "warning");
  web::flash(request, "Transactions have already been imported from this file.", "info");
  return true;
}

void remember_processed(web::Session& browser, const PendingImport& pending) {
  nlohmann::json processed = browser.get(kProcessedImportsKey);
  if (!processed.is_array()) processed = nlohmann::json::array();
  processed.push_back(pending.file_path);
  browser.set(kProcessedImportsKey, processed);
}

// What an OFX or QFX import says: a file that gave nothing but errors stays for another try.
web::Response ofx_outcome(const ImportRoutes& routes, web::Request& request,
                          const PendingImport& pending, const ImportResult& result) {
  const int added = result.success_count;
  const int failed = result.error_count;
  if (added == 0 && failed > 0) {
    flash_lines(request,
                "Cannot import due to errors: OFX import failed with " +
                    base::count_of(failed, "error") + ".\n" + error_details(result.errors),
                "danger");
    return web::Response::redirect(request.url_for("transactions.import_statement"));
  }
  web::Session& browser = request.session();
  remove_stored(routes.imports_folder(), pending.file_path);
  browser.erase(kImportParamsKey);
  if (added == 0) {
    web::flash(request,
               "No new transactions were found to import. They may be duplicates of existing "
               "transactions.",
               "info");
    return to_ledger(request);
  }
  remember_processed(browser, pending);
  const std::string done =
      "Successfully imported " + base::count_of(added, "transaction") + " from OFX file";
  const std::string link = added_rows_link(request, pending, result.added_days);
  if (failed > 0) {
    flash_lines(request, done + " with " + base::count_of(failed, "error") + ".", "warning", link);
  } else {
    flash_lines(request, done + "!", "success", link);
  }
  return to_ledger(request);
}

// The pending file, the AI result and the analysed PDF behind it leave with the import.
void finish_table_import(const ImportRoutes& routes, web::Session& browser,
                         const PendingImport& pending) {
  const fs::path folder = routes.imports_folder();
  remove_stored(folder, pending.file_path);
  if (const auto result = session_text(browser, kPdfAiResultKey)) {
    remove_stored(folder, *result);
    if (result->ends_with(kAiResultSuffix)) {
      remove_stored(folder, result->substr(0, result->size() - kAiResultSuffix.size()) + ".pdf");
    }
  }
  browser.erase(kPdfAiResultKey);
  browser.erase(kImportParamsKey);
}

// The lines the import left out on purpose and the rows it repaired, each list on lines of
// its own after a summary.
std::string fates_note(const ImportResult& result) {
  std::string note;
  const std::vector<std::string> skipped = result.fates.reasons(Fate::not_transaction);
  if (!skipped.empty()) note += "\n" + skipped_details(skipped);
  const std::vector<std::string> repaired = result.fates.reasons(Fate::imported);
  if (!repaired.empty()) note += "\n" + repaired_details(repaired);
  return note;
}

std::string duplicates_note(int duplicates) {
  if (duplicates == 0) return {};
  return " " + base::count_of(duplicates, "row") + (duplicates == 1 ? " was" : " were") +
         " already in your records (duplicates skipped).";
}

web::Response commit_table(const ImportRoutes& routes, web::Request& request,
                           const PendingImport& pending, Preview& preview) {
  CsvImportRequest import = import_request(pending, preview.flip_preview);
  // The rows the preparation read come with the plan it made of them.
  if (preview.table) import.plan = std::move(preview.plan);
  import.table = std::move(preview.table);
  const std::optional<bool> day_first =
      preview.date_order ? std::optional(preview.day_first) : std::nullopt;
  ImportResult result;
  try {
    db::Session session(routes.context.database);
    if (pending.is_ofx()) import.default_category_id = ofx_default_category(session, pending);
    ImportContext context{session, routes.imports_folder(), keyword_rule_matcher(session)};
    result = import_csv_with_tags(context, std::move(import));
    // A failed import commits nothing: its categories go with its rows.
    if (result.success_count > 0) {
      if (auto failure = commit_import(session, pending, result.success_count, day_first))
        result = ImportResult::failure(std::move(*failure));
    }
  } catch (const std::exception& error) {
    if (pending.is_ofx()) {
      flash_lines(
          request,
          std::string("Cannot import due to errors: Error processing OFX file: ") + error.what(),
          "danger");
    } else {
      web::flash(request, std::string("Error during import: ") + error.what(), "danger");
    }
    return web::Response::redirect(request.url_for("transactions.import_statement"));
  }
  if (pending.is_ofx()) return ofx_outcome(routes, request, pending, result);
  const int duplicates = result.fates.count(Fate::duplicate);
  const std::string summary =
      "Import completed with " + base::count_of(result.success_count, "transaction") +
      " imported and " + base::count_of(result.error_count, "error") + ".\n" +
      error_details(result.errors) + duplicates_note(duplicates) + fates_note(result);
  const std::string link = added_rows_link(request, pending, result.added_days);
  // Nothing imported and errors reported, or nothing read at all: the upload (and a paid AI
  // result) stays for a retry.
  if (result.success_count == 0 && result.error_count > 0) {
    flash_lines(request, summary, "warning");
    return web::Response::redirect(request.url_for("transactions.import_statement"));
  }
  if (result.success_count == 0 && duplicates == 0) {
    flash_lines(
        request,
        "No transactions were found in this file, so nothing was imported." + fates_note(result),
        "warning");
    return web::Response::redirect(request.url_for("transactions.import_statement"));
  }
  finish_table_import(routes, request.session(), pending);
  if (result.error_count > 0) {
    flash_lines(request, summary, "warning", link);
  } else if (result.success_count == 0) {
    flash_lines(request,
                "Import complete: 0 new transactions added. All rows were already in your "
                "records (duplicates skipped)." +
                    fates_note(result),
                "info");
  } else {
    flash_lines(request,
                "Successfully imported " + base::count_of(result.success_count, "transaction") +
                    "!" + duplicates_note(duplicates) + fates_note(result),
                "success", link);
  }
  return to_ledger(request);
}

web::Response commit(const ImportRoutes& routes, web::Request& request) {
  if (auto stale =
          core::refuse_stale_form(request, request.url_for("transactions.import_statement")))
    return *stale;
  Prepared prepared = prepare(routes, request, true);
  if (prepared.answer) return std::move(*prepared.answer);
  const PendingImport& pending = *prepared.pending;
  if (pending.is_ofx() && already_processed(request, pending)) return to_ledger(request);
  // An OFX file that did not read is still handed to the importer, which reports why.
  if (const auto& error = prepared.preview.error_message; error && !pending.is_ofx()) {
    // A PDF that gives nothing, or a file of no known type, is shown as its preview.
    if (pending.file_type == "pdf" || error->starts_with("Unsupported file type")) {
      return render_preview(routes, request, pending, prepared.preview);
    }
    flash_lines(request, "Cannot import due to errors: " + *error, "danger");
    return web::Response::redirect(request.url_for("transactions.import_statement"));
  }
  return commit_table(routes, request, pending, prepared.preview);
}

}  // namespace

void register_import_preview(const ImportRoutes& routes, web::RouteGroup& transactions) {
  const auto& login = routes.context.login;
  transactions.add("/import-preview", {"GET", "POST"}, "import_preview",
                   login.login_required([routes](web::Request& request) {
                     return request.method == "POST" ? commit(routes, request)
                                                     : preview_page(routes, request);
                   }));
  transactions.add("/import-preview/convert", {"POST"}, "import_convert",
                   login.login_required([routes](web::Request& request) {
                     return convert_upload(routes, request);
                   }));
  transactions.add("/import-preview/back", {"GET"}, "import_back",
                   login.login_required(back_to_form_as_typed));
}

}  // namespace statements
