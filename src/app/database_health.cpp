/*
 * Connects the database's damage state to what the web application answers. Start-up calls
 * check_database_at_start first and later hands the state it returned to install_database_health,
 * which registers the request and page hooks. Those hooks read the damage state afresh on each
 * request and render, so damage found while serving takes effect without a restart. The banner,
 * the error page and the JSON refusal share the text built by damage_message.
 */
#include "app/database_health.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/create_app.h"
#include "backup/backup_folders.h"
#include "base/log.h"
#include "core/signin/request_guards.h"
#include "db/database.h"
#include "web/application.h"
#include "web/request.h"
#include "web/response.h"

namespace app {
namespace {

constexpr std::string_view kDamageTitle = "Your database file is damaged";

constexpr std::string_view kEmptyFileNotice =
    "Your database file was empty (0 bytes) when Corbalt started, so Corbalt began a new, empty "
    "ledger in it. If you had data in Corbalt, restore it from a backup on the Backups page.";

// While the file is damaged, only what restores it (the backup pages) and signing in and out
// may post: nothing of them writes to the ledger's file.
constexpr std::array<std::string_view, 2> kPostsOfADamagedFile = {"auth.login", "auth.api_logout"};

// The dot belongs to the prefix: "backup.list_backups" passes by it and "auth.login" by the list,
// while "transactions.import_statement" passes by neither and is refused.
bool may_post_while_damaged(std::string_view endpoint) {
  return endpoint.starts_with("backup.") ||
         std::find(kPostsOfADamagedFile.begin(), kPostsOfADamagedFile.end(), endpoint) !=
             kPostsOfADamagedFile.end();
}

std::optional<web::Response> refuse_writes_to_a_damaged_file(CorbaltApp& corbalt,
                                                             web::Request& request) {
  // With a sound file the first test settles it, and the method and endpoint are not looked at.
  if (!corbalt.database().health().damaged() || core::is_read_only_request(request.method) ||
      may_post_while_damaged(request.endpoint)) {
    return std::nullopt;
  }
  base::log::error(
      fmt::format("Refused {} {}: the database file is damaged", request.method, request.path));
  if (request.wants_json()) {
    return web::Response::json({{"success", false}, {"error", damage_message(corbalt)}}, 503);
  }
  return damage_page(corbalt, request, 503);
}

}  // namespace

// Uses the overloads that report errors instead of throwing, so a failed look cannot stop
// start-up. A path that cannot be examined counts as absent, and a file whose size cannot be read
// as present: only a confirmed size of 0 gives empty.
FileAtStart look_at_database_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return FileAtStart::absent;
  const auto size = std::filesystem::file_size(path, error);
  return !error && size == 0 ? FileAtStart::empty : FileAtStart::present;
}

FileAtStart check_database_at_start(CorbaltApp& corbalt) {
  auto& database = corbalt.database();
  // Has to be read this early: start-up later creates tables in the file, after which its size no
  // longer tells that it was empty.
  const FileAtStart found = look_at_database_file(database.path());
  if (found == FileAtStart::empty) {
    base::log::warning(fmt::format(
        "The database file {} was empty (0 bytes): starting a new, empty ledger in it. If it "
        "held data, restore a backup.",
        database.path().string()));
  }
  database.check_file_at_start();
  return found;
}

// The caller picks the status: 503 for a refused write, 500 when a request failed on a damaged
// file.
web::Response damage_page(CorbaltApp& corbalt, web::Request& request, int status) {
  // The layout's banner would only say it twice.
  return corbalt.web().render(request, "error.html",
                              {{"title", std::string(kDamageTitle)},
                               {"message", damage_message(corbalt)},
                               {"backup_url", request.url_for("backup.list_backups")},
                               {"database_damage_page", true}},
                              status);
}

std::string damage_message(CorbaltApp& corbalt) {
  const auto& database = corbalt.database();
  return fmt::format(
      "Corbalt found damage in the database file {} (SQLite reports: {}). So that nothing more "
      "is lost, Corbalt no longer writes to it: changes cannot be saved. Restore your data from "
      "a backup on the Backups page; the damaged file is kept as a safety copy first. If that "
      "page does not open, stop Corbalt, replace the file with a backup copy from {} and start "
      "Corbalt again.",
      database.path().string(), database.health().damage(),
      backup::get_backup_directories(corbalt.config()).primary.string());
}

void install_database_health(CorbaltApp& corbalt, FileAtStart found) {
  auto& web = corbalt.web();
  web.before_request([&corbalt](web::Request& request) {
    return refuse_writes_to_a_damaged_file(corbalt, request);
  });
  // Shared because std::atomic cannot be copied, while copies of the hook must all see one flag.
  auto empty_file_notice = std::make_shared<std::atomic<bool>>(found == FileAtStart::empty);
  web.templates().add_context_processor(
      [&corbalt, empty_file_notice](web::Request* request, nlohmann::json& view) {
        // Without a request there is no url_for; leaving here also keeps the notice for a real
        // page.
        if (request == nullptr) return;
        if (corbalt.database().health().damaged()) {
          view["database_damage"] = {{"title", kDamageTitle},
                                     {"message", damage_message(corbalt)},
                                     {"backup_url", request->url_for("backup.list_backups")}};
        }
        // The exchange reads and clears in one step, so of two pages rendered at once just one
        // shows the notice.
        if (empty_file_notice->exchange(false)) view["database_notice"] = kEmptyFileNotice;
      });
  // Every page of a million rows takes seconds to check: the first answer does not wait.
  auto first_answer = std::make_shared<std::atomic<bool>>(false);
  web.on_request_end([&database = corbalt.database(), first_answer](bool) {
    // The first request to end finds false and starts the check; later ones find true and skip it.
    if (!first_answer->exchange(true)) database.check_whole_file_in_background();
  });
}

}  // namespace app
