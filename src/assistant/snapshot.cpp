#include "assistant/snapshot.h"

#include <map>
#include <mutex>

#include "assistant/page_context.h"
#include "assistant/snapshot/sections.h"
#include "base/clock.h"
#include "base/text.h"
#include "core/records/user.h"
#include "core/settings/config.h"

namespace assistant {
namespace {

std::string build_snapshot(db::Session& session, const SnapshotRequest& request,
                           const base::Date& today) {
  snapshot::Context context(session, today, Money(currency_symbol_for(request.user)), request.user,
                            request.guide_file);
  snapshot::Lines lines;
  for (const snapshot::Section& section : snapshot::SECTIONS) section.build(context, lines);
  return base::join(lines, "\n");
}

// One text per signed-in person: the figures are the same for everyone (one ledger), but the
// currency symbol and the profile hint are that person's.
struct SnapshotCache {
  struct Entry {
    std::string text;
    base::Clock::TimePoint made_at;
  };
  std::mutex mutex;
  std::map<std::int64_t, Entry> entries;
};

SnapshotCache& snapshot_cache() {
  static SnapshotCache instance;
  return instance;
}

}  // namespace

std::filesystem::path budget_guide_path(const core::Config& config) {
  return config.load_time().basedir / "docs" / "BUDGET-PLANNING-GUIDE.md";
}

std::string generate_financial_snapshot(db::Session& session, const SnapshotRequest& request) {
  const std::int64_t key = request.user ? request.user->id : 0;
  SnapshotCache& shared = snapshot_cache();
  std::string text;
  bool cached = false;
  if (!request.force_refresh) {
    const std::lock_guard lock(shared.mutex);
    const auto entry = shared.entries.find(key);
    if (entry != shared.entries.end() &&
        base::Clock::now_utc() - entry->second.made_at < SNAPSHOT_CACHE_TTL) {
      text = entry->second.text;
      cached = true;
    }
  }
  if (!cached) {
    // Built outside the lock: two requests that find the text stale may both build it, and
    // the later store wins.
    text = build_snapshot(session, request, base::Clock::today_local());
    const std::lock_guard lock(shared.mutex);
    shared.entries[key] = {text, base::Clock::now_utc()};
  }
  if (!request.page_name.empty()) {
    text += "\n\n";
    text += get_page_context(request.page_name, session);
  }
  return text;
}

void invalidate_snapshot_cache() {
  SnapshotCache& shared = snapshot_cache();
  const std::lock_guard lock(shared.mutex);
  shared.entries.clear();
}

}  // namespace assistant
