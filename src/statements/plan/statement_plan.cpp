/*
 * Derives a statement's plan from its table and turns plans into JSON text and back. Planning runs
 * in a fixed order: the marks of the amounts come first, the date order is sniffed with them, and
 * the day-first reading is settled last from that order and the choice. The rest is pairs of
 * helpers, one writing a part of the plan as JSON and one reading it back by the same keys, so a
 * key changed in one must change in its partner. The readers let JSON exceptions pass up to
 * plan_from_text, which turns them into an empty result.
 */
#include "statements/plan/statement_plan.h"

#include <nlohmann/json.hpp>

namespace statements {
namespace {

using nlohmann::json;

// None is written as null, so the key is still there and optional_of reads it back as none.
json optional_json(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// Keeps three states apart: none becomes null, while a chosen false stays false. Testing the value
// instead of the optional would merge the two.
json optional_json(const std::optional<bool>& value) {
  return value ? json(*value) : json(nullptr);
}

// An absent key and a null both give none. A value of another type is no none: get throws, and
// plan_from_text then rejects the whole text.
template <class T>
std::optional<T> optional_of(const json& record, const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || found->is_null()) return std::nullopt;
  return found->get<T>();
}

// Reads a character stored as a one-character string. An empty string gives '\0' since front()
// needs at least one character, and a missing key throws.
char char_of(const json& record, const char* key) {
  const std::string text = record.at(key).get<std::string>();
  return text.empty() ? '\0' : text.front();
}

// The delimiter and quote are written as strings of length one, because the JSON library stores a
// bare char as a number, which char_of could not read as text.
json layout_json(const FileLayout& layout) {
  return {{"encoding", layout.encoding},           {"delimiter", std::string(1, layout.delimiter)},
          {"quote", std::string(1, layout.quote)}, {"header_line", layout.header_line},
          {"skip_rows", layout.skip_rows},         {"header", layout.header},
          {"sheet_index", layout.sheet_index},     {"sheet_name", layout.sheet_name}};
}

// Each key is required here: one missing field throws instead of leaving the struct's default in
// place.
FileLayout layout_from(const json& record) {
  FileLayout layout;
  layout.encoding = record.at("encoding").get<std::string>();
  layout.delimiter = char_of(record, "delimiter");
  layout.quote = char_of(record, "quote");
  layout.header_line = record.at("header_line").get<std::size_t>();
  layout.skip_rows = record.at("skip_rows").get<std::size_t>();
  layout.header = record.at("header").get<bool>();
  layout.sheet_index = record.at("sheet_index").get<std::size_t>();
  layout.sheet_name = record.at("sheet_name").get<std::string>();
  return layout;
}

json columns_json(const PlanColumns& columns) {
  return {{"date", columns.date},
          {"description", columns.description},
          {"amount", optional_json(columns.amount)},
          {"debit", optional_json(columns.debit)},
          {"credit", optional_json(columns.credit)},
          {"type", optional_json(columns.type)},
          {"purpose", optional_json(columns.purpose)},
          {"payer", optional_json(columns.payer)},
          {"other_dates", columns.other_dates}};
}

// Date, description and other_dates must be present, while the columns between them may be null or
// absent and then stay none.
PlanColumns columns_from(const json& record) {
  PlanColumns columns;
  columns.date = record.at("date").get<std::string>();
  columns.description = record.at("description").get<std::string>();
  columns.amount = optional_of<std::string>(record, "amount");
  columns.debit = optional_of<std::string>(record, "debit");
  columns.credit = optional_of<std::string>(record, "credit");
  columns.type = optional_of<std::string>(record, "type");
  columns.purpose = optional_of<std::string>(record, "purpose");
  columns.payer = optional_of<std::string>(record, "payer");
  columns.other_dates = record.at("other_dates").get<std::vector<std::string>>();
  return columns;
}

json amount_marks_json(const base::AmountMarks& marks) {
  return {{"decimal", marks.decimal ? json(std::string(1, *marks.decimal)) : json()},
          {"group_either_way", marks.group_either_way}};
}

// The decimal mark is set only from a non-empty string, so null, an absent key and "" all leave it
// none.
base::AmountMarks amount_marks_from(const json& record) {
  base::AmountMarks marks;
  if (const auto decimal = optional_of<std::string>(record, "decimal");
      decimal && !decimal->empty())
    marks.decimal = decimal->front();
  marks.group_either_way = record.at("group_either_way").get<bool>();
  return marks;
}

json marks_json(const MoneyMarks& marks) {
  json of_currency = json::array();
  for (const MoneyMarks::OfCurrency& each : marks.of_currency)
    of_currency.push_back({{"code", each.code}, {"marks", amount_marks_json(each.marks)}});
  // The general marks lie flat in the same object as the money fields, not under a key of their
  // own; update() adds the other fields beside "decimal" and "group_either_way".
  json record = amount_marks_json(marks.marks);
  record.update({{"currency", optional_json(marks.currency)},
                 {"either_way", marks.either_way},
                 {"either_mark", std::string(1, marks.either_mark)},
                 {"currency_column", optional_json(marks.currency_column)},
                 {"of_currency", std::move(of_currency)}});
  return record;
}

MoneyMarks marks_from(const json& record) {
  MoneyMarks marks;
  // Takes the whole record, because marks_json writes the general marks at its top level.
  marks.marks = amount_marks_from(record);
  marks.currency = optional_of<std::string>(record, "currency");
  marks.currency_column = optional_of<std::string>(record, "currency_column");
  // A record without this list still reads, with no marks by currency. An entry that is there must
  // hold both its code and its marks.
  if (const auto found = record.find("of_currency"); found != record.end()) {
    for (const json& each : *found)
      marks.of_currency.push_back(
          {each.at("code").get<std::string>(), amount_marks_from(each.at("marks"))});
  }
  marks.either_way = record.at("either_way").get<bool>();
  marks.either_mark = char_of(record, "either_mark");
  return marks;
}

json date_order_json(const DateOrder& order) {
  return {{"forced_day_first", optional_json(order.forced_day_first)},
          {"ambiguous_dates", order.ambiguous_dates},
          {"day_first_sign", order.day_first_sign}};
}

DateOrder date_order_from(const json& record) {
  DateOrder order;
  order.forced_day_first = optional_of<bool>(record, "forced_day_first");
  order.ambiguous_dates = record.at("ambiguous_dates").get<bool>();
  order.day_first_sign = record.at("day_first_sign").get<std::string>();
  return order;
}

json verdict_json(const std::optional<SignConvention>& verdict) {
  // The verdict is written as null when there is none. verdict_from accepts that null, but the
  // caller looks the key up with at(), so the key itself must exist.
  if (!verdict) return nullptr;
  return {{"inverted", verdict->inverted},
          {"confidence", verdict->confidence},
          {"direction_note", verdict->direction_note},
          {"all_column", verdict->all_column}};
}

std::optional<SignConvention> verdict_from(const json& record) {
  if (record.is_null()) return std::nullopt;
  // The values fill SignConvention by position. The two strings stand next to each other, so
  // swapping them would still compile and exchange the confidence with the note.
  return SignConvention{
      record.at("inverted").get<bool>(), record.at("confidence").get<std::string>(),
      record.at("direction_note").get<std::string>(), record.at("all_column").get<bool>()};
}

}  // namespace

// Gives two entries for split amounts, else one, which may itself be none. With only one of debit
// and credit set, split() is false and the amount column is used.
std::vector<std::optional<std::string>> PlanColumns::money() const {
  if (split()) return {debit, credit};
  return {amount};
}

StatementPlan plan_statement(const formats::Table& table, std::size_t date_column,
                             const std::vector<std::optional<std::string>>& money_columns,
                             const PlanChoices& choices) {
  StatementPlan plan;
  plan.choices = choices;
  // The marks must be settled before the next line, which passes them on to the sniffing of the
  // dates.
  plan.money_marks = decide_money_marks(table, money_columns, choices.thousands);
  plan.date_order = sniff_date_order(table, date_column, money_columns, plan.money_marks);
  // Keeps the final reading beside the date order it came from, so the plan holds both the
  // evidence and the outcome.
  plan.day_first = plan.date_order.day_first(choices.day_first);
  return plan;
}

StatementPlan plan_statement(const formats::Table& table, const PlanColumns& columns,
                             const PlanChoices& choices) {
  // The other overload does the readings; this one adds the columns and the layout. The file name
  // and the sign verdict keep their defaults, for the caller to set.
  StatementPlan plan =
      plan_statement(table, table.column_index(columns.date), columns.money(), choices);
  plan.columns = columns;
  plan.layout = layout_of(table);
  return plan;
}

FileLayout layout_of(const formats::Table& table) {
  FileLayout layout;
  // A table with a sheet name came from a workbook, so its encoding stays empty.
  if (table.sheet_name.empty()) layout.encoding = table.encoding;
  layout.header_line = table.header_line;
  layout.header = table.has_header;
  layout.sheet_index = table.sheet_index;
  layout.sheet_name = table.sheet_name;
  return layout;
}

std::string plan_to_text(const StatementPlan& plan) {
  // The "choices" object is built here by hand, and plan_from_text reads the same two keys.
  return json{{"file", plan.file},
              {"layout", layout_json(plan.layout)},
              {"columns", columns_json(plan.columns)},
              {"choices",
               {{"day_first", optional_json(plan.choices.day_first)},
                {"thousands", optional_json(plan.choices.thousands)}}},
              {"money_marks", marks_json(plan.money_marks)},
              {"date_order", date_order_json(plan.date_order)},
              {"day_first", plan.day_first},
              {"sign_verdict", verdict_json(plan.sign_verdict)}}
      .dump();
}

std::optional<StatementPlan> plan_from_text(std::string_view text) {
  // Parse errors, missing keys and wrong types all derive from json::exception, so one handler
  // covers them. A plan filled halfway is dropped with the scope; other exceptions pass through.
  try {
    const json record = json::parse(text);
    StatementPlan plan;
    plan.file = record.at("file").get<std::string>();
    plan.layout = layout_from(record.at("layout"));
    plan.columns = columns_from(record.at("columns"));
    const json& choices = record.at("choices");
    // Filled by position in the order PlanChoices declares: day_first, then thousands. Both have
    // the same type, so a swap would go unnoticed by the compiler.
    plan.choices = {optional_of<bool>(choices, "day_first"),
                    optional_of<bool>(choices, "thousands")};
    plan.money_marks = marks_from(record.at("money_marks"));
    plan.date_order = date_order_from(record.at("date_order"));
    plan.day_first = record.at("day_first").get<bool>();
    plan.sign_verdict = verdict_from(record.at("sign_verdict"));
    return plan;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

}  // namespace statements
