// The export page, the export endpoints and the export file download.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/files.h"
#include "core/app_context.h"
#include "core/signin/login_manager.h"
#include "reports/accounting/accounting_routes.h"
#include "reports/accounting/query_values.h"
#include "reports/accounting/transaction_export.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace reports::accounting {
namespace {

using nlohmann::ordered_json;

struct ExportRequest {
  base::Date start;
  base::Date end;
  std::string format = "json";
};

base::Date first_of_year(const base::Date& today) {
  return today.year() / std::chrono::January / std::chrono::day(1);
}

web::Response json_answer(const ordered_json& value, int status = 200) {
  web::Response response;
  response.status = status;
  response.content_type = "application/json";
  response.body = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return response;
}

web::Response refusal(const std::string& error) {
  return json_answer({{"error", error}}, 400);
}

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
  if (!body.is_object()) throw BadValue("The request body must be a JSON object.");
  const base::Date today = base::Clock::today_local();
  ExportRequest wanted;
  wanted.start = date_value("start_date", text_member(body, "start_date"), first_of_year(today));
  wanted.end = date_value("end_date", text_member(body, "end_date"), today);
  if (const auto format = body.find("format"); format != body.end() && format->is_string()) {
    wanted.format = format->get<std::string>();
  }
  return wanted;
}

std::vector<ExportRow> read_rows(core::AppContext& context, const ExportRequest& wanted) {
  db::Session session(context.database);
  auto rows = export_rows(session, core::inclusive_date_window(wanted.start, wanted.end));
  session.commit();
  return rows;
}

// The export's texts, written as the rows are read: the CSV text, the JSON list of records
// (compact, or indented for a file to keep), or both; nullptr for one not wanted. Returns the
// number of rows.
std::size_t write_rows(core::AppContext& context, const ExportRequest& wanted, std::string* csv,
                       std::string* records,
                       ExportRows::Layout layout = ExportRows::Layout::compact) {
  const bool compact = layout == ExportRows::Layout::compact;
  db::Session session(context.database);
  const core::Window window = core::inclusive_date_window(wanted.start, wanted.end);
  // Texts of many megabytes are reserved once: growing them touches fresh memory again at
  // every step, which costs far more than counting the rows first.
  const std::size_t expected = export_row_count(session, window);
  ExportRows rows(session, window);
  if (csv) {
    *csv = export_csv_header();
    csv->reserve(expected * 192);
  }
  if (records) {
    *records = compact ? "[" : "[\n";
    records->reserve(expected * (compact ? 384 : 512));
  }
  std::size_t count = 0;
  while (rows.next()) {
    if (csv) rows.append_csv_line(*csv);
    if (records) {
      if (count > 0) *records += compact ? "," : ",\n";
      rows.append_record(*records, layout);
    }
    ++count;
  }
  if (records) *records += compact || count == 0 ? "]" : "\n]";
  session.commit();
  return count;
}

web::Response json_text_answer(std::string body) {
  web::Response response;
  response.content_type = "application/json";
  response.body = std::move(body);
  return response;
}

web::Response export_transactions(core::AppContext& context, web::Request& request) {
  ExportRequest wanted;
  try {
    wanted = read_export_request(request);
  } catch (const BadValue& error) {
    return refusal(error.what());
  }
  std::string csv, records;
  const bool as_csv = wanted.format == "csv";
  if (write_rows(context, wanted, as_csv ? &csv : nullptr, &records) == 0) {
    return json_answer(ordered_json::array());
  }
  if (as_csv) {
    std::string body = "{\"format\":\"csv\",\"data\":";
    body.reserve(body.size() + csv.size() * 11 / 10 + records.size() + 16);
    append_json_string(csv, body);
    csv = std::string();
    body += ",\"rows\":";
    body += records;
    body += '}';
    return json_text_answer(std::move(body));
  }
  if (wanted.format == "excel") {
    ordered_json headers = ordered_json::array();
    for (const auto key : kExportKeys) headers.push_back(std::string(key));
    return json_text_answer("{\"format\":\"excel\",\"data\":" + records +
                            ",\"headers\":" + headers.dump() + "}");
  }
  return json_text_answer(std::move(records));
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
  const nlohmann::json view = {{"title", "Export Data"},
                               {"start_date", base::format_date(first_of_year(today))},
                               {"end_date", base::format_date(today)},
                               {"download_url", request.url_for("accounting.download_export")},
                               {"styles", {"/static/css/accounting.css"}}};
  return context.web.render(request, "accounting/export.html", view);
}

web::Response attachment(std::string body, std::string_view content_type, const std::string& name) {
  web::Response response;
  response.body = std::move(body);
  response.content_type = std::string(content_type);
  response.headers.set("Content-Disposition", "attachment; filename=\"" + name + "\"");
  return response;
}

std::string spreadsheet_bytes(const std::vector<ExportRow>& rows) {
  const auto path = base::create_temp_file(std::filesystem::temp_directory_path(),
                                           "corbalt_export_", ".xlsx", "");
  if (!path) throw std::runtime_error("cannot create a temporary file for the spreadsheet");
  try {
    write_export_xlsx(rows, *path);
    auto bytes = base::read_file(*path);
    std::filesystem::remove(*path);
    if (!bytes) throw std::runtime_error("cannot read the spreadsheet back");
    return std::move(*bytes);
  } catch (...) {
    std::error_code ignored;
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
    wanted.end = date_value("end_date", request.args.find("end_date"), today);
  } catch (const BadValue& error) {
    return web::Response::error_page(400, error.what());
  }
  wanted.format = request.args.get("format", "csv");
  const std::string stem =
      "transactions_" + base::format_date(wanted.start) + "_to_" + base::format_date(wanted.end);
  const auto nothing = [&] {
    web::flash(request,
               "No transactions between " + base::format_date(wanted.start) + " and " +
                   base::format_date(wanted.end) + ".",
               "warning");
    return web::Response::redirect(request.url_for("accounting.export_data"));
  };
  if (wanted.format == "json") {
    std::string records;
    if (write_rows(context, wanted, nullptr, &records, ExportRows::Layout::indented) == 0) {
      return nothing();
    }
    return attachment(std::move(records), "application/json", stem + ".json");
  }
  if (wanted.format == "excel") {
    const auto rows = read_rows(context, wanted);
    if (rows.empty()) return nothing();
    return attachment(spreadsheet_bytes(rows),
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                      stem + ".xlsx");
  }
  std::string csv;
  if (write_rows(context, wanted, &csv, nullptr) == 0) return nothing();
  return attachment(std::move(csv), "text/csv; charset=utf-8", stem + ".csv");
}

}  // namespace

void register_export_routes(core::AppContext& context, web::RouteGroup& group) {
  const auto& login = context.login;
  const auto bind = [&context](web::Response (*handler)(core::AppContext&, web::Request&)) {
    return [&context, handler](web::Request& request) { return handler(context, request); };
  };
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
              if (request.method == "POST") return export_transactions(context, request);
              return report_data_description();
            }));
}

}  // namespace reports::accounting
