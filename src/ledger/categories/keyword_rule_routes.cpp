/*
 * Serves the pages that list, add, edit, delete and bulk-add keyword rules, which tie a keyword to
 * a category, plus an older single-page editor for the same rules. Each handler opens its own
 * session; a post that changes rules commits, leaves a flash message and redirects. Refused input
 * goes back to its form through core::refuse_form, and the page's next GET takes the typed fields
 * up again with core::take_typed_fields under the same URL. Registration at the end puts a login
 * check in front of each handler.
 */
#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/db_utils.h"
#include "core/signin/login_manager.h"
#include "ledger/categories/keyword_rules.h"
#include "ledger/editing/form_options.h"
#include "ledger/editing/transaction_forms.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace ledger {

namespace {

// Blank text becomes no value, so a payment method of nothing but spaces is stored as unset;
// rule_json turns that back into an empty string for the page.
std::optional<std::string> optional_text(const std::string& text) {
  const auto trimmed = base::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Accepts plain digits only, after trimming: "007" gives 7, while "0", "-5", "+5" and "4x" give no
// value.
std::optional<std::int64_t> positive_id(const std::string& text) {
  const auto trimmed = base::trim(text);
  // The limit of 18 digits keeps std::stoll from throwing, since the largest such number,
  // 999999999999999999, still fits in 64 bits.
  if (trimmed.empty() || trimmed.size() > 18 ||
      !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto id = std::stoll(std::string(trimmed));
  return id > 0 ? std::optional(id) : std::nullopt;
}

// A rule whose category is not in `names` is still shown, under "Unknown", so callers need not
// filter their rules first.
nlohmann::json rule_json(const CategoryMapping& rule,
                         const std::map<std::int64_t, std::string>& names) {
  const auto name = names.find(rule.category_id);
  return {{"id", rule.id},
          {"keyword", rule.keyword},
          {"category_id", rule.category_id},
          {"category_name", name == names.end() ? "Unknown" : name->second},
          {"payment_method", rule.payment_method.value_or("")}};
}

std::vector<core::Category> by_name(db::Session& session) {
  auto categories = core::Category::get_alphabetical(session);
  // Orders by the bytes of the name, so "Zoo" comes before "apple". The sort is stable, so
  // categories with equal names keep the order they were loaded in.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  return categories;
}

// With no `selected` value the comparison is false for each id, so the list comes out with nothing
// chosen, as an add form needs.
nlohmann::json category_list(const std::vector<core::Category>& categories,
                             std::optional<std::int64_t> selected = std::nullopt) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : categories) {
    list.push_back({{"id", c.id}, {"name", c.name}, {"selected", selected == c.id}});
  }
  return list;
}

// Ends a post with a redirect, so reloading the list afterwards does not send the form again. The
// message waits in the flash until a page shows it.
web::Response to_list(web::Request& request, std::string message, std::string category) {
  web::flash(request, std::move(message), std::move(category));
  return web::Response::redirect(request.url_for("categories.mappings"));
}

// The fields of a keyword rule's forms that come back as typed after a refusal.
const std::vector<std::string> kRuleFields = {"keyword", "category_id", "payment_method"};

// `self` must be the URL that the form's page passes to core::take_typed_fields, as that is how
// the typed values and the mark on `field` find their way back to the right form.
web::Response refuse_rule(web::Request& request, std::string message, const std::string& self,
                          const std::string& field) {
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, kRuleFields),
                           std::move(message), field);
}

// A refused add goes back to the list, whose add form marks `field`.
web::Response refuse_on_list(web::Request& request, std::string message, const std::string& field) {
  return refuse_rule(request, std::move(message), request.url_for("categories.mappings"), field);
}

// A rule form's fields and its category choice (`categories`, whose groups may hold
// `children`) as a refused post typed them, its refused field marked on `view`.
void show_typed_rule(nlohmann::json& view, nlohmann::json& fields, nlohmann::json& categories,
                     const core::TypedForm& refusal) {
  core::mark_refused(view, refusal.refused);
  core::show_typed(fields, refusal.fields);
  choose_typed_category(categories, refusal.fields);
}

