/*
 * Turns ledger rows into the text lines of the snapshot's lists. A caller selects the shared
 * column list, reads each result row into a struct, gets the category texts for the whole batch,
 * and then formats line by line. The column list and the reader are tied by position, so they must
 * change together.
 */
#include "assistant/snapshot/transaction_line.h"

#include <map>

#include "base/text.h"

namespace assistant::snapshot {

// Built on the first call and kept for the program's life, so the returned reference stays valid.
// COALESCE fills the nullable texts and the split mark; the category name stays nullable so that a
// missing category can be told apart.
const std::string& listed_columns() {
  static const std::string columns =
      "t.id, substr(t.date, 1, 10), COALESCE(t.description, ''), t.amount, t.transaction_type, "
      "c.name, COALESCE(t.tags, ''), COALESCE(t.notes, ''), COALESCE(t.is_split, 0)";
  return columns;
}

ListedTransaction read_listed(const db::Statement& row) {
  ListedTransaction listed;
  listed.id = row.get_int(0);
  listed.date = row.get_text(1);
  listed.description = row.get_text(2);
  listed.amount = row.get_money(3);
  listed.transaction_type = row.get_text(4);
  listed.category = row.get_optional_text(5);
  listed.tags = row.get_text(6);
  listed.notes = row.get_text(7);
  listed.is_split = row.get_bool(8);
  return listed;
}

std::string own_category_text(const ListedTransaction& row) {
  return row.category.value_or("Uncategorized");
}

// Returns one text per row, in the order of the rows, so callers can pair them by index.
std::vector<std::string> category_texts(db::Session& session, const Money& money,
                                        std::span<const ListedTransaction> rows) {
  std::vector<std::int64_t> split_ids;
  for (const ListedTransaction& row : rows) {
    if (row.is_split) split_ids.push_back(row.id);
  }
  std::map<std::int64_t, std::string> shares;
  if (!split_ids.empty()) {
    // The ids travel as one JSON array in a single parameter, so the SQL stays the same for any
    // number of rows. The inner join drops shares whose category is missing.
    db::Statement share_rows = session.query(
        "SELECT s.transaction_id, c.name, s.amount FROM transaction_splits s "
        "JOIN category c ON c.id = s.category_id "
        "WHERE s.transaction_id IN (SELECT value FROM json_each(?)) ORDER BY s.transaction_id, "
        "s.id",
        db::id_list(split_ids));
    while (share_rows.step()) {
      // The first share of a transaction creates an empty string here, which is how the next line
      // knows to write the prefix instead of a comma.
      std::string& text = shares[share_rows.get_int(0)];
      text += text.empty() ? "Split: " : ", ";
      text += share_rows.get_text(1) + " " + money(share_rows.get_money(2));
    }
  }
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const ListedTransaction& row : rows) {
    // A split row with no shares found falls back to its own category, like an unsplit one.
    const auto split = row.is_split ? shares.find(row.id) : shares.end();
    texts.push_back(split != shares.end() ? split->second : own_category_text(row));
  }
  return texts;
}

std::string transaction_line(const ListedTransaction& row, const Money& money,
                             std::string_view category_text, bool annotations) {
  // The sign comes from the type, not from the stored amount, which is printed as an absolute
  // value.
  const std::string sign = row.transaction_type == "income" ? "+" : "-";
  std::string line = "  [ID:" + std::to_string(row.id) + "] " + row.date + ": " + row.description +
                     " " + sign + money(row.amount.abs()) + " (" + std::string(category_text) + ")";
  if (!annotations) return line;
  if (!row.tags.empty()) line += " [Tags: " + row.tags + "]";
  if (!row.notes.empty()) {
    // Counted and cut in UTF-8 characters, not bytes, so no character is split: a note of 200 is
    // shown whole, one of 201 loses its last character and gains the marker.
    if (base::utf8_length(row.notes) > NOTE_CHARS) {
      line += " [Notes: " + std::string(base::utf8_prefix(row.notes, NOTE_CHARS)) + "…(truncated)]";
    } else {
      line += " [Notes: " + row.notes + "]";
    }
  }
  return line;
}

}  // namespace assistant::snapshot
