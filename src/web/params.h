#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// An ordered multimap of text fields (query arguments, form fields, headers).
// Keys may repeat; their order of arrival is kept. Header maps compare keys without
// regard to letter case.
class Params {
 public:
  using Entry = std::pair<std::string, std::string>;

  Params() = default;
  explicit Params(bool case_insensitive) : case_insensitive_(case_insensitive) {}
  Params(std::initializer_list<Entry> entries) : entries_(entries) {}

  // The first value of key, or fallback when the key is absent.
  std::string get(std::string_view key, std::string_view fallback = "") const;
  std::optional<std::string> find(std::string_view key) const;
  std::vector<std::string> get_all(std::string_view key) const;
  bool contains(std::string_view key) const;

  void add(std::string key, std::string value);
  // Replaces every value of key by one.
  void set(std::string key, std::string value);
  void erase(std::string_view key);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  bool same_key(std::string_view a, std::string_view b) const;

  std::vector<Entry> entries_;
  bool case_insensitive_ = false;
};

}  // namespace web
