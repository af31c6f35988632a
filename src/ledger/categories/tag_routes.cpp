/*
 * Serves the tag pages: listing, merging, renaming, deleting, suggesting and searching. A
 * transaction keeps its tags as one text, which is split to count or edit and joined again to
 * store. Handlers that change tags rewrite those texts through retag, bring the learned keyword
 * pairs in line within the same session, commit once and redirect to the list. The counting
 * handlers share count_tag and sort_counts, which must run in that order.
 */
#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/app_context.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/db_utils.h"
#include "core/records/transaction.h"
#include "core/signin/login_manager.h"
#include "ledger/categories/tags.h"
#include "ledger/lists/list_pages.h"
#include "ledger/transaction_writes.h"
#include "web/application.h"
#include "web/flash.h"
#include "web/request.h"
#include "web/response.h"
#include "web/router.h"
#include "web/url.h"

namespace ledger {

namespace {

using Counts = std::vector<std::pair<std::string, std::int64_t>>;

// Counts kept in first-met order; a stable sort then puts the highest first.
void count_tag(Counts& counts, std::map<std::string, std::size_t>& index, const std::string& tag) {
  // The index holds each tag's position in `counts`; the size before the append is the position a
  // new tag will get.
  auto [found, inserted] = index.try_emplace(tag, counts.size());
  if (inserted) counts.emplace_back(tag, 0);
  ++counts[found->second].second;
}

// Sorting moves the entries, so the positions in the index are wrong afterwards: finish all
// counting first.
void sort_counts(Counts& counts) {
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
}

// Each tag with its count and the address of its search; the address carries the tag encoded,
// since its "#" would otherwise start the address's fragment.
nlohmann::json counts_json(const Counts& counts, const web::Request& request) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [tag, count] : counts) {
    list.push_back({{"tag", tag},
                    {"count", count},
                    {"search_url", request.url_for("tags.search_by_tag", {{"tag", tag}})}});
  }
  return list;
}

// Escaping makes "%" and "_" inside a tag literal; queries using the pattern must name the
// backslash in ESCAPE. It matches by containment, so "#car" also finds "#carpet".
std::string like_pattern(const std::string& tag) {
  return "%" + core::escape_like(tag) + "%";
}

// Takes `sources` out of every tag list holding one exactly (first occurrence) and, when
// given, appends `target` unless present. Candidates come from a containment query.
void retag(db::Session& session, const std::vector<std::string>& sources,
           const std::optional<std::string>& target) {
  // Keyed by id, so a row found through several sources is edited once, and every candidate is
  // read before the first write.
  std::map<std::int64_t, std::string> candidates;
  for (const auto& source : sources) {
    db::Statement rows = session.query(
        "SELECT id, tags FROM \"transaction\" WHERE tags LIKE ? ESCAPE '\\'", like_pattern(source));
    while (rows.step()) candidates.emplace(rows.get_int(0), rows.get_text(1));
  }
  for (const auto& [id, text] : candidates) {
    auto list = core::split_tags(text);
    bool changed = false;
    for (const auto& source : sources) {
      // Whole tags are compared here, which drops rows the query found only by containment, such
      // as "#carpet" for "#car".
      if (const auto at = std::find(list.begin(), list.end(), source); at != list.end()) {
        list.erase(at);
        changed = true;
      }
    }
    // Rows that held no source stay unwritten and do not gain the target.
    if (!changed) continue;
    // Testing after the removals avoids duplicates and keeps a target that is also a source.
    // Merging "#a" and "#b" into "#b" on a row with both empties the list, then puts "#b" back.
    if (target && std::find(list.begin(), list.end(), *target) == list.end()) {
      list.push_back(*target);
    }
    set_tags(session, id, core::join_tags(list));
  }
}

// Ends a form post with a redirect, so reloading the page that follows does not send the form
// again.
web::Response back(web::Request& request, std::string message, std::string category) {
  web::flash(request, std::move(message), std::move(category));
  return web::Response::redirect(request.url_for("tags.index"));
}

// A refused merge or rename goes back to the list, whose form marks `field`.
web::Response refuse(web::Request& request, std::string message, const std::string& field) {
  // Stored under the address of the list; tag_list takes it back with the same address, so the two
  // must agree.
  core::keep_typed_fields(request, request.url_for("tags.index"), {}, {field});
  return back(request, std::move(message), "error");
}

