// The Backup Management page, making, downloading and deleting backups, and the settings page.

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "backup/backup_files.h"
#include "backup/backup_folders.h"
#include "backup/backup_pages.h"
#include "backup/encrypted_backup.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/settings_file.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/page_forms.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSecondaryDone = "Backup also created in secondary location: {}";
constexpr const char* kSecondaryFailed =
    "Warning: Could not create backup in secondary location: {}";
// The placeholder takes a phrase that completes "cannot be", so each reason must fit that grammar:
// "a system folder" gives "The secondary backup folder cannot be a system folder. Choose a folder
// outside the program...".
constexpr const char* kSecondaryRefused =
    "The secondary backup folder cannot be {}. Choose a folder outside the program, such as one "
    "on another drive.";

std::string error_text(const std::exception& e) {
  return e.what();
}

// The message crosses the redirect as a flash, so reloading the settings page afterwards does not
// send the form again.
web::Response to_settings(web::Request& request, const std::string& message,
                          const std::string& category) {
  web::flash(request, message, category);
  return web::Response::redirect(request.url_for("backup.backup_settings"));
}

// The path with links and dot segments resolved as far as it exists, without a trailing
// separator.
fs::path resolved(const fs::path& path) {
  // The error-code overloads keep a folder that cannot be examined from throwing here. The
  // fallback below only tidies the text: dot segments go, but links stay as written.
  std::error_code error;
  fs::path result = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) result = fs::absolute(path).lexically_normal();
  // A path such as "/data/copies/" ends in an empty element, which would spoil the
  // element-by-element comparisons in inside and system_folder; its parent is "/data/copies". The
  // root "/" has no relative part and is left as it is.
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result;
}

// Compares whole path elements, not characters: "/data/app/x" and "/data/app" itself are inside
// "/data/app", while "/data/app2" is not. Both arguments must come from resolved, or a link or
// ".." would be compared by its spelling. An empty `outer` matches every folder, so callers must
// not pass one.
bool inside(const fs::path& folder, const fs::path& outer) {
  return std::mismatch(outer.begin(), outer.end(), folder.begin(), folder.end()).first ==
         outer.end();
}

// A filesystem root, the system's own top folders and the folders that only hold mount points
// or home folders: a copy there is lost, public or on another disk than meant.
bool system_folder(const fs::path& folder) {
  // The match is exact, so only these folders themselves are refused: "/mnt" is,
  // "/mnt/disk/copies" is not. The argument must be resolved first, since "/var/" with its
  // trailing separator does not equal "/var".
  static const std::vector<fs::path> kSystemFolders = {
      "/bin",     "/boot",   "/dev",   "/etc",     "/home",   "/lib",     "/lib32",
      "/lib64",   "/media",  "/mnt",   "/opt",     "/proc",   "/run",     "/sbin",
      "/srv",     "/sys",    "/tmp",   "/usr",     "/var",    "/var/tmp", "/Applications",
      "/Library", "/System", "/Users", "/Volumes", "/private"};
  return folder == folder.root_path() ||
         std::find(kSystemFolders.begin(), kSystemFolders.end(), folder) != kSystemFolders.end();
}

// Why the folder cannot take copies of the backups, or none. Inside a folder the server serves
// they could be downloaded without signing in; inside the program folder they travel with it
// (and its full backups).
std::optional<std::string> secondary_refusal(const core::AppContext& context,
                                             const fs::path& folder) {
  // Judged by where the path really leads, so a link or ".." that ends in a forbidden folder is
  // refused like the folder itself.
  const fs::path candidate = resolved(folder);
  const auto& web = context.web.options();
  // The served folders are tried before the program folder, so one that lies within the program
  // gives the more specific reason. An unset one is skipped, because an empty path names no folder
  // to compare with.
  for (const fs::path& served : {web.static_folder, web.template_folder,
                                 fs::path(context.config.get_string("UPLOAD_FOLDER"))}) {
    if (!served.empty() && inside(candidate, resolved(served))) {
      return fmt::format(kSecondaryRefused,
                         "inside a folder the server serves (" + resolved(served).string() + ")");
    }
  }
  const fs::path program = resolved(context.config.load_time().basedir);
  if (inside(candidate, program)) {
    return fmt::format(kSecondaryRefused, "inside the program folder (" + program.string() + ")");
  }
  if (system_folder(candidate)) return fmt::format(kSecondaryRefused, "a system folder");
  return std::nullopt;
}

