#include "backup/restore.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <variant>

#include <nlohmann/json.hpp>

#include "backup/backup_files.h"
#include "backup/backup_folders.h"
#include "backup/backup_pages.h"
#include "backup/encrypted_backup.h"
#include "backup/file_schema.h"
#include "backup/inspection.h"
#include "backup/restart_page.h"
#include "backup/restored_copy.h"
#include "base/files.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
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

// How long the fold of the live log waits for the readers of this process still at work.
constexpr std::chrono::seconds kFoldWait{3};

constexpr const char* kRestoreRunning =
    "Another restore is under way, or has replaced the database and waits for the restart. "
    "Nothing was changed.";

// Lets go of every handle this process has on the live file. From here on the restore
// guard answers every new request, so none can open the old file.
void release_database(core::AppContext& context) {
  context.config.set("RESTORE_PENDING", true);
  context.database.close_all();
}

// Lets the request's own work go, so the thread holds no connection nor the writer's turn.
void end_request_work(core::AppContext& context, web::Request& request) {
  core::request_db_session(request, context.database).release();
  context.database.end_thread_work();
}

// The one restore of the process: taken for its run, kept for good once the file is replaced.
class RestoreTurn {
 public:
  explicit RestoreTurn(std::atomic<bool>& restoring) : restoring_(restoring) {
    taken_ = !restoring_.exchange(true);
  }
  RestoreTurn(const RestoreTurn&) = delete;
  RestoreTurn& operator=(const RestoreTurn&) = delete;
  ~RestoreTurn() {
    if (taken_ && !kept_) restoring_ = false;
  }
  bool taken() const { return taken_; }
  void keep_for_good() { kept_ = true; }

 private:
  std::atomic<bool>& restoring_;
  bool taken_ = false;
  bool kept_ = false;
};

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

// The encrypted backup a restore form names, its file and its decrypted bytes.
struct DecryptedBackup {
  std::string name;
  fs::path path;
  std::string image;
};

// The encrypted backup the posted form names, decrypted for either step; or the answer that
// refuses it: the form expired, no such backup, or one that does not decrypt (`wrong_password`
// the dialog's text when the password may be to blame).
std::variant<DecryptedBackup, web::Response> decrypt_posted_backup(
    Pages& pages, web::Request& request, const std::string& wrong_password) {
  if (auto stale = core::refuse_stale_form(request, request.url_for("backup.list_backups")))
    return std::move(*stale);
  const std::string& name = request.str_arg("filename");
  const auto path = encrypted_candidate(pages.context, name);
  if (!path) return to_list(request, kNotFound, "error");
  try {
    return DecryptedBackup{name, *path, decrypt_file(*path, request.form.get("password"))};
  } catch (const BadHeader& e) {
    return to_list(request, name + " cannot be restored: " + e.what() + ". Nothing was changed.",
                   "error");
  } catch (const WrongPasswordOrDamaged&) {
    return unlock_dialog(pages, request, name, *path, wrong_password);
  } catch (const std::exception& e) {
    return to_list(request, name + " cannot be restored: " + e.what() + ". Nothing was changed.",
                   "error");
  }
}

