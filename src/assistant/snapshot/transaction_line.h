#pragma once
// The transaction line of the snapshot's lists: the "[ID:n]" marker the link checker and the
// proposals rely on, date, description, signed amount, category text and annotations.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assistant/snapshot/context.h"
#include "base/decimal.h"

namespace assistant::snapshot {

inline constexpr std::size_t NOTE_CHARS = 200;

struct ListedTransaction {
  std::int64_t id = 0;
  std::string date;  // "YYYY-MM-DD"
  std::string description;
  base::Decimal amount;
  std::string transaction_type;
  std::optional<std::string> category;
  std::string tags;
  std::string notes;
  bool is_split = false;
};

// The columns ListedTransaction reads, for "SELECT <columns> FROM "transaction" t LEFT JOIN
// category c ON c.id = t.category_id ...". The private information is never among them.
const std::string& listed_columns();
ListedTransaction read_listed(const db::Statement& row);

// "Split: Groceries $60.00, Household $30.00" for split rows that have shares, else the
// category name or "Uncategorized"; shares of all the rows read in one query.
std::vector<std::string> category_texts(db::Session& session, const Money& money,
                                        std::span<const ListedTransaction> rows);
std::string own_category_text(const ListedTransaction& row);

// Two blanks, the marker, date, description, sign and amount, the category text in
// parentheses, and the tag and note suffixes when asked for.
std::string transaction_line(const ListedTransaction& row, const Money& money,
                             std::string_view category_text, bool annotations);

}  // namespace assistant::snapshot