// Copies a new backup into the secondary folder. Returns the success message to flash after
// the main one; a failure is flashed at once as a warning and gives none.
std::optional<std::string> copy_to_secondary(core::AppContext& context, web::Request& request,
                                             const fs::path& file, const fs::path& secondary) {
  // None stands for two cases, no secondary folder set and a copy that failed with its warning
  // already flashed, so a caller only has to flash a returned message. The primary backup exists
  // by now, and a failure here must not make it look lost.
  if (secondary.empty()) return std::nullopt;
  try {
    // A folder saved before it was refused (or set by hand) still gets no copy.
    if (const auto refusal = secondary_refusal(context, secondary)) {
      // Thrown so that a refusal takes the same way out as a failed copy: the catch below puts the
      // reason after "Warning: Could not create backup in secondary location:".
      throw std::runtime_error(*refusal);
    }
    fs::create_directories(secondary);
    copy_keeping_times(file, secondary);
    return fmt::format(kSecondaryDone, secondary.string());
  } catch (const std::exception& e) {
    web::flash(request, fmt::format(kSecondaryFailed, error_text(e)), "warning");
    return std::nullopt;
  }
}

// What the list says of a restorable file.
std::string restore_text(const nlohmann::json& entry) {
  // Three outcomes: empty text when there is no inspection or it is not ok, "Ready to unlock" when
  // it is ok but carries no transaction count, as with an encrypted file known only by its header,
  // and otherwise the count with its date range.
  const auto found = entry.find("restore");
  if (found == entry.end() || !found->value("ok", false)) return {};
  if (!found->contains("transactions")) return "Ready to unlock";
  std::string text = fmt::format("{} transactions", (*found)["transactions"].get<std::int64_t>());
  // Without a string in "first" the text stops at the count, as in "0 transactions". "last" is
  // read with no check of its own, so whatever fills the entry must set both as strings or leave
  // "first" a non-string.
  if ((*found)["first"].is_string()) {
    text += fmt::format(", {} to {}", (*found)["first"].get<std::string>(),
                        (*found)["last"].get<std::string>());
  }
  return text;
}

// Does not check the CSRF token itself: backup_database has done so before handing the request
// over, and any new caller must do the same.
web::Response backup_encrypted(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  const BackupDirectories folders = get_backup_directories(context.config);
  const std::string password = request.form.get("password");
  std::string hint;
  std::optional<Snapshot> snapshot;
  // The password is checked and the snapshot taken before the target folder is created, so a
  // refusal leaves no backup file behind. The snapshot is an optional because it is built inside
  // this try but still read by the writing step further down.
  try {
    hint = validate_new(password, request.form.get("password_confirm"), request.form.get("hint"));
    snapshot.emplace(live_db_path(context.config));
  } catch (const BackupRefused& e) {
    // Only the hint is kept for the form, never the password, which has to be typed again. The URL
    // is the key under which render_listing picks the hint and the refused field up, so the two
    // must name the same page.
    core::keep_typed_fields(request, request.url_for("backup.list_backups"), {"hint"}, {e.field()});
    return to_list(request, std::string("No backup was made. ") + e.what(), "error");
  } catch (const std::exception& e) {
    return to_list(request, "Error creating encrypted backup: " + error_text(e), "error");
  }
  const std::string name = "corbalt_backup_" + file_stamp() + ".enc";
  const fs::path target = folders.primary / name;
  // The writing is done under a temporary name, which counts as unfinished and is therefore never
  // listed or offered for download. The file gets its final name once the whole image has been
  // sealed.
  try {
    fs::create_directories(folders.primary);
    // The image goes through the cipher straight into the file, a piece at a time.
    write_then_rename(base::temporary_path(target), target, [&](const ByteSink& sink) {
      seal_image(snapshot->image(), password, hint, sink);
    });
  } catch (const std::exception& e) {
    return to_list(request, "Error creating encrypted backup: " + error_text(e), "error");
  }
  web::flash(request, "Encrypted backup created successfully in primary location: " + name,
             "success");
  if (const auto done = copy_to_secondary(context, request, target, folders.secondary)) {
    web::flash(request, *done, "success");
  }
  return web::Response::redirect(request.url_for("backup.list_backups"));
}

