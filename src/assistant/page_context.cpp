/*
 * Turns the page title sent with a question into a block of text for the prompt. The title is
 * matched to a page key in passes from strict to loose, the key finds its entry, and the entry's
 * description and actions become lines. Setup progress follows when there is any, then the
 * navigation text. The session overload fetches the progress and hands over to the overload that
 * builds the text, so both give the same layout.
 */
#include "assistant/page_context.h"

#include <array>
#include <exception>
#include <span>
#include <vector>

#include "assistant/prompt.h"
#include "base/text.h"

namespace assistant {
namespace {

// The program's own page titles end in " · Corbalt"; the other three are the usual ways a
// title sets its page apart from the product.
constexpr std::array<std::string_view, 4> SEPARATORS = {" - ", " | ", " — ", " · "};
// Limits the names in one setup line: with 8 missing, 5 are written and the other 3 are left out
// without a mark.
constexpr std::size_t MISSING_NAMES_SHOWN = 5;

// "edit_transaction" -> "Edit_Transaction".
std::string title_key(std::string_view key) {
  std::string titled(key);
  bool word_start = true;
  for (char& c : titled) {
    if (word_start) c = base::ascii_upper(c);
    word_start = c == '_';
  }
  return titled;
}

const PageEntry* entry_for(std::string_view key) {
  for (const PageEntry& entry : page_context_map()) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

std::string_view mark(AreaState state) {
  switch (state) {
    case AreaState::done:
      return "done";
    case AreaState::partial:
      return "partial";
    case AreaState::missing:
      break;
  }
  return "missing";
}

std::string area_line(std::string_view label, const SetupArea& area) {
  std::string note = area.note;
  // Names are listed for a partial area alone; a missing area shows just its note.
  if (area.done == AreaState::partial && !area.missing.empty()) {
    note += " (missing: ";
    const std::size_t shown = std::min(area.missing.size(), MISSING_NAMES_SHOWN);
    note += base::join(std::span(area.missing).first(shown), ", ");
    note += ")";
  }
  return "  [" + std::string(mark(area.done)) + "] " + std::string(label) + ": " + note;
}

void append_setup(std::vector<std::string>& lines, const SetupProgress& setup) {
  lines.emplace_back();
  lines.push_back("SETUP PROGRESS (" + std::to_string(setup.overall_pct) + "% complete):");
  const std::array<std::pair<std::string_view, const SetupArea*>, 7> areas = {{
      {"Transactions", &setup.transactions},
      {"Categories", &setup.categories},
      {"Budgets", &setup.budgets},
      {"Subscriptions", &setup.subscriptions},
      {"Income Sources", &setup.income_sources},
      {"Financial Goals", &setup.goals},
      {"Receipts", &setup.receipts},
  }};
  for (const auto& [label, area] : areas) lines.push_back(area_line(label, *area));
  if (setup.next_recommended) {
    const std::string_view guidance = next_step_guidance(*setup.next_recommended);
    // An area without guidance, such as categories, gives an empty text, and the heading is then
    // left out as well.
    if (!guidance.empty()) {
      lines.emplace_back();
      lines.push_back("RECOMMENDED NEXT STEP: " + std::string(guidance));
    }
  }
}

}  // namespace

// The returned view points into static tables or a literal, not into the title, so it stays valid
// after the title is gone.
std::optional<std::string_view> match_page(std::string_view page_name) {
  std::string name = base::to_lower(base::trim(page_name));
  if (name.empty()) return std::nullopt;
  // Tested before the cut below, so "Budgets - Help" is a help page and not the budgets page.
  if (base::contains(name, "help")) return "help";
  // Each separator cuts what the one before it left: "Budgets | May - Corbalt" becomes "budgets |
  // may", then "budgets".
  for (std::string_view separator : SEPARATORS) {
    const auto at = name.find(separator);
    if (at != std::string::npos) name = std::string(base::trim(name.substr(0, at)));
  }
  for (const PageEntry& entry : page_context_map()) {
    if (entry.key == name) return entry.key;
  }
  for (const PageAlias& alias : page_aliases()) {
    if (alias.alias == name) return alias.key;
  }
  // Loose matching starts here, keys before aliases: "budgets overview" gives budgets, although
  // "overview" is an alias of the dashboard.
  for (const PageEntry& entry : page_context_map()) {
    if (base::contains(name, entry.key)) return entry.key;
  }
  for (const PageAlias& alias : page_aliases()) {
    if (base::contains(name, alias.alias)) return alias.key;
  }
  return std::nullopt;
}

std::string get_page_context(std::string_view page_name, const SetupProgress* setup) {
  std::vector<std::string> lines;
  const auto key = match_page(page_name);
  const PageEntry* entry = key ? entry_for(*key) : nullptr;
  if (entry) {
    lines.push_back("USER'S CURRENT PAGE: " + title_key(entry->key) + " — " +
                    std::string(entry->description));
    lines.emplace_back("AVAILABLE ACTIONS:");
    for (std::string_view action : entry->available_actions) {
      lines.push_back("  - " + std::string(action));
    }
  } else {
    // The title is the person's own text, echoed as given but for the fence tags.
    lines.push_back("USER'S CURRENT PAGE: " + strip_fence_tags(page_name));
  }
  if (setup) append_setup(lines, *setup);
  lines.emplace_back(APP_NAVIGATION);

  return base::join(lines, "\n");
}

std::string get_page_context(std::string_view page_name, db::Session& session) {
  std::shared_ptr<const SetupProgress> setup;
  try {
    setup = get_setup_progress(session);
  } catch (const std::exception&) {
    setup.reset();
  }
  // The shared pointer above keeps the record alive while the other overload reads it through a
  // plain pointer.
  return get_page_context(page_name, setup.get());
}

}  // namespace assistant