// Builds the list page with the rules in three shapes: grouped by category in name order, keyed by
// category id, and as one flat list. The add form on the same page takes its choices from
// category_options.
web::Response mappings(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto categories = by_name(session);
  std::map<std::int64_t, std::string> names;
  for (const auto& c : categories) names.emplace(c.id, c.name);
  const auto rules = CategoryMapping::all(session);
  std::map<std::int64_t, std::vector<CategoryMapping>> grouped;
  nlohmann::json all = nlohmann::json::array();
  for (const auto& rule : rules) {
    grouped[rule.category_id].push_back(rule);
    all.push_back(rule_json(rule, names));
  }
  nlohmann::json groups = nlohmann::json::array();
  nlohmann::json by_category = nlohmann::json::object();
  for (const auto& c : categories) {
    auto found = grouped.find(c.id);
    // Categories without rules are left out of the groups. A rule whose category was not loaded
    // matches no pass of this loop, so it appears in the flat list alone.
    if (found == grouped.end()) continue;
    auto& list = found->second;
    // Comparing uppercased keywords puts "apple" and "Apple" side by side, where a plain
    // comparison would place all capitals first.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return base::to_upper_full(a.keyword) < base::to_upper_full(b.keyword);
    });
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& rule : list) entries.push_back(rule_json(rule, names));
    // JSON object keys are strings, so the page must look up category 12 as "12".
    by_category[std::to_string(c.id)] = entries;
    groups.push_back({{"id", c.id}, {"name", c.name}, {"mappings", entries}});
  }
  nlohmann::json view = {{"title", "Category mappings"},
                         {"categories", groups},
                         {"mappings_by_category", by_category},
                         {"categories_hierarchical", category_options(session)},
                         {"all_mappings", all},
                         {"fields", {{"keyword", ""}, {"payment_method", ""}}}};
  // The arguments refer to parts of the same `view`, which is changed in place; this has to happen
  // after the view is built and before it is rendered.
  show_typed_rule(view, view["fields"], view["categories_hierarchical"],
                  core::take_typed_fields(request, request.url_for("categories.mappings")));
  return context.web.render(request, "categories/mappings.html", view);
}

// Adds one rule from the list page's form. A post that lacks the keyword or category field
// altogether gets a 400, while a field that is there with an unusable category goes back to the
// form with a message.
web::Response add_mapping(core::AppContext& context, web::Request& request) {
  if (!request.form.contains("keyword") || !request.form.contains("category_id")) web::abort(400);
  const std::string keyword(base::trim(request.form.get("keyword")));
  const auto category_id = positive_id(request.form.get("category_id"));
  if (!category_id) return refuse_on_list(request, "Please select a valid category", "category_id");
  db::Session session(context.database);
  // The duplicate check runs before the insert so the message can name the category that already
  // holds the keyword. That category is looked up separately and may be gone, hence the fallback
  // name.
  if (const auto duplicate = find_duplicate_rule(session, keyword)) {
    const auto category = core::Category::find(session, duplicate->category_id);
    return refuse_on_list(request,
                          "A mapping for \"" + keyword + "\" already exists in category \"" +
                              (category ? category->name : "Unknown") + "\"",
                          "keyword");
  }
  try {
    // The leading 0 fills the id of a rule that has no row yet.
    CategoryMapping rule{0, keyword, *category_id,
                         optional_text(request.form.get("payment_method"))};
    rule.insert(session);
    session.commit();
  } catch (const std::exception& error) {
    // The failed change is undone before the answer is built. This path goes to the list with an
    // error message and does not keep the typed values, unlike the refusals above.
    session.rollback();
    base::log::error(std::string("Error adding mapping: ") + error.what());
    return to_list(request, std::string("Error adding mapping: ") + error.what(), "danger");
  }
  return to_list(request, "Category mapping added successfully!", "success");
}

