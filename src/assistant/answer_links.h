#pragma once
// The model writes transaction links itself. Before an answer reaches the browser, a link
// to the edit page of a transaction the snapshot did not carry is replaced by its label and
// a note naming the id, so a made-up id cannot send the person to an unrelated row.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace assistant {

// Every id of an "[ID:n]" marker in the text.
std::set<std::int64_t> snapshot_transaction_ids(std::string_view snapshot);

struct CheckedAnswer {
  std::string text;
  // The ids of rewritten transaction links, in order of appearance (repeats kept).
  std::vector<std::string> rewritten_ids;
};

// Transaction links to allowed ids stay byte for byte; other transaction links become
// "label (transaction N is not in view — ask about it by date or description)". Any other
// Markdown link stays when it leads within this application (a relative address, or http(s)
// to own_host, the "host[:port]" the page was asked from). A link elsewhere becomes
// "label (address)", so a statement or receipt that talks the model into a link cannot make
// it clickable; a link with another scheme (javascript:, data: ...) is reduced to its label.
CheckedAnswer sanitize_transaction_links(std::string_view answer,
                                         const std::set<std::int64_t>& allowed_ids,
                                         std::string_view own_host = {});

}  // namespace assistant
