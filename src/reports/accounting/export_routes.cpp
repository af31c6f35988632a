// The export page, the export endpoints and the export file download.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/files.h"
#include "core/app_context.h"
#include "core/signin/login_manager.h"
#include "reports/accounting/accounting_routes.h"
#include "reports/accounting/query_values.h"
#include "reports/accounting/transaction_export.h"
#include "web/application.h"
#include "web/body_writer.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports::accounting {
namespace {

using nlohmann::ordered_json;

// The period and format asked for. The format is free text: one that is not known ends up as JSON
// in export_transactions and as CSV in download_export, which replaces the default given here.
struct ExportRequest {
  base::Date start;
  base::Date end;
  std::string format = "json";
};

// The default start of an export: on 2025-08-14 it is 2025-01-01. The page's form, the download
// and the endpoint share it, so an omitted date means the same in each.
base::Date first_of_year(const base::Date& today) {
  return today.year() / std::chrono::January / std::chrono::day(1);
}

// The test for rows and the reading of them both get their window here, so they cover the same
// days.
core::Window window_of(const ExportRequest& wanted) {
  return core::inclusive_date_window(wanted.start, wanted.end);
}

// Read in the request's own unit of work: an empty window is answered before any stream.
bool has_rows(core::AppContext& context, const core::Window& window) {
  db::Session session(context.database);
  const bool any = export_has_rows(session, window);
  session.commit();
  return any;
}

web::Response json_answer(const ordered_json& value, int status = 200) {
  web::Response response;
  response.status = status;
  response.content_type = "application/json";
  // Compact output. The replace handler puts U+FFFD in place of bytes that are not valid UTF-8,
  // where the library's default would throw.
  response.body = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return response;
}

web::Response refusal(const std::string& error) {
  return json_answer({{"error", error}}, 400);
}

// An absent member and an explicit null both give none, which lets date_value use its default. Any
// other type than text is refused, so the number 20250101 raises BadValue rather than being read
// as a date.
std::optional<std::string> text_member(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw BadValue("The " + std::string(key) + " must be a date of the form YYYY-MM-DD.");
  }
  return found->get<std::string>();
}

// Throws BadValue for a body that is not a JSON object or a date that does not read.
ExportRequest read_export_request(const web::Request& request) {
  const nlohmann::json& body = request.json();
  // Tested before the members are looked up, so a list or a bare text gets this message instead of
  // passing as a request with nothing but defaults.
  if (!body.is_object()) throw BadValue("The request body must be a JSON object.");
  const base::Date today = base::Clock::today_local();
  ExportRequest wanted;
  wanted.start = date_value("start_date", text_member(body, "start_date"), first_of_year(today));
  wanted.end = date_value("end_date", text_member(body, "end_date"), today);
  // A missing format, or one that is not text, leaves the default "json" and raises no error.
  if (const auto format = body.find("format"); format != body.end() && format->is_string()) {
    wanted.format = format->get<std::string>();
  }
  return wanted;
}

// Loads the whole window into memory, which only the spreadsheet needs, as write_export_xlsx takes
// a complete list. The session has ended by the time the file is built.
std::vector<ExportRow> read_rows(core::AppContext& context, const ExportRequest& wanted) {
  db::Session session(context.database);
  auto rows = export_rows(session, window_of(wanted));
  session.commit();
  return rows;
}

// Writes one row's part of the body; `index` counts from 0.
using RowWriter = std::function<void(const ExportRows& rows, std::size_t index, std::string& out)>;

// Every row of the window through `write`, in a read of its own (a stream runs after its
// request's unit of work has ended), which ends before anything waits for the client. Stops
// early once the client is gone. Returns the number of rows written.
std::size_t stream_rows(core::AppContext& context, const core::Window& window, web::BodyWriter& out,
                        const RowWriter& write) {
  db::Session session(context.database, db::Intent::read);
  ExportRows rows(session, window);
  std::size_t count = 0;
  while (rows.next()) {
    // The writer gets the index before it is raised, so the first row sees 0 and count ends as the
    // number of rows written.
    write(rows, count++, out.text());
    // Leaves the loop instead of the function so that the commit below still runs.
    if (!out.flush_if_full()) break;
  }
  session.commit();
  return count;
}

