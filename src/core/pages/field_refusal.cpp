/*
 * Recovers the blamed form field from an exception caught by its base type.
 */
#include "core/pages/field_refusal.h"

namespace core {

std::string refused_field(const std::exception& error) {
  const auto* refusal = dynamic_cast<const FieldRefusal*>(&error);
  return refusal ? refusal->field() : std::string();
}

}  // namespace core
