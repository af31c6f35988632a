// Prints the assistant's page table as JSON, and the entry each page title given on the command
// line leads to, so the browser tests check the descriptions against the pages themselves.

#include <iostream>

#include <nlohmann/json.hpp>

#include "assistant/page_context.h"

int main(int argc, char** argv) {
  nlohmann::json entries = nlohmann::json::array();
  for (const assistant::PageEntry& entry : assistant::page_context_map()) {
    nlohmann::json actions = nlohmann::json::array();
    for (std::string_view action : entry.available_actions) actions.push_back(action);
    entries.push_back(
        {{"key", entry.key}, {"description", entry.description}, {"actions", actions}});
  }
  nlohmann::json matches = nlohmann::json::object();
  for (int i = 1; i < argc; ++i) {
    const auto key = assistant::match_page(argv[i]);
    matches[argv[i]] = key ? nlohmann::json(*key) : nlohmann::json();
  }
  std::cout << nlohmann::json{{"entries", entries}, {"matches", matches}}.dump(2) << '\n';
}
