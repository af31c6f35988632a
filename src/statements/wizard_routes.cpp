/*
 * Answers the import form's script in JSON: it suggests columns for an uploaded spreadsheet, has
 * AI describe a bank's format or read a PDF, and manages learned profiles. A spreadsheet is
 * checked, copied to a temporary file, sampled and turned into an answer, and the copy is then
 * removed. The PDF routes instead leave a result file in the imports folder and put its path in
 * the session for later requests. Registration puts each handler behind a login check and a
 * wrapper that turns exceptions into JSON errors.
 */
#include "statements/wizard_routes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "db/session.h"
#include "formats/csv.h"
#include "formats/table.h"
#include "formats/text_decoding.h"
#include "statements/ai_schema_analyzer.h"
#include "statements/commit/csv_importer.h"
#include "statements/commit/learned_profiles.h"
#include "statements/import_files.h"
#include "statements/import_preview.h"
#include "statements/pending_import.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/bank_presets.h"
#include "statements/plan/cell_columns.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/date_order.h"
#include "statements/plan/header_detection.h"
#include "statements/readers/pdf/result.h"
#include "statements/readers/pdf/vision.h"
#include "statements/readers/statement_readers.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/session.h"

namespace statements {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// The CSV reads made with sample_options() stop at this count, while read_head() may give more
// rows than it is asked for.
constexpr std::size_t kScanRows = 10;
// Counted in bytes and inclusive: a fingerprint of 64 bytes is accepted, one of 65 is refused.
constexpr std::size_t kMaxFingerprintLength = 64;
constexpr std::string_view kSpreadsheetExtensions[] = {"csv", "xls", "xlsx"};
constexpr std::string_view kPdfExtensions[] = {"pdf"};
constexpr std::size_t kPdfSampleRows = 5;

// The six columns a suggestion names, in answer order, with the column kind that
// auto-detection gives each.
struct SuggestedField {
  const char* key;
  ColumnKind kind;
};
// The keys are also looked up in learned profiles, so after renaming one here a profile saved
// under the old key would give null for that column.
constexpr SuggestedField kSuggestedFields[] = {{"date_column", ColumnKind::Date},
                                               {"description_column", ColumnKind::Description},
                                               {"amount_column", ColumnKind::Amount},
                                               {"amount_debit_column", ColumnKind::Debit},
                                               {"amount_credit_column", ColumnKind::Credit},
                                               {"type_column", ColumnKind::Type}};

// The status is the caller's choice: a bad request gets an error status, while an AI step that is
// unavailable or fails is answered 200, with `success` false carrying the news.
web::Response json_failure(std::string error, int status) {
  return web::Response::json({{"success", false}, {"error", std::move(error)}}, status);
}

// Key order is part of these answers (presets, schemas, profiles).
web::Response ordered_json_response(const ordered_json& value, int status = 200) {
  web::Response response;
  response.status = status;
  response.content_type = "application/json";
  // The strict default would throw on a byte that is not valid UTF-8, and one odd cell or column
  // name would lose the whole answer; `replace` puts U+FFFD in its place. The indent of -1 gives
  // compact output.
  response.body = value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  return response;
}

// An upload the readers could not read (broken quoting, a damaged workbook): the client's
// error, answered 400 with the reader's message.
struct UnreadableUpload : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every failure the handler did not expect still reaches the page script as JSON.
web::Handler answering_json(std::string log_prefix, web::Handler handler) {
  return [log_prefix = std::move(log_prefix), handler = std::move(handler)](web::Request& request) {
    try {
      return handler(request);
    } catch (const web::HttpError&) {
      throw;
    } catch (const UnreadableUpload& e) {
      base::log::warning(log_prefix + e.what());
      return json_failure(e.what(), 400);
    } catch (const std::exception& e) {
      base::log::error(log_prefix + e.what());
      return json_failure(e.what(), 500);
    }
  };
}

// The uploaded `file` field after the shared checks, with its lower-case extension.
struct Upload {
  // Borrowed from the request and not owned here, so an Upload is for use only while its request
  // is being handled.
  const web::UploadedFile* file = nullptr;
  std::string extension;
};

// Gives either the accepted upload or a finished 400 answer that the caller returns as it is.
// Taking the list as an array reference lets N be deduced, so each route passes its own extensions
// without a count.
template <std::size_t N>
std::variant<Upload, web::Response> checked_upload(const web::Request& request,
                                                   const std::string_view (&allowed)[N],
                                                   const char* wrong_type) {
  const web::UploadedFile* file = request.file("file");
  if (file == nullptr) return json_failure("No file provided", 400);
  if (file->filename.empty()) return json_failure("Empty filename", 400);
  std::string extension = upload_extension(file->filename);
  if (std::find(std::begin(allowed), std::end(allowed), extension) == std::end(allowed)) {
    return json_failure(wrong_type, 400);
  }
  return Upload{file, std::move(extension)};
}

// A private copy of an upload in the temporary folder, named only from the checked
// extension, removed when the request is done with it.
class TempCopy {
 public:
  // Throws when no file could be made, so a TempCopy that exists started out with a file behind
  // it. Mode 0600 leaves the bank data readable by the owner alone.
  TempCopy(std::string_view prefix, const Upload& upload) {
    auto path = base::create_temp_file(fs::temp_directory_path(), prefix, "." + upload.extension,
                                       upload.file->content, 0600);
    if (!path) throw std::runtime_error("Could not save a temporary copy of the upload");
    path_ = std::move(*path);
  }
  ~TempCopy() {
    // The destructor also runs while an exception is unwinding, where a second one would end the
    // program; this overload of remove() reports a failure in the code instead of throwing it.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  // Two objects with one path would delete the file while the other still needed it.
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The uploaded file's own name: the last piece of what the browser sent.
std::string own_name(std::string_view filename) {
  // Both separators count, because the name may come with a Windows path: "C:\bank\may.csv" gives
  // "may.csv", and a name without a separator is returned whole.
  const std::size_t slash = filename.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
}

// Reads the temporary copy; a reader's failure names the upload, not the copy's path.
formats::Table read_upload(const TempCopy& copy, const Upload& upload,
                           formats::Table (*read)(const fs::path&, std::string_view)) {
  // Only these two failures become the client's 400. Another std::exception passes through and is
  // answered 500 by the wrapper around the handler.
  try {
    return read(copy.path(), upload.extension);
  } catch (const formats::ReadError& e) {
    throw UnreadableUpload(std::string(e.what()) + ": " + own_name(upload.file->filename));
  } catch (const CsvUnreadable& e) {
    throw UnreadableUpload(std::string(e.what()) + ": " + own_name(upload.file->filename));
  }
}

formats::CsvOptions sample_options(formats::CellTyping typing) {
  formats::CsvOptions options;
  options.max_rows = kScanRows;
  options.typing = typing;
  options.encoding = formats::CsvEncoding::Auto;
  return options;
}

// Header and first rows as the file's reader finds them on the upload, after any bank
// preamble: the columns the upload's plan will have.
ReadTable read_scan_head(const fs::path& path, std::string_view extension) {
  // statement_reader() gives null for a type without a reader, so `extension` must already have
  // passed a check such as checked_upload() with the spreadsheet list.
  ReadTable read = statement_reader(extension)->read_head(path, kScanRows);
  if (read.layout.skip_rows > 0) {
    base::log::console(fmt::format("Detected {} preamble rows to skip", read.layout.skip_rows));
  }
  return read;
}

// Has the plain function signature that read_upload() takes, and drops the layout because its
// callers need only the table.
formats::Table read_scan_table(const fs::path& path, std::string_view extension) {
  return read_scan_head(path, extension).table;
}

// A CSV's header and first rows with numbers recognised, in the layout its reader finds; where
// the reader finds none, the first delimiter that splits the lines into columns, the file's
// own one tried first.
formats::Table read_analysis_table(const fs::path& path, std::string_view extension) {
  if (extension != "csv") return read_scan_table(path, extension);
  try {
    // Two passes over the file: this one supplies the layout, and the next reads the rows again in
    // that layout with number typing, for the schema analysis.
    const FileLayout found = read_scan_head(path, extension).layout;
    formats::CsvOptions options = sample_options(formats::CellTyping::Numbers);
    // The quote mark is set in the options separately, so that the second pass splits quoted cells
    // as the first one did.
    options.quote = found.quote;
    return read_csv_by_layout(path, csv_layout_of(found), options);
  } catch (const CsvUnreadable&) {
    // the other delimiters follow
  }
  const CsvLayout layout = detect_csv_layout(path);
  std::vector<char> delimiters = {layout.delimiter};
  // Adds the other delimiters in a fixed order without repeating the detected one: a detected ';'
  // gives the order ';', ',', tab, while a detected '|' would be followed by all three.
  for (const char other : {',', ';', '\t'}) {
    if (other != layout.delimiter) delimiters.push_back(other);
  }
  std::optional<formats::Table> last;
  std::string last_error = "Could not read the file";
  for (const char delimiter : delimiters) {
    try {
      CsvLayout at_delimiter = layout;
      at_delimiter.delimiter = delimiter;
      formats::Table table =
          read_csv_by_layout(path, at_delimiter, sample_options(formats::CellTyping::Numbers));
      // A delimiter that leaves one column has probably not split anything, so the next is tried;
      // the table is still kept in case none does better.
      if (table.column_count() > 1) return table;
      last = std::move(table);
    } catch (const formats::ReadError& e) {
      last_error = e.what();
    }
  }
  // A one-column table is preferred to an error, since the file may truly have one column. The
  // exception is left for the case where no delimiter gave a table at all, and it carries the
  // latest reader's message.
  if (last) return std::move(*last);
  throw formats::ReadError(last_error);
}

ordered_json column_or_null(const ordered_json& profile, const char* key) {
  // A missing key and a value that is not a string both come out as null, so an odd profile entry
  // never reaches the script as a column name.
  const auto value = profile.find(key);
  return value != profile.end() && value->is_string() ? *value : ordered_json();
}

// Without a learned profile, the columns by their names; a card file's nameless column of
// "CR" marks is its type column.
ordered_json suggested_mappings(const std::optional<ordered_json>& profile,
                                const formats::Table& table) {
  ordered_json mappings = ordered_json::object();
  // A learned profile is taken whole: a column it leaves out stays null, and no detection fills
  // the gap.
  if (profile) {
    for (const auto& field : kSuggestedFields)
      mappings[field.key] = column_or_null(*profile, field.key);
    return mappings;
  }
  // Names can be matched only when the file has a header; without one the cells themselves must
  // show what each column holds.
  const auto detected =
      table.has_header ? auto_detect_columns(table.columns) : detect_columns_from_cells(table);
  // Sets each key even when nothing was detected, so the answer keeps the same keys in the same
  // order and scan_answer() can index them freely.
  for (const auto& field : kSuggestedFields) {
    const auto found = detected.find(field.kind);
    mappings[field.key] = found == detected.end() ? ordered_json() : ordered_json(found->second);
  }
  // A type column found above wins; the search for marks only fills a gap.
  if (mappings["type_column"].is_null()) {
    if (const auto marks = credit_marker_column(table)) mappings["type_column"] = *marks;
  }
  // Of two printed dates, the transaction's.
  if (table.has_header) {
    // Must follow the loop, since it replaces the date column chosen there whenever the headers
    // name a preferred one.
    if (const auto preferred = preferred_date_column(table.columns))
      mappings["date_column"] = *preferred;
  }
  return mappings;
}

// Each column's first non-empty cell, so columns named by position can be told apart.
ordered_json column_samples(const formats::Table& table) {
  ordered_json samples = ordered_json::array();
  for (std::size_t column = 0; column < table.column_count(); ++column) {
    std::string sample;
    // Indexing by column number relies on rows being as wide as the column count. A cell of blanks
    // trims to nothing and the search goes on: a missing cell, then "  ", then "Coffee" gives
    // "Coffee".
    for (const auto& row : table.rows) {
      if (row[column].is_missing()) continue;
      sample = std::string(base::trim(row[column].to_string()));
      if (!sample.empty()) break;
    }
    // A column with no text still adds an empty string, so that sample 3 belongs to column 3.
    samples.push_back(sample);
  }
  return samples;
}

std::string shown(const ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : "None";
}

struct ProfileLookup {
  std::optional<ordered_json> profile;
  // Can be present without a profile; the scan answer passes it on either way, and saving a
  // profile needs one.
  std::optional<std::string> fingerprint;
};

ProfileLookup look_up_profile(const LearnedProfiles& store,
                              const std::vector<std::string>& columns) {
  // A failure in the profile store is logged and leaves both fields empty, so it costs the
  // suggestion and not the header scan.
  try {
    auto [profile, fingerprint] = store.find_profile_by_headers(columns);
    // The log line dereferences the fingerprint, which relies on the store giving one with each
    // profile it finds.
    if (profile) {
      base::log::console(fmt::format("Found learned profile: {} (fingerprint: {})",
                                     shown(profile->value("name", ordered_json())), *fingerprint));
    }
    return {std::move(profile), std::move(fingerprint)};
  } catch (const std::exception& e) {
    base::log::console(std::string("Error checking learned profiles: ") + e.what());
    return {};
  }
}

ordered_json scan_answer(const formats::Table& table, const ProfileLookup& lookup) {
  const std::vector<std::string>& columns = table.columns;
  // On a const object operator[] must not be given a missing key, so the lookups below depend on
  // suggested_mappings() having set every suggested field.
  const ordered_json mappings = suggested_mappings(lookup.profile, table);
  base::log::console(fmt::format(
      "Columns found: Date={}, Description={}, Amount={}", shown(mappings["date_column"]),
      shown(mappings["description_column"]), shown(mappings["amount_column"])));
  base::log::console(fmt::format("Split columns: Debit={}, Credit={}",
                                 shown(mappings["amount_debit_column"]),
                                 shown(mappings["amount_credit_column"])));
  base::log::console(fmt::format("Type column: {}", shown(mappings["type_column"])));

  const ordered_json& description = mappings["description_column"];
  // Matches in any letter case and inside a longer name, so "Bank Extended Description 1" counts.
  const bool extended =
      description.is_string() &&
      base::to_lower(description.get<std::string>()).find("extended description") !=
          std::string::npos;
  // Both sides must be mapped; a debit column alone does not make the amounts split.
  const bool split =
      mappings["amount_debit_column"].is_string() && mappings["amount_credit_column"].is_string();
  ordered_json answer = {{"success", true}, {"columns", columns}, {"suggested_mappings", mappings}};
  answer["has_header"] = table.has_header;
  answer["samples"] = column_samples(table);
  answer["has_extended_description"] = extended;
  // Not a boolean: the value is the credit column's name, or null when the amounts are not split.
  answer["has_split_amounts"] = split ? mappings["amount_credit_column"] : ordered_json();
  answer["has_type_column"] = !mappings["type_column"].is_null();
  answer["learned_profile"] =
      lookup.profile ? column_or_null(*lookup.profile, "name") : ordered_json();
  answer["fingerprint"] = lookup.fingerprint ? ordered_json(*lookup.fingerprint) : ordered_json();
  // A CSV's text encoding, and a warning when its column names read like another one's.
  answer["encoding"] = table.delimiter != 0 ? ordered_json(table.encoding) : ordered_json();
  // Tested only on names that came from the file's own header. They are joined with spaces so that
  // one call judges them together; null means there is nothing to warn about.
  answer["encoding_warning"] =
      table.has_header && formats::looks_misdecoded(base::join(columns, " "))
          ? ordered_json(
                "The column names hold letters that suggest another text encoding (read "
                "as " +
                table.encoding + "). Check them, or save the file as UTF-8 and upload it again.")
          : ordered_json();
  return answer;
}

// The AI result file beside an analysed PDF ("<stem>_ai_result.json"), written whole.
fs::path write_ai_result(const fs::path& pdf, PdfExtraction extraction) {
  // `extraction` is this function's own copy, so the default score goes into the result file
  // without changing what the caller answers with.
  if (!extraction.quality_score) extraction.quality_score = 0.85;
  const fs::path result = pdf.parent_path() / (pdf.stem().string() + std::string(kAiResultSuffix));
  base::write_file_atomic(result, extraction_to_json(extraction), 0600);
  return result;
}

ordered_json pdf_answer(const PdfExtraction& extraction) {
  std::vector<std::vector<std::string>> sample = rows_as_text(extraction.tables);
  // The test matters because resize() also grows: a sample of 3 rows would be padded with 2 empty
  // ones. The answer's row_count is the extraction's own figure and is not cut to the sample.
  if (sample.size() > kPdfSampleRows) sample.resize(kPdfSampleRows);
  return {{"success", true},
          {"headers", extraction.headers},
          {"row_count", extraction.row_count},
          {"sample_rows", sample}};
}

// A PDF saved for analysis that is deleted again unless the analysis keeps it.
class SavedPdf {
 public:
  SavedPdf(const fs::path& folder, const std::string& content) {
    // Does nothing when the folder is already there, so the first analysis can also be what
    // creates it.
    fs::create_directories(folder);
    auto path = base::create_temp_file(folder, "ai_pdf_", ".pdf", content, 0600);
    if (!path) throw std::runtime_error("Could not save the PDF in the imports folder");
    path_ = std::move(*path);
  }
  ~SavedPdf() {
    // Leaving the scope before keep(), by an early answer or an exception, deletes the PDF, so a
    // failed analysis does not fill the imports folder.
    if (keep_) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  SavedPdf(const SavedPdf&) = delete;
  SavedPdf& operator=(const SavedPdf&) = delete;

  const fs::path& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

struct WizardRoutes {
  // Held by reference for as long as the handlers exist, so the application context must outlive
  // them.
  core::AppContext& context;

  // Makes a new store for each call, so the path setting is looked up afresh and no store object
  // is shared between requests.
  LearnedProfiles profiles() const {
    return LearnedProfiles(learned_profiles_path(context.config));
  }

  web::Response scan_file_headers(web::Request& request) const {
    auto upload = checked_upload(request, kSpreadsheetExtensions, "File must be CSV or Excel");
    if (auto* refused = std::get_if<web::Response>(&upload)) return std::move(*refused);
    const TempCopy copy("header_scan_", std::get<Upload>(upload));
    const formats::Table table = read_upload(copy, std::get<Upload>(upload), read_scan_table);
    return ordered_json_response(scan_answer(table, look_up_profile(profiles(), table.columns)));
  }

  web::Response get_bank_preset_api(web::Request& request) const {
    const auto preset = get_bank_preset(request.str_arg("bank_key"));
    if (!preset) return web::Response::json({{"error", "Bank not found"}}, 404);
    // The preset is sent bare, without the `success` field that the other answers are wrapped
    // with.
    return ordered_json_response(*preset);
  }

  web::Response analyze_bank_format(web::Request& request) const {
    auto upload = checked_upload(request, kSpreadsheetExtensions, "File must be CSV or Excel");
    if (auto* refused = std::get_if<web::Response>(&upload)) return std::move(*refused);
    const TempCopy copy("ai_analyze_", std::get<Upload>(upload));
    const formats::Table table = read_upload(copy, std::get<Upload>(upload), read_analysis_table);

    ordered_json schema;
    // A returned message means failure; with none, the result is in `schema`.
    if (auto error = analyze_with_ai(table.columns, table, schema_analysis_settings(context.config),
                                     schema)) {
      return json_failure(std::move(*error), 200);
    }
    // These checks do not reject the schema. What they find is sent beside it, still under
    // `success` true, together with how many sample dates could be parsed.
    const std::vector<std::string> errors = validate_schema_against_data(schema, table);
    const DateParsing dates = test_date_parsing(schema, table);
    const auto fingerprint = compute_fingerprint(table.columns);
    ordered_json answer = {{"success", true}, {"schema", schema}};
    answer["fingerprint"] = fingerprint ? ordered_json(*fingerprint) : ordered_json();
    answer["validation_errors"] = errors;
    answer["date_parsing"] = {
        {"success", dates.parsed}, {"total", dates.total}, {"samples", dates.samples}};
    answer["columns"] = table.columns;
    return ordered_json_response(answer);
  }

  // Only a JSON body is taken, so a cross-site form can never post one.
  web::Response save_learned_profile(web::Request& request) const {
    // With exceptions turned off, broken JSON parses to a discarded value. That is not an object,
    // so it gets the same 400 as an empty body or one of another content type.
    const ordered_json body =
        request.is_json() ? ordered_json::parse(request.body, nullptr, false) : ordered_json();
    if (!body.is_object() || body.empty()) return json_failure("No data provided", 400);
    const auto profile = body.find("profile");
    const auto fingerprint = body.find("fingerprint");
    // The order of the tests matters: each iterator is compared with end() before it is used, and
    // the fingerprint is known to be a string before get_ref(), which throws on another type.
    const bool usable = profile != body.end() && profile->is_object() && !profile->empty() &&
                        fingerprint != body.end() && fingerprint->is_string() &&
                        !fingerprint->get_ref<const std::string&>().empty() &&
                        fingerprint->get_ref<const std::string&>().size() <= kMaxFingerprintLength;
    if (!usable) return json_failure("Profile and fingerprint required", 400);
    LearnedProfiles store = profiles();
    const auto saved = store.save_profile(*profile, fingerprint->get<std::string>());
    if (!saved) return json_failure("Failed to save profile", 500);
    return web::Response::json({{"success", true}, {"fingerprint", *saved}});
  }

  web::Response learned_profiles(web::Request&) const {
    ordered_json list = ordered_json::array();
    for (auto& profile : profiles().get_all_profiles()) list.push_back(std::move(profile));
    return ordered_json_response({{"success", true}, {"profiles", std::move(list)}});
  }

  fs::path imports_folder() const { return context.config.get_string("IMPORTS_PATH"); }

  // The pending import's file, when it still lies inside the imports folder.
  std::optional<fs::path> pending_file(web::Request& request) const {
    const auto pending = PendingImport::load(request.session());
    if (!pending || pending->file_path.empty()) return std::nullopt;
    auto path = inside_imports(imports_folder(), pending->file_path);
    std::error_code ec;
    // A deleted file, a directory and a path that cannot be examined all give none; the error code
    // keeps the check itself from throwing.
    if (!path || !fs::is_regular_file(*path, ec)) return std::nullopt;
    return path;
  }

  // The pending PDF is imported from the rows AI vision read: they are planned here, so the
  // preview after it writes nothing.
  void plan_vision_rows(web::Session& browser, const fs::path& result) const {
    auto pending = PendingImport::load(browser);
    if (!pending) return;
    db::Session session(context.database);
    PreviewInputs inputs{session, imports_folder(), result};
    // Planning works on the pending import loaded above, and store() then puts it back in the
    // session. Without that last step the preview would load the import as it was before.
    plan_upload(inputs, *pending);
    pending->store(browser);
  }

  web::Response extract_pdf_with_ai(web::Request& request) const {
    const VisionSettings settings = vision_settings(context.config);
    // Checked before the file is looked up or sent, so a missing setup is reported without
    // starting an extraction.
    const AiAvailability availability = check_ai_vision_available(settings);
    if (!availability.available) return json_failure(availability.message, 200);
    const auto pdf = pending_file(request);
    if (!pdf) return json_failure("No PDF file found. Please upload again.", 200);
    const PdfExtraction extraction = extract_with_ai_vision(*pdf, settings);
    if (!extraction.success) {
      return json_failure(extraction.error.value_or("AI extraction failed"), 200);
    }
    // The order matters: the result file has to be on disk before its rows are planned from it,
    // and its path goes into the session so that later requests can find it.
    const fs::path result = write_ai_result(*pdf, extraction);
    request.session().set(kPdfAiResultKey, result.string());
    plan_vision_rows(request.session(), result);
    ordered_json answer = pdf_answer(extraction);
    // The report is written as text and parsed again, which nests it in the answer as an object
    // instead of a quoted string. No report gives an empty object, not null.
    answer["quality_report"] =
        extraction.quality_report
            ? ordered_json::parse(quality_report_to_json(*extraction.quality_report))
            : ordered_json::object();
    return ordered_json_response(answer);
  }

  web::Response analyze_pdf_format(web::Request& request) const {
    const VisionSettings settings = vision_settings(context.config);
    // Comes before the upload is saved, so nothing is written to the imports folder when AI vision
    // cannot run.
    const AiAvailability availability = check_ai_vision_available(settings);
    if (!availability.available) return json_failure(availability.message, 200);
    auto upload = checked_upload(request, kPdfExtensions, "File must be a PDF");
    if (auto* refused = std::get_if<web::Response>(&upload)) return std::move(*refused);
    SavedPdf pdf(imports_folder(), std::get<Upload>(upload).file->content);
    const PdfExtraction extraction = extract_with_ai_vision(pdf.path(), settings);
    if (!extraction.success) {
      return json_failure(extraction.error.value_or("AI extraction failed"), 200);
    }
    const fs::path result = write_ai_result(pdf.path(), extraction);
    // Waits until the result has been written: if the extraction fails or the write throws, the
    // PDF is removed again.
    pdf.keep();
    request.session().set(kPdfAiResultKey, result.string());
    // No pending import holds this PDF, so its path is stored beside the result's, and no rows are
    // planned at this point.
    request.session().set(kPdfAiFileKey, pdf.path().string());
    return ordered_json_response(pdf_answer(extraction));
  }

  web::Response pdf_ai_status(web::Request& request) const {
    const AiAvailability availability = check_ai_vision_available(vision_settings(context.config));
    ordered_json answer = {{"available", availability.available},
                           {"message", availability.message}};
    const auto pending = pending_file(request);
    // A pending import may also be a spreadsheet, so only a PDF, "MAY.PDF" included, gets an
    // estimate; otherwise the key is left out of the answer.
    if (pending && base::to_lower(pending->extension().string()) == ".pdf") {
      const AiCostEstimate cost = estimate_ai_cost(*pending);
      answer["cost_estimate"] = {{"page_count", cost.page_count},
                                 {"estimated_cost", cost.estimated_cost},
                                 {"cost_per_page", cost.cost_per_page},
                                 {"cost_display", cost.cost_display}};
    }
    return ordered_json_response(answer);
  }

  web::Response delete_learned_profile(web::Request& request) const {
    LearnedProfiles store = profiles();
    switch (store.delete_profile(request.str_arg("fingerprint"))) {
      case DeleteOutcome::Deleted:
        return web::Response::json({{"success", true}});
      case DeleteOutcome::NotFound:
        return json_failure("Profile not found", 404);
      // Leaves the switch for the 500 below, so the function returns an answer even for a value
      // outside the listed cases.
      case DeleteOutcome::WriteFailed:
        break;
    }
    return json_failure("Failed to delete profile", 500);
  }
};

std::string environment_value(const char* name) {
  // getenv() gives null for an unset variable, and a string must not be built from null. Unset and
  // empty therefore look the same to the caller.
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

fs::path learned_profiles_path(const core::Config& config) {
  // An empty setting counts as unset, and the path then falls back to the application's own data
  // folder.
  if (auto path = config.find_string("LEARNED_PROFILES_PATH"); path && !path->empty()) return *path;
  return config.load_time().basedir / "static" / "data" / kProfilesFileName;
}

VisionSettings vision_settings(const core::Config& config) {
  // Starts from the environment, then lays the configuration over it, so the fields assigned below
  // end with the configured value.
  VisionSettings settings = VisionSettings::from_environment();
  settings.use_ai_proxy = config.get_bool("USE_AI_PROXY");
  settings.ai_proxy_url = config.get_string("AI_PROXY_URL");
  settings.proxy_credential = config.get_string("CLOUD_PROXY_KEY");
  settings.gemini_api_base = config.get_string("GEMINI_API_BASE");
  settings.gemini_key_setting = config.get_string("GEMINI_API_KEY");
  return settings;
}

SchemaAnalysisSettings schema_analysis_settings(const core::Config& config) {
  SchemaAnalysisSettings settings;
  settings.use_ai_proxy = config.get_bool("USE_AI_PROXY");
  // This analysis has its own proxy address with a built-in default, while vision_settings() reads
  // AI_PROXY_URL; both take the same credential setting.
  settings.cloud_proxy_url =
      config.find_string("CLOUD_PROXY_URL").value_or(std::string(kDefaultCloudProxyUrl));
  settings.proxy_credential = config.get_string("CLOUD_PROXY_KEY");
  settings.gemini_api_base = config.get_string("GEMINI_API_BASE");
  // The two environment keys and the configured key stay in separate fields, which leaves the
  // choice among them to the code that uses the settings.
  settings.gemini_key_env = environment_value("GEMINI_API_KEY");
  settings.google_key_env = environment_value("GOOGLE_API_KEY");
  settings.gemini_key_setting = config.get_string("GEMINI_API_KEY");
  return settings;
}

void register_wizard_routes(core::AppContext& context, web::RouteGroup& transactions) {
  // Each handler captures this pointer by value, so the routes object lives as long as the last
  // handler and not just until this function returns.
  const auto routes = std::make_shared<const WizardRoutes>(WizardRoutes{context});
  const auto add = [&](std::string rule, std::string method, std::string function,
                       web::Response (WizardRoutes::*member)(web::Request&) const,
                       std::string log_prefix) {
    // The login check is the outer layer: it runs before the handler, and an exception of its own
    // is not turned into a JSON failure by answering_json().
    transactions.add(std::move(rule), {std::move(method)}, std::move(function),
                     context.login.login_required(answering_json(
                         std::move(log_prefix), [routes, member](web::Request& request) {
                           return ((*routes).*member)(request);
                         })));
  };
  add("/scan-file-headers", "POST", "scan_file_headers", &WizardRoutes::scan_file_headers,
      "Header scan error: ");
  // The name in angle brackets is the one the handler reads with str_arg(), so the two must change
  // together; the same holds for `<fingerprint>` below.
  add("/get-bank-preset/<bank_key>", "GET", "get_bank_preset_api",
      &WizardRoutes::get_bank_preset_api, "Bank preset error: ");
  add("/analyze-bank-format", "POST", "analyze_bank_format", &WizardRoutes::analyze_bank_format,
      "AI analysis error: ");
  add("/save-learned-profile", "POST", "save_learned_profile", &WizardRoutes::save_learned_profile,
      "Save profile error: ");
  add("/learned-profiles", "GET", "learned_profiles", &WizardRoutes::learned_profiles,
      "Learned profiles error: ");
  add("/delete-learned-profile/<fingerprint>", "DELETE", "delete_learned_profile",
      &WizardRoutes::delete_learned_profile, "Delete profile error: ");
  add("/extract-pdf-ai", "POST", "extract_pdf_with_ai", &WizardRoutes::extract_pdf_with_ai,
      "PDF AI extraction error: ");
  add("/analyze-pdf-format", "POST", "analyze_pdf_format", &WizardRoutes::analyze_pdf_format,
      "PDF AI analysis error: ");
  add("/pdf-ai-status", "GET", "pdf_ai_status", &WizardRoutes::pdf_ai_status,
      "PDF AI status error: ");
}

}  // namespace statements
