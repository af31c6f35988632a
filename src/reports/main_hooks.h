#pragma once
// Work that other subsystems hang on the main pages, registered once at start-up: what must
// follow a data reset (the assistant empties its snapshot cache), the pull of pending phone
// captures that the update check starts, and where the backups are kept (for the dashboard's
// backup age). Each does nothing, or gives nothing, until registered.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace reports {

void set_data_reset_listener(std::function<void()> listener);
void set_capture_pull(std::function<void(std::int64_t user_id)> pull);
void set_backup_folder_source(std::function<std::filesystem::path()> source);

// Runs the registered listener; its failure is logged, never thrown.
void notify_data_reset();
// Starts the registered pull on a detached thread of its own; returns at once. Does nothing
// without a registered pull.
void start_capture_pull(std::int64_t user_id);
// The primary backups folder as the backup pages choose it; empty until registered.
std::filesystem::path backup_folder();

}  // namespace reports
