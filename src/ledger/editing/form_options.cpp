/*
 * Builds the option lists for form pickers as JSON, each entry with an id, a name and a selected
 * flag. The lists are first marked from stored values; after a refused post, choose_typed_category
 * moves the mark to what the user had chosen.
 */
#include "ledger/editing/form_options.h"

#include <nlohmann/json.hpp>

#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "web/params.h"

namespace ledger {

nlohmann::json category_options(db::Session& session, std::int64_t selected) {
  // Shared by parents and children, so both levels carry the same keys.
  const auto option = [selected](const core::Category& c) {
    return nlohmann::json{{"id", c.id}, {"name", c.name}, {"selected", c.id == selected}};
  };
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& group : core::Category::get_hierarchical(session)) {
    nlohmann::json children = nlohmann::json::array();
    for (const auto& child : group.children) children.push_back(option(child));
    nlohmann::json entry = option(group.parent);
    entry["children"] = children;
    groups.push_back(entry);
  }
  return groups;
}

nlohmann::json picker_choosing_none() {
  return {{"choose_none", true}};
}

void choose_typed_category(nlohmann::json& options, const web::Params& typed) {
  // This call reaches the parents only; each group's children form a list of their own and need
  // the same treatment.
  core::choose_typed(options, typed, "category_id", "id");
  for (auto& option : options) {
    if (option.contains("children"))
      core::choose_typed(option["children"], typed, "category_id", "id");
  }
}

nlohmann::json income_source_options(db::Session& session, std::optional<std::int64_t> selected) {
  // The source a transaction already links to stays on offer even when it is no longer
  // active, so saving the edit form never drops the link unasked.
  db::Statement rows = session.query(
      "SELECT id, name FROM income_source WHERE active = 1 OR id = ? ORDER BY name, id",
      selected.value_or(0));
  nlohmann::json sources = nlohmann::json::array();
  while (rows.step()) {
    const std::int64_t id = rows.get_int(0);
    // An empty `selected` equals no id, so nothing is marked then.
    sources.push_back({{"id", id}, {"name", rows.get_text(1)}, {"selected", selected == id}});
  }
  return sources;
}

}  // namespace ledger
