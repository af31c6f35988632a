#include <algorithm>
#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/dates.h"
#include "base/log.h"
#include "base/text.h"
#include "core/app_context.h"
#include "core/pages/filters.h"
#include "core/pages/form_refusal.h"
#include "core/pages/money_input.h"
#include "core/pages/page_forms.h"
#include "core/records/category.h"
#include "core/records/date_bounds.h"
#include "core/records/transaction.h"
#include "core/settings/config.h"
#include "core/signin/login_manager.h"
#include "ledger/account_choice.h"
#include "ledger/account_lens.h"
#include "ledger/categories/keyword_rules.h"
#include "ledger/categories/tags.h"
#include "ledger/editing/form_options.h"
#include "ledger/editing/transaction_forms.h"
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

constexpr std::string_view kRequired[] = {"amount", "description", "date", "category_id",
                                          "transaction_type"};

void require_fields(const web::Request& request) {
  for (const auto field : kRequired) {
    if (!request.form.contains(field)) web::abort(400);
  }
}

std::optional<std::string> notes_of(const std::string& text) {
  const auto trimmed = base::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

const web::UploadedFile* chosen_file(const web::Request& request) {
  const auto* file = request.file("receipt_image");
  return file != nullptr && !file->filename.empty() ? file : nullptr;
}

constexpr std::pair<std::string_view, std::string_view> kPaymentMethods[] = {
    {"debit_card", "Debit card"}, {"credit_card", "Credit card"}, {"cash", "Cash"},
    {"check", "Check"},           {"transfer", "Transfer"},       {"other", "Other"}};

// The payment-method list of both forms; a stored method the list lacks (a keyword rule's,
// an earlier version's) stays on offer, so saving never changes it unasked.
nlohmann::json payment_method_options(std::string_view selected) {
  nlohmann::json options = nlohmann::json::array();
  bool listed = false;
  for (const auto& [value, label] : kPaymentMethods) {
    listed = listed || value == selected;
    options.push_back({{"value", value}, {"label", label}, {"selected", value == selected}});
  }
  if (!listed && !selected.empty()) {
    options.push_back({{"value", selected}, {"label", selected}, {"selected", true}});
  }
  return options;
}

// A post's fields read without throwing: every field that does not read leaves a message,
// so the form can come back with everything that was typed.
struct Refusals {
  std::vector<std::string> messages;
  // The refused fields by name, so the form that comes back can mark them.
  nlohmann::json fields = nlohmann::json::object();
  // A refused share of a split, by its place among the posted shares, and whether its
  // amount (else its category) is at fault; or every share's amount when they do not add up.
  std::optional<std::pair<std::size_t, bool>> share;
  bool share_amounts = false;
  void add(std::string message) { messages.push_back(std::move(message)); }
  void add(const std::string& field, std::string message) {
    fields[field] = true;
    add(std::move(message));
  }
  bool any() const { return !messages.empty(); }
};

std::string quoted_typed_text(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

void read_amount(const web::Request& request, core::Transaction& t, Refusals& refusals) {
  const auto amount = core::read_money_input(request.form.get("amount"));
  if (amount) {
    t.amount = *amount;
  } else {
    refusals.add("amount", "Amount: " + amount.error);
  }
}

void read_date(const web::Request& request, core::Transaction& t, Refusals& refusals) {
  const std::string typed = request.form.get("date");
  if (const auto day = base::parse_date(base::trim(typed))) {
    t.date = core::start_of_day(*day);
  } else {
    refusals.add(
        "date",
        "Date: " + quoted_typed_text(typed) +
            " is not a date. Pick one, or type it as YYYY-MM-DD with a year from 1 to 9999.");
  }
}

// The add form's category: the one chosen, else (the picker left on "Choose a category") the one
// the keyword rules give the typed description, else none.
std::optional<std::int64_t> chosen_or_suggested(const web::Request& request, db::Session& session) {
  const std::string chosen = request.form.get("category_id");
  if (!base::trim(chosen).empty()) return read_whole(chosen);
  return find_matching_category(session, base::trim(request.form.get("description")));
}

// No row has the id 0, so a choice that does not read is refused by the row's checks.
constexpr std::int64_t kNoRow = 0;

// An empty choice takes the source off.
void read_income_source(const std::string& text, core::Transaction& t) {
  if (text.empty()) {
    t.income_source_id.reset();
  } else {
    t.income_source_id = read_whole(text).value_or(kNoRow);
  }
}

void add_row_refusals(const RowRefusals& found, Refusals& refusals) {
  for (const auto& refusal : found) refusals.add(refusal.field, refusal.message);
}

// The fields the add and edit forms share; `category` is the form's chosen one.
void read_common_fields(const web::Request& request, std::optional<std::int64_t> category,
                        core::Transaction& t, Refusals& refusals) {
  read_amount(request, t, refusals);
  t.description = request.form.get("description");
  read_date(request, t, refusals);
  t.category_id = category.value_or(kNoRow);
  t.transaction_type = request.form.get("transaction_type");
  t.payment_method = request.form.get("payment_method", core::Transaction::kDefaultPaymentMethod);
  t.notes = notes_of(request.form.get("notes"));
  t.tags = normalize_tags(request.form.get("tags"));
}

// A refused add or edit is shown again at once by `show`, its messages flashed under
// `category`; a chosen receipt has to be chosen again, since no page can fill a file field.
web::Response refuse_post(web::Request& request, const Refusals& refusals,
                          std::function<web::Response()> show, const char* category) {
  auto answer = core::RefusalAnswer::form_again(std::move(show), category);
  if (chosen_file(request) != nullptr) {
    answer.with_note("Nothing was saved, so choose the receipt file again.");
  }
  return core::refuse_form(request, answer, refusals.messages);
}

// What a refused post sent, in the names the form templates use.
nlohmann::json posted_values(const web::Request& request, const Refusals& refusals) {
  const web::Params& form = request.form;
  return {{"description", form.get("description")},
          {"amount", form.get("amount")},
          {"date", form.get("date")},
          {"is_income", form.get("transaction_type") == "income"},
          {"payment_methods", payment_method_options(form.get("payment_method"))},
          {"tags", form.get("tags")},
          {"notes", form.get("notes")},
          {"create_mapping", form.get("create_mapping") == "true"},
          {"mapping_keyword", form.get("mapping_keyword")},
          {"refused", refusals.fields}};
}

nlohmann::json account_options(db::Session& session, const std::optional<std::string>& selected) {
  nlohmann::json options = nlohmann::json::array();
  for (const auto& [label, count] : account_roster(session, true).labeled) {
    options.push_back({{"label", label},
                       {"count", count},
                       {"value", std::string(ACCOUNT_LABEL_PREFIX) + label},
                       {"selected", selected == label}});
  }
  return options;
}

// Points the first rule with this keyword at the category, or creates one. Not committed.
void stage_rule(web::Request& request, db::Session& session, const std::string& keyword,
                std::int64_t category_id) {
  for (auto& rule : CategoryMapping::all(session)) {
    if (base::to_upper_full(rule.keyword) != keyword) continue;
    rule.category_id = category_id;
    rule.update(session);
    web::flash(request, "Category mapping for \"" + keyword + "\" updated!", "info");
    return;
  }
  CategoryMapping rule{0, keyword, category_id, std::nullopt};
  rule.insert(session);
  web::flash(request,
             "Category mapping created: \"" + keyword + "\" will auto-categorize future imports!",
             "success");
}

std::string mapping_keyword(const web::Request& request) {
  return base::to_upper_full(base::trim(request.form.get("mapping_keyword")));
}

bool receipt_acceptable(web::Request& request, const core::Config& config,
                        const web::UploadedFile& file) {
  const auto allowed = config.get_list("ALLOWED_EXTENSIONS");
  if (allowed_receipt(file.filename, allowed)) return true;
  std::string list;
  for (const auto& extension : allowed) list += (list.empty() ? "" : ", ") + extension;
  web::flash(request, "Invalid file type. Allowed types: " + list, "warning");
  return false;
}

void delete_receipt_file(const std::filesystem::path& folder, const std::string& stored,
                         std::string_view done, std::string_view failed) {
  const auto path = receipt_path(folder, stored);
  if (!path) return;  // a value pointing outside the upload folder is never followed
  std::error_code error;
  if (!std::filesystem::exists(*path, error)) return;
  if (std::filesystem::remove(*path, error)) {
    base::log::info(std::string(done) + stored);
  } else {
    base::log::error(std::string(failed) + error.message());
  }
}

std::string edit_url(const web::Request& request, std::int64_t id,
                     const std::optional<std::string>& return_to) {
  web::Params params{{"id", std::to_string(id)}};
  if (return_to) params.add("return_to", *return_to);
  return request.url_for("transactions.edit", params);
}

std::vector<std::string> tags_or_empty(const std::string& tags) {
  return tags.empty() ? std::vector<std::string>{} : core::split_tags(tags);
}

// The add page; `posted` holds what a refused post sent.
web::Response add_page(core::AppContext& context, web::Request& request,
                       const nlohmann::json& posted = nullptr) {
  db::Session session(context.database);
  const bool refused = !posted.is_null();
  const std::string choice = refused ? request.form.get("account_choice") : "";
  const auto category = refused ? chosen_or_suggested(request, session) : std::nullopt;
  const auto source = refused ? read_whole(request.form.get("income_source_id")) : std::nullopt;
  nlohmann::json form =
      refused ? posted
              : nlohmann::json{{"date", base::format_date(base::Clock::today_local())},
                               {"payment_methods", payment_method_options("")}};
  form["new_account"] = choice == ACCOUNT_NEW_TOKEN;
  form["new_account_name"] = request.form.get("new_account_name");
  const nlohmann::json sources = income_source_options(session, source);
  const nlohmann::json view = {
      {"title", "Add transaction"},
      {"form", form},
      {"categories_hierarchical", category_options(session, category.value_or(0))},
      {"income_sources", sources},
      {"has_income_sources", !sources.empty()},
      {"account_options", account_options(session, account_label(choice))},
      {"today", base::format_date(base::Clock::today_local())},
  };
  return context.web.render(request, "transactions/add.html", view, refused ? 400 : 200);
}

web::Response add_post(core::AppContext& context, web::Request& request) {
  require_fields(request);
  db::Session session(context.database);
  core::Transaction t;
  Refusals refusals;
  read_common_fields(request, chosen_or_suggested(request, session), t, refusals);
  read_income_source(request.form.get("income_source_id"), t);
  // `found`: what the gate refused, beside what did not read.
  const auto refuse = [&](const RowRefusals& found) {
    add_row_refusals(found, refusals);
    return refuse_post(
        request, refusals,
        [&] { return add_page(context, request, posted_values(request, refusals)); }, "error");
  };
  if (auto found = check_row(session, t); !found.empty() || refusals.any()) return refuse(found);
  t.account_name = chosen_account(request, [&] { return roster_labels(session); });
  if (const auto* file = chosen_file(request);
      file && receipt_acceptable(request, context.config, *file)) {
    t.receipt_image =
        store_receipt(context.config.get_string("UPLOAD_FOLDER"), file->filename, file->content);
    base::log::info("Receipt image saved: " + *t.receipt_image);
  }
  // Checked above, before the receipt was stored: only a category or source deleted meanwhile
  // is refused here.
  if (auto found = add_transaction(session, t); !found.empty()) return refuse(found);
  session.commit();
  notify_manual_add();
  learn_after_change(context.database, t, tags_or_empty(*t.tags));

  const std::string keyword = mapping_keyword(request);
  if (request.form.get("create_mapping") == "true" && !keyword.empty() && t.category_id != 0) {
    stage_rule(request, session, keyword, t.category_id);
    session.commit();
  }
  web::flash(request, "Transaction added successfully!", "success");
  return web::Response::redirect(
      request.url_for("transactions.index", {{"highlight_id", std::to_string(t.id)}}));
}

nlohmann::json share_json(db::Session& session, std::int64_t category_id, std::string amount,
                          std::string notes, std::string receipt_item_ids) {
  return {{"category_id", category_id},
          {"amount", std::move(amount)},
          {"notes", std::move(notes)},
          {"receipt_item_ids", std::move(receipt_item_ids)},
          {"categories_hierarchical", category_options(session, category_id)}};
}

nlohmann::json stored_shares(db::Session& session, std::int64_t id) {
  nlohmann::json shares = nlohmann::json::array();
  const std::int64_t ids[] = {id};
  for (const auto& split : core::TransactionSplit::load_for(session, ids)) {
    shares.push_back(share_json(session, split.category_id,
                                split.amount.quantize_cents().to_string(), split.notes.value_or(""),
                                split.receipt_item_ids.value_or("")));
  }
  return shares;
}

// The share rows exactly as a refused post sent them, blank ones included, refused ones marked.
nlohmann::json posted_shares(db::Session& session, const web::Request& request,
                             const Refusals& refusals) {
  const auto categories = request.form.get_all("split_category_ids[]");
  const auto amounts = request.form.get_all("split_amounts[]");
  const auto notes = request.form.get_all("split_notes[]");
  const auto items = request.form.get_all("split_receipt_item_ids[]");
  const auto at = [](const std::vector<std::string>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::string();
  };
  nlohmann::json shares = nlohmann::json::array();
  for (std::size_t i = 0; i < std::max(categories.size(), amounts.size()); ++i) {
    nlohmann::json share = share_json(session, read_whole(at(categories, i)).value_or(0),
                                      at(amounts, i), at(notes, i), at(items, i));
    const bool counted = !at(categories, i).empty() && !at(amounts, i).empty();
    const bool this_one = refusals.share && refusals.share->first == i;
    share["refused_amount"] =
        (this_one && refusals.share->second) || (refusals.share_amounts && counted);
    share["refused_category"] = this_one && !refusals.share->second;
    shares.push_back(std::move(share));
  }
  return shares;
}

nlohmann::json transaction_json(db::Session& session, const core::Transaction& t) {
  const auto day = std::chrono::floor<std::chrono::days>(t.date);
  const std::string receipt = t.receipt_image.value_or("");
  return {{"id", t.id},
          {"amount", t.amount.quantize_cents().to_string()},
          {"description", t.description.value_or("")},
          {"date", base::format_date(std::chrono::year_month_day{day})},
          {"is_income", t.transaction_type == "income"},
          {"payment_methods", payment_method_options(t.payment_method.value_or(""))},
          {"tags", t.tags.value_or("")},
          {"notes", t.notes.value_or("")},
          {"receipt_image", receipt},
          {"has_receipt", !receipt.empty()},
          {"is_split", t.is_split},
          {"splits", stored_shares(session, t.id)}};
}

// The itemised lines read from a receipt or a bill of the transaction. The receipts pages
// own these tables; the edit page lists them with forms that post to those pages. A line holds
// its values under its form's field names, so that a refused post's typed values can take their
// place (`name` stays the stored name, for the line's labels). The add form is the line of id 0,
// which no stored line has.
struct LineForms {
  const char* rows;
  const char* add_form;
  const char* sql;                     // the id, then the stored values of `fields` in order
  std::array<const char*, 3> fields;   // name, money, then the quantity or the category
  std::array<const char*, 3> initial;  // the add form's values
};

const LineForms kReceiptLines{
    "receipt_items",
    "new_receipt_item",
    "SELECT id, item_name, total_price, COALESCE(quantity, 1.0) FROM receipt_items "
    "WHERE transaction_id = ? ORDER BY line_number, id",
    {"item_name", "price", "quantity"},
    {"", "", "1"}};
const LineForms kBillLines{
    "bill_items",
    "new_bill_line",
    "SELECT id, line_description, amount, COALESCE(item_category, '') FROM bill_items "
    "WHERE transaction_id = ? ORDER BY line_number, id",
    {"line_description", "amount", "item_category"},
    {"", "", ""}};

nlohmann::json line_form(std::int64_t id, const LineForms& kind,
                         const std::array<std::string, 3>& values) {
  // Its own (empty) marks hide those of the transaction's form around it.
  nlohmann::json line = {{"id", id}, {"refused", nlohmann::json::object()}};
  for (std::size_t i = 0; i < values.size(); ++i) line[kind.fields[i]] = values[i];
  return line;
}

nlohmann::json item_lines(db::Session& session, const LineForms& kind, std::int64_t id) {
  db::Statement rows = session.query(kind.sql, id);
  nlohmann::json lines = nlohmann::json::array();
  while (rows.step()) {
    nlohmann::json line =
        line_form(rows.get_int(0), kind,
                  {rows.get_text(1), rows.get_money(2).to_cents_string(), rows.get_text(3)});
    line["name"] = rows.get_text(1);
    lines.push_back(std::move(line));
  }
  return lines;
}

// The line forms of one kind after a refused line post: the refused line (or the add form)
// marks its field and shows what was typed in place of what is stored.
void show_refused_lines(nlohmann::json& lines, const LineForms& kind,
                        const core::TypedForm& typed) {
  core::mark_refused_rows(lines, typed.refused);
  for (auto& line : lines) {
    const nlohmann::json& refused = line["refused"];
    if (std::any_of(kind.fields.begin(), kind.fields.end(),
                    [&](const char* field) { return refused.contains(field); }))
      core::show_typed(line, typed.fields);
  }
}

void add_line_forms(nlohmann::json& view, db::Session& session, std::int64_t id,
                    const core::TypedForm& typed) {
  for (const LineForms* kind : {&kReceiptLines, &kBillLines}) {
    nlohmann::json lines = item_lines(session, *kind, id);
    nlohmann::json add_form = nlohmann::json::array(
        {line_form(0, *kind, {kind->initial[0], kind->initial[1], kind->initial[2]})});
    show_refused_lines(lines, *kind, typed);
    show_refused_lines(add_form, *kind, typed);
    view[std::string("has_") + kind->rows] = !lines.empty();
    view[kind->rows] = std::move(lines);
    view[kind->add_form] = std::move(add_form);
  }
}

std::optional<std::string> get_return_to(const web::Request& request) {
  if (auto target = safe_return_to(request.args.get("return_to"), request.host())) return target;
  return safe_return_to(request.header("Referer"), request.host());
}

// The edit page of the stored transaction; after a refused post it shows what was sent.
web::Response edit_page(core::AppContext& context, web::Request& request,
                        const core::Transaction& t, const std::optional<std::string>& return_to,
                        const Refusals* refused = nullptr) {
  db::Session session(context.database);
  nlohmann::json shown = transaction_json(session, t);
  std::optional<std::string> account = t.account_name;
  std::optional<std::int64_t> source = t.income_source_id;
  std::int64_t category = t.category_id;
  if (refused) {
    shown.update(posted_values(request, *refused));
    shown["splits"] = posted_shares(session, request, *refused);
    const std::string label = request.form.get("account_name");
    account = label.empty() ? std::nullopt : std::optional<std::string>(label);
    if (const auto posted = request.form.find("income_source_id")) source = read_whole(*posted);
    category = read_whole(request.form.get("category_id")).value_or(0);
  }
  const nlohmann::json sources = income_source_options(session, source);
  nlohmann::json view = {
      {"title", "Edit transaction"},
      {"transaction", shown},
      {"categories_hierarchical", category_options(session, category)},
      {"new_share", share_json(session, 0, "", "", "")},
      {"account_options", account_options(session, account)},
      {"no_account", !account.has_value()},
      {"return_to", return_to.value_or("")},
      {"cancel_url", return_to.value_or(request.url_for("transactions.index"))},
      {"income_sources", sources},
      {"has_income_sources", !sources.empty()},
      {"no_income_source", !source.has_value()},
  };
  // A refused item line comes back to this page through a redirect; a refused edit of the
  // transaction itself is shown at once.
  add_line_forms(
      view, session, t.id,
      refused ? core::TypedForm{}
              : core::take_typed_fields(
                    request, request.url_for("transactions.edit", {{"id", std::to_string(t.id)}})));
  return context.web.render(request, "transactions/edit.html", view, refused ? 400 : 200);
}

web::Response edit_get(core::AppContext& context, web::Request& request, std::int64_t id) {
  std::optional<core::Transaction> t;
  {
    db::Session session(context.database);
    t = core::Transaction::find(session, id);
  }
  if (!t) web::abort(404);
  return edit_page(context, request, *t, get_return_to(request));
}

std::vector<core::TransactionSplit> split_records(const std::vector<SplitRow>& rows) {
  std::vector<core::TransactionSplit> records;
  records.reserve(rows.size());
  for (const auto& row : rows) {
    core::TransactionSplit split;
    split.category_id = row.category_id;
    split.amount = row.amount;
    split.notes = row.notes;
    split.receipt_item_ids = row.receipt_item_ids;
    records.push_back(std::move(split));
  }
  return records;
}

void add_share_refusals(const RowRefusals& found, Refusals& refusals) {
  for (const auto& refusal : found) {
    refusals.add(refusal.message);
    refusals.share_amounts = refusals.share_amounts || refusal.field == "split_amounts";
  }
}

// Applies the split fields; a refusal (a share that does not read or names a category that is
// gone, shares that do not add up) is added to `refusals`.
void apply_splits(const web::Request& request, db::Session& session, core::Transaction& t,
                  std::vector<SplitRow>& staged, bool& replace, Refusals& refusals) {
  if (request.form.get("cancel_split") == "1") {
    replace = true;
    t.is_split = false;
    return;
  }
  if (!request.form.contains("split_category_ids[]") || !request.form.contains("split_amounts[]")) {
    // The stored shares stay, and have to add up to the amount sent.
    add_share_refusals(check_shares(session, t, std::nullopt), refusals);
    return;
  }
  SplitRows split = parse_split_rows(
      request.form.get_all("split_category_ids[]"), request.form.get_all("split_amounts[]"),
      request.form.get_all("split_notes[]"), request.form.get_all("split_receipt_item_ids[]"),
      [&session](std::int64_t id) { return core::Category::find(session, id).has_value(); });
  if (!split.error.empty()) {
    refusals.add(split.error);
    refusals.share = std::pair(split.refused_share, split.refused_amount);
    return;
  }
  staged = std::move(split.rows);
  replace = true;
  if (staged.size() < 2) {
    staged.clear();
    t.is_split = false;
    return;
  }
  t.is_split = true;
  add_share_refusals(check_shares(session, t, split_records(staged)), refusals);
}

void apply_receipt(web::Request& request, const core::Config& config, core::Transaction& t) {
  const std::filesystem::path folder = config.get_string("UPLOAD_FOLDER");
  if (request.form.get("remove_receipt") == "true" && t.receipt_image) {
    delete_receipt_file(folder, *t.receipt_image,
                        "Deleted receipt image: ", "Error deleting receipt: ");
    t.receipt_image.reset();
    base::log::info("Receipt reference removed from transaction");
    return;
  }
  const auto* file = chosen_file(request);
  if (file == nullptr || !receipt_acceptable(request, config, *file)) return;
  if (t.receipt_image) {
    delete_receipt_file(folder, *t.receipt_image,
                        "Deleted old receipt image: ", "Error deleting old receipt: ");
  }
  t.receipt_image = store_receipt(folder, file->filename, file->content);
  base::log::info("Receipt image updated: " + *t.receipt_image);
}

web::Response edit_post(core::AppContext& context, web::Request& request, std::int64_t id) {
  db::Session session(context.database);
  auto found = core::Transaction::find(session, id);
  if (!found) web::abort(404);
  const core::Transaction stored = *found;
  core::Transaction& t = *found;
  require_fields(request);
  const auto return_to = safe_return_to(request.form.get("return_to"), request.host());
  const auto old_tags = t.tags_list();

  Refusals refusals;
  read_common_fields(request, read_whole(request.form.get("category_id")), t, refusals);
  const std::string label = request.form.get("account_name");
  t.account_name = label.empty() ? std::nullopt : std::optional<std::string>(label);
  if (const auto source = request.form.find("income_source_id")) read_income_source(*source, t);
  add_row_refusals(check_row(session, t), refusals);
  std::vector<SplitRow> rows;
  bool replace_splits = false;
  if (!refusals.any()) apply_splits(request, session, t, rows, replace_splits, refusals);
  // `found`: what the gate refused, beside what did not read.
  const auto refuse = [&](const RowRefusals& found) {
    // Nothing of the submission is saved; the page keeps what was typed, shares included.
    add_row_refusals(found, refusals);
    session.rollback();
    return refuse_post(
        request, refusals,
        [&] { return edit_page(context, request, stored, return_to, &refusals); }, "warning");
  };
  if (refusals.any()) return refuse({});
  try {
    apply_receipt(request, context.config, t);
    // Checked above, before the receipt was stored: only what was deleted meanwhile (a
    // category, a source) is refused here. A split row takes its largest share's category.
    auto shares = replace_splits ? std::optional(split_records(rows)) : std::nullopt;
    if (auto found = edit_transaction(session, t, std::move(shares)); !found.empty()) {
      return refuse(found);
    }
    if (request.form.get("create_mapping") == "true") {
      const std::string keyword = mapping_keyword(request);
      base::log::info("Keyword rule requested from the edit form: " + keyword);
      if (keyword.empty()) {
        web::flash(request, "Cannot create mapping: keyword is empty. Please enter a keyword.",
                   "warning");
      } else if (t.category_id == 0) {
        web::flash(request, "Cannot create mapping: no category selected.", "warning");
      } else {
        stage_rule(request, session, keyword, t.category_id);
      }
    }
    session.commit();
  } catch (const std::exception& error) {
    session.rollback();
    base::log::error("Transaction " + std::to_string(id) + " update failed: " + error.what());
    web::flash(request, std::string("Error updating transaction: ") + error.what(), "error");
    return web::Response::redirect(edit_url(request, id, return_to));
  }
  std::vector<std::string> added_tags;
  for (const auto& tag : t.tags_list()) {
    if (std::find(old_tags.begin(), old_tags.end(), tag) == old_tags.end()) {
      added_tags.push_back(tag);
    }
  }
  learn_after_change(context.database, t, std::move(added_tags));
  web::flash(request, "Transaction updated successfully!", "success");
  return web::Response::redirect(return_to.value_or(request.url_for("transactions.index")));
}

web::Response delete_post(core::AppContext& context, web::Request& request, std::int64_t id) {
  db::Session session(context.database);
  if (!core::Transaction::find(session, id)) web::abort(404);
  delete_transaction(session, id);
  session.commit();
  web::flash(request, "Transaction deleted successfully!", "success");
  return web::Response::redirect(request.url_for("transactions.index"));
}

// The category the keyword rules give a description, for the add form to offer while the
// description is typed; null when no rule matches.
web::Response suggest_category(core::AppContext& context, web::Request& request) {
  db::Session session(context.database);
  const auto category =
      find_matching_category(session, base::trim(request.args.get("description")));
  return web::Response::json({{"category_id", category ? nlohmann::json(*category) : nullptr}});
}

web::Response upload_grocery(core::AppContext& context, web::Request& request) {
  if (request.method == "POST") {
    web::flash(request, "Grocery receipt upload functionality is under development.", "info");
    return web::Response::redirect(request.url_for("transactions.index"));
  }
  db::Session session(context.database);
  nlohmann::json categories = nlohmann::json::array();
  for (const auto& c : core::Category::get_alphabetical(session)) {
    categories.push_back({{"id", c.id}, {"name", c.name}});
  }
  return context.web.render(request, "transactions/upload_grocery.html",
                            {{"title", "Grocery receipt"}, {"categories", categories}});
}

}  // namespace

void register_transaction_forms(core::AppContext& context, web::RouteGroup& transactions) {
  const auto& login = context.login;
  transactions.add(
      "/add", {"GET", "POST"}, "add", login.login_required([&context](web::Request& request) {
        return request.method == "POST" ? add_post(context, request) : add_page(context, request);
      }));
  transactions.add("/edit/<int:id>", {"GET", "POST"}, "edit",
                   login.login_required([&context](web::Request& request) {
                     const auto id = request.int_arg("id");
                     return request.method == "POST" ? edit_post(context, request, id)
                                                     : edit_get(context, request, id);
                   }));
  transactions.add("/delete/<int:id>", {"POST"}, "delete",
                   login.login_required([&context](web::Request& request) {
                     return delete_post(context, request, request.int_arg("id"));
                   }));
  transactions.add("/api/suggest-category", {"GET"}, "api_suggest_category",
                   login.login_required([&context](web::Request& request) {
                     return suggest_category(context, request);
                   }));
  transactions.add("/upload-grocery", {"GET", "POST"}, "upload_grocery",
                   login.login_required([&context](web::Request& request) {
                     return upload_grocery(context, request);
                   }));
}

}  // namespace ledger
