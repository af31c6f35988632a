/*
 * Checks the text shown for a pay frequency: an empty value reads as Monthly, and QUARTERLY in
 * capitals still gives Quarterly.
 */
#include "planning/income/income_labels.h"

#include <gtest/gtest.h>

namespace {

TEST(IncomeLabels, FrequencyLabels) {
  EXPECT_EQ(planning::frequency_label(""), "Monthly");
  EXPECT_EQ(planning::frequency_label("semi-monthly"), "Twice a Month (Fixed Days)");
  EXPECT_EQ(planning::frequency_label("bi-weekly"), "Bi-weekly");
  EXPECT_EQ(planning::frequency_label("fortnightly"), "Fortnightly");
  EXPECT_EQ(planning::frequency_label("QUARTERLY"), "Quarterly");
}

}  // namespace