web::Response tag_list(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  Counts counts;
  std::map<std::string, std::size_t> seen;
  // Reading in id order settles ties: of two tags with equal counts, the one met on the older id
  // is listed first.
  db::Statement rows = session.prepare(
      "SELECT tags FROM \"transaction\" WHERE tags IS NOT NULL AND tags != '' ORDER BY id");
  while (rows.step()) {
    for (const auto& tag : core::split_tags(rows.get_text(0))) count_tag(counts, seen, tag);
  }
  sort_counts(counts);
  nlohmann::json learned = nlohmann::json::array();
  db::Statement pairs = session.prepare(
      "SELECT keyword, tag, count FROM learned_tag_association ORDER BY count DESC, id LIMIT 100");
  while (pairs.step()) {
    learned.push_back(
        {{"keyword", pairs.get_text(0)}, {"tag", pairs.get_text(1)}, {"count", pairs.get_int(2)}});
  }
  nlohmann::json tag_counts = counts_json(counts, request);
  for (auto& entry : tag_counts) {
    // Written out instead of built by url_for, so it must be kept in step with the
    // "/tags/delete/<tag>" rule registered below. Encoding keeps the "#" within the path.
    entry["delete_url"] = "/manage/tags/delete/" + web::url_encode(entry["tag"].get<std::string>());
  }
  nlohmann::json view = {
      {"title", "Tags"}, {"tag_counts", tag_counts}, {"learned_associations", learned}};
  // Marks the field that a refused merge or rename left behind before its redirect.
  core::mark_refused(view, core::take_typed_fields(request, request.url_for("tags.index")).refused);
  return context.web.render(request, "tags/index.html", view);
}

web::Response merge(core::AppContext& context, web::Request& request) {
  const auto sources = request.form.get_all("source_tags");
  const std::string raw_target = request.form.get("target_tag");
  if (sources.empty() || raw_target.empty()) {
    return refuse(request, "Please select source tags and a target tag",
                  sources.empty() ? "source_tags" : "target_tag");
  }
  // Only the target goes through with_hash. Sources are compared as posted, so they must be
  // spelled exactly as in the stored lists.
  const std::string target = core::with_hash(raw_target);
  db::Session session(context.database);
  retag(session, sources, target);
  // Sources are folded in one after another, so their counts add up: 3 and 2 for the same keyword
  // give the target 5. A source equal to the target is skipped inside the call.
  for (const auto& source : sources) move_learned_pairs(session, source, target);
  // One commit covers the tag lists and the learned pairs, so that suggestions do not keep
  // offering a tag the lists have lost.
  session.commit();
  return back(request, "Successfully merged tags into " + target, "success");
}

web::Response delete_tag(core::AppContext& context, web::Request& request) {
  const std::string tag = request.str_arg("tag");
  db::Session session(context.database);
  // Without a target, retag only removes.
  retag(session, {tag}, std::nullopt);
  session.execute("DELETE FROM learned_tag_association WHERE tag = ?", tag);
  session.commit();
  return back(request, "Successfully deleted tag " + tag, "success");
}

web::Response rename(core::AppContext& context, web::Request& request) {
  const std::string old_tag = request.form.get("old_tag");
  const std::string raw_new = request.form.get("new_tag");
  if (old_tag.empty() || raw_new.empty()) {
    return refuse(request, "Please provide both old and new tag names",
                  old_tag.empty() ? "old_tag" : "new_tag");
  }
  const std::string new_tag = core::with_hash(raw_new);
  db::Session session(context.database);
  // A rename is a merge with one source: if the new name is already in use, the two tags become
  // one, without duplicates in a list and with learned counts added.
  retag(session, {old_tag}, new_tag);
  move_learned_pairs(session, old_tag, new_tag);
  session.commit();
  return back(request, "Successfully renamed tag " + old_tag + " to " + new_tag, "success");
}

// Accepts a JSON integer or a string of plain digits, as query parameters arrive as text. Signs,
// spaces and fractions give no category instead of an error.
std::optional<std::int64_t> category_of(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) {
    const auto text = value.get<std::string>();
    // At most 17 digits pass, which fits a 64-bit integer, so stoll cannot throw out of range.
    if (!text.empty() && text.size() < 18 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::stoll(text);
    }
  }
  return std::nullopt;
}