web::Response backup_database(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, core::kFormExpired, "warning");
  // Any non-empty value in the "encrypt" field selects the encrypted path. The token check has to
  // stay above this line, because that path relies on it.
  if (!request.form.get("encrypt").empty()) return backup_encrypted(pages, request);
  const BackupDirectories folders = get_backup_directories(context.config);
  fs::path target;
  try {
    fs::create_directories(folders.primary);
    if (!folders.secondary.empty()) fs::create_directories(folders.secondary);
    target = folders.primary / ("corbalt_backup_" + file_stamp() + ".db");
    online_backup(live_db_path(context.config), target);
  } catch (const std::exception& e) {
    web::flash(request, "Error creating database backup: " + error_text(e), "error");
    return web::Response::redirect(request.url_for("main.index"));
  }
  // Copying before the main message puts a failure warning ahead of it, while the copy's success
  // text is held back and flashed after it.
  const auto secondary = copy_to_secondary(context, request, target, folders.secondary);
  web::flash(
      request,
      "Database backup created successfully in primary location: " + target.filename().string(),
      "success");
  if (secondary) web::flash(request, *secondary, "success");
  return web::Response::redirect(request.url_for("backup.list_backups"));
}

web::Response backup_full(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, core::kFormExpired, "warning");
  const BackupDirectories folders = get_backup_directories(context.config);
  try {
    fs::create_directories(folders.primary);
    const std::string name = "corbalt_full_backup_" + file_stamp() + ".zip";
    const fs::path zip_path = folders.primary / name;
    // True only while a secondary folder is set and could be created. Once creation has failed
    // with its warning, the copy step is skipped, so the user does not get a second warning for
    // the same cause.
    bool secondary_ready = !folders.secondary.empty();
    if (secondary_ready) {
      try {
        fs::create_directories(folders.secondary);
      } catch (const std::exception& e) {
        web::flash(request,
                   "Warning: Could not create secondary backup directory: " + error_text(e),
                   "warning");
        secondary_ready = false;
      }
    }
    // The backup folders are left out of the archive. Either may lie inside the program folder,
    // and then each full backup would pack up all earlier ones, and the zip being written as well.
    ZipOptions options{context.config.load_time().basedir, zip_path, {folders.primary}};
    // Depends on the setting and not on `secondary_ready`: the folder is left out even when no
    // copy can go there this time.
    if (!folders.secondary.empty()) options.skip_folders.push_back(folders.secondary);
    write_full_backup(options);
    std::optional<std::string> secondary;
    if (secondary_ready) {
      const fs::path copy = folders.secondary / name;
      try {
        // The refusal is thrown into the catch below, which only warns. The archive in the primary
        // folder stays and is still reported as created.
        if (const auto refusal = secondary_refusal(context, folders.secondary)) {
          throw std::runtime_error(*refusal);
        }
        copy_keeping_times(zip_path, folders.secondary);
        secondary = fmt::format(kSecondaryDone, folders.secondary.string());
      } catch (const std::exception& e) {
        web::flash(
            request,
            fmt::format("Warning: Could not copy backup to {}: {}", copy.string(), error_text(e)),
            "warning");
      }
    }
    web::flash(request, "Full application backup created successfully in primary location: " + name,
               "success");
    if (secondary) web::flash(request, *secondary, "success");
  } catch (const std::exception& e) {
    web::flash(request, "Error creating full backup: " + error_text(e), "error");
  }
  return web::Response::redirect(request.url_for("backup.list_backups"));
}

