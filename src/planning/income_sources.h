#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/decimal.h"
#include "db/session.h"

namespace planning {

// A planned income source. `amount` is one payment, not a monthly equivalent.
struct IncomeSource {
  std::int64_t id = 0;
  std::string name;
  base::Decimal amount;
  std::string frequency = "monthly";
  std::optional<std::int64_t> category_id;
  bool active = true;

  // Active sources in ascending id.
  static std::vector<IncomeSource> load_active(db::Session& session);
  // Inserts the row (with the fields above; schedule fields stay empty) and sets `id`.
  // Does not commit.
  void insert(db::Session& session);
};

}  // namespace planning
