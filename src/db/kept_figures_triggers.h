#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "db/session.h"

namespace db {

// Whether the triggers whose name begins with `prefix` are exactly `expected` (name to the
// CREATE TRIGGER text this program runs), bodies included: a trigger that keeps figures
// beside the rows may have been replaced under the same name by another program, and figures
// kept by a wrong body drift from their rows with every write.
bool triggers_as_written(Session& session, std::string_view prefix,
                         const std::map<std::string, std::string, std::less<>>& expected);

}  // namespace db