// RFC 6266: a quoted ASCII fallback plus the exact name percent-encoded.
std::string attachment_header(const std::string& name) {
  // The fallback works byte by byte, so a character of two UTF-8 bytes becomes two underscores:
  // "Käse.db" gives "K__se.db" here and "K%C3%A4se.db" in the encoded part. Quotes and backslashes
  // are escaped because a bare quote would end the quoted string early. Control characters are not
  // handled here; download_backup turns such names away first.
  std::string fallback;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      fallback += '_';
    } else {
      if (c == '"' || c == '\\') fallback += '\\';
      fallback += c;
    }
  }
  return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + web::url_encode(name);
}

// The cast matters where char is signed: the bytes of non-ASCII letters would be negative there,
// count as below 0x20 and make every accented name fail.
bool has_control_characters(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

web::Response download_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  const std::string& name = request.str_arg("filename");
  try {
    const auto path = existing_backup(get_backup_directories(context.config).primary, name);
    // A name with control characters gets the same answer as a missing file, even if the file
    // exists, because the name is about to go into a response header, where a line break would end
    // the header line.
    if (!path || has_control_characters(name)) {
      return to_list(request, "Backup file not found: " + name, "error");
    }
    web::Response response = web::Response::send_file(*path, "application/octet-stream");
    response.headers.set("Content-Disposition", attachment_header(name));
    return response;
  } catch (const web::HttpError&) {
    // This handler must come before the general one, so that an HTTP error raised while serving
    // the file ends in a message on the list and not in an error page.
    return to_list(request, "Backup file not found: " + name, "error");
  } catch (const std::exception& e) {
    return to_list(request, "Error downloading backup: " + error_text(e), "error");
  }
}

web::Response delete_backup(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  if (!core::check_csrf(request)) return to_list(request, core::kFormExpired, "warning");
  const std::string& name = request.str_arg("filename");
  const BackupDirectories folders = get_backup_directories(context.config);
  try {
    // The primary folder decides: a file that exists only in the secondary one is reported as not
    // found and left alone.
    const auto path = existing_backup(folders.primary, name);
    if (!path) return to_list(request, "Backup file not found: " + name, "error");
    fs::remove(*path);
  } catch (const std::exception& e) {
    return to_list(request, "Error deleting backup: " + error_text(e), "error");
  }
  if (!folders.secondary.empty()) {
    try {
      // A missing twin passes without a word, since the copy may never have been made. A failed
      // removal only warns, because the primary file is already gone and the deletion counts as
      // done.
      if (const auto twin = existing_backup(folders.secondary, name)) fs::remove(*twin);
    } catch (const std::exception& e) {
      web::flash(request,
                 "Warning: Could not delete backup from secondary location: " + error_text(e),
                 "warning");
    }
  }
  return to_list(request, "Backup file deleted successfully: " + name, "success");
}

web::Response list_backups(Pages& pages, web::Request& request) {
  return render_listing(pages, request);
}

// Creates a uniquely named file in the folder and removes it again: a file the user keeps
// there under any name is never touched.
void write_probe(const fs::path& folder) {
  const fs::path probe = folder / (".write_test_" + base::random_hex(8));
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "test";
    // Closed before the test because the four bytes may sit in the stream's buffer until now; a
    // full disk would show only when they are flushed. The same test catches a file that could not
    // be opened.
    out.close();
    if (!out) {
      throw fs::filesystem_error("cannot write", probe,
                                 std::make_error_code(std::errc::permission_denied));
    }
  }
  // Throws when the file cannot be removed, so a folder that allows writing but not deleting fails
  // the probe too.
  fs::remove(probe);
}

