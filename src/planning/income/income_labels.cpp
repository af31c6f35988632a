/*
 * Turns a stored frequency token into the label shown on pages, matching the known tokens first
 * and capitalising the rest.
 */
#include "planning/income/income_labels.h"

#include "base/text.h"

namespace planning {

std::string frequency_label(std::string_view frequency) {
  if (frequency.empty() || frequency == "monthly") return "Monthly";
  if (frequency == "semi-monthly") return "Twice a Month (Fixed Days)";
  if (frequency == "bi-weekly") return "Bi-weekly";
  if (frequency == "weekly") return "Weekly";
  if (frequency == "yearly") return "Yearly";
  // Capitalise: first letter upper, the rest lower.
  std::string label = base::ascii_lower(frequency);
  // Indexing is valid because an empty token has already returned "Monthly".
  label[0] = base::ascii_upper(label[0]);
  return label;
}

}  // namespace planning
