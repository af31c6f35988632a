#pragma once
// Where the person is: the page they have open with what it offers, how far setup has come,
// the recommended next step and how the program's pages are reached. Built afresh for each
// question from the page title the chat widget sent.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assistant/setup_progress.h"
#include "db/session.h"

namespace assistant {

struct PageEntry {
  std::string_view key;
  std::string_view description;
  std::span<const std::string_view> available_actions;
};

struct PageAlias {
  std::string_view alias;
  std::string_view key;
};

// In their significant order: the matcher tries keys, then aliases, in these orders.
std::span<const PageEntry> page_context_map();
std::span<const PageAlias> page_aliases();
// The guidance for a recommendable setup area; empty for any other key.
std::string_view next_step_guidance(std::string_view area);
extern const std::string_view APP_NAVIGATION;

// The page key the title names, or none.
std::optional<std::string_view> match_page(std::string_view page_name);

// The block for the title with this setup record (none: the setup lines are left out).
std::string get_page_context(std::string_view page_name, const SetupProgress* setup);
// The same with the cached setup record; a failure to get it leaves the setup lines out.
std::string get_page_context(std::string_view page_name, db::Session& session);

}  // namespace assistant
