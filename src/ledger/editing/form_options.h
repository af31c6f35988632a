#pragma once
// Choices the ledger's forms offer: the category tree and the active income sources.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "db/session.h"

namespace web {
class Params;
}

namespace ledger {

// The one-level category tree, parents with their `children`; `selected` marks one id.
nlohmann::json category_options(db::Session& session, std::int64_t selected = 0);
// The picker partial's "choose none" mode, as the value of a section the partial is included
// in (view key `picker_choosing_none`): it then preselects nothing, whatever the tree marks.
// A picker that acts on rows already chosen (the bulk bar) must never preselect a category,
// though its page's own filter shows the one chosen there from the same tree.
nlohmann::json picker_choosing_none();
// The category a refused post chose (`category_id`), marked in a picker's options: a flat list,
// or the tree of category_options, whose groups' `children` are marked as well. Nothing changes
// when the post held no category field.
void choose_typed_category(nlohmann::json& options, const web::Params& typed);

// The active income sources ordered by name (`id`, `name`, `selected`), plus the selected
// one when it is inactive. Planning owns the table; the ledger only reads it.
nlohmann::json income_source_options(db::Session& session,
                                     std::optional<std::int64_t> selected = std::nullopt);

}  // namespace ledger