// Shows the edit form on GET and saves it on POST. The rule is loaded first for both, so an
// unknown id ends in a 404 before any form field is read.
web::Response edit_mapping(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  auto rule = CategoryMapping::find(session, request.int_arg("id"));
  if (!rule) web::abort(404);
  const std::string self =
      request.url_for("categories.edit_mapping", {{"id", std::to_string(rule->id)}});
  if (request.method == "GET") {
    std::map<std::int64_t, std::string> names;
    const auto categories = by_name(session);
    for (const auto& c : categories) names.emplace(c.id, c.name);
    nlohmann::json view = {{"title", "Edit mapping"},
                           {"mapping", rule_json(*rule, names)},
                           {"categories", category_list(categories, rule->category_id)}};
    // Typed values from a refused post are laid over the stored rule, so the form shows what the
    // user entered while the row in the database is unchanged.
    show_typed_rule(view, view["mapping"], view["categories"],
                    core::take_typed_fields(request, self));
    return context.web.render(request, "categories/edit_mapping.html", view);
  }
  const std::string keyword(base::trim(request.form.get("keyword")));
  const std::string category_text = request.form.get("category_id");
  if (category_text.empty()) {
    return refuse_rule(request, "Category is required", self, "category_id");
  }
  // The rule's own id is skipped, otherwise saving it with its keyword unchanged would be refused
  // as a duplicate. The match is exact, so "Coffee" and "coffee" count as different keywords here.
  for (const auto& other : CategoryMapping::all(session)) {
    if (other.id != rule->id && other.keyword == keyword) {
      return refuse_rule(request, "A mapping for this keyword already exists", self, "keyword");
    }
  }
  try {
    const auto category_id = positive_id(category_text);
    // Thrown inside the try so that text such as "abc" takes the same route as a failed update:
    // rollback, log entry and an error on the list page. The parse comes before the rule's fields
    // are touched.
    if (!category_id) throw std::invalid_argument("invalid category id: " + category_text);
    rule->keyword = keyword;
    rule->category_id = *category_id;
    rule->payment_method = optional_text(request.form.get("payment_method"));
    rule->update(session);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error updating mapping: ") + error.what());
    return to_list(request, std::string("Error updating mapping: ") + error.what(), "danger");
  }
  return to_list(request, "Category mapping updated successfully!", "success");
}

// Looks the rule up before removing it, so an id that names no rule gives a 404 and not a success
// message.
web::Response delete_mapping(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  if (!CategoryMapping::find(session, id)) web::abort(404);
  try {
    CategoryMapping::remove(session, id);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error deleting mapping: ") + error.what());
    return to_list(request, std::string("Error deleting mapping: ") + error.what(), "danger");
  }
  return to_list(request, "Category mapping deleted successfully!", "success");
}

