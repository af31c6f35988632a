#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace db {

// Figures worked out from the database that pages show on every view (counts over the whole
// ledger), each kept with the write generation it was read under and handed out again while
// that generation lasts (see Database::write_generation). Safe to use from any thread.
class KeptFigures {
 public:
  // The figure kept under key for generation, else compute()'s, which is then kept. Without
  // a generation (a unit of work that wrote) compute()'s figure is neither served nor kept.
  template <class T, class Compute>
  T get(std::string_view key, std::optional<std::uint64_t> generation, Compute&& compute) {
    if (!generation) return compute();
    if (const auto kept = find(key, *generation)) {
      if (const T* figure = std::any_cast<T>(kept.get())) return *figure;
    }
    T figure = compute();
    keep(key, *generation, std::make_shared<const std::any>(figure));
    return figure;
  }

 private:
  struct Entry {
    std::uint64_t generation = 0;
    std::shared_ptr<const std::any> figure;
  };

  std::shared_ptr<const std::any> find(std::string_view key, std::uint64_t generation);
  void keep(std::string_view key, std::uint64_t generation, std::shared_ptr<const std::any> figure);

  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t newest_ = 0;  // the latest generation a figure was kept under
};

}  // namespace db
