/*
 * Serves the category pages: the list, the add and edit forms, deletion, and a JSON list. Each
 * handler opens its own session, and the writing ones commit at the end of a try block and roll
 * back in its catch. A refused add or edit goes back to its own address with the typed values,
 * which the next GET there takes up and lays over the form; a refused deletion goes back to the
 * list. register_category_routes puts every handler behind the login check.
 */
#include "ledger/categories/category_routes.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/app_context.h"
#include "core/pages/form_refusal.h"
#include "core/pages/page_forms.h"
#include "core/pages/record_pages.h"
#include "core/records/category.h"
#include "core/signin/login_manager.h"
#include "ledger/categories/categories.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"

namespace ledger {

namespace {

// Missing and empty text both become null for the JSON list, whereas category_json gives the pages
// an empty string.
nlohmann::json optional_json(const std::optional<std::string>& text) {
  if (!text || text->empty()) return nullptr;
  return *text;
}

// The templates get a value under each key: missing text becomes "", and only a missing parent is
// null.
nlohmann::json category_json(const core::Category& category) {
  return {{"id", category.id},
          {"name", category.name},
          {"description", category.description.value_or("")},
          {"icon", category.icon.value_or("")},
          {"color", category.color.value_or("")},
          {"parent_category_id",
           category.parent_category_id ? nlohmann::json(*category.parent_category_id) : nullptr},
          {"is_subcategory", !category.is_top_level()},
          {"exclude_from_totals", category.exclude_from_totals}};
}

// Only top-level categories are offered as parents, and an edited category is left out of its own
// list. With no `current`, as on the add page, none is selected; a category without a parent
// matches none either.
nlohmann::json parent_choices(db::Session& session, const core::Category* current) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& parent : core::Category::get_top_level(session)) {
    if (current && parent.id == current->id) continue;
    list.push_back({{"id", parent.id},
                    {"name", parent.name},
                    {"selected", current && current->parent_category_id == parent.id}});
  }
  return list;
}

constexpr const char* kParentField = "parent_category_id";
constexpr const char* kNameTaken = "A category with this name already exists";

// A refused category goes back to its form with what was typed, `field` marked.
web::Response refuse_category(web::Request& request, std::string message, const std::string& self,
                              const std::string& field) {
  // These are the fields carried back to the form. A new form field has to be added here too, or
  // its typed value is lost on a refusal.
  static const std::vector<std::string> typed = {"name",  "description",         "icon",
                                                 "color", "exclude_from_totals", kParentField};
  return core::refuse_form(request, core::RefusalAnswer::back_to_form(self, typed),
                           std::move(message), field);
}

// The category form's `fields` and parent choices as a refused post typed them, its refused
// field marked on `view`.
void show_typed_category(nlohmann::json& view, nlohmann::json& fields,
                         const core::TypedForm& refusal) {
  // The field is marked before the early return, so a refusal that carries no typed fields still
  // shows its mark.
  core::mark_refused(view, refusal.refused);
  if (refusal.fields.empty()) return;
  core::show_typed(fields, refusal.fields);
  // Browsers leave an unticked checkbox out of the post, so the presence of the field is its
  // state. Without this line an unticked box would show the stored value again.
  fields["exclude_from_totals"] = refusal.fields.contains("exclude_from_totals");
  core::choose_typed(view["parent_categories"], refusal.fields, kParentField, "id");
}

// Only absence is refused; an empty value passes. The exception is caught in add and edit, which
// turn it into a refused form.
std::string required_field(const web::Request& request, const char* name) {
  if (!request.form.contains(name))
    throw std::invalid_argument(std::string("missing field: ") + name);
  return request.form.get(name);
}

