#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "db/health.h"

namespace db {

// What SQLite says of the file at the first reads of a start, read without writing anything:
// the schema, and the first entries of every table and index. nullopt when that finds no
// damage (a missing or empty file included). It costs a few pages whatever the file's size;
// damage deeper inside is left to the whole-file check.
std::optional<std::string> damage_seen_at_open(const std::filesystem::path& path);

// SQLite's check of every page of the file (quick_check), read-only; a stop set meanwhile
// interrupts it.
struct PageCheck {
  enum class Outcome { sound, damaged, stopped, failed } outcome;
  std::string finding;  // what SQLite said: the damage, or why the check could not run
};
PageCheck check_every_page(const std::filesystem::path& path, const std::atomic<bool>& stop);

// check_every_page on a thread of its own at a low
// priority: at a million rows it reads for seconds, so a start does not wait for it. What it
// finds marks the file damaged.
class WholeFileCheck {
 public:
  WholeFileCheck(std::filesystem::path path, FileHealth& health);
  WholeFileCheck(const WholeFileCheck&) = delete;
  WholeFileCheck& operator=(const WholeFileCheck&) = delete;
  ~WholeFileCheck();

  // Starts the check once; later calls, and any after stop(), do nothing.
  void start();
  // Interrupts a running check and waits for its thread.
  void stop();

 private:
  void run();

  const std::filesystem::path path_;
  FileHealth& health_;
  std::mutex mutex_;
  bool started_ = false;  // under mutex_
  std::atomic<bool> stopped_ = false;
  std::thread thread_;
};

}  // namespace db
