// The import waiting in a browser's session between the upload and the commit, and the
// other session keys of the import road.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "web/params.h"

namespace web {
class Session;
}

namespace statements {

inline constexpr std::string_view kImportParamsKey = "import_params";
inline constexpr std::string_view kPdfAiFileKey = "pdf_ai_file_path";
inline constexpr std::string_view kPdfAiResultKey = "pdf_ai_result_path";
inline constexpr std::string_view kProcessedImportsKey = "processed_imports";
// Why the preview could not show the file: its message and the upload fields at fault.
inline constexpr std::string_view kPreviewRefusalKey = "import_preview_refusal";

// import_params. An empty text reads as absent.
struct PendingImport {
  // A field kept under `key` in the session.
  struct Field {
    const char* key;
    std::optional<std::string> PendingImport::*member;
  };

  std::string file_path;
  std::string file_type;  // "csv", "ofx", "pdf", "qfx", "xls" or "xlsx"
  std::string account_name;
  std::optional<std::string> account_kind;
  std::optional<std::string> date_column;
  std::optional<std::string> description_column;
  std::optional<std::string> amount_column;
  std::optional<std::string> amount_debit_column;
  std::optional<std::string> amount_credit_column;
  std::optional<std::string> type_column;
  std::optional<std::string> default_category_id;
  // The name of the file as the person chose it, for the pages (none in older sessions).
  std::optional<std::string> original_filename;
  // "day_first" or "month_first": the person's reading of dates that read either way,
  // chosen on the preview; none until then.
  std::optional<std::string> date_order;
  // "thousands" or "decimals": the person's reading of amounts whose every mark reads either
  // way ("23.990"), chosen on the preview; none until then.
  std::optional<std::string> amount_reading;
  // The SHA-256 of the uploaded bytes, by which a file imported before is known (none in
  // older sessions).
  std::optional<std::string> file_digest;
  // The file's plan (plan/statement_plan.h) as its text, made by the preview and read by the
  // commit; none until the preview has planned the file, and in older sessions.
  std::optional<std::string> plan;
  // The uploaded CSV a converted spreadsheet (`file_path`) was made from, whose lines the
  // preview counts (none for a file not converted, and in older sessions).
  std::optional<std::string> converted_from;

  // The columns of a table file, under the keys the upload form posts them with.
  static constexpr std::array<Field, 6> kColumnFields = {{
      {"date_column", &PendingImport::date_column},
      {"description_column", &PendingImport::description_column},
      {"amount_column", &PendingImport::amount_column},
      {"amount_debit_column", &PendingImport::amount_debit_column},
      {"amount_credit_column", &PendingImport::amount_credit_column},
      {"type_column", &PendingImport::type_column},
  }};

  bool is_ofx() const { return file_type == "ofx" || file_type == "qfx"; }
  // No column named (a file that is not a table).
  void clear_columns();

  // None when the session holds no pending import.
  static std::optional<PendingImport> load(const web::Session& session);
  void store(web::Session& session) const;
  // Every field under its key, none as null: what store() keeps.
  nlohmann::json to_json() const;
};

// A file the person chose for an upload that was refused (a missing column, no account): kept
// in the imports folder so the form's retry needs no second choice of the file.
struct KeptUpload {
  std::string file_path;
  std::string file_type;
  std::string original_filename;
  // The pending import's own file, which the form's retry takes as well when no refused
  // upload is kept (its preview could not show it, or its commit was refused).
  bool pending = false;
};
void keep_upload_file(web::Session& session, const KeptUpload& upload);
// The kept file, else the pending import's; none when there is neither.
std::optional<KeptUpload> kept_upload_file(const web::Session& session);
void forget_upload_file(web::Session& session);

// The upload form as it was posted, kept beside the pending import: a preview that cannot show
// the file sends the person back to the form as typed.
void keep_upload_form(web::Session& session, const web::Params& fields);
web::Params kept_upload_form(const web::Session& session);

// A text session key; none when absent or empty.
std::optional<std::string> session_text(const web::Session& session, std::string_view key);

}  // namespace statements
