/*
 * Serves the account pages: registration, profile, password change and reset, and the profile
 * switches for home-network access, the usage counter and phone capture. register_account_routes
 * copies its AccountRoutes into one shared object that is bound to the page functions. Form pages
 * validate the posted fields, check what needs the database or the current password, then store,
 * commit and redirect with a flash message; a form that is not valid falls through to rendering
 * the page. The switches on the profile accept POST alone, and each checks the form token before
 * it changes anything.
 */
#include "core/account/account_routes.h"
#include "core/pages/page_forms.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"
#include "base/settings_file.h"
#include "base/text.h"
#include "core/account/beacon.h"
#include "core/account/mail.h"
#include "core/pages/bound_page.h"
#include "core/pages/form_refusal.h"
#include "core/records/user.h"
#include "core/settings/config.h"
#include "core/settings/lan_warning.h"
#include "core/settings/network_address.h"
#include "core/signin/csrf.h"
#include "core/signin/login_manager.h"
#include "db/error.h"
#include "db/session.h"
#include "formats/qr.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/forms.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/text_util.h"

namespace core {

namespace {

using Fields = FormFields;

// For visitors on another machine, who are not shown the reset link when the mail fails.
constexpr std::string_view kSendFailedAdvice =
    "We could not send the email. Please try again later, or use Forgot Password directly on the "
    "Corbalt computer.";
// One text for an unknown token and an expired one.
constexpr std::string_view kInvalidToken = "Invalid or expired reset token";
constexpr std::string_view kIgnoreLine =
    "If you did not make this request, simply ignore this email and no changes will be made.";

// `code` is the value a form posts and the account stores; `label` is only displayed.
struct Currency {
  const char* code;
  const char* label;
};
// Both the check of a posted value and the list of options read this table, so a new entry is
// offered and accepted at once.
constexpr std::array<Currency, 3> kCurrencies = {
    {{"USD", "$ US Dollar"}, {"EUR", "€ Euro"}, {"GBP", "£ British Pound"}}};

web::Response render(const AccountRoutes& routes, web::Request& request, std::string_view name,
                     const nlohmann::json& view) {
  return routes.context.web.render(request, name, view);
}

db::Session& db_of(const AccountRoutes& routes, web::Request& request) {
  return routes.context.login.db_session(request);
}

// Trimmed text, none when nothing is left.
std::optional<std::string> trimmed_or_none(std::string_view text) {
  std::string value(base::trim(text));
  if (value.empty()) return std::nullopt;
  return value;
}

// Decides whether registration is open: while no account that may log in has a password, anyone
// may register. With no accounts at all the answer is false too. It stops at the first password
// found.
bool any_usable_account_has_password(db::Session& db) {
  for (const auto& user : User::login_eligible(db)) {
    if (user.password_hash) return true;
  }
  return false;
}

// --- registration -------------------------------------------------------------------------

web::Response register_page(const AccountRoutes& routes, web::Request& request) {
  const LoginManager& login = routes.context.login;
  if (login.is_authenticated(request)) {
    return web::Response::redirect(request.url_for("main.enhanced_dashboard"));
  }
  db::Session& db = db_of(routes, request);
  // An app lock would mean nothing if anyone reaching the server could add a login of their own.
  if (any_usable_account_has_password(db)) return login.unauthorized(request);

  // The look-ups for a taken name or address run as field checks, so they are reported like any
  // other error of that field. The lambdas hold `db` by reference, which works because `fields`
  // does not outlive this call.
  const Fields fields = {
      {"username",
       web::FieldRules().required().length(3, 64).check(
           [&db](std::string_view value, const web::Params&) -> std::optional<std::string> {
             if (User::find_by_username(db, value)) return "Please use a different username.";
             return std::nullopt;
           })},
      {"email",
       web::FieldRules().required().email().check(
           [&db](std::string_view value, const web::Params&) -> std::optional<std::string> {
             if (User::find_by_email(db, value)) {
               return "Please use a different email address.";
             }
             return std::nullopt;
           })},
      {"password", web::FieldRules().required().length(8, 0)},
      {"password2", web::FieldRules().required().equal_to("password")},
      {"first_name", web::FieldRules().length(0, 64)},
      {"last_name", web::FieldRules().length(0, 64)},
  };
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    // Only the named fields are taken from the form. set_password comes before the insert, so the
    // row is never stored without its password, and the commit comes before the redirect.
    // Registering does not sign the user in; they go on to the login page.
    User user;
    user.username = request.form.get("username");
    user.email = request.form.get("email");
    user.first_name = request.form.get("first_name");
    user.last_name = request.form.get("last_name");
    user.set_password(request.form.get("password"));
    user.insert(db);
    db.commit();
    return flash_redirect(request, "Congratulations, you are now a registered user!", "message",
                          request.url_for("auth.login"));
  }
  return render(routes, request, "auth/register.html",
                {{"title", "Register"},
                 {"form", form_view(request, form,
                                    {"username", "email", "password", "password2", "first_name",
                                     "last_name"})}});
}

// --- profile ------------------------------------------------------------------------------

bool on_roster(const std::vector<std::string>& labels, const std::string& label) {
  // An exact comparison: labels that differ only in letter case are different accounts here.
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// The capture card: the roster as the picker's options with the stored default selected, and
// whether that default has left the roster.
void add_capture_values(const AccountRoutes& routes, web::Request& request, nlohmann::json& view) {
  const CaptureSettingsHooks& capture = routes.capture;
  const std::vector<std::string> roster = capture.roster(db_of(routes, request));
  const auto stored = capture.stored_default();
  // Gives three cases. Nothing stored: not listed, not stale. Stored and on the roster: listed,
  // and its option is selected. Stored "Cash" with a roster of just "Bank": not listed, so no
  // option is selected and the stale flag is set.
  const bool listed = stored && on_roster(roster, *stored);
  nlohmann::json options = nlohmann::json::array();
  for (const auto& label : roster) {
    // `listed` comes first because it implies that `stored` has a value; without it the comparison
    // could read an empty optional.
    options.push_back({{"label", label}, {"selected", listed && label == *stored}});
  }
  view["capture_paired"] = capture.paired();
  view["capture_roster"] = roster;
  view["capture_options"] = std::move(options);
  view["capture_default_selected"] = listed ? nlohmann::json(*stored) : nlohmann::json(nullptr);
  view["capture_default_stale"] = stored && !listed;
}

web::Response profile_page(const AccountRoutes& routes, web::Request& request) {
  // Dereferenced without a check, which relies on the route being registered behind
  // login_required. edit_profile_page and change_password_page rely on the same.
  const User& user = *routes.context.login.current_user(request);
  const Config& config = routes.context.config;
  // The two home-network values start as null so that the view holds both keys even when no
  // address is found below. A null beacon reads as not opted out, and a missing ALLOW_LAN_ACCESS
  // as off.
  nlohmann::json view = {
      {"title", "Profile"},
      {"has_app_lock", user.password_hash.has_value()},
      {"beacon_opted_out", routes.beacon != nullptr && routes.beacon->is_opted_out()},
      {"allow_lan_access", config.has("ALLOW_LAN_ACCESS") && config.get_bool("ALLOW_LAN_ACCESS")},
      {"home_network_url", nullptr},
      {"home_network_qr", nullptr},
      {"csrf_form", {{"csrf_token", csrf_token(request)}}},
  };
  // The address follows the host bound at start-up, not the switch: it appears and goes away
  // only with a restart.
  if (config.lan_is_actually_active()) {
    // The address is worked out from the host this request used and may be none, in which case the
    // page gets neither the link nor the code.
    if (const auto url = home_network_url(request.host())) {
      view["home_network_url"] = *url;
      view["home_network_qr"] = formats::qr_data_uri(*url, 10);
    }
  }
  add_capture_values(routes, request, view);
  // Profile actions that refuse a form name this same URL in back_to_form. The two have to agree
  // for the refused field to be marked here.
  mark_refused(view, take_typed_fields(request, request.url_for("auth.profile")).refused);
  return render(routes, request, "auth/profile.html", view);
}

// Follows the convention of field checks: none means accepted, a text is the error message. Codes
// are compared exactly, so "usd" is refused, as is an empty value.
std::optional<std::string> currency_choice(std::string_view value, const web::Params&) {
  for (const auto& currency : kCurrencies) {
    if (value == currency.code) return std::nullopt;
  }
  return "Not a valid choice.";
}

// A `selected` value that is not in the table leaves every option unselected.
nlohmann::json currency_options(std::string_view selected) {
  nlohmann::json options = nlohmann::json::array();
  for (const auto& currency : kCurrencies) {
    options.push_back({{"value", currency.code},
                       {"label", currency.label},
                       {"selected", selected == currency.code}});
  }
  return options;
}

// Names the fields for both the form view and the refusals below. A field added to the rules in
// edit_profile_page belongs here too, or its value is not handed on.
const std::vector<std::string> kProfileFields = {"username", "email", "first_name", "last_name",
                                                 "currency_preference"};

web::Response edit_profile_page(const AccountRoutes& routes, web::Request& request) {
  // A copy, so the checks and assignments below leave the signed-in user object alone.
  User user = *routes.context.login.current_user(request);
  const Fields fields = {
      {"username", web::FieldRules().required().length(2, 20)},
      {"email", web::FieldRules().optional().email()},
      {"first_name", web::FieldRules().length(0, 50)},
      {"last_name", web::FieldRules().length(0, 50)},
      {"currency_preference", web::FieldRules().check(currency_choice)},
  };
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    db::Session& db = db_of(routes, request);
    const std::string self_url = request.url_for("auth.edit_profile");
    const std::string username = request.form.get("username");
    // An unchanged name skips the look-up, which would otherwise find the user's own row and call
    // the name taken. An account without a username compares as "".
    if (username != user.username.value_or("") && User::find_by_username(db, username)) {
      return refuse_form(request, RefusalAnswer::back_to_form(self_url, kProfileFields),
                         "That username is already taken. Please choose a different one.",
                         "username");
    }
    // A blank address becomes none, so several accounts can go without one and the look-up below
    // is skipped. Otherwise the rule is that of the username: only a changed address is looked up.
    const auto email = trimmed_or_none(request.form.get("email"));
    if (email && email != user.email && User::find_by_email(db, *email)) {
      return refuse_form(request, RefusalAnswer::back_to_form(self_url, kProfileFields),
                         "That email is already taken. Please choose a different one.", "email");
    }
    // Reached only when both look-ups have passed, so a refusal never leaves half of the changes
    // behind.
    user.username = username;
    user.email = email;
    user.first_name = trimmed_or_none(request.form.get("first_name"));
    user.last_name = trimmed_or_none(request.form.get("last_name"));
    user.currency_preference = request.form.get("currency_preference");
    user.update(db);
    db.commit();
    return flash_redirect(request, "Your profile has been updated successfully!", "success",
                          request.url_for("auth.profile"));
  }
  // The stored values, for a form that has not been filled in yet; optional ones show as empty
  // text.
  const web::Params initial = {{"username", user.username.value_or("")},
                               {"email", user.email.value_or("")},
                               {"first_name", user.first_name.value_or("")},
                               {"last_name", user.last_name.value_or("")},
                               {"currency_preference", user.currency_preference}};
  nlohmann::json view_form =
      form_view(request, form, kProfileFields, initial,
                take_typed_fields(request, request.url_for("auth.edit_profile")));
  // Reads the choice back from the finished form view instead of from the user, so the selected
  // option follows whatever the form shows. It therefore has to come after form_view.
  view_form["currencies"] =
      currency_options(view_form["currency_preference"]["value"].get<std::string>());
  return render(routes, request, "auth/edit_profile.html",
                {{"title", "Edit Profile"}, {"form", view_form}});
}

// --- password change ----------------------------------------------------------------------

Fields new_password_fields(const std::string& field) {
  // The name of the first field varies: "new_password" when changing, "password" when resetting.
  // The confirmation has to be compared with that same name, hence the parameter.
  return {
      {field, web::FieldRules().required().length(4, 0, "Use at least 4 characters.")},
      {"confirm_password", web::FieldRules().required().equal_to(field, "Passwords must match")}};
}

// Takes the user by value: if saving fails, the changed copy is dropped with the call.
web::Response save_changed_password(const AccountRoutes& routes, web::Request& request, User user) {
  const std::string self_url = request.url_for("auth.change_password");
  // The current password is checked before anything is changed, so a signed-in browser alone is
  // not enough to set a new one.
  if (!user.check_password(request.form.get("current_password"))) {
    return refuse_form(request, RefusalAnswer::back_to_form(self_url),
                       "Current password is incorrect", "current_password");
  }
  db::Session& db = db_of(routes, request);
  try {
    user.set_password(request.form.get("new_password"));
    user.update(db);
    db.commit();
    // Called only after the commit, so the login manager does not hear of a password that failed
    // to be stored.
    routes.context.login.password_changed(request, user);
  } catch (const db::Error& e) {
    // Ends the failed transaction before the session is used again. Only database errors are
    // handled here; others go up to change_password_page.
    db.rollback();
    base::log::error(fmt::format("Database error during password change: {}", e.what()));
    return flash_redirect(request,
                          "An error occurred while updating your password. Please try again.",
                          "danger", self_url);
  }
  base::log::info(
      fmt::format("Password changed successfully for user {}", user.username.value_or("")));
  return flash_redirect(request, "Your password has been updated successfully!", "success",
                        request.url_for("auth.profile"));
}

web::Response change_password_page(const AccountRoutes& routes, web::Request& request) {
  Fields fields = new_password_fields("new_password");
  // Inserted at the front to keep the order in which form_view lists the fields below.
  fields.insert(fields.begin(), {"current_password", web::FieldRules().required()});
  const FormResult form = validate_post(request, fields);
  if (form.valid()) {
    try {
      // The return leaves the page on success and on handled refusals alike. Only an exception
      // gets past it, and then the form is rendered again with the flash message.
      return save_changed_password(routes, request, *routes.context.login.current_user(request));
    } catch (const std::exception& e) {
      base::log::error(fmt::format("Error in change_password route: {}", e.what()));
      web::flash(request, "An unexpected error occurred. Please try again later.", "danger");
    }
  }
  return render(
      routes, request, "auth/change_password.html",
      {{"title", "Change Password"},
       {"form",
        form_view(request, form, {"current_password", "new_password", "confirm_password"}, {},
                  take_typed_fields(request, request.url_for("auth.change_password")))}});
}

// --- password reset -----------------------------------------------------------------------

bool is_local_peer(const web::Request& request) {
  // Compares the text of the two loopback addresses exactly; any other spelling counts as remote.
  // The answer decides whether a reset link may be shown on the page when the mail fails.
  return request.remote_addr == "127.0.0.1" || request.remote_addr == "::1";
}

EmailMessage reset_message(const Config& config, const std::string& recipient,
                           const std::string& link) {
  EmailMessage message;
  message.subject = "Password Reset Request";
  message.sender =
      config.has("MAIL_DEFAULT_SENDER") ? config.get_string("MAIL_DEFAULT_SENDER") : "";
  message.recipients = {recipient};
  message.text_body = fmt::format("To reset your password, visit the following link:\n{}\n\n{}\n",
                                  link, kIgnoreLine);
  // The HTML body uses the link twice, as the target and as the visible text, so it is escaped
  // once for both. The plain text body above takes it unescaped.
  const std::string escaped = web::html_escape(link);
  message.html_body = fmt::format(
      "<p>To reset your password, click on the following link:</p>\n"
      "<p><a href=\"{0}\">{0}</a></p>\n<p>{1}</p>",
      escaped, kIgnoreLine);
  return message;
}

// Makes and stores (committed) a new reset token for the account; gives the token.
std::string issue_reset_token(db::Session& db, User& user) {
  // The account keeps only the hash of the token; the token itself leaves in the link alone.
  // account_of_token hashes what comes back and compares the hashes. As there is one column for
  // it, a new request replaces the old hash and earlier links stop working.
  const std::string token = base::random_hex(16);
  user.reset_token = base::sha256_hex(token);
  // In UTC, like the clock reading it is later compared with.
  user.reset_token_expiry = base::Clock::now_utc() + std::chrono::hours(RESET_TOKEN_HOURS);
  user.update(db);
  db.commit();
  return token;
}

// Each outcome ends in a flash message, and the caller redirects to the login page after any of
// them. When the mail fails, either by a false result or by an exception, only a visitor on this
// machine gets the link itself; others get advice.
void send_reset_mail(const AccountRoutes& routes, web::Request& request, const User& user,
                     const std::string& link) {
  const bool local = is_local_peer(request);
  try {
    const Config& config = routes.context.config;
    if (send_email(config, reset_message(config, user.email.value_or(""), link), link)) {
      web::flash(request, "An email with instructions to reset your password has been sent.",
                 "info");
      return;
    }
    base::log::error("send_email returned False for password reset");
    web::flash(request,
               local ? fmt::format("We could not send the email. Copy this link into your browser "
                                   "to reset your password (valid for 1 hour): {}",
                                   link)
                     : std::string(kSendFailedAdvice),
               "warning");
  } catch (const std::exception& e) {
    base::log::error(fmt::format("Failed to send password reset email: {}", e.what()));
    if (!local) {
      web::flash(request, std::string(kSendFailedAdvice), "warning");
      return;
    }
    // This message contains an anchor element and goes out as markup, so the link has to be
    // escaped before it is put in.
    const std::string escaped = web::html_escape(link);
    web::flash_markup(
        request,
        fmt::format("Email sending failed. Password reset link: <a href=\"{0}\">{0}</a>", escaped),
        "warning");
  }
}

std::optional<User> usable_account_with_email(db::Session& db, std::string_view email) {
  // If several accounts share the address, the one with the lowest id is taken. The condition from
  // User is joined in as SQL text, while the address is bound as a parameter.
  const auto id = db.scalar_int("SELECT id FROM \"user\" WHERE email = ? AND " +
                                    User::login_eligible_condition() + " ORDER BY id LIMIT 1",
                                email);
  if (!id) return std::nullopt;
  return User::find(db, *id);
}

web::Response forgot_password_form(const AccountRoutes& routes, web::Request& request) {
  const Fields fields = {{"email", web::FieldRules().required().email()}};
  // Not const, because a failed look-up adds an error of its own after validation.
  FormResult form = validate_post(request, fields);
  if (form.valid()) {
    db::Session& db = db_of(routes, request);
    auto user = usable_account_with_email(db, request.form.get("email"));
    if (!user) {
      constexpr const char* kNotFound = "Email address not found";
      web::flash(request, kNotFound, "danger");
      // Added before form_view runs below, so the message also appears among the errors of the
      // field.
      form.errors["email"].push_back(kNotFound);
    } else {
      // The token is committed before the mail goes out, so the link works as soon as it arrives.
      // A failed mail does not take it back, which is what lets send_reset_mail show the link on
      // this machine.
      const std::string token = issue_reset_token(db, *user);
      // The origin is not simply the request's host; reset_link_origin decides which names may
      // appear in a link.
      const std::string link = reset_link_origin(request.host(), local_ipv4(), request.local_port) +
                               request.url_for("auth.reset_password", {{"token", token}});
      send_reset_mail(routes, request, *user, link);
      return web::Response::redirect(request.url_for("auth.login"));
    }
  }
  return render(routes, request, "auth/forgot_password.html",
                {{"title", "Reset Password"}, {"form", form_view(request, form, {"email"})}});
}

// Catches what forgot_password_form lets through, such as a database error while the token is
// stored. The details go to the log, and the visitor sees a general error page.
web::Response forgot_password_page(const AccountRoutes& routes, web::Request& request) {
  try {
    return forgot_password_form(routes, request);
  } catch (const std::exception& e) {
    base::log::error(fmt::format("Error in forgot_password route: {}", e.what()));
    web::flash(request,
               "An unexpected error occurred processing your request. Please try again later.",
               "danger");
    return render(routes, request, "error.html",
                  {{"title", "Server Error"},
                   {"message", "An internal server error occurred. Please try again later."}});
  }
}

std::optional<User> account_of_token(db::Session& db, std::string_view token) {
  // The column holds hashes, so the token from the link is hashed before the look-up.
  const auto id = db.scalar_int("SELECT id FROM \"user\" WHERE reset_token = ? LIMIT 1",
                                base::sha256_hex(token));
  if (!id) return std::nullopt;
  auto user = User::find(db, *id);
  // An account with no expiry counts as expired. The comparison is strict: a token is still
  // accepted at the very moment it expires.
  if (!user || !user->reset_token_expiry || *user->reset_token_expiry < base::Clock::now_utc()) {
    return std::nullopt;
  }
  return user;
}

web::Response reset_password_page(const AccountRoutes& routes, web::Request& request) {
  db::Session& db = db_of(routes, request);
  // Looked up anew for GET and POST alike, so a link that runs out while the form is open is
  // refused when the form is sent.
  auto user = account_of_token(db, request.str_arg("token"));
  if (!user) {
    return flash_redirect(request, std::string(kInvalidToken), "danger",
                          request.url_for("auth.login"));
  }
  const FormResult form = validate_post(request, new_password_fields("password"));
  if (form.valid()) {
    user->set_password(request.form.get("password"));
    // Clearing the token makes the link work once only. It is part of the same update as the new
    // password, so neither is stored without the other.
    user->reset_token.reset();
    user->reset_token_expiry.reset();
    user->update(db);
    db.commit();
    // After the commit, so that logins end only when the new password is in place.
    routes.context.login.end_every_login(user->id);
    return flash_redirect(request, "Your password has been reset successfully!", "success",
                          request.url_for("auth.login"));
  }
  return render(routes, request, "auth/reset_password.html",
                {{"title", "Reset Password"},
                 {"form", form_view(request, form, {"password", "confirm_password"})}});
}

// --- home-network access -------------------------------------------------------------------

constexpr std::string_view kSessionExpired =
    "Could not update setting (your session expired). Please try again.";

// Stores the switch in the settings file, creating the file (and its folder) when missing.
void store_lan_setting(const std::filesystem::path& file, const std::string& value) {
  std::filesystem::create_directories(file.parent_path());
  // An existing file may hold other settings, so just this one key is set in it. A new file is
  // written whole, readable and writable by its owner alone.
  if (std::filesystem::exists(file)) {
    base::set_setting(file, "ALLOW_LAN_ACCESS", value);
  } else {
    base::write_file_atomic(file, "ALLOW_LAN_ACCESS=" + value + "\n", 0600);
  }
}

// The answer of a profile action whose form token failed: nothing was changed.
web::Response session_expired(web::Request& request, const std::string& profile) {
  return refuse_form(request, RefusalAnswer::back_to_form(profile, {}, "warning"),
                     std::string(kSessionExpired));
}

web::Response toggle_lan_access(const AccountRoutes& routes, web::Request& request) {
  const std::string profile = request.url_for("auth.profile");
  // This action does not go through validate_post, so it checks the form token itself, before it
  // reads or stores anything.
  if (!check_csrf(request)) return session_expired(request, profile);
  // Browsers leave an unticked box out of the form, so a missing value means off.
  const bool on = request.form.get("allow_lan_access") == "on";
  const std::string value = on ? "True" : "False";
  Config& config = routes.context.config;
  try {
    // The file comes first. If it cannot be written, the running configuration and the environment
    // stay as they were, and the profile still shows the old state of the switch.
    store_lan_setting(config.load_time().user_settings_file, value);
  } catch (const std::exception& e) {
    return flash_redirect(
        request, fmt::format("Unable to save the Home network access setting: {}", e.what()),
        "error", profile);
  }
  // Lets the profile page show the new state of the switch at once. Whether the address is shown
  // depends on lan_is_actually_active instead, which is why the messages below ask for a restart.
  config.set("ALLOW_LAN_ACCESS", on);
  ::setenv("ALLOW_LAN_ACCESS", value.c_str(), 1);
  if (!on) {
    return flash_redirect(request,
                          "Home network access is off. Restart Corbalt for it to take effect — "
                          "after that only this computer can open the app.",
                          "info", profile);
  }
  std::string message =
      "Home network access is on. Restart Corbalt for it to take effect, then open the app from "
      "your phone using the address on the startup screen. After the restart, the same address "
      "also shows on this page, under the switch.";
  // The warning is for switching on without a password set; switching off has already returned
  // above.
  if (!routes.context.login.current_user(request)->password_hash) {
    message += fmt::format(" {} Set one on this page under Set App Lock (optional).",
                           LAN_NO_APP_LOCK_WARNING);
  }
  return flash_redirect(request, std::move(message), "success", profile);
}

// --- usage counter ------------------------------------------------------------------------

web::Response toggle_beacon(const AccountRoutes& routes, web::Request& request) {
  const std::string profile = request.url_for("auth.profile");
  if (!check_csrf(request)) return session_expired(request, profile);
  const bool wanted = request.form.get("beacon_enabled") == "on";
  // The form speaks of enabled and the beacon of opted out, so the value is inverted: "on" stores
  // false. The pointer may be null.
  if (routes.beacon != nullptr) routes.beacon->set_opted_out(!wanted);
  if (wanted) {
    return flash_redirect(request,
                          "Anonymous usage counter is on. Thank you — it helps us improve Corbalt.",
                          "success", profile);
  }
  return flash_redirect(request, "Anonymous usage counter is off. Nothing is sent.", "info",
                        profile);
}

// --- phone capture ------------------------------------------------------------------------

web::Response save_capture_default(const AccountRoutes& routes, web::Request& request) {
  const std::string profile = request.url_for("auth.profile");
  if (!check_csrf(request)) return session_expired(request, profile);
  const CaptureSettingsHooks& capture = routes.capture;
  db::Session& db = db_of(routes, request);
  const std::string label(base::trim(request.form.get("default_capture_account")));
  // An empty label is a valid choice that clears the default, so it skips the roster check. The
  // roster is read again here, which refuses an account that has gone since the page was shown.
  if (!label.empty() && !on_roster(capture.roster(db), label)) {
    return refuse_form(request, RefusalAnswer::back_to_form(profile),
                       "That account is not in your ledger. Choose one from the list.",
                       "default_capture_account");
  }
  try {
    // Saving comes before the push to the phone: if it fails, the function returns and the phone
    // is not sent anything.
    capture.save_default(label);
  } catch (const std::exception& e) {
    return flash_redirect(
        request, fmt::format("Unable to save the Default capture account setting: {}", e.what()),
        "error", profile);
  }
  // A paired phone pre-selects the new default at once.
  if (capture.paired()) capture.push_roster(db);
  return flash_redirect(
      request,
      label.empty() ? "Default capture account cleared." : "Default capture account saved.",
      "success", profile);
}

web::Response forget_phone(const AccountRoutes& routes, web::Request& request) {
  const std::string profile = request.url_for("auth.profile");
  if (!check_csrf(request)) return session_expired(request, profile);
  // The result only chooses the wording: whether the names are already gone from the relay or will
  // go later. The phone counts as forgotten either way.
  const bool deleted = routes.capture.forget_phone();
  return flash_redirect(request,
                        deleted ? "Phone forgotten. Your account names were removed from the relay."
                                : "Phone forgotten. Your account names will be removed from the "
                                  "relay within 30 days.",
                        "info", profile);
}

// Accepts one to five digits, enough for the highest port, 65535. The range itself is not checked:
// "99999" passes. Empty text gives false, so a host without a port falls back to 80 in
// reset_link_origin.
bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string reset_link_origin(std::string_view request_host,
                              const std::optional<std::string>& local_ip, int bound_port) {
  const auto [name, port] = split_host(request_host);
  const std::string port_text = all_digits(port) ? std::string(port) : "80";
  // Without a known bound port the one from the request stands in. The port comparison below is
  // then true in any case, and the name alone decides.
  const std::string bound = bound_port > 0 ? std::to_string(bound_port) : port_text;
  // Host names ignore letter case, so the comparison is made in lower case, and that form is also
  // what goes into the link.
  const std::string lower = base::to_lower(name);
  const bool this_machine = (lower == "localhost" || lower == "127.0.0.1" || lower == "[::1]" ||
                             (local_ip && lower == *local_ip)) &&
                            port_text == bound;
  return fmt::format("http://{}:{}", this_machine ? lower : std::string("localhost"), bound);
}

void register_account_routes(web::RouteGroup& group, const AccountRoutes& routes) {
  // The handlers share this copy, so `routes` itself may go away after the call. Whatever the copy
  // merely refers to still has to live as long as the handlers.
  const auto ctx = std::make_shared<const AccountRoutes>(routes);
  const LoginManager& login = routes.context.login;
  // Open to visitors without a login, like the two password reset routes below; register_page
  // makes its own decision about who may go on.
  group.add("/register", {"GET", "POST"}, "register", bind_page<register_page>(ctx));
  group.add("/profile", {"GET"}, "profile", login.login_required(bind_page<profile_page>(ctx)));
  group.add("/edit_profile", {"GET", "POST"}, "edit_profile",
            login.login_required(bind_page<edit_profile_page>(ctx)));
  group.add("/change_password", {"GET", "POST"}, "change_password",
            login.login_required(bind_page<change_password_page>(ctx)));
  group.add("/forgot_password", {"GET", "POST"}, "forgot_password",
            bind_page<forgot_password_page>(ctx));
  // The name of the path part has to stay "token": reset_password_page reads it by that name, and
  // forgot_password_form builds the link with it.
  group.add("/reset_password/<token>", {"GET", "POST"}, "reset_password",
            bind_page<reset_password_page>(ctx));
  // From here on the routes accept POST only, as each of them changes a setting; their answers
  // lead back to the profile page.
  group.add("/toggle-lan-access", {"POST"}, "toggle_lan_access",
            login.login_required(bind_page<toggle_lan_access>(ctx)));
  group.add("/toggle-beacon", {"POST"}, "toggle_beacon",
            login.login_required(bind_page<toggle_beacon>(ctx)));
  group.add("/capture-default", {"POST"}, "save_capture_default",
            login.login_required(bind_page<save_capture_default>(ctx)));
  group.add("/forget-phone", {"POST"}, "forget_phone",
            login.login_required(bind_page<forget_phone>(ctx)));
}

}  // namespace core
