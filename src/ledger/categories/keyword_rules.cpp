/*
 * Picks a category for a transaction description by keyword rules, and loads and stores those
 * rules. A KeywordMatcher prepares the keywords of its rules once; match then wraps a description
 * in a Views and tries five passes on it. Each pass runs over all rules before the next begins, so
 * an earlier pass outranks a lower rule id, and id order decides only within a pass. The find
 * functions read the whole rule table on each call, while a KeywordMatcher can be kept for many
 * descriptions.
 */
#include "ledger/categories/keyword_rules.h"

#include <array>
#include <functional>

#include "base/text.h"
#include "db/record_columns.h"
#include "ledger/schema.h"

namespace ledger {

namespace {

using Rule = CategoryMapping;

// Rule ids never repeat: they are the order in which rules are tried.
// A rule is deleted with its category by the category delete, not by the database.
const auto kColumns = db::record_columns<Rule>(
    "category_mapping", db::key("id", &Rule::id, "INTEGER PRIMARY KEY AUTOINCREMENT"),
    db::column("keyword", &Rule::keyword, "VARCHAR(255) NOT NULL"),
    db::column("category_id", &Rule::category_id, "INTEGER NOT NULL REFERENCES category (id)"),
    db::column("payment_method", &Rule::payment_method, "VARCHAR(50)").added_later(11));

std::size_t length(std::string_view text) {
  return base::utf8_length(text);
}

// Each pattern below needs a literal piece ("PURCHASE", "#"): a text without it is spared
// the pattern.
std::optional<std::string> purchase_merchant(const std::string& upper) {
  // The lazy ".*?" stops at the first number sign that has digits and a space after it: "PURCHASE
  // 0412 #123 BLUE CAFE" gives "BLUE CAFE".
  static const base::Regex pattern(R"(PURCHASE.*?#\d+\s+(.*))");
  if (!base::contains(upper, "PURCHASE")) return std::nullopt;
  const auto found = pattern.search(upper);
  if (!found) return std::nullopt;
  return found->group(1);
}

std::optional<std::string> after_store_number(const std::string& upper) {
  static const base::Regex separator(R"(\s+#\d+\s+)");
  if (!base::contains(upper, "#")) return std::nullopt;
  // Only the piece between the first and second store number is used: "SHOP #12 MAIN ST #7 EAST"
  // gives "MAIN ST". A number at the very end has no space after it and splits nothing.
  auto pieces = separator.split(upper);
  if (pieces.size() < 2) return std::nullopt;
  return pieces[1];
}

std::string cleaned(std::string text) {
  static constexpr std::array<std::string_view, 12> prefixes = {
      "POS ", "POS PURCHASE ", "PURCHASE ",   "CARD PURCHASE ", "DEBIT CARD ", "CREDIT CARD ",
      "ACH ", "ONLINE ",       "PAYMENT TO ", "PAYMENT FROM ",  "WEB ",        "CHECK "};
  // Each prefix is tried once, in array order, on what the earlier ones left. "POS PURCHASE
  // BAKERY" loses "POS " and then "PURCHASE ", leaving "BAKERY".
  for (const auto prefix : prefixes) {
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
  }
  // Connectors also work in turn on the remainder: "TRANSFER FROM ACME TO SAVINGS" becomes "ACME
  // TO SAVINGS", then "SAVINGS".
  for (const std::string_view connector : {" AT ", " FROM ", " TO ", " FOR "}) {
    if (const auto at = text.find(connector); at != std::string::npos) {
      text = text.substr(at + connector.size());
    }
  }
  return text;
}

// Keyword and description must both be reduced by this function to be comparable.
std::string letters_and_digits(std::string_view text) {
  static const base::Regex other(R"([^\p{L}\p{N}])");
  return other.replace_literal(text, "");
}

// The text parts the passes look at, each computed once per description and only when a
// pass reaches it (most descriptions match before the costlier parts are needed).
class Views {
 public:
  explicit Views(std::string_view description)
      : original(description), upper(base::to_upper_full(description)) {}

  const std::optional<std::string>& merchant() const {
    if (!merchant_) merchant_ = purchase_merchant(upper);
    return *merchant_;
  }
  const std::optional<std::string>& after_store() const {
    if (!after_store_) after_store_ = after_store_number(upper);
    return *after_store_;
  }
  const std::string& cleaned_text() const {
    if (!cleaned_) cleaned_ = cleaned(upper);
    return *cleaned_;
  }
  const std::string& alnum() const {
    if (!alnum_) alnum_ = letters_and_digits(upper);
    return *alnum_;
  }

  const std::string original;
  const std::string upper;

