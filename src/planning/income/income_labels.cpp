#include "planning/income/income_labels.h"

#include <cctype>

namespace planning {

std::string frequency_label(std::string_view frequency) {
  if (frequency.empty() || frequency == "monthly") return "Monthly";
  if (frequency == "semi-monthly") return "Twice a Month (Fixed Days)";
  if (frequency == "bi-weekly") return "Bi-weekly";
  if (frequency == "weekly") return "Weekly";
  if (frequency == "yearly") return "Yearly";
  // Capitalise: first letter upper, the rest lower.
  std::string label(frequency);
  for (auto& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
  return label;
}

}  // namespace planning
