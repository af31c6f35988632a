#pragma once

#include <string>
#include <string_view>

namespace planning {

// The label of an income frequency token ("bi-weekly" -> "Bi-weekly"); unknown tokens are
// capitalised.
std::string frequency_label(std::string_view frequency);

}  // namespace planning
