#pragma once
// Work that other subsystems hang on the main pages, registered once at start-up: what must
// follow a data reset (the assistant empties its snapshot cache) and the pull of pending phone
// captures that the update check starts. Both do nothing until registered.

#include <cstdint>
#include <functional>

namespace reports {

void set_data_reset_listener(std::function<void()> listener);
void set_capture_pull(std::function<void(std::int64_t user_id)> pull);

// Runs the registered listener; its failure is logged, never thrown.
void notify_data_reset();
// Starts the registered pull on a detached thread of its own; returns at once. Does nothing
// without a registered pull.
void start_capture_pull(std::int64_t user_id);

}  // namespace reports