// Leaves the index unused: unlike the JSON records, nothing is put between the lines here.
void write_csv_line(const ExportRows& rows, std::size_t, std::string& out) {
  rows.append_csv_line(out);
}

// The records as one JSON list, compact or indented as the JSON library writes them.
RowWriter record_writer(ExportRows::Layout layout) {
  // The separator goes before each record but the first, so no comma is left hanging when the rows
  // end or the loop stops early. The layout is captured by value because the writer is used after
  // this function has returned.
  return [layout](const ExportRows& rows, std::size_t index, std::string& out) {
    if (index > 0) out += layout == ExportRows::Layout::compact ? "," : ",\n";
    rows.append_record(out, layout);
  };
}

std::string_view records_open(ExportRows::Layout layout) {
  return layout == ExportRows::Layout::compact ? "[" : "[\n";
}

// Two indented records come out as "[\n", the first, ",\n", the second, "\n]". With no records the
// line break after the opening bracket is already there, so a plain "]" is enough.
std::string_view records_close(ExportRows::Layout layout, std::size_t count) {
  return layout == ExportRows::Layout::compact || count == 0 ? "]" : "\n]";
}

// The closing bracket depends on the count, which is known only once stream_rows has returned.
void stream_records(core::AppContext& context, const core::Window& window,
                    ExportRows::Layout layout, web::BodyWriter& out) {
  out.text() += records_open(layout);
  const std::size_t count = stream_rows(context, window, out, record_writer(layout));
  out.text() += records_close(layout, count);
}

// A text written while the body is elsewhere, to follow it later: kept in memory up to a
// megabyte, beyond that in a scratch file.
class LaterText {
 public:
  std::string& text() { return text_; }
  // Meant to be called after each append. The size is tested afterwards, so the memory part can
  // pass the limit by the last text added. The scratch file is created at the first spill, so a
  // small export does without one.
  void spill_if_full() {
    if (text_.size() < kMemoryBytes) return;
    if (!file_) file_.emplace();
    file_->append(text_);
    text_.clear();
  }
  // Appends everything to the body, piece by piece.
  void send(web::BodyWriter& out) {
    std::string piece;
    // The file holds the older part and goes out before what is still in memory. With no file the
    // loop is skipped.
    for (std::uint64_t at = 0; file_ && at < file_->size(); at += piece.size()) {
      // The last piece is cut to what is left: a file of two and a half pieces is read as one, one
      // and a half.
      file_->read(at, std::min<std::uint64_t>(web::BodyWriter::kPieceBytes, file_->size() - at),
                  piece);
      out.text() += piece;
      // With the client gone, the rest of the file and the text in memory are left unsent.
      if (!out.flush_if_full()) return;
    }
    out.text() += text_;
  }

 private:
  static constexpr std::size_t kMemoryBytes = 1024 * 1024;
  std::string text_;
  std::optional<base::ScratchFile> file_;
};

// {"format":"csv","data":"<the CSV text>","rows":[<the records>]}, the CSV escaped line by
// line straight into the body and the records kept aside until it ends, so the rows are read
// once.
void stream_csv_answer(core::AppContext& context, const core::Window& window,
                       web::BodyWriter& out) {
  // The answer is put together by hand because its "data" text grows row by row. The quotes around
  // that text come from the literals here and after the loop, with the escaped characters written
  // between them.
  out.text() += "{\"format\":\"csv\",\"data\":\"";
  append_json_chars(export_csv_header(), out.text());
  LaterText records;
  records.text() += records_open(ExportRows::Layout::compact);
  const RowWriter write_record = record_writer(ExportRows::Layout::compact);
  std::string line;
  const std::size_t count = stream_rows(
      context, window, out, [&](const ExportRows& rows, std::size_t index, std::string& text) {
        // The line is reused for each row and append_csv_line adds to it, so without clearing it
        // each row would repeat all earlier ones.
        line.clear();
        rows.append_csv_line(line);
        append_json_chars(line, text);
        // Goes to the text kept aside, not to the body, which is still inside the "data" string at
        // this point.
        write_record(rows, index, records.text());
        records.spill_if_full();
      });
  out.text() += "\",\"rows\":";
  // Closes the list only now, when the count is known, and before send, which passes on whatever
  // has been gathered.
  records.text() += records_close(ExportRows::Layout::compact, count);
  records.send(out);
  out.text() += '}';
}