web::Response suggest(core::AppContext& context, web::Request& request) {
  nlohmann::json input = nlohmann::json::object();
  if (request.method == "POST") {
    // A POST must carry a JSON object; an array or a bare value is answered with 400.
    input = request.json();
    if (!input.is_object()) web::abort(400);
  } else {
    for (const char* key : {"description", "category_id", "transaction_type"}) {
      if (const auto value = request.args.find(key)) input[key] = *value;
    }
  }
  // A field that is missing or not a string reads as empty text, so a wrong type is treated like
  // an absent field.
  const auto text = [&input](const char* key) {
    const auto found = input.find(key);
    return found != input.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  const std::string description = text("description");
  nlohmann::json tags = nlohmann::json::array();
  // An empty description is answered with an empty list, without opening a session.
  if (!description.empty()) {
    db::Session session(context.database);
    const auto category =
        input.contains("category_id") ? category_of(input["category_id"]) : std::nullopt;
    const std::string type = text("transaction_type");
    auto found = get_suggested_tags_for_description(
        session, description, category, type.empty() ? std::nullopt : std::optional(type));
    // The suggestions come ranked, so cutting the tail keeps the ten best.
    if (found.size() > 10) found.resize(10);
    tags = found;
  }
  return web::Response::json({{"tags", tags}});
}

web::Response by_category(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  // Every category has its own counts and its own index, since positions are only valid for the
  // list they were made for.
  std::map<std::int64_t, std::pair<Counts, std::map<std::string, std::size_t>>> per_category;
  db::Statement rows = session.prepare(
      "SELECT category_id, tags FROM \"transaction\" WHERE tags IS NOT NULL AND tags != '' ORDER "
      "BY id");
  while (rows.step()) {
    auto& [counts, seen] = per_category[rows.get_int(0)];
    for (const auto& tag : core::split_tags(rows.get_text(1))) count_tag(counts, seen, tag);
  }
  std::map<std::int64_t, std::string> names;
  for (const auto& c : core::Category::get_alphabetical(session)) names.emplace(c.id, c.name);
  std::vector<nlohmann::json> entries;
  for (auto& [id, entry] : per_category) {
    sort_counts(entry.first);
    const auto name = names.find(id);
    // Transactions may point to an id with no name in the list; id 7 is then shown as "Category
    // 7".
    entries.push_back(
        {{"category_id", id},
         {"category_name", name == names.end() ? "Category " + std::to_string(id) : name->second},
         {"tags", counts_json(entry.first, request)}});
  }
  // Entries arrive in id order from the map, and the stable sort keeps that order for equal names.
  // The comparison is by bytes, so "Zoo" comes before "apple".
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a["category_name"].template get<std::string>() <
           b["category_name"].template get<std::string>();
  });
  return context.web.render(request, "tags/by_category.html",
                            {{"title", "Tags by category"}, {"categories", entries}});
}

web::Response search_by_tag(core::AppContext& context, web::Request& request) {
  // With no tag given, the page is still rendered, with an empty result and an empty tag.
  const std::string raw = request.args.get("tag");
  nlohmann::json found = nlohmann::json::array();
  std::string tag;
  if (!raw.empty()) {
    tag = core::with_hash(raw);
    db::Session session(context.database);
    const core::MoneyFormat money = core::money_format(context.login, request);
    // The containment result is shown as it comes, without the exact check that retag makes.
    // Transactions of the same date are ordered by id, newest first.
    const auto rows = core::Transaction::load(
        session, "WHERE tags LIKE ? ESCAPE '\\' ORDER BY date DESC, id DESC", like_pattern(tag));
    for (const auto& t : rows) {
      found.push_back({{"id", t.id},
                       {"description", t.description.value_or("")},
                       {"amount", money(t.amount)},
                       {"is_income", t.transaction_type == "income"},
                       {"tags", t.display_tags()},
                       {"has_tags", !t.display_tags().empty()}});
    }
  }
  return context.web.render(request, "tags/search.html",
                            {{"title", "Search by tag"}, {"transactions", found}, {"tag", tag}});
}

}  // namespace

void register_tag_routes(core::AppContext& context, web::RouteGroup& tags) {
  const auto& login = context.login;
  // Every route is added through this wrapper, which puts the login check in front of the handler.
  // The stored function keeps a reference to `context`, which must therefore outlive the routes.
  const auto route = [&](const char* rule, std::vector<std::string> methods, const char* name,
                         web::Response (*handler)(core::AppContext&, web::Request&)) {
    tags.add(rule, std::move(methods), name,
             login.login_required(
                 [&context, handler](web::Request& request) { return handler(context, request); }));
  };
  // The names are part of the addresses built elsewhere: url_for uses "tags.index" and
  // "tags.search_by_tag", so renaming one here breaks those calls. Handlers that change data
  // accept POST only.
  route("/tags", {"GET"}, "index", tag_list);
  route("/tags/merge", {"POST"}, "merge_tags", merge);
  route("/tags/delete/<tag>", {"POST"}, "delete_tag", delete_tag);
  route("/tags/rename", {"POST"}, "rename_tag", rename);
  route("/api/tags/suggest", {"GET", "POST"}, "api_suggest_tags", suggest);
  route("/tags/by-category", {"GET"}, "tags_by_category", by_category);
  route("/tags/search", {"GET"}, "search_by_tag", search_by_tag);
}

}  // namespace ledger
