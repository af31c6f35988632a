#pragma once
// The settled state of phone capture: which account labels a phone may file into (the
// roster), the one it pre-selects (the default capture account) and whether a phone is paired.
// The two settings live in the user settings file, mirrored in the process environment and the
// running configuration; never in the database or the session.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {
class Config;
class Environment;
}  // namespace core
namespace db {
class Session;
}

namespace receipts {

// Shown wherever account names are entered.
inline constexpr std::string_view ACCOUNT_NICKNAME_HINT =
    "Tip: give accounts a nickname, not a full account number. If you use phone capture, account "
    "names appear on your phone.";

inline constexpr std::string_view SETTING_KEY = "DEFAULT_CAPTURE_ACCOUNT";
inline constexpr std::string_view PAIRED_KEY = "MOBILE_CAPTURE_PAIRED";

// The account labels a phone may file a capture into: the ledger's account roster with
// archived rows included, in its order, labels only. Reads the database, writes nothing.
std::vector<std::string> capture_roster(db::Session& session);

// The stored default capture account, trimmed; none when empty. Not compared with the roster.
std::optional<std::string> get_default_capture_account(const core::Config& config);
// Stores the trimmed label (empty clears it). Throws what the settings writer throws: a
// filesystem_error when the file cannot be written, invalid_argument for a label with a line
// break or another control character. Nothing changes when it throws.
void set_default_capture_account(core::Config& config, core::Environment& env,
                                 std::string_view label);
// The stored default when it is exactly one of `roster` (no trimming, no case folding).
std::optional<std::string> resolve_default_capture_account(const core::Config& config,
                                                           const std::vector<std::string>& roster);

bool is_mobile_capture_paired(const core::Config& config);
// Writes "True" or "False"; throws as set_default_capture_account does.
void set_mobile_capture_paired(core::Config& config, core::Environment& env, bool paired);

// Sets one key in the user settings file (created, with its folder, when missing; the file is
// looked up at every call) and in the process environment. The caller updates the running
// configuration. File-system failures are thrown.
void write_setting(const core::Config& config, core::Environment& env, std::string_view key,
                   std::string_view value);

}  // namespace receipts
