#pragma once

#include "db/session.h"

namespace bench {

// The descriptions of a generated ledger: "Merchant 0" on, a hundred merchants for each year;
// or one shape with two varying numbers, "MERCHANT 0123 STORE #45", a hundred merchants for each
// year with 44 stores each (about 198,000 distinct texts over forty-five years).
enum class Descriptions { merchants, stores };

// Fills an open ledger with `rows` transactions over the `years` years up to today: forty
// categories in a tree (eight parents of four), eight account labels plus rows without one
// (two of them credit cards), one row in ten an income, one in fifty split in two shares,
// one in seven tagged, and every row of a year before last archived as the year-end close
// leaves it. Does not commit.
void fill_ledger(db::Session& session, int rows, int years = 5,
                 Descriptions descriptions = Descriptions::merchants);
// Plans over that ledger: one budget per category (40, the first ten carrying forward), 30 bills
// of every billing cycle due from ten days ago on, and ten income sources of every schedule
// type. Does not commit.
void add_plans(db::Session& session);

}  // namespace bench