// Missing, empty or "none" mean no parent; anything else must be a whole number naming an
// existing category.
std::optional<std::int64_t> parent_from_form(db::Session& session, const web::Request& request) {
  const std::string text = request.form.get(kParentField);
  if (text.empty() || text == "none") return std::nullopt;
  // Eighteen digits at most keep std::stoll in range: the largest, 999999999999999999, is below
  // the 64-bit limit of about 9.22e18. Signs and spaces are refused, so "-1" never reaches the
  // lookup.
  const bool digits = text.size() <= 18 && std::all_of(text.begin(), text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  // A FieldRefusal names the parent field, so that the catch blocks can have it marked through
  // core::refused_field.
  if (!digits) throw core::FieldRefusal("invalid parent category id: " + text, kParentField);
  const auto id = std::stoll(text);
  if (!core::Category::find(session, id)) {
    throw core::FieldRefusal("parent category " + text + " does not exist", kParentField);
  }
  return id;
}

// Writes the form's fields (all but the parent) onto `category`.
void read_fields(const web::Request& request, core::Category& category) {
  // A missing field throws partway, with earlier fields already set on the object; nothing is
  // stored, since the insert or update comes later.
  category.name = required_field(request, "name");
  category.description = required_field(request, "description");
  category.icon = required_field(request, "icon");
  category.color = required_field(request, "color");
  // Any non-empty value counts as ticked, and an absent one as not ticked.
  category.exclude_from_totals = !request.form.get("exclude_from_totals").empty();
}

web::Response index(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  nlohmann::json list = nlohmann::json::array();
  // The hierarchy is flattened with each parent directly before its children; the template tells
  // them apart by `is_subcategory`.
  for (const auto& group : core::Category::get_hierarchical(session)) {
    list.push_back(category_json(group.parent));
    for (const auto& child : group.children) list.push_back(category_json(child));
  }
  return context.web.render(
      request, "categories/index.html",
      {{"title", "Categories"}, {"has_categories", !list.empty()}, {"categories", list}});
}

web::Response add(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  // The same address is given to refuse_category and to take_typed_fields, so the values of a
  // refused post come back on this page.
  const std::string self = request.url_for("categories.add");
  if (request.method == "GET") {
    nlohmann::json view = {{"title", "Add category"},
                           {"parent_categories", parent_choices(session, nullptr)},
                           {"name", ""},
                           {"description", ""},
                           {"icon", ""},
                           {"color", ""}};
    // The add page keeps its fields at the top level of the view, so the view is passed in both
    // roles; the edit page passes its nested category object.
    show_typed_category(view, view, core::take_typed_fields(request, self));
    return context.web.render(request, "categories/add.html", view);
  }
  // Checked before the try block, so a taken name is refused with the name field marked and
  // nothing to roll back.
  if (core::Category::find_by_name(session, request.form.get("name"))) {
    return refuse_category(request, kNameTaken, self, "name");
  }
  try {
    core::Category category;
    read_fields(request, category);
    category.parent_category_id = parent_from_form(session, request);
    category.insert(session);
    session.commit();
  } catch (const std::exception& error) {
    // The rollback comes first, so that no part of a failed insert is left pending while the
    // refusal is built.
    session.rollback();
    base::log::error(std::string("Error adding category: ") + error.what());
    return refuse_category(request, std::string("Error adding category: ") + error.what(), self,
                           core::refused_field(error));
  }
  return core::flash_redirect(request, "Category added successfully!", "success",
                              request.url_for("categories.index"));
}

// True when `parent` lies in the subtree of `category` (itself included).
bool is_within(db::Session& session, const core::Category& category, std::int64_t parent) {
  // The ids include the category's own, so this also answers true for the category itself.
  const auto ids = category.get_all_category_ids(session);
  return std::find(ids.begin(), ids.end(), parent) != ids.end();
}

web::Response edit(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  auto category = core::Category::find(session, id);
  const std::string list = request.url_for("categories.index");
  if (!category) return core::record_not_found(request, "category", "category", id, list);
  const std::string self = request.url_for("categories.edit", {{"id", std::to_string(id)}});
  if (request.method == "GET") {
    nlohmann::json view = {{"title", "Edit category"},
                           {"category", category_json(*category)},
                           {"parent_categories", parent_choices(session, &*category)}};
    show_typed_category(view, view["category"], core::take_typed_fields(request, self));
    return context.web.render(request, "categories/edit.html", view);
  }
  const auto same_name = core::Category::find_by_name(session, request.form.get("name"));
  // The category's own row is found when the name was not changed, and that has to pass.
  if (same_name && same_name->id != id) {
    return refuse_category(request, kNameTaken, self, "name");
  }
  try {
    const auto parent = parent_from_form(session, request);
    // With no parent chosen this comparison is false. It comes before the subtree check, which
    // would also catch the category itself but answer with the message about subcategories.
    if (parent == id) {
      return refuse_category(request, "A category cannot be its own parent", self, kParentField);
    }
    // A descendant as parent would close a loop in the tree.
    if (parent && is_within(session, *category, *parent)) {
      return refuse_category(request, "A category cannot be placed under its own subcategory", self,
                             kParentField);
    }
    // The object is changed only after the parent has passed, so both refusals above leave it as
    // it was loaded.
    read_fields(request, *category);
    category->parent_category_id = parent;
    category->update(session);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error updating category: ") + error.what());
    return refuse_category(request, std::string("Error updating category: ") + error.what(), self,
                           core::refused_field(error));
  }
  return core::flash_redirect(request, "Category updated successfully!", "success", list);
}

web::Response remove(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto id = request.int_arg("id");
  const std::string list = request.url_for("categories.index");
  try {
    // The whole subtree is looked at, so a category that is itself unused is still refused while a
    // subcategory is in use.
    const auto members = category_and_descendants(session, id);
    if (members.empty()) throw std::runtime_error("category " + std::to_string(id) + " not found");
    if (const auto hold = what_holds(session, members)) {
      // The first member is the category itself, which supplies the name for the message. The
      // return leaves before anything is deleted.
      return core::refuse_form(request, core::RefusalAnswer::back_to_form(list),
                               hold_message(members.front().name, id, *hold));
    }
    core::delete_category(session, id);
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error(std::string("Error deleting category: ") + error.what());
    // The page gets a fixed message and the details go only to the log, unlike add and edit, which
    // show the error text.
    return core::flash_redirect(request, std::string(DELETE_FAILED_MESSAGE), "danger", list);
  }
  return core::flash_redirect(request, "Category deleted successfully!", "success", list);
}

web::Response api_categories(core::AppContext& context, web::Request&) {
  db::Session session(context.database);
  auto categories = core::Category::get_alphabetical(session);
  // Sorts by the bytes of the name, so capitals come before lower case: "Zoo" precedes "apple".
  // Equal names keep the order of the query.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const auto& a, const auto& b) { return a.name < b.name; });
  nlohmann::json list = nlohmann::json::array();
  for (const auto& c : categories) {
    list.push_back({{"id", c.id},
                    {"name", c.name},
                    {"description", optional_json(c.description)},
                    {"icon", optional_json(c.icon)},
                    {"color", optional_json(c.color)}});
  }
  return web::Response::json(list);
}

}  // namespace

// `context` is captured by reference in each handler and must outlive the routes. The names given
// here are those that url_for looks up as "categories.index" or "categories.edit", so renaming one
// breaks the redirects and forms that use it.
void register_category_routes(core::AppContext& context, web::RouteGroup& categories) {
  using Handler = web::Response (*)(core::AppContext&, web::Request&);
  const auto route = [&](const char* rule, std::vector<std::string> methods, const char* name,
                         Handler handler) {
    // `handler` is captured by value because it is a parameter of this lambda and is gone by the
    // time a request arrives.
    categories.add(rule, std::move(methods), name,
                   context.login.login_required([&context, handler](web::Request& request) {
                     return handler(context, request);
                   }));
  };
  categories.add("/", {"GET"}, "index",
                 context.login.login_required(
                     [&context](web::Request& request) { return index(context, request); }));
  route("/add", {"GET", "POST"}, "add", add);
  route("/edit/<int:id>", {"GET", "POST"}, "edit", edit);
  // Deletion answers to POST only, so merely following a link to the address removes nothing.
  route("/delete/<int:id>", {"POST"}, "delete", remove);
  route("/api/categories", {"GET"}, "api_categories", api_categories);
}

}  // namespace ledger
