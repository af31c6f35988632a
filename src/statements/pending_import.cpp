#include "statements/pending_import.h"

#include <nlohmann/json.hpp>

#include "web/session.h"

namespace statements {
namespace {

constexpr std::string_view kUploadFormKey = "import_upload_form";
constexpr std::string_view kKeptUploadKey = "import_kept_upload";

std::optional<std::string> text_of(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_string()) return std::nullopt;
  std::string value = found->get<std::string>();
  if (value.empty()) return std::nullopt;
  return value;
}

nlohmann::json value_of(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<PendingImport> PendingImport::load(const web::Session& session) {
  const nlohmann::json record = session.get(kImportParamsKey);
  if (!record.is_object()) return std::nullopt;
  PendingImport pending;
  pending.file_path = text_of(record, "file_path").value_or("");
  pending.file_type = text_of(record, "file_type").value_or("");
  pending.account_name = text_of(record, "account_name").value_or("");
  pending.account_kind = text_of(record, "account_kind");
  pending.date_column = text_of(record, "date_column");
  pending.description_column = text_of(record, "description_column");
  pending.amount_column = text_of(record, "amount_column");
  pending.amount_debit_column = text_of(record, "amount_debit_column");
  pending.amount_credit_column = text_of(record, "amount_credit_column");
  pending.type_column = text_of(record, "type_column");
  pending.default_category_id = text_of(record, "default_category_id");
  pending.original_filename = text_of(record, "original_filename");
  pending.date_order = text_of(record, "date_order");
  return pending;
}

void PendingImport::store(web::Session& session) const {
  session.set(kImportParamsKey, {{"file_path", file_path},
                                 {"file_type", file_type},
                                 {"account_name", account_name},
                                 {"account_kind", value_of(account_kind)},
                                 {"date_column", value_of(date_column)},
                                 {"description_column", value_of(description_column)},
                                 {"amount_column", value_of(amount_column)},
                                 {"amount_debit_column", value_of(amount_debit_column)},
                                 {"amount_credit_column", value_of(amount_credit_column)},
                                 {"type_column", value_of(type_column)},
                                 {"default_category_id", value_of(default_category_id)},
                                 {"original_filename", value_of(original_filename)},
                                 {"date_order", value_of(date_order)}});
}

std::optional<std::string> session_text(const web::Session& session, std::string_view key) {
  std::string value = session.get_string(key);
  if (value.empty()) return std::nullopt;
  return value;
}

void keep_upload_file(web::Session& session, const KeptUpload& upload) {
  session.set(kKeptUploadKey, {{"file_path", upload.file_path},
                               {"file_type", upload.file_type},
                               {"original_filename", upload.original_filename}});
}

std::optional<KeptUpload> kept_upload_file(const web::Session& session) {
  const nlohmann::json record = session.get(kKeptUploadKey);
  if (record.is_object()) {
    KeptUpload upload{text_of(record, "file_path").value_or(""),
                      text_of(record, "file_type").value_or(""),
                      text_of(record, "original_filename").value_or("")};
    if (!upload.file_path.empty() && !upload.file_type.empty()) return upload;
  }
  const auto pending = PendingImport::load(session);
  if (!pending || pending->file_path.empty() || pending->file_type.empty()) return std::nullopt;
  return KeptUpload{pending->file_path, pending->file_type, pending->original_filename.value_or(""),
                    true};
}

void forget_upload_file(web::Session& session) {
  session.erase(kKeptUploadKey);
}

void keep_upload_form(web::Session& session, const web::Params& fields) {
  nlohmann::json kept = nlohmann::json::array();
  for (const auto& [name, value] : fields) kept.push_back({name, value});
  session.set(kUploadFormKey, kept);
}

web::Params kept_upload_form(const web::Session& session) {
  web::Params fields;
  const nlohmann::json kept = session.get(kUploadFormKey);
  if (!kept.is_array()) return fields;
  for (const auto& field : kept) {
    if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
      fields.add(field[0].get<std::string>(), field[1].get<std::string>());
  }
  return fields;
}

}  // namespace statements