// Keeps empty pieces, which lets the caller count separators: "a--b" split at '-' gives "a", ""
// and "b". Empty text gives one empty piece, so the result is never an empty vector.
std::vector<std::string> split_all(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  while (true) {
    const auto at = text.find(separator);
    // When no separator is left, `at` is npos and substr takes the whole remainder as the last
    // piece.
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

// Reads one rule per line in the form "keyword - category name" and reports how many were added
// and skipped. Blank lines count as neither. The single commit after the loop covers all the
// inserted rules.
web::Response bulk_add(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  std::set<std::string> keywords;
  // Existing keywords are loaded once, and each added one joins the set below, so a keyword
  // repeated within the pasted text is skipped the second time without another query.
  for (const auto& rule : CategoryMapping::all(session)) keywords.insert(rule.keyword);
  int added = 0;
  int skipped = 0;
  for (const auto& raw_line : split_all(base::trim(request.form.get("mappings_text")), '\n')) {
    const auto line = base::trim(raw_line);
    if (line.empty()) continue;
    const auto pieces = split_all(line, '-');
    // A line needs exactly one hyphen: "coffee - Food" gives two pieces, while "e-mail - Office"
    // gives three and is counted as skipped.
    if (pieces.size() != 2) {
      ++skipped;
      continue;
    }
    const std::string keyword(base::trim(pieces[0]));
    const std::string name(base::trim(pieces[1]));
    // The name is escaped so that % and _ in it match literally. LIKE in SQLite ignores ASCII
    // case, so "food" finds "Food", and if several names match, the lowest id wins.
    const auto category = session.scalar_int(
        "SELECT id FROM category WHERE name LIKE ? ESCAPE '\\' ORDER BY id LIMIT 1",
        core::escape_like(name));
    if (!category || keywords.contains(keyword)) {
      ++skipped;
      continue;
    }
    CategoryMapping rule{0, keyword, *category, std::nullopt};
    rule.insert(session);
    keywords.insert(keyword);
    ++added;
  }
  session.commit();
  return to_list(request,
                 "Added " + std::to_string(added) + " mappings successfully! Skipped " +
                     std::to_string(skipped) + " mappings.",
                 "success");
}

// The older editor's rules, each with its own edit form and category choice; a refused edit
// comes back as typed in its own row only.
nlohmann::json editor_rows(db::Session& session, const std::vector<core::Category>& categories,
                           const core::TypedForm& refusal) {
  std::map<std::int64_t, std::string> names;
  for (const auto& c : categories) names.emplace(c.id, c.name);
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& rule : CategoryMapping::all(session)) {
    nlohmann::json row = rule_json(rule, names);
    row["categories"] = category_list(categories, rule.category_id);
    rows.push_back(std::move(row));
  }
  // Runs once the rows are complete, because it lays the refused edit's typed values over the row
  // they belong to.
  core::show_typed_rows(rows, refusal);
  for (auto& row : rows) {
    // This test must come before the loop below: row["refused"] creates the key when it is absent,
    // after which each row would look refused.
    if (row.contains("refused"))
      core::choose_typed(row["categories"], refusal.fields, "category_id", "id");
    // A row's own marks, false where it refuses nothing, hide those of the add form's fields
    // of the same names.
    for (const char* field : {"keyword", "category_id"}) {
      if (!row["refused"].contains(field)) row["refused"][field] = false;
    }
  }
  return rows;
}

// One URL serves the whole older editor: GET shows the rules and the add form, and POST picks add,
// edit or delete by the `action` field. Outcomes that do not return a refusal fall through to the
// redirect at the end, and so does an action with another name.
web::Response older_editor(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const std::string self = request.url_for("transactions.category_mappings");
  if (request.method == "GET") {
    const auto categories = by_name(session);
    const core::TypedForm refusal = core::take_typed_fields(request, self);
    nlohmann::json view = {{"title", "Category mappings"},
                           {"categories", category_list(categories)},
                           {"mappings", editor_rows(session, categories, refusal)},
                           {"fields", {{"keyword", ""}}}};
    // A refusal that belongs to a row was already shown by editor_rows. Skipping it here keeps the
    // text typed for that rule out of the add form.
    if (!core::refuses_a_row(refusal))
      show_typed_rule(view, view["fields"], view["categories"], refusal);
    return context.web.render(request, "transactions/category_mappings.html", view);
  }
  const std::string action = request.form.get("action");
  const std::string keyword = request.form.get("keyword");
  const std::string category = request.form.get("category_id");
  const std::string mapping_id = request.form.get("mapping_id");
  // Ids come back from the page's own lists; one that names nothing is refused, never
  // left for the foreign key to fail on.
  const auto existing_category = [&]() -> std::optional<std::int64_t> {
    // Yields the id only when the text parses and a category with that id exists, so callers can
    // use the value directly as the rule's category.
    const auto id = read_whole(category);
    if (id && core::Category::find(session, *id)) return id;
    return std::nullopt;
  };
  const auto existing_rule = [&]() -> std::optional<CategoryMapping> {
    const auto id = read_whole(mapping_id);
    // Text that does not parse and an id without a rule both come back as no value, so the callers
    // answer "Mapping not found." for either.
    return id ? CategoryMapping::find(session, *id) : std::nullopt;
  };
  if (action == "add") {
    if (keyword.empty() || category.empty()) {
      // Only one field is marked per refusal; when both are empty it is the keyword.
      return refuse_rule(request, "Please provide both keyword and category.", self,
                         keyword.empty() ? "keyword" : "category_id");
    } else if (const auto category_id = existing_category()) {
      CategoryMapping rule{0, keyword, *category_id, std::nullopt};
      rule.insert(session);
      session.commit();
      web::flash(request, "Category mapping added successfully!", "success");
    } else {
      return refuse_rule(request, "Please select a valid category", self, "category_id");
    }
  } else if (action == "edit") {
    // A refused edit comes back in its rule's row, with `field` marked there.
    const auto refuse_edit = [&](std::string message, const char* field) {
      // Without a readable rule id there is no row to return to, so no typed fields are kept and
      // no field is marked; the message alone is passed on.
      const auto id = read_whole(mapping_id);
      return core::refuse_form(
          request,
          core::RefusalAnswer::back_to_form(self, id ? kRuleFields : std::vector<std::string>{}),
          std::move(message), id ? core::row_field(field, *id) : std::string());
    };
    if (mapping_id.empty() || keyword.empty() || category.empty()) {
      return refuse_edit("Missing required information.",
                         keyword.empty() ? "keyword" : "category_id");
    } else if (auto rule = existing_rule()) {
      if (const auto category_id = existing_category()) {
        // Only the keyword and category are replaced. The payment method stays as loaded, so
        // editing here does not wipe one that was set on the newer edit page.
        rule->keyword = keyword;
        rule->category_id = *category_id;
        rule->update(session);
        session.commit();
        web::flash(request, "Category mapping updated successfully!", "success");
      } else {
        return refuse_edit("Please select a valid category", "category_id");
      }
    } else {
      web::flash(request, "Mapping not found.", "danger");
    }
  } else if (action == "delete") {
    // A delete has no typed text worth returning, so its problems are flashed and do not go
    // through refuse_rule.
    if (mapping_id.empty()) {
      web::flash(request, "Missing mapping ID.", "danger");
    } else if (const auto rule = existing_rule()) {
      CategoryMapping::remove(session, rule->id);
      session.commit();
      web::flash(request, "Category mapping deleted successfully!", "success");
    } else {
      web::flash(request, "Mapping not found.", "danger");
    }
  }
  // Redirecting to the same URL brings the browser back with a GET, which shows the flash and the
  // current rules.
  return web::Response::redirect(self);
}

}  // namespace