 private:
  // The outer optional says whether the search was made, the inner one whether it found anything,
  // so a failed search is not repeated.
  mutable std::optional<std::optional<std::string>> merchant_;
  mutable std::optional<std::optional<std::string>> after_store_;
  mutable std::optional<std::string> cleaned_;
  mutable std::optional<std::string> alnum_;
};

using Pass = std::function<bool(const Views&, const KeywordMatcher::Keyword&)>;

const std::array<Pass, 5>& passes() {
  static const std::array<Pass, 5> all = {
      [](const Views& v, const KeywordMatcher::Keyword& k) {
        // No length limit applies here: even a two-letter keyword may match inside the merchant
        // part.
        return v.merchant() && base::contains(*v.merchant(), k.upper);
      },
      [](const Views& v, const KeywordMatcher::Keyword& k) {
        // A whole-word match is also a match of the upper-cased texts, so that cheap test
        // comes first and the pattern only confirms it.
        if (!base::contains(v.upper, k.upper)) return false;
        // Keywords of up to three characters must stand as a word: "GAS" matches "GAS 12" but not
        // "VEGAS" in this pass.
        return k.length > 3 || (k.whole_word && k.whole_word->contains(v.original));
      },
      [](const Views& v, const KeywordMatcher::Keyword& k) {
        // In effect this serves three-character keywords, since a longer one found here is also in
        // the full text and has matched in the pass before.
        return k.length >= 3 && v.after_store() && base::contains(*v.after_store(), k.upper);
      },
      [](const Views& v, const KeywordMatcher::Keyword& k) {
        // Any length is accepted, so a short keyword refused as a whole word gets another chance,
        // but only after every rule has failed the earlier passes.
        return base::contains(v.cleaned_text(), k.upper);
      },
      [](const Views& v, const KeywordMatcher::Keyword& k) {
        // Finds "WAL-MART" in "WAL MART 12", as "WALMART" in "WALMART12". The second length test
        // is needed because reducing shortens: "A&B-C" has five characters but leaves "ABC", and
        // pure punctuation leaves nothing, which would be part of any text.
        return k.length > 3 && length(k.reduced) >= 4 && base::contains(v.alnum(), k.reduced);
      },
  };
  return all;
}

}  // namespace

std::vector<std::string> CategoryMapping::keywords_list() const {
  std::vector<std::string> words;
  std::string_view rest = keyword;
  while (true) {
    const auto comma = rest.find(',');
    // Without a comma, substr takes all that is left, so the last piece needs no code of its own.
    const std::string_view piece = base::trim(rest.substr(0, comma));
    if (!piece.empty()) words.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return words;
}

db::TableDefinition category_mapping_table() {
  return kColumns.table_definition();
}

// The order matters to callers: match and find_duplicate_rule return the first rule that fits.
std::vector<CategoryMapping> CategoryMapping::all(db::Session& session) {
  return kColumns.load(session, "ORDER BY id");
}

std::optional<CategoryMapping> CategoryMapping::find(db::Session& session, std::int64_t id) {
  return kColumns.load_one(session, "WHERE id = ?", id);
}

void CategoryMapping::insert(db::Session& session) {
  kColumns.insert(session, *this);
}

void CategoryMapping::update(db::Session& session) const {
  kColumns.update(session, *this);
}

void CategoryMapping::remove(db::Session& session, std::int64_t id) {
  session.execute("DELETE FROM category_mapping WHERE id = ?", id);
}

KeywordMatcher::KeywordMatcher(std::vector<CategoryMapping> rules) : rules_(std::move(rules)) {
  keywords_.reserve(rules_.size());
  for (const auto& rule : rules_) {
    std::vector<Keyword> prepared;
    for (const auto& keyword : rule.keywords_list()) {
      const std::string upper = base::to_upper_full(keyword);
      prepared.push_back(
          {upper,
           base::Regex::compile("\\b" + base::regex_escape(keyword) + "\\b", {.ignore_case = true}),
           length(keyword), letters_and_digits(upper)});
    }
    // Pushed even when the rule has no usable keyword, because match reads keywords_[i] as
    // belonging to rules_[i].
    keywords_.push_back(std::move(prepared));
  }
}

std::optional<CategoryMapping> KeywordMatcher::match(std::string_view description) const {
  if (description.empty() || rules_.empty()) return std::nullopt;
  const Views views(description);
  // With rule 1 "COFFEE" and rule 2 "BAKERY", "COFFEE PURCHASE #12 BAKERY" goes to rule 2: the
  // first pass sees only "BAKERY".
  for (const auto& pass : passes()) {
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      for (const auto& keyword : keywords_[i]) {
        if (pass(views, keyword)) return rules_[i];
      }
    }
  }
  return std::nullopt;
}

std::optional<CategoryMapping> match_rule(std::string_view description,
                                          const std::vector<CategoryMapping>& rules) {
  if (description.empty() || rules.empty()) return std::nullopt;
  // Copies the rules and compiles their patterns on each call; loops over descriptions should hold
  // one KeywordMatcher.
  return KeywordMatcher(rules).match(description);
}

std::optional<CategoryMapping> find_matching_mapping(db::Session& session,
                                                     std::string_view description) {
  if (description.empty()) return std::nullopt;
  return match_rule(description, CategoryMapping::all(session));
}

std::optional<std::int64_t> find_matching_category(db::Session& session,
                                                   std::string_view description) {
  const auto rule = find_matching_mapping(session, description);
  if (!rule) return std::nullopt;
  return rule->category_id;
}

std::optional<CategoryMapping> find_duplicate_rule(db::Session& session, std::string_view keyword) {
  const auto rules = CategoryMapping::all(session);
  // An exact, case-sensitive match in any rule wins over a piece held by an earlier rule, hence
  // two loops.
  for (const auto& rule : rules) {
    if (rule.keyword == keyword) return rule;
  }
  // The wanted text is not split, so one containing a comma can only be found by the loop above.
  const std::string wanted = base::to_upper_full(keyword);
  for (const auto& rule : rules) {
    for (const auto& piece : rule.keywords_list()) {
      if (base::to_upper_full(piece) == wanted) return rule;
    }
  }
  return std::nullopt;
}

}  // namespace ledger
