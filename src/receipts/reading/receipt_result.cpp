/*
 * Converts a receipt result to JSON and back. Writing leaves out optional fields that are unset;
 * reading checks the kind of a value before taking it, so an incomplete record still gives a
 * result. Amounts pass through money_of on the way back, which accepts both text and numbers.
 */
#include "receipts/reading/receipt_result.h"

#include <nlohmann/json.hpp>

namespace receipts {

using Json = nlohmann::json;

// Text that does not parse and a number that from_double refuses both end as 0, so one damaged
// amount does not stop the rest of the record from being read.
base::Decimal money_of(const Json& value) {
  if (value.is_string()) return base::Decimal::parse(value.get<std::string>()).value_or(0);
  if (value.is_number()) return base::Decimal::from_double(value.get<double>()).value_or(0);
  return 0;
}

namespace {

std::string text_of(const Json& json, const char* key, std::string fallback = "") {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : fallback;
}

}  // namespace

Json to_json(const ReceiptResult& result) {
  Json items = Json::array();
  for (const auto& item : result.items) {
    items.push_back({{"item_name", item.item_name},
                     {"quantity", item.quantity},
                     {"total_price", item.total_price.to_string()},
                     {"line_number", item.line_number}});
  }
  Json json = {{"store_name", result.store_name},   {"date", result.date},
               {"total", result.total.to_string()}, {"items", items},
               {"raw_text", result.raw_text},       {"warnings", result.warnings}};
  // Written only when set, so that reading the record back keeps "absent" distinct from 0 or
  // false.
  if (result.confidence) json["confidence"] = *result.confidence;
  if (result.from_cache) json["from_cache"] = *result.from_cache;
  if (result.needs_ai_fallback) json["needs_ai_fallback"] = true;
  return json;
}

ReceiptResult receipt_from_json(const Json& json) {
  ReceiptResult result;
  // Also catches the discarded value that check_receipt_cache passes on when the stored text is
  // not valid JSON.
  if (!json.is_object()) return result;
  // The fallback applies when the name is missing or not text; a stored empty name stays empty.
  result.store_name = text_of(json, "store_name", kUnknownStore);
  result.date = text_of(json, "date");
  // A missing total becomes a null value here, which money_of turns into 0.
  result.total = money_of(json.value("total", Json()));
  result.raw_text = text_of(json, "raw_text");
  if (const auto items = json.find("items"); items != json.end() && items->is_array()) {
    for (const Json& entry : *items) {
      if (!entry.is_object()) continue;
      ExtractedItem item;
      item.item_name = text_of(entry, "item_name");
      if (const auto q = entry.find("quantity"); q != entry.end() && q->is_number()) {
        item.quantity = q->get<double>();
      }
      item.total_price = money_of(entry.value("total_price", Json()));
      if (const auto n = entry.find("line_number"); n != entry.end() && n->is_number_integer()) {
        item.line_number = n->get<int>();
      }
      result.items.push_back(std::move(item));
    }
  }
  // The integer test is strict: 95 is taken, while 95.5 or "95" leaves the confidence unset.
  if (const auto c = json.find("confidence"); c != json.end() && c->is_number_integer()) {
    result.confidence = c->get<int>();
  }
  if (const auto w = json.find("warnings"); w != json.end() && w->is_array()) {
    for (const Json& text : *w) {
      if (text.is_string()) result.warnings.push_back(text.get<std::string>());
    }
  }
  if (const auto f = json.find("from_cache"); f != json.end() && f->is_boolean()) {
    result.from_cache = f->get<bool>();
  }
  result.needs_ai_fallback = json.value("needs_ai_fallback", false);
  return result;
}

}  // namespace receipts