// Binds the handlers to their paths and methods. The endpoint names matter beyond this function:
// the handlers build URLs from "categories.mappings", "categories.edit_mapping" and
// "transactions.category_mappings", so renaming one here means changing those calls too.
void register_keyword_rule_routes(core::AppContext& context, web::RouteGroup& categories,
                                  web::RouteGroup& transactions) {
  const auto& login = context.login;
  using Handler = web::Response (*)(core::AppContext&, web::Request&);
  const auto route = [&](web::RouteGroup& group, const char* rule, std::vector<std::string> methods,
                         const char* name, Handler handler) {
    // Each handler is wrapped in login_required here, so a route added through this helper cannot
    // miss the check. The stored lambda copies the handler pointer but holds `context` by
    // reference, so the context must outlive the routes.
    group.add(rule, std::move(methods), name,
              login.login_required([&context, handler](web::Request& request) {
                return handler(context, request);
              }));
  };
  route(categories, "/mappings", {"GET"}, "mappings", mappings);
  route(categories, "/mappings/add", {"POST"}, "add_mapping", add_mapping);
  route(categories, "/mappings/edit/<int:id>", {"GET", "POST"}, "edit_mapping", edit_mapping);
  route(categories, "/mappings/delete/<int:id>", {"POST"}, "delete_mapping", delete_mapping);
  route(categories, "/mappings/bulk-add", {"POST"}, "bulk_add_mappings", bulk_add);
  route(transactions, "/category-mappings", {"GET", "POST"}, "category_mappings", older_editor);
}

}  // namespace ledger
