/*
 * Carries an import from one request to the next as JSON in the browser's session. Tables pair
 * each JSON key with a member pointer, and load and to_json walk the same tables, so both cover
 * the same fields. A refused upload and the posted form lie under keys of their own, beside the
 * pending import. Reading is lenient: a value of the wrong type counts as absent.
 */
#include "statements/pending_import.h"

#include <nlohmann/json.hpp>

#include <array>

#include "web/session.h"

namespace statements {
namespace {

constexpr std::string_view kUploadFormKey = "import_upload_form";
constexpr std::string_view kKeptUploadKey = "import_kept_upload";

// Missing, null, non-string and empty values all read as none, so the null that value_of writes
// comes back as none.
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

// The fields under their keys in import_params, beside the column fields: an absent or empty
// text reads as "" where the field is a text, as none where it is optional.
struct TextField {
  const char* key;
  std::string PendingImport::*member;
};
constexpr std::array<TextField, 3> kTextFields = {{
    {"file_path", &PendingImport::file_path},
    {"file_type", &PendingImport::file_type},
    {"account_name", &PendingImport::account_name},
}};
// A new optional field must be listed here or in kColumnFields, or it is lost between requests.
constexpr std::array<PendingImport::Field, 8> kOtherFields = {{
    {"account_kind", &PendingImport::account_kind},
    {"default_category_id", &PendingImport::default_category_id},
    {"original_filename", &PendingImport::original_filename},
    {"date_order", &PendingImport::date_order},
    {"amount_reading", &PendingImport::amount_reading},
    {"file_digest", &PendingImport::file_digest},
    {"converted_from", &PendingImport::converted_from},
    {"plan", &PendingImport::plan},
}};

template <class F>
void for_each_optional_field(F&& f) {
  for (const auto& field : PendingImport::kColumnFields) f(field);
  for (const auto& field : kOtherFields) f(field);
}

}  // namespace

// Any JSON object yields a pending import, even one without a single known key, so callers must
// still check file_path and file_type for emptiness.
std::optional<PendingImport> PendingImport::load(const web::Session& session) {
  const nlohmann::json record = session.get(kImportParamsKey);
  if (!record.is_object()) return std::nullopt;
  PendingImport pending;
  for (const auto& field : kTextFields) {
    pending.*field.member = text_of(record, field.key).value_or("");
  }
  for_each_optional_field(
      [&](const Field& field) { pending.*field.member = text_of(record, field.key); });
  return pending;
}

nlohmann::json PendingImport::to_json() const {
  nlohmann::json record = nlohmann::json::object();
  for (const auto& field : kTextFields) record[field.key] = this->*field.member;
  for_each_optional_field(
      [&](const Field& field) { record[field.key] = value_of(this->*field.member); });
  return record;
}

// Replaces the whole record; changes to a loaded copy reach the session only through this call.
void PendingImport::store(web::Session& session) const {
  session.set(kImportParamsKey, to_json());
}

// Affects this object alone until store() is called.
void PendingImport::clear_columns() {
  for (const auto& field : kColumnFields) this->*field.member = std::nullopt;
}

std::optional<std::string> session_text(const web::Session& session, std::string_view key) {
  std::string value = session.get_string(key);
  if (value.empty()) return std::nullopt;
  return value;
}

// The pending flag is not written, so an upload read back from this record has it false.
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
    // A record lacking its path or type is passed over for the pending import; a missing original
    // name is tolerated.
    if (!upload.file_path.empty() && !upload.file_type.empty()) return upload;
  }
  const auto pending = PendingImport::load(session);
  if (!pending || pending->file_path.empty() || pending->file_type.empty()) return std::nullopt;
  return KeptUpload{pending->file_path, pending->file_type, pending->original_filename.value_or(""),
                    true};
}

// Drops only the session record. The file stays on disk, and kept_upload_file may still answer
// with the pending import's file.
void forget_upload_file(web::Session& session) {
  session.erase(kKeptUploadKey);
}

void keep_upload_form(web::Session& session, const web::Params& fields) {
  nlohmann::json kept = nlohmann::json::array();
  // Each field becomes a two-element array, which keeps order and repeated names where an object
  // would not: a=1, a=2 is kept as [["a","1"],["a","2"]].
  for (const auto& [name, value] : fields) kept.push_back({name, value});
  session.set(kUploadFormKey, kept);
}

web::Params kept_upload_form(const web::Session& session) {
  web::Params fields;
  const nlohmann::json kept = session.get(kUploadFormKey);
  if (!kept.is_array()) return fields;
  for (const auto& field : kept) {
    // Types are checked first because get throws on a mismatch; a malformed entry is skipped and
    // the others are kept.
    if (field.is_array() && field.size() == 2 && field[0].is_string() && field[1].is_string())
      fields.add(field[0].get<std::string>(), field[1].get<std::string>());
  }
  return fields;
}

}  // namespace statements
