/*
 * Reads and writes the default capture account and the paired marker. Reads come from the running
 * configuration alone. A write goes through write_setting, which stores the text in the user
 * settings file and then in the process environment; the setter updates the running configuration
 * last. Because the file comes first, a write that throws leaves the other two copies as they
 * were.
 */
#include "receipts/capture_settings.h"

#include <algorithm>

#include "base/settings_file.h"
#include "base/text.h"
#include "core/settings/config.h"
#include "core/settings/platform.h"
#include "db/session.h"
#include "ledger/account_lens.h"

namespace receipts {

std::vector<std::string> capture_roster(db::Session& session) {
  return ledger::roster_labels(session);
}

std::optional<std::string> get_default_capture_account(const core::Config& config) {
  std::string label(base::trim(config.get_string(SETTING_KEY)));
  if (label.empty()) return std::nullopt;
  return label;
}

void set_default_capture_account(core::Config& config, core::Environment& env,
                                 std::string_view label) {
  const std::string value(base::trim(label));
  write_setting(config, env, SETTING_KEY, value);
  config.set(SETTING_KEY, value);
}

std::optional<std::string> resolve_default_capture_account(const core::Config& config,
                                                           const std::vector<std::string>& roster) {
  auto stored = get_default_capture_account(config);
  // A stored default that is no longer in the roster, for instance after its account was renamed,
  // reads as none here, while the setting itself stays as stored.
  if (!stored || std::find(roster.begin(), roster.end(), *stored) == roster.end()) {
    return std::nullopt;
  }
  return stored;
}

bool is_mobile_capture_paired(const core::Config& config) {
  return config.get_bool(PAIRED_KEY);
}

void set_mobile_capture_paired(core::Config& config, core::Environment& env, bool paired) {
  write_setting(config, env, PAIRED_KEY, paired ? "True" : "False");
  config.set(PAIRED_KEY, paired);
}

void write_setting(const core::Config& config, core::Environment& env, std::string_view key,
                   std::string_view value) {
  base::set_setting(config.load_time().user_settings_file, key, value);
  env.set(key, value);
}

}  // namespace receipts
