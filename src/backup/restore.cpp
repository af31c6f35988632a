#include "backup/restore.h"

#include <fmt/format.h>

#include <variant>

#include <nlohmann/json.hpp>

#include "backup/backup_files.h"
#include "backup/backup_folders.h"
#include "backup/backup_pages.h"
#include "backup/encrypted_backup.h"
#include "backup/inspection.h"
#include "backup/restart_page.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/database.h"
#include "db/session.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNotFound = "That backup file was not found.";

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::string inspection_refusal(const Inspection& result, const std::string& name) {
  if (result.kind == "write-log") {
    return name + " cannot be restored: " + result.reason +
           ". Make a fresh backup from inside the app instead, and restore that one. Nothing was "
           "changed.";
  }
  return name + " is not a Corbalt backup (" + result.reason + "). Nothing was changed.";
}

std::string username_of(core::AppContext& context, web::Request& request) {
  const core::User* user = context.login.current_user(request);
  return user && user->username ? *user->username : std::string();
}

// Lets go of every handle this process has on the live file. From here on the restore
// guard answers every new request, so none can open the old file and write where neither
// the safety copy nor the restored file would keep it.
void release_database(core::AppContext& context, web::Request& request) {
  context.config.set("RESTORE_PENDING", true);
  core::request_db_session(request, context.database).release();
  context.database.close_all();
}

void remove_side_files(const fs::path& live) {
  for (const char* suffix : {"-journal", "-wal", "-shm"}) remove_quietly(live.string() + suffix);
}

nlohmann::json optional_text(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::optional<fs::path> encrypted_candidate(core::AppContext& context, const std::string& name) {
  if (!base::ascii_lower(name).ends_with(".enc")) return std::nullopt;
  return existing_backup(get_backup_directories(context.config).primary, name);
}

web::Response unlock_dialog(Pages& pages, web::Request& request, const std::string& name,
                            const fs::path& path, const std::string& error) {
  std::string hint;
  try {
    hint = read_header(path).hint;
  } catch (const std::exception&) {
    // A header that cannot be read shows no hint.
  }
  return render_listing(pages, request,
                        {{"enc_unlock",
                          {{"filename", name},
                           {"encoded_name", web::url_encode(name)},
                           {"error", error},
                           {"hint", hint}}}});
}

// Decrypts for either step; answers the refusal itself when there is one.
std::variant<std::string, web::Response> decrypt_for_restore(Pages& pages, web::Request& request,
                                                             const std::string& name,
                                                             const fs::path& path,
                                                             const std::string& wrong_password) {
  try {
    return decrypt_file(path, request.form.get("password"));
  } catch (const BadHeader& e) {
    return to_list(request, name + " cannot be restored: " + e.what() + ". Nothing was changed.",
                   "error");
  } catch (const WrongPasswordOrDamaged&) {
    return unlock_dialog(pages, request, name, path, wrong_password);
  } catch (const std::exception& e) {
    return to_list(request, name + " cannot be restored: " + e.what() + ". Nothing was changed.",
                   "error");
  }
}

web::Response restore_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, kFormExpired, "warning");
  const std::string& name = request.str_arg("filename");
  const auto path = existing_backup(get_backup_directories(context.config).primary, name);
  if (!path) return to_list(request, kNotFound, "error");
  if (!base::ascii_lower(name).ends_with(".db")) {
    return to_list(request, "Only a .db data backup can be restored. Zip and SQL files cannot be.",
                   "error");
  }
  return restore_from_file(context, request, *path, name);
}

web::Response unlock_encrypted_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, kFormExpired, "warning");
  const std::string& name = request.str_arg("filename");
  const auto path = encrypted_candidate(context, name);
  if (!path) return to_list(request, kNotFound, "error");
  auto decrypted = decrypt_for_restore(pages, request, name, *path, std::string(WRONG_PASSWORD));
  if (auto* answer = std::get_if<web::Response>(&decrypted)) return std::move(*answer);
  Inspection result = inspect_image(std::get<std::string>(decrypted));
  wipe(std::get<std::string>(decrypted));
  if (!result.ok) return to_list(request, inspection_refusal(result, name), "error");
  return render_listing(pages, request,
                        {{"enc_confirm",
                          {{"filename", name},
                           {"encoded_name", web::url_encode(name)},
                           {"transactions", result.transactions},
                           {"first", optional_text(result.first)},
                           {"last", optional_text(result.last)},
                           {"created", created_time(*path)}}}});
}

