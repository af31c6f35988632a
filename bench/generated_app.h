#pragma once

#include <memory>

#include "support/test_app.h"

namespace bench {

enum class Plans { none, included };

// A client of `app` signed in as the walk-in account of an empty install, over the generated
// ledger of `rows` transactions over `years` years (with the generated budgets, bills and
// income sources when asked); start-up maintenance has run over it as the program's next start
// would.
std::unique_ptr<test_support::HttpClient> open_generated_ledger(test_support::TestApp& app,
                                                                int rows, Plans plans,
                                                                int years = 5);

}  // namespace bench
