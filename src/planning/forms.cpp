/*
 * Reads typed form values for the planning pages and runs the save that follows. The readers turn
 * text into money, whole numbers or dates and throw FormError, worded for the person, when they
 * cannot. They are meant to be called from the `write` step of save_form, which commits on success
 * and otherwise rolls back and decides between a 400, the form again and the error page. The
 * optional readers differ from the plain ones only in giving none for blank text.
 */
#include "planning/forms.h"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/signin/csrf.h"
#include "ledger/editing/transaction_forms.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"

namespace planning {
namespace {

// One or two digits and nothing else; a sign, a space or a third digit gives none.
std::optional<unsigned> small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string required_field(const web::Request& request, std::string_view name) {
  const auto value = request.form.find(name);
  // Only an absent field is refused here. One that was posted empty is returned as it is, for the
  // value readers to judge.
  if (!value) throw MissingField("The form is missing the field \"" + std::string(name) + "\".");
  return *value;
}

base::Decimal money_value(std::string_view text, std::string_view label, std::string_view field) {
  const auto value = core::read_money_input(text);
  if (value) return *value;
  // The value is already refused; this second reading only picks the message. "99999999.999" is a
  // number but rounds to 100000000.00, so it gets the range text, while "abc" gets the other one.
  const auto unrounded = core::read_amount_text(text);
  if (unrounded && !core::amount_in_range(unrounded->quantize_cents())) {
    throw FormError(std::string(label) + " must be less than 100,000,000.", std::string(field));
  }
  throw FormError(std::string(label) + " must be a number.", std::string(field));
}

base::Decimal positive_money(std::string_view text, std::string_view label,
                             std::string_view field) {
  const base::Decimal value = money_value(text, label, field);
  // Tested after rounding to cents, so "0.004" becomes 0.00 and is refused.
  if (value <= 0) {
    throw FormError(std::string(label) + " must be greater than zero.", std::string(field));
  }
  return value;
}

std::optional<base::Decimal> optional_money(std::string_view text, std::string_view label,
                                            std::string_view field) {
  if (base::trim(text).empty()) return std::nullopt;
  return money_value(text, label, field);
}

std::optional<base::Decimal> optional_positive_money(std::string_view text, std::string_view label,
                                                     std::string_view field) {
  if (base::trim(text).empty()) return std::nullopt;
  return positive_money(text, label, field);
}

std::int64_t whole_value(std::string_view text, std::string_view label, std::string_view field) {
  try {
    // Only std::invalid_argument becomes a FormError; another exception passes through unchanged.
    return ledger::parse_whole(text);
  } catch (const std::invalid_argument&) {
    throw FormError(std::string(label) + " must be a whole number.", std::string(field));
  }
}

std::optional<std::int64_t> optional_whole(std::string_view text, std::string_view label,
                                           std::string_view field) {
  if (base::trim(text).empty()) return std::nullopt;
  return whole_value(text, label, field);
}

base::Date date_value(std::string_view text, std::string_view label, std::string_view field) {
  const std::string_view trimmed = base::trim(text);
  if (const auto strict = base::parse_date(trimmed)) return *strict;
  // Also "2026-3-7": one-digit months and days.
  const auto first = trimmed.find('-');
  // Without a first dash the search starts at npos and finds nothing, so `second` is npos too.
  const auto second = trimmed.find('-', first == std::string_view::npos ? first : first + 1);
  // The year must fill exactly four characters. For "2026-3-7" the dashes are at 4 and 6, which
  // leaves "3" as the month and "7" as the day.
  if (first == 4 && second != std::string_view::npos) {
    int year = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + 4, year);
    const auto month = small_number(trimmed.substr(5, second - 5));
    const auto day = small_number(trimmed.substr(second + 1));
    if (error == std::errc() && end == trimmed.data() + 4 && month && day) {
      // Numbers that form no date, as in "2026-2-30", fall through to the error below.
      if (const auto date = base::make_date(year, *month, *day)) return *date;
    }
  }
  throw FormError(std::string(label) + " must be a date in the form YYYY-MM-DD.",
                  std::string(field));
}

std::optional<base::Date> optional_date(std::string_view text, std::string_view label,
                                        std::string_view field) {
  if (base::trim(text).empty()) return std::nullopt;
  return date_value(text, label, field);
}

std::optional<std::string> optional_text(std::string text) {
  // The text is not trimmed, so a value of spaces alone is kept.
  if (text.empty()) return std::nullopt;
  return text;
}

std::string short_date(const base::Date& date) {
  const std::string day = std::to_string(unsigned(date.day()));
  return core::month_name(static_cast<int>(unsigned(date.month()))).substr(0, 3) + " " +
         (day.size() == 1 ? "0" + day : day) + ", " + std::to_string(int(date.year()));
}

web::Response save_form(web::Request& request, db::Session& session, const FormSave& form,
                        const std::function<void()>& write,
                        const std::function<web::Response(const std::exception&)>& refill) {
  try {
    write();
    // Inside the try, so a failed commit is rolled back and reported just like a failed write.
    session.commit();
  } catch (const std::exception& error) {
    // Comes first, so that `refill` does not see the half-finished writes when it reads the
    // session.
    session.rollback();
    if (form.missing_field_is_400 && dynamic_cast<const MissingField*>(&error)) web::abort(400);
    // Without a `failure` text only FormError continues. That includes a MissingField when
    // `missing_field_is_400` is false: it is rethrown here too.
    if (form.failure.empty() && !dynamic_cast<const FormError*>(&error)) throw;
    if (!form.failure.empty()) base::log::error(form.failure + error.what());
    // The callback refers to `error`, so it must run before this catch block ends.
    return core::refuse_form(request,
                             core::RefusalAnswer::form_again([&] { return refill(error); }),
                             form.failure + error.what());
  }
  return core::flash_redirect(request, form.saved, "success", form.done);
}

void check_category(db::Session& session, std::int64_t id, std::string_view field) {
  if (!core::Category::find(session, id))
    throw FormError("The chosen category does not exist.", std::string(field));
}

nlohmann::json category_choices(db::Session& session, std::optional<std::int64_t> selected) {
  nlohmann::json options = nlohmann::json::array();
  // The id settles the order of categories with equal names.
  db::Statement rows = session.prepare("SELECT id, name FROM category ORDER BY name, id");
  while (rows.step()) {
    const std::int64_t id = rows.get_int(0);
    // An empty `selected` equals no id, so no option is then marked.
    options.push_back({{"id", id}, {"name", rows.get_text(1)}, {"selected", selected == id}});
  }
  return options;
}

}  // namespace planning