void save_secondary_path(core::Config& config, const std::string& value) {
  const fs::path file = config.load_time().user_settings_file;
  // The file is written first. If that throws, the running configuration and the process
  // environment keep the old value, and all three still agree.
  fs::create_directories(file.parent_path());
  // The writer quotes the value, so the loader reads back exactly what was saved.
  base::set_setting(file, "SECONDARY_BACKUP_PATH", value);
  config.set("SECONDARY_BACKUP_PATH", value);
  core::ProcessEnvironment().set("SECONDARY_BACKUP_PATH", value);
}

// A refused folder: the settings page marks its field and shows it as typed.
web::Response refuse_folder(web::Request& request, const std::string& message) {
  core::keep_typed_fields(request, request.url_for("backup.backup_settings"),
                          {"secondary_backup_path"}, {"secondary_backup_path"});
  return to_settings(request, message, "error");
}

// The checks run from cheap to intrusive: forbidden characters, refused folders, creating the
// folder, then a trial write. The setting is saved only after all of them pass, so a refused value
// leaves the earlier one in force.
web::Response settings_post(core::AppContext& context, web::Request& request) {
  if (!core::check_csrf(request)) return to_settings(request, core::kFormExpired, "warning");
  const std::string value(base::trim(request.form.get("secondary_backup_path")));
  // A line break would smuggle further settings into the file for the next start.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    // The search set is given with its length of 3 because a view made from the bare literal would
    // stop at the NUL. A NUL is thus refused too, with this same message.
    return refuse_folder(request, "The secondary backup path cannot contain line breaks.");
  }
  // An empty value, or one of blanks only after trimming, skips the folder checks and goes
  // straight to saving, which clears the setting.
  if (!value.empty()) {
    // Must come before the folder is created, or a refused path would still leave a new directory
    // behind in a served or system folder.
    if (const auto refusal = secondary_refusal(context, value)) {
      return refuse_folder(request, *refusal);
    }
    try {
      if (!fs::is_directory(value)) fs::create_directories(value);
      // Looked at again so that the probe below starts from a real directory, whatever the
      // creation call made of a path already taken by something else.
      if (!fs::is_directory(value)) {
        throw fs::filesystem_error("not a folder", fs::path(value),
                                   std::make_error_code(std::errc::not_a_directory));
      }
    } catch (const std::exception& e) {
      return refuse_folder(request,
                           "Unable to create secondary backup directory: " + error_text(e));
    }
    try {
      write_probe(value);
    } catch (const std::exception& e) {
      return refuse_folder(request, "Cannot write to secondary backup path: " + error_text(e));
    }
  }
  try {
    save_secondary_path(context.config, value);
  } catch (const std::exception& e) {
    // Unlike the refusals above, this does not mark the field: the path passed its checks, and it
    // was the saving that failed.
    return to_settings(request, "Unable to save settings: " + error_text(e), "error");
  }
  return to_settings(request,
                     value.empty() ? std::string("Secondary backup path cleared")
                                   : "Secondary backup path set to: " + value,
                     "success");
}

web::Response backup_settings(Pages& pages, web::Request& request) {
  core::AppContext& context = pages.context;
  try {
    if (request.method == "POST") return settings_post(context, request);
    const BackupDirectories folders = get_backup_directories(context.config);
    nlohmann::json view = {{"title", "Backup Settings"},
                           {"current_backup_path", folders.primary.string()},
                           {"secondary_backup_path", folders.secondary.string()}};
    // After a refused post the redirect lands here, and the typed path replaces the configured one
    // in the view. It therefore has to be applied after the view is filled, or the configured path
    // would win.
    const core::TypedForm refusal =
        core::take_typed_fields(request, request.url_for("backup.backup_settings"));
    core::show_typed(view, refusal.fields);
    core::mark_refused(view, refusal.refused);
    return context.web.render(request, "backup/settings.html", view);
  } catch (const std::exception& e) {
    // Goes to the list and not back to the settings page, which could fail the same way again and
    // redirect in a loop.
    return to_list(request, "Error with backup settings: " + error_text(e), "error");
  }
}

}  // namespace

