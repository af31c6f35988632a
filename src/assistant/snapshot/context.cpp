/*
 * Works out the figures that several snapshot sections share, each on first request, and holds
 * them in optionals for the life of one Context. Year groups come from the kept sums when these
 * are exact, otherwise from the rows themselves. Month groups are read once for the whole span,
 * and months() then totals any run of months out of them. read_sums has to run before `kept_` is
 * consulted, which kept_spending sees to. Nothing is locked, so a Context belongs to a single
 * build.
 */
#include "assistant/snapshot/context.h"

#include <algorithm>

#include "core/records/ledger_sums.h"
#include "db/schema.h"

namespace assistant::snapshot {

std::string indexed_by(db::Session& session, std::string_view index) {
  return db::index_exists(session, index) ? "INDEXED BY " + std::string(index) : "";
}

// Returns null when the name is absent. The pointer goes into `categories`, so adding an entry
// later may leave it dangling.
const CategoryEntry* PeriodTotals::find(std::string_view name) const {
  for (const CategoryEntry& entry : categories) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Finds the entry or appends an empty one; the reference holds until the next append.
CategoryEntry& PeriodTotals::entry(std::string_view name) {
  for (CategoryEntry& entry : categories) {
    if (entry.name == name) return entry;
  }
  categories.push_back({std::string(name)});
  return categories.back();
}

// Null means the child has no parent, since the join in tree() yields only linked categories.
// Should two children share a name, the one with the lower id is found first.
const std::string* CategoryTree::parent_of(std::string_view child) const {
  for (const Link& link : links) {
    if (link.child == child) return &link.parent;
  }
  return nullptr;
}

Context::Context(db::Session& session, const base::Date& today, Money money, const core::User* user,
                 std::filesystem::path guide_file)
    : session(session),
      today(today),
      money(std::move(money)),
      user(user),
      guide_file(std::move(guide_file)) {}

base::Date Context::month_start() const {
  return today.year() / today.month() / 1;
}
base::Date Context::prior_month_start() const {
  return base::add_months(month_start(), -1);
}
base::Date Context::prior_month_end() const {
  return base::add_days(month_start(), -1);
}

const CategoryTree& Context::tree() {
  if (!tree_) {
    CategoryTree tree;
    db::Statement rows = session.query(
        "SELECT c.name, p.name FROM category c JOIN category p ON p.id = c.parent_category_id "
        "ORDER BY c.id");
    while (rows.step()) tree.links.push_back({rows.get_text(0), rows.get_text(1)});
    tree_ = std::move(tree);
  }
  return *tree_;
}

// In March five months back is 1 October, earlier than 1 January, so October wins. In August it is
// 1 March, so January wins and the year to date stays within the span.
base::Date Context::months_start() const {
  const base::Date history_start = base::add_months(month_start(), -5);
  const base::Date january = today.year() / std::chrono::January / 1;
  return std::min(history_start, january);
}

void Context::read_sums() {
  if (sums_read_) return;
  sums_read_ = true;
  // On this path `kept_` stays empty, which makes kept_spending() answer false.
  if (!kept_sums_exact(session)) {
    year_groups_ = read_year_groups_from_rows(session);
    return;
  }
  kept_ = KeptScan::read(session, core::month_key(months_start()),
                         core::month_key(base::add_months(month_start(), 1)));
  // A copy, because the month groups may still read from `kept_` afterwards.
  year_groups_ = kept_->years;
}

bool Context::kept_spending() {
  if (!kept_spending_) {
    read_sums();
    kept_spending_ = kept_ && kept_->split_rows_have_shares(session);
  }
  return *kept_spending_;
}

// The first call reads the full span whatever range it asks for; later calls only total what is
// held. A null pointer tells the reader that the kept sums may not be used.
PeriodTotals Context::months(const base::Date& first, const base::Date& last) {
  if (!months_) {
    months_ =
        MonthGroups::read(session, months_start(), today, kept_spending() ? &*kept_ : nullptr);
  }
  return months_->totals(tree(), first, last);
}

const PeriodTotals& Context::current_month() {
  if (!current_month_) current_month_ = months(month_start(), today);
  return *current_month_;
}

const PeriodTotals& Context::prior_month() {
  if (!prior_month_) prior_month_ = months(prior_month_start(), prior_month_end());
  return *prior_month_;
}

const std::vector<YearGroup>& Context::year_groups() {
  read_sums();
  return *year_groups_;
}

}  // namespace assistant::snapshot