web::Response restore_encrypted_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, kFormExpired, "warning");
  const std::string& name = request.str_arg("filename");
  const auto path = encrypted_candidate(context, name);
  if (!path) return to_list(request, kNotFound, "error");
  auto decrypted = decrypt_for_restore(pages, request, name, *path,
                                       std::string(WRONG_PASSWORD) + " Nothing was changed.");
  if (auto* answer = std::get_if<web::Response>(&decrypted)) return std::move(*answer);
  std::string& image = std::get<std::string>(decrypted);
  // Beside the live file (never in a synced backups folder), owner-only, removed on every
  // way out.
  const auto temporary = base::create_temp_file(live_db_path(context.config).parent_path(),
                                                ".restore-enc-", ".tmp", image, 0600, true);
  wipe(image);
  if (!temporary) {
    return to_list(request,
                   name +
                       " cannot be restored: the decrypted copy could not be written. Nothing "
                       "was changed.",
                   "error");
  }
  struct Remove {
    fs::path path;
    ~Remove() { remove_quietly(path); }
  } remove{*temporary};
  return restore_from_file(context, request, *temporary, name);
}

}  // namespace

fs::path safety_copy_path(const fs::path& folder, const std::string& stamp) {
  fs::path candidate = folder / ("pre-restore_" + stamp + ".db");
  for (int n = 2; fs::exists(candidate); ++n) {
    candidate = folder / fmt::format("pre-restore_{}_{}.db", stamp, n);
  }
  return candidate;
}

web::Response restore_from_file(core::AppContext& context, web::Request& request,
                                const fs::path& source, const std::string& display_name) {
  const Inspection result = inspect_backup_db(source);
  if (!result.ok) return to_list(request, inspection_refusal(result, display_name), "error");

  const std::string username = username_of(context, request);
  const fs::path live = live_db_path(context.config);
  const fs::path primary = get_backup_directories(context.config).primary;
  fs::path safety;
  try {
    fs::create_directories(primary);
    safety = safety_copy_path(primary, file_stamp());
    online_backup(live, safety);
  } catch (const std::exception& e) {
    if (!safety.empty()) remove_quietly(safety);
    return to_list(request,
                   fmt::format("Could not make the safety copy of your current data ({}). Nothing "
                               "was changed.",
                               e.what()),
                   "error");
  }
  const std::string safety_name = safety.filename().string();

  release_database(context, request);
  remove_side_files(live);
  try {
    replace_file_atomically(source, live);
  } catch (const std::exception& e) {
    context.config.set("RESTORE_PENDING", false);
    return to_list(request,
                   fmt::format("Could not replace the database ({}). Your current data is "
                               "unchanged; the safety copy {} was made and can be deleted.",
                               e.what(), safety_name),
                   "error");
  }

  const nlohmann::json summary = {{"filename", display_name},
                                  {"username", username},
                                  {"transactions", result.transactions},
                                  {"first", optional_text(result.first)},
                                  {"last", optional_text(result.last)},
                                  {"pre_restore", safety_name}};
  context.config.set("RESTORE_SUMMARY", summary.dump());
  context.config.set("RESTORE_PENDING", true);
  base::log::info("Restored " + display_name + "; previous data saved as " + safety_name);
  web::flash(request,
             fmt::format("Restored {} transactions from {}. Your previous data was saved as {}.",
                         result.transactions, display_name, safety_name),
             "success");
  web::Response page = render_restart_page(context.web, context.config);
  page.status = 200;
  return page;
}

void register_restore_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group) {
  const auto wrap = [&pages](PageHandler handler) { return signed_in(pages, handler); };
  group.add("/restore/<filename>", {"POST"}, "restore_backup", wrap(restore_backup));
  group.add("/restore-encrypted/<filename>/unlock", {"POST"}, "unlock_encrypted_backup",
            wrap(unlock_encrypted_backup));
  group.add("/restore-encrypted/<filename>", {"POST"}, "restore_encrypted_backup",
            wrap(restore_encrypted_backup));
}

}  // namespace backup
