/*
 * Stores fields as a plain list in order of arrival and searches it from the front, so lookups
 * take linear time and the first match wins. Every comparison of keys goes through same_key().
 */
#include "web/params.h"

#include "base/text.h"

namespace web {

bool Params::same_key(std::string_view a, std::string_view b) const {
  if (!case_insensitive_) return a == b;
  return base::ascii_iequals(a, b);
}

std::string Params::get(std::string_view key, std::string_view fallback) const {
  const auto value = find(key);
  // A key present with an empty value gives "", not the fallback.
  return value ? *value : std::string(fallback);
}

std::optional<std::string> Params::find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (same_key(k, key)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> Params::get_all(std::string_view key) const {
  std::vector<std::string> values;
  for (const auto& [k, v] : entries_) {
    if (same_key(k, key)) values.push_back(v);
  }
  return values;
}

bool Params::contains(std::string_view key) const {
  return find(key).has_value();
}

void Params::add(std::string key, std::string value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

void Params::set(std::string key, std::string value) {
  // Erasing must come first, or the new entry would go too. The new value lands at the end: a=1,
  // b=2, a=3 with a set to 4 becomes b=2, a=4.
  erase(key);
  add(std::move(key), std::move(value));
}

void Params::erase(std::string_view key) {
  std::erase_if(entries_, [&](const Entry& e) { return same_key(e.first, key); });
}

}  // namespace web
