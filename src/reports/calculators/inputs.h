#pragma once
// Reading the calculators' inputs from JSON values.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/pages/field_refusal.h"
#include "reports/calculators/decimal28.h"

namespace reports::calculators {

// An input the calculators will not work with (no number, not finite, beyond the digits or
// the exponent range they hold, or outside what the calculator allows), answered like a
// validation message; field() names the input, row_field(name, n) for the n-th debt's.
class InputRefused : public core::FieldRefusal {
 public:
  using core::FieldRefusal::FieldRefusal;
};

// A number stays as its shortest decimal text gives it (100 stays 100, 100.5 stays 100.5);
// a text loses every "$" and "," and its surrounding blanks and is read as a decimal number
// (empty: 0), or else as typed money is read on every form ("€1,200"); null, lists and objects
// are 0. A boolean, or a text that is no number, is refused with "{Name} must be a number".
Decimal28 to_decimal(const nlohmann::json& value, std::string_view name);

// body[key] converted, or the fallback when the key is absent (a key present with null is 0).
Decimal28 input(const nlohmann::json& body, std::string_view key, const Decimal28& fallback);

// The integer part (toward zero) of a term, held within +-10^12 so that any term can be
// compared with the calculators' bounds.
std::int64_t whole_part(const Decimal28& value);

// null, false, 0, or an empty text, list or object: a value that says nothing.
bool is_blank_value(const nlohmann::json& value);

// A JSON value as it reads inside a sentence: a text as it is, null as "None", true as "True".
std::string value_text(const nlohmann::json& value);

}  // namespace reports::calculators
