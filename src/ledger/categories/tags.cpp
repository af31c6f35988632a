/*
 * Learns which tags go with which words of a description, and ranks tags for a new description.
 * extract_keywords feeds both sides: learn_from_transaction counts each keyword with the added
 * tag, and get_suggested_tags_for_description looks the same keywords up again. Changing how
 * keywords are cut therefore leaves pairs already stored under the old form unused. Scores
 * collects points from learned pairs, category and type, and is ranked last.
 */
#include "ledger/categories/tags.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "base/clock.h"
#include "base/log.h"
#include "base/text.h"
#include "core/records/category.h"

namespace ledger {

namespace {

// Entries must be lower case, because the description is lowered before the lookup. Only single
// words are tested against them, not merchant phrases.
const std::set<std::string, std::less<>>& stop_words() {
  static const std::set<std::string, std::less<>> words = {
      "a",         "an",        "at",         "by",         "ck",         "in",         "is",
      "of",        "on",        "to",         "us",         "ach",        "and",        "apr",
      "atm",       "aug",       "com",        "dec",        "dep",        "feb",        "fee",
      "for",       "inc",       "jan",        "jul",        "jun",        "llc",        "mar",
      "may",       "net",       "nov",        "oct",        "org",        "pmt",        "pos",
      "sep",       "the",       "usa",        "usd",        "was",        "web",        "www",
      "auto",      "bank",      "card",       "corp",       "from",       "http",       "inst",
      "sale",      "shop",      "site",       "with",       "xfer",       "cents",      "check",
      "debit",     "https",     "store",      "amount",     "charge",     "credit",     "dollar",
      "mobile",    "online",    "refund",     "banking",    "company",    "deposit",    "dollars",
      "instant",   "payment",   "service",    "website",    "purchase",   "services",   "transfer",
      "automatic", "recurring", "adjustment", "correction", "withdrawal", "transaction"};
  return words;
}

// The whole word must be digits: "2024" is dropped, "7eleven" stays.
bool digits_only(std::string_view word) {
  static const base::Regex digits(R"(\d+)");
  return digits.full_match(word).has_value();
}

// Needs the lowered text with its punctuation, since a phrase ends at the first character outside
// a-z, 0-9 and space. "acme corp purchase at blue cafe, paris" gives "blue cafe" and "acme corp".
std::vector<std::string> merchant_phrases(const std::string& lowered) {
  static const base::Regex after_connector(R"((?:at|from)\s+([a-z0-9\s]+))");
  static const base::Regex before_verb(R"(^([a-z0-9\s]+)\s+(?:purchase|payment|charge))");
  std::vector<std::string> phrases;
  for (const auto* pattern : {&after_connector, &before_verb}) {
    if (const auto found = pattern->search(lowered)) {
      phrases.emplace_back(base::trim(found->group(1)));
    }
  }
  return phrases;
}

std::string type_tag(std::string_view type) {
  // Split by code point, so that a first letter of several bytes stays whole. "INCOME" and
  // "income" both give "#Income".
  const std::u32string points = base::code_points(type);
  if (points.empty()) return "#";
  return "#" + base::to_upper_full(base::from_code_points(points.substr(0, 1))) +
         base::to_lower(base::from_code_points(points.substr(1)));
}

// Scores kept in the order tags first got one, so a stable sort breaks ties.
class Scores {
 public:
  void add(const std::string& tag, std::int64_t points) { slot(tag) += points; }
  // Gives a starting value only to a tag with no entry yet; one that already has points keeps
  // them, even if they are fewer.
  void set_if_missing(const std::string& tag, std::int64_t points) {
    if (!index_.contains(tag)) slot(tag) = points;
  }
  // Call it last: sorting moves the entries and leaves the positions in index_ stale.
  std::vector<std::string> ranked() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> tags;
    for (const auto& entry : entries_) tags.push_back(entry.first);
    return tags;
  }

 private:
  // The reference holds only until the next call, as a new entry may move the vector's storage.
  std::int64_t& slot(const std::string& tag) {
    auto [found, inserted] = index_.try_emplace(tag, entries_.size());
    if (inserted) entries_.emplace_back(tag, 0);
    return entries_[found->second].second;
  }
  std::map<std::string, std::size_t> index_;
  std::vector<std::pair<std::string, std::int64_t>> entries_;
};

using Pairs = std::vector<std::pair<std::string, std::int64_t>>;

// A keyword with no pairs is cached as an empty list, so each keyword is queried once although
// scoring reads it twice. Map entries do not move, so returned references survive later
// insertions.
const Pairs& learned_for(db::Session& session, std::map<std::string, Pairs>& cache,
                         const std::string& keyword) {
  auto [found, inserted] = cache.try_emplace(keyword);
  if (inserted) {
    db::Statement rows = session.query(
        "SELECT tag, count FROM learned_tag_association WHERE keyword = ? ORDER BY id", keyword);
    while (rows.step()) found->second.emplace_back(rows.get_text(0), rows.get_int(1));
  }
  return found->second;
}

// Requires at least five characters. The three named words are also stop words, so they can only
// arrive here as a phrase.
bool is_merchant_keyword(const std::string& keyword) {
  return base::utf8_length(keyword) > 4 && keyword != "purchase" && keyword != "payment" &&
         keyword != "transaction";
}

}  // namespace