// The column keys as a JSON list in the order of kExportKeys, already in text form because the
// answer around it is written by hand.
std::string spreadsheet_headers() {
  ordered_json headers = ordered_json::array();
  for (const auto key : kExportKeys) headers.push_back(std::string(key));
  return headers.dump();
}

// Sets only the type and the stream; the body is produced when the stream runs.
web::Response streamed(std::string_view content_type, web::BodyStream stream) {
  web::Response response;
  response.content_type = std::string(content_type);
  response.stream = std::move(stream);
  return response;
}

web::Response export_transactions(core::AppContext& context, web::Request& request) {
  ExportRequest wanted;
  try {
    wanted = read_export_request(request);
  } catch (const BadValue& error) {
    return refusal(error.what());
  }
  const core::Window window = window_of(wanted);
  // An empty window gives a bare [] whatever the format, whereas "csv" and "excel" otherwise
  // answer with an object, so a client has to expect both shapes.
  if (!has_rows(context, window)) return json_answer(ordered_json::array());
  web::BodyStream stream;
  if (wanted.format == "csv") {
    // The window is copied into the stream, which runs after this function has ended; the context
    // is only referred to and must live on.
    stream = [&context, window](web::BodyWriter& out) { stream_csv_answer(context, window, out); };
  } else if (wanted.format == "excel") {
    stream = [&context, window](web::BodyWriter& out) {
      // This format is still JSON: the records with their column keys beside them. The workbook
      // itself comes from download_export.
      out.text() += "{\"format\":\"excel\",\"data\":";
      stream_records(context, window, ExportRows::Layout::compact, out);
      out.text() += ",\"headers\":" + spreadsheet_headers() + "}";
    };
  } else {
    stream = [&context, window](web::BodyWriter& out) {
      stream_records(context, window, ExportRows::Layout::compact, out);
    };
  }
  return streamed("application/json", std::move(stream));
}

web::Response report_data_description() {
  return json_answer(
      {{"supported_formats", {"json", "csv", "excel"}},
       {"supported_types", {"transactions", "income_statement", "tax_report"}},
       {"message",
        "Please use POST method with start_date, end_date, format, and type parameters"}});
}

web::Response export_page(core::AppContext& context, web::Request& request) {
  const base::Date today = base::Clock::today_local();
  // The dates filled in are the ones download_export would use by itself if they were left out.
  const nlohmann::json view = {{"title", "Export Data"},
                               {"start_date", base::format_date(first_of_year(today))},
                               {"end_date", base::format_date(today)},
                               {"download_url", request.url_for("accounting.download_export")},
                               {"styles", {"/static/css/accounting.css"}}};
  return context.web.render(request, "accounting/export.html", view);
}

// The name is placed between quotes as it stands, so it must not contain one; the callers build it
// from formatted dates and a fixed ending.
web::Response attachment(web::Response response, const std::string& name) {
  response.headers.set("Content-Disposition", "attachment; filename=\"" + name + "\"");
  return response;
}

// The workbook is written to a path, so it takes a detour through a temporary file that is read
// back and removed, whether or not the writing succeeds.
std::string spreadsheet_bytes(const std::vector<ExportRow>& rows) {
  const auto path = base::create_temp_file(std::filesystem::temp_directory_path(),
                                           "corbalt_export_", ".xlsx", "");
  if (!path) throw std::runtime_error("cannot create a temporary file for the spreadsheet");
  try {
    write_export_xlsx(rows, *path);
    auto bytes = base::read_file(*path);
    std::filesystem::remove(*path);
    // The file is already gone when this throws. The handler below tries to remove it again, which
    // the standard library does not treat as an error.
    if (!bytes) throw std::runtime_error("cannot read the spreadsheet back");
    return std::move(*bytes);
  } catch (...) {
    std::error_code ignored;
    // The error-code form does not throw, so a failed removal cannot take the place of the
    // exception passed on below.
    std::filesystem::remove(*path, ignored);
    throw;
  }
}

