#pragma once
// The planning tests write their days as text: d("2026-03-15").

#include "base/dates.h"

namespace planning_test {

inline base::Date d(const char* text) {
  return *base::parse_date(text);
}

}  // namespace planning_test