std::vector<std::string> extract_keywords(std::string_view description) {
  static const base::Regex punctuation(R"([^\w\s])");
  const std::string lowered = base::to_lower(description);
  std::vector<std::string> keywords;
  // Punctuation becomes a space, not nothing, so "blue-cafe" yields two words.
  for (auto& word : base::split_whitespace(punctuation.replace_literal(lowered, " "))) {
    if (stop_words().contains(word) || base::utf8_length(word) <= 2 || digits_only(word)) continue;
    keywords.push_back(std::move(word));
  }
  for (auto& phrase : merchant_phrases(lowered)) {
    // Only phrases are checked for repeats. A word occurring twice is returned twice, and so
    // counts twice in learning and in scoring.
    if (!phrase.empty() && std::find(keywords.begin(), keywords.end(), phrase) == keywords.end()) {
      keywords.push_back(std::move(phrase));
    }
  }
  return keywords;
}

void learn_from_transaction(db::Session& session, const core::Transaction& transaction,
                            std::string_view added_tag) {
  if (!transaction.description || transaction.description->empty() || added_tag.empty()) return;
  const std::string tag = core::with_hash(added_tag);
  const auto now = base::Clock::now_utc();
  for (const auto& keyword : extract_keywords(*transaction.description)) {
    // The try is inside the loop so that the remaining keywords are still learned after one fails.
    try {
      const auto changed = session.execute(
          "UPDATE learned_tag_association SET count = COALESCE(count, 0) + 1, last_used = ? "
          "WHERE keyword = ? AND tag = ?",
          now, keyword, tag);
      // No row updated means the pair is new: it starts at 1, and the next time the update makes
      // it 2.
      if (changed == 0) {
        session.execute(
            "INSERT INTO learned_tag_association (keyword, tag, count, last_used) "
            "VALUES (?, ?, 1, ?)",
            keyword, tag, now);
      }
    } catch (const std::exception& error) {
      base::log::error(std::string("Error learning tag association: ") + error.what());
    }
  }
}

void learn_after_change(db::Database& database, const core::Transaction& transaction,
                        std::vector<std::string> added_tags) {
  if (added_tags.empty()) return;
  // Transaction and tags are captured by value, because the function may run after the caller's
  // own objects are gone.
  db::run_after_unit(database, [transaction, tags = std::move(added_tags)](db::Session& own) {
    for (const auto& tag : tags) learn_from_transaction(own, transaction, tag);
  });
}

std::vector<std::string> get_suggested_tags_for_description(
    db::Session& session, std::string_view description, std::optional<std::int64_t> category_id,
    std::optional<std::string> transaction_type) {
  if (description.empty()) return {};
  const auto keywords = extract_keywords(description);
  std::map<std::string, Pairs> cache;
  Scores scores;
  // Longer keywords score here and again in the next loop: with a count of 3, "bakery" gives 10 *
  // 3 + 3 = 33 points, while "cafe" gives 3.
  for (const auto& keyword : keywords) {
    if (!is_merchant_keyword(keyword)) continue;
    for (const auto& [tag, count] : learned_for(session, cache, keyword))
      scores.add(tag, 10 * count);
  }
  for (const auto& keyword : keywords) {
    for (const auto& [tag, count] : learned_for(session, cache, keyword)) scores.add(tag, count);
  }
  if (category_id) {
    if (const auto category = core::Category::find(session, *category_id)) {
      std::string name = category->name;
      std::erase(name, ' ');
      // "Eating Out" suggests "#EatingOut" with 100 points, unless learned pairs have already
      // scored that tag. An unknown category id adds nothing.
      scores.set_if_missing("#" + name, 100);
      db::Statement rows = session.query(
          "SELECT tags FROM \"transaction\" WHERE category_id = ? AND tags IS NOT NULL AND "
          "tags != '' ORDER BY id",
          *category_id);
      while (rows.step()) {
        // Each earlier use in the category adds 5, so a tag used 21 times reaches 105 and passes a
        // fresh category tag.
        for (const auto& tag : core::split_tags(rows.get_text(0))) scores.add(tag, 5);
      }
    }
  }
  if (transaction_type && !transaction_type->empty()) {
    // Comes after the category's history, so a type tag already scored there keeps those points
    // instead of getting 50.
    scores.set_if_missing(type_tag(*transaction_type), 50);
  }
  return scores.ranked();
}

void move_learned_pairs(db::Session& session, const std::string& source,
                        const std::string& target) {
  if (source == target) return;  // folding a tag into itself would drop its pairs
  // The three statements depend on their order. With source pairs cafe 3 and bakery 2 and target
  // pair cafe 4, this one raises the target's cafe to 7.
  session.execute(
      "UPDATE learned_tag_association AS t SET count = COALESCE(t.count, 0) + COALESCE(s.count, "
      "0) FROM learned_tag_association AS s WHERE t.tag = ? AND s.tag = ? AND s.keyword = "
      "t.keyword",
      target, source);
  // Removes the source's cafe pair, now counted in the target. Left in place, it would become a
  // second cafe row for the target below.
  session.execute(
      "DELETE FROM learned_tag_association WHERE tag = ? AND keyword IN (SELECT keyword FROM "
      "learned_tag_association WHERE tag = ?)",
      source, target);
  // What remains has no counterpart, so bakery 2 simply changes its tag.
  session.execute("UPDATE learned_tag_association SET tag = ? WHERE tag = ?", target, source);
}

}  // namespace ledger
