#pragma once
// What the planning pages share in reading their forms and writing their values.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/dates.h"
#include "base/decimal.h"
#include "core/pages/field_refusal.h"
#include "db/session.h"

namespace web {
class Request;
class Response;
}  // namespace web

namespace planning {

// A refused form value; its text is written for the person and may be flashed as it is.
class FormError : public core::FieldRefusal {
 public:
  using core::FieldRefusal::FieldRefusal;
};

// A form posted without one of its required fields: the pages answer HTTP 400.
class MissingField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The field's value; MissingField when the post lacks it.
std::string required_field(const web::Request& request, std::string_view name);

// The readers of typed values: each FormError names `label` in its text and carries `field`,
// the name of the form field the text came from.
// Money typed in a form: a finite number that fits NUMERIC(10,2), to cents half-up.
base::Decimal money_value(std::string_view text, std::string_view label,
                          std::string_view field = {});
// Money that has no meaning at or below zero (a budget, a bill, an income, a target):
// money_value, and "<label> must be greater than zero." for zero and less.
base::Decimal positive_money(std::string_view text, std::string_view label,
                             std::string_view field = {});
// Empty (after trimming) gives none, else money_value: a typed amount is never dropped.
std::optional<base::Decimal> optional_money(std::string_view text, std::string_view label,
                                            std::string_view field = {});
// Empty (after trimming) gives none, else positive_money.
std::optional<base::Decimal> optional_positive_money(std::string_view text, std::string_view label,
                                                     std::string_view field = {});
// A whole number (surrounding spaces allowed).
std::int64_t whole_value(std::string_view text, std::string_view label,
                         std::string_view field = {});
// Empty (after trimming) gives none, else whole_value.
std::optional<std::int64_t> optional_whole(std::string_view text, std::string_view label,
                                           std::string_view field = {});
// "YYYY-MM-DD" (single-digit month and day accepted).
base::Date date_value(std::string_view text, std::string_view label, std::string_view field = {});
// Empty (after trimming) gives none, else date_value.
std::optional<base::Date> optional_date(std::string_view text, std::string_view label,
                                        std::string_view field = {});
// Empty text gives none.
std::optional<std::string> optional_text(std::string text);

// "Mar 07, 2026".
std::string short_date(const base::Date& date);

// What the save of an add or edit form says, and which errors bring the form back.
struct FormSave {
  std::string saved;  // flashed as the saved form goes on to `done`
  std::string done;
  // Put before the error's text in the flash and the log. With none, only a refused value
  // (FormError) brings the form back, unlogged; any other error goes on to the error page.
  std::string failure = {};
  // A post without one of its required fields: 400, or the form back as for any other error.
  bool missing_field_is_400 = true;
};

// The save of an add or edit form: `write` reads the post and stores it, the unit of work
// commits and the person goes on to `form.done`. An error rolls everything back, is flashed and
// `refill(error)` answers with the form again, as it was typed.
web::Response save_form(web::Request& request, db::Session& session, const FormSave& form,
                        const std::function<void()>& write,
                        const std::function<web::Response(const std::exception&)>& refill);

// FormError (of `field`) unless the id names a category (a stale or hand-edited choice).
void check_category(db::Session& session, std::int64_t id, std::string_view field = "category_id");

// Every category as {id, name, selected} for a picker, by name.
nlohmann::json category_choices(db::Session& session, std::optional<std::int64_t> selected);

}  // namespace planning