// The export page's form: the same rows as a file to keep.
web::Response download_export(core::AppContext& context, web::Request& request) {
  const base::Date today = base::Clock::today_local();
  ExportRequest wanted;
  try {
    wanted.start = date_value("start_date", request.args.find("start_date"), first_of_year(today));
    // A bad date is answered with an error page here, as the request comes from a form, while the
    // endpoint answers with JSON.
    wanted.end = date_value("end_date", request.args.find("end_date"), today);
  } catch (const BadValue& error) {
    return web::Response::error_page(400, error.what());
  }
  wanted.format = request.args.get("format", "csv");
  // For the first quarter of 2025 this gives "transactions_2025-01-01_to_2025-03-31", to which
  // each format adds its ending.
  const std::string stem =
      "transactions_" + base::format_date(wanted.start) + "_to_" + base::format_date(wanted.end);
  // Sends the person back to the export page with a warning instead of handing over an empty file.
  // It captures by reference, which holds because it is called only inside this function.
  const auto nothing = [&] {
    web::flash(request,
               "No transactions between " + base::format_date(wanted.start) + " and " +
                   base::format_date(wanted.end) + ".",
               "warning");
    return web::Response::redirect(request.url_for("accounting.export_data"));
  };
  const core::Window window = window_of(wanted);
  // Has to come before a stream is returned, since a redirect can no longer be chosen once the
  // body is under way.
  if (!has_rows(context, window)) return nothing();
  if (wanted.format == "json") {
    return attachment(streamed("application/json",
                               [&context, window](web::BodyWriter& out) {
                                 stream_records(context, window, ExportRows::Layout::indented, out);
                               }),
                      stem + ".json");
  }
  if (wanted.format == "excel") {
    web::Response sheet;
    // Built completely while the request is handled, so a failure surfaces before any of the
    // answer has gone out. The price is holding all rows and the finished file in memory.
    sheet.body = spreadsheet_bytes(read_rows(context, wanted));
    sheet.content_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return attachment(std::move(sheet), stem + ".xlsx");
  }
  return attachment(streamed("text/csv; charset=utf-8",
                             [&context, window](web::BodyWriter& out) {
                               // The header line is written ahead of the rows, as stream_rows
                               // produces only rows.
                               out.text() += export_csv_header();
                               stream_rows(context, window, out, write_csv_line);
                             }),
                    stem + ".csv");
}

}  // namespace

void register_export_routes(core::AppContext& context, web::RouteGroup& group) {
  const auto& login = context.login;
  // Fits a handler to the router's form by supplying the context, which is held by reference and
  // must outlive the routes.
  const auto bind = [&context](web::Response (*handler)(core::AppContext&, web::Request&)) {
    return [&context, handler](web::Request& request) { return handler(context, request); };
  };
  // The redirects in this file and the accounting home page look this route up as
  // "accounting.export_data", so the name must change in all of them together.
  group.add("/export-data", {"GET"}, "export_data",
            login.conditional_login_required(bind(export_page)));
  group.add("/export-data/download", {"GET"}, "download_export",
            login.conditional_login_required(bind(download_export)));
  group.add("/api/export-transactions", {"POST"}, "export_transactions",
            login.conditional_login_required(bind(export_transactions)));
  group.add("/report-data", {"GET"}, "report_data",
            login.conditional_login_required([](web::Request& request) {
              return web::Response::redirect(request.url_for("accounting.export_data"));
            }));
  group.add("/api/report-data", {"GET", "POST"}, "api_report_data",
            login.conditional_login_required([&context](web::Request& request) {
              // A POST is handled exactly as at /api/export-transactions; a GET gets the fixed
              // description of what can be asked for.
              if (request.method == "POST") return export_transactions(context, request);
              return report_data_description();
            }));
}

}  // namespace reports::accounting
