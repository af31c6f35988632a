#include "db/kept_figures.h"

namespace db {

std::shared_ptr<const std::any> KeptFigures::find(std::string_view key, std::uint64_t generation) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.generation != generation) return nullptr;
  return it->second.figure;
}

void KeptFigures::keep(std::string_view key, std::uint64_t generation,
                       std::shared_ptr<const std::any> figure) {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  // A unit that began before a later write may finish after it: its figure is older than the
  // one kept then and must not displace it.
  if (it == entries_.end()) {
    entries_.emplace(std::string(key), Entry{generation, std::move(figure)});
  } else if (it->second.generation < generation) {
    it->second = Entry{generation, std::move(figure)};
  } else {
    return;
  }
  // Figures of an older generation are never handed out again; dropping them keeps the store
  // to the keys of the present generation however many distinct filters are viewed.
  if (generation <= newest_) return;
  newest_ = generation;
  std::erase_if(entries_, [&](const auto& entry) { return entry.second.generation < generation; });
}

}  // namespace db
