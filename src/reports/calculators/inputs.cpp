#include "reports/calculators/inputs.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/text.h"

namespace reports::calculators {
namespace {

constexpr std::int64_t kWholeLimit = 1'000'000'000'000;

Decimal28 from_text_input(const std::string& text, std::string_view name) {
  std::string cleaned;
  for (const char c : text) {
    if (c != '$' && c != ',') cleaned += c;
  }
  const std::string_view number = base::trim(cleaned);
  if (number.empty()) return Decimal28(0);
  const ParsedDecimal parsed = Decimal28::parse(number);
  switch (parsed.status) {
    case ParseStatus::Ok:
      return parsed.value;
    case ParseStatus::NotFinite:
      throw InputRefused(std::string(name) + " must be a finite number");
    case ParseStatus::OutOfRange:
      throw InputRefused(std::string(name) + " is out of range");
    case ParseStatus::Invalid:
      break;
  }
  throw std::invalid_argument("Invalid number for " + std::string(name) + ": '" + text + "'");
}

}  // namespace

Decimal28 to_decimal(const nlohmann::json& value, std::string_view name) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return from_text_input(value.get_ref<const std::string&>(), name);
    case nlohmann::json::value_t::boolean:
      throw std::invalid_argument("Invalid number for " + std::string(name) + ": " + value.dump());
    case nlohmann::json::value_t::number_integer:
      return Decimal28(value.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return Decimal28(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: {
      const double number = value.get<double>();
      if (!std::isfinite(number))
        throw InputRefused(std::string(name) + " must be a finite number");
      return Decimal28::from_double(number);
    }
    default:
      return Decimal28(0);
  }
}

Decimal28 input(const nlohmann::json& body, std::string_view key, const Decimal28& fallback) {
  const auto it = body.find(key);
  return it == body.end() ? fallback : to_decimal(*it, key);
}

std::int64_t whole_part(const Decimal28& value) {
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
  if (value.is_number_float()) return Decimal28::from_double(value.get<double>()).to_string();
  return value.dump();
}

}  // namespace reports::calculators