// Copies the backup beside the live file, folds the live log into the live file and renames
// the copy over it; the reason when it could not, the live file and its log as they were.
std::optional<std::string> put_in_place(core::AppContext& context, const fs::path& source,
                                        const fs::path& live, const ProgramSchema& program) {
  fs::path copy;
  try {
    copy = copy_for_restore(source, live, program);
  } catch (const std::exception& e) {
    return e.what();
  }
  release_database(context);
  std::string failure;
  // A damaged file is never written to, its log included: the safety copy holds what it had.
  const bool folded =
      context.database.health().damaged() || context.database.fold_log(kFoldWait, &failure);
  if (folded) {
    try {
      publish_file(copy, live);
      remove_side_files(live);
      return std::nullopt;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  } else {
    failure =
        "your latest changes could not be moved from the log into the database file: " + failure;
  }
  remove_side_files(copy);
  remove_quietly(copy);
  context.config.set("RESTORE_PENDING", false);
  return failure;
}

// The shared restore. Nothing of this process writes from the safety copy to the replace, so
// the safety copy holds every commit of the file replaced; the live log is folded into the
// file before the file is replaced, so the live file alone holds them when anything fails,
// and the log beside the restored file is removed only once that file is in place.
web::Response restore_from_file(Pages& pages, web::Request& request, const fs::path& source,
                                const std::string& display_name) {
  core::AppContext& context = pages.context;
  RestoreTurn turn(pages.restoring);
  if (!turn.taken()) return to_list(request, kRestoreRunning, "error");
  const ProgramSchema& program = pages.inspections.program_schema();
  const Inspection result = inspect_backup_db(source, program);
  if (!result.ok) return to_list(request, inspection_refusal(result, display_name), "error");

  const std::string username = username_of(context, request);
  const fs::path live = live_db_path(context.config);
  const fs::path primary = get_backup_directories(context.config).primary;
  end_request_work(context, request);
  std::unique_ptr<db::WriteHold> writes;
  fs::path safety;
  try {
    writes = context.database.hold_writes();
    fs::create_directories(primary);
    safety = make_safety_copy(live, primary, file_stamp());
  } catch (const std::exception& e) {
    return to_list(request,
                   fmt::format("Could not make the safety copy of your current data ({}). Nothing "
                               "was changed.",
                               e.what()),
                   "error");
  }
  const std::string safety_name = safety.filename().string();
  if (const auto failure = put_in_place(context, source, live, program)) {
    return to_list(request,
                   fmt::format("Could not replace the database ({}). Your current data is "
                               "unchanged; the safety copy {} was made and can be deleted.",
                               *failure, safety_name),
                   "error");
  }
  writes->keep_for_good();
  turn.keep_for_good();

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

web::Response restore_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (auto stale = core::refuse_stale_form(request, request.url_for("backup.list_backups")))
    return *stale;
  const std::string& name = request.str_arg("filename");
  const auto path = existing_backup(get_backup_directories(context.config).primary, name);
  if (!path) return to_list(request, kNotFound, "error");
  if (!base::ascii_lower(name).ends_with(".db")) {
    return to_list(request, "Only a .db data backup can be restored. Zip and SQL files cannot be.",
                   "error");
  }
  return restore_from_file(pages, request, *path, name);
}

web::Response unlock_encrypted_backup(Pages& pages, web::Request& request) {
  auto decrypted = decrypt_posted_backup(pages, request, std::string(WRONG_PASSWORD));
  if (auto* answer = std::get_if<web::Response>(&decrypted)) return std::move(*answer);
  DecryptedBackup& backup = std::get<DecryptedBackup>(decrypted);
  const std::string& name = backup.name;
  Inspection result = inspect_image(backup.image, pages.inspections.program_schema());
  wipe(backup.image);
  if (!result.ok) return to_list(request, inspection_refusal(result, name), "error");
  return render_listing(pages, request,
                        {{"enc_confirm",
                          {{"filename", name},
                           {"encoded_name", web::url_encode(name)},
                           {"transactions", result.transactions},
                           {"first", optional_text(result.first)},
                           {"last", optional_text(result.last)},
                           {"created", created_time(backup.path)}}}});
}

web::Response restore_encrypted_backup(Pages& pages, web::Request& request) {
  auto decrypted =
      decrypt_posted_backup(pages, request, std::string(WRONG_PASSWORD) + " Nothing was changed.");
  if (auto* answer = std::get_if<web::Response>(&decrypted)) return std::move(*answer);
  DecryptedBackup& backup = std::get<DecryptedBackup>(decrypted);
  const std::string& name = backup.name;
  std::string& image = backup.image;
  core::AppContext& context = pages.context;
  // Beside the live file (never in a synced backups folder), owner-only, removed on every
  // way out.
  const auto temporary = base::create_temp_file(live_db_path(context.config).parent_path(),
                                                DECRYPTED_COPY_PREFIX, ".tmp", image, 0600, true);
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
  return restore_from_file(pages, request, *temporary, name);
}

}  // namespace

fs::path make_safety_copy(const fs::path& live, const fs::path& folder, const std::string& stamp) {
  for (int n = 1;; ++n) {
    const fs::path candidate = folder / (n == 1 ? "pre-restore_" + stamp + ".db"
                                                : fmt::format("pre-restore_{}_{}.db", stamp, n));
    const base::CreateResult created = base::create_exclusive(candidate, "");
    if (created == base::CreateResult::AlreadyExists) continue;
    if (created == base::CreateResult::Failed) {
      throw std::runtime_error("cannot create " + candidate.string());
    }
    try {
      online_backup(live, candidate);
    } catch (...) {
      remove_quietly(candidate);
      throw;
    }
    return candidate;
  }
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
