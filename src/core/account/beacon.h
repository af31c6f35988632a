#pragma once
// The anonymous usage counter: a random install id, the version, the platform and an event
// name, nothing else. Sending never blocks or fails a caller: each event goes out on its own
// detached thread and every failure is dropped.

#include <filesystem>
#include <future>
#include <memory>
#include <string>

namespace core {

class Config;
class Environment;

class Beacon {
 public:
  // Reads BEACON_URL, the data folder and the build kind from `config` and the developer switch
  // from `env`; both must outlive the object. One object per process: it holds the cached install
  // id and the once-per-process event state.
  Beacon(const Config& config, const Environment& env);
  ~Beacon();
  Beacon(const Beacon&) = delete;
  Beacon& operator=(const Beacon&) = delete;

  bool is_opted_out() const;
  // Writes or removes the opt-out marker; file-system errors are ignored.
  void set_opted_out(bool opted_out) const;
  // Not opted out, and a packaged or installed build (a source run only with
  // TOLVIX_BEACON_FORCE exactly "1").
  bool is_enabled() const;

  // The install id of this process, made and stored on first need.
  std::string get_install_id();
  bool is_carried_over() const;

  // Start-up rules, given the number of transactions in the database; they only log a warning on
  // failure. The backfill runs before the classification.
  void backfill_activation_flag_if_needed(long long txn_count) const;
  void classify_install_origin(long long txn_count) const;
  // Writes the activation marker without sending; false when it exists already or the write fails.
  bool mark_already_activated() const;

  // Each answers a future that becomes true when the event was delivered (HTTP 200), false when
  // the send failed; an invalid future when nothing was sent. Callers may drop it.
  std::future<bool> fire_app_opened();
  std::future<bool> fire_first_transaction();

  // Marker file names in the data folder.
  static constexpr const char* kInstallIdFile = "install_id.txt";
  static constexpr const char* kActivatedFile = "activated.flag";
  static constexpr const char* kCarriedOverFile = "install_carried_over.flag";
  static constexpr const char* kOptOutFile = "beacon_opt_out";

 private:
  struct State;
  std::filesystem::path marker(const char* name) const;
  std::future<bool> send_event(const std::string& event, bool mark_activated_on_delivery);

  const Config& config_;
  const Environment& env_;
  std::unique_ptr<State> state_;
};

}  // namespace core
