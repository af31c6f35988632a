/*
 * Converts loosely typed JSON values into the decimals the calculators work with. input() looks a
 * key up and hands its value to to_decimal(), which chooses by JSON type and passes texts on to a
 * more lenient reader. A value that cannot be used is thrown as InputRefused with the key
 * attached, so the answer can point at it. The other helpers bound terms, recognise blank values
 * and word a value for a message.
 */
#include "reports/calculators/inputs.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "core/pages/money_input.h"

namespace reports::calculators {
namespace {

constexpr std::int64_t kWholeLimit = 1'000'000'000'000;

// "annual_rate" -> "Annual rate", the way the calculators' own messages name their inputs.
std::string input_label(std::string_view name) {
  std::string label(name);
  for (auto& c : label) {
    if (c == '_') c = ' ';
  }
  if (!label.empty()) label[0] = base::ascii_upper(label[0]);
  return label;
}

// The message carries the readable label, while the field keeps the raw key: "annual_rate" gives
// "Annual rate must be a number" for the field "annual_rate".
InputRefused not_a_number(std::string_view name) {
  return InputRefused(input_label(name) + " must be a number", std::string(name));
}

Decimal28 from_text_input(const std::string& text, std::string_view name) {
  std::string cleaned;
  for (const char c : text) {
    if (c != '$' && c != ',') cleaned += c;
  }
  const std::string_view number = base::trim(cleaned);
  // A lone "$" or a text of blanks also ends up empty here and counts as 0.
  if (number.empty()) return Decimal28(0);
  const ParsedDecimal parsed = Decimal28::parse(number);
  switch (parsed.status) {
    case ParseStatus::Ok:
      return parsed.value;
    case ParseStatus::NotFinite:
      throw InputRefused(std::string(name) + " must be a finite number", std::string(name));
    case ParseStatus::OutOfRange:
      throw InputRefused(std::string(name) + " is out of range", std::string(name));
    // Leaves the switch without throwing, so the text gets a second reading as typed money before
    // it is refused.
    case ParseStatus::Invalid:
      break;
  }
  // Money as a person types it elsewhere: "€1,200", "1.200,50", "(12.50)".
  if (const auto amount = core::read_amount_text(text))
    return Decimal28::from_text(amount->to_string());
  throw not_a_number(name);
}

}  // namespace

Decimal28 to_decimal(const nlohmann::json& value, std::string_view name) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return from_text_input(value.get_ref<const std::string&>(), name);
    case nlohmann::json::value_t::boolean:
      throw not_a_number(name);
    case nlohmann::json::value_t::number_integer:
      // Whole numbers go straight from 64-bit integers to decimals; a trip through a double would
      // blur those above 2^53.
      return Decimal28(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return Decimal28(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number))
        throw InputRefused(std::string(name) + " must be a finite number", std::string(name));
      return Decimal28::from_double(number);
    }
    default:
      return Decimal28(0);
  }
}

Decimal28 input(const nlohmann::json& body, std::string_view key, const Decimal28& fallback) {
  // nlohmann's find gives end() on a value that is not an object, so such a body yields the
  // fallback instead of throwing.
  const auto it = body.find(key);
  return it == body.end() ? fallback : to_decimal(*it, key);
}

std::int64_t whole_part(const Decimal28& value) {
  // Clamping comes before to_int64(), so a term like 10^20 becomes 10^12, which still fails the
  // calculators' upper bounds and gets their message.
  if (value >= Decimal28(kWholeLimit)) return kWholeLimit;
  if (value <= Decimal28(-kWholeLimit)) return -kWholeLimit;
  return value.to_int64();
}

bool is_blank_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return true;
    case nlohmann::json::value_t::boolean:
      return !value.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // nlohmann compares numbers across its numeric types, so 0.0 is blank just as 0 is.
      return value == 0;
    case nlohmann::json::value_t::string:
      return value.get_ref<const std::string&>().empty();
    default:
      return value.empty();
  }
}

std::string value_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "None";
  if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
  // Goes through the same conversion as a calculator input, so a number in a message reads as the
  // calculators would take it.
  if (value.is_number_float()) return Decimal28::from_double(value.get<double>()).to_string();
  return value.dump();
}

}  // namespace reports::calculators