std::function<web::Response(web::Request&)> signed_in(const std::shared_ptr<Pages>& pages,
                                                      PageHandler handler) {
  // The lambda holds its own shared pointer, so the Pages object lives as long as any route that
  // uses it.
  return pages->context.login.login_required(
      [pages, handler](web::Request& request) { return handler(*pages, request); });
}

web::Response to_list(web::Request& request, const std::string& message,
                      const std::string& category) {
  web::flash(request, message, category);
  return web::Response::redirect(request.url_for("backup.list_backups"));
}

web::Response render_listing(Pages& pages, web::Request& request) {
  return render_listing(pages, request, nlohmann::json::object());
}

web::Response render_listing(Pages& pages, web::Request& request, nlohmann::json extra) {
  const auto& config = pages.context.config;
  nlohmann::json view = {{"title", "Backup Management"},
                         {"current_backup_path", config.get_string("BACKUP_PATH")},
                         {"secondary_backup_path", config.get_string("SECONDARY_BACKUP_PATH")}};
  try {
    view["backup_files"] =
        list_backup_files(get_backup_directories(config).primary, pages.inspections);
    // Keys in `extra` override what the view holds so far, including the file list, but the ones
    // set further down, such as "has_files" or "scripts", override `extra`. When listing the
    // folder throws, `extra` is not merged at all.
    for (auto& [key, value] : extra.items()) view[key] = value;
  } catch (const std::exception& e) {
    web::flash(request, "Error listing backups: " + error_text(e), "error");
    // An empty array keeps the loop and the "has_files" test below working, so the page still
    // appears, with no files.
    view["backup_files"] = nlohmann::json::array();
  }
  // Adds what the template needs ready-made. The two flags compare the exact kind names from
  // backup_kind, so renaming a kind there must be matched here; a "Full Backup" leaves both false.
  for (auto& entry : view["backup_files"]) {
    const std::string name = entry["name"];
    entry["encoded_name"] = web::url_encode(name);
    entry["size_text"] = core::format_size(entry["size"].get<std::uint64_t>());
    entry["is_database"] = entry["type"] == "Database";
    entry["is_encrypted"] = entry["type"] == "Encrypted Database";
    entry["restore_text"] = restore_text(entry);
  }
  view["has_files"] = !view["backup_files"].empty();
  const core::TypedForm typed =
      core::take_typed_fields(request, request.url_for("backup.list_backups"));
  view["typed_hint"] = typed.fields.get("hint");
  core::mark_refused(view, typed.refused);
  view["has_secondary"] = !config.get_string("SECONDARY_BACKUP_PATH").empty();
  view["scripts"] = {"/static/js/backups.js"};
  return pages.context.web.render(request, "backup/list.html", view);
}

void register_backup_file_routes(const std::shared_ptr<Pages>& pages, web::RouteGroup& group) {
  // Capturing by reference is enough, since the lambda is used only during this call; signed_in
  // copies the pointer into each handler.
  const auto wrap = [&pages](PageHandler handler) { return signed_in(pages, handler); };
  // The third argument is the endpoint name that url_for looks up behind "backup.", as in
  // "backup.list_backups", so renaming one breaks the redirects above. Routes that create or
  // delete files accept POST only, and their handlers check the form token.
  group.add("/backup-database", {"POST"}, "backup_database", wrap(backup_database));
  group.add("/backup-full", {"POST"}, "backup_full", wrap(backup_full));
  group.add("/download-backup/<filename>", {"GET"}, "download_backup", wrap(download_backup));
  group.add("/delete-backup/<filename>", {"POST"}, "delete_backup", wrap(delete_backup));
  group.add("/list-backups", {"GET"}, "list_backups", wrap(list_backups));
  group.add("/settings", {"GET", "POST"}, "backup_settings", wrap(backup_settings));
}

}  // namespace backup
