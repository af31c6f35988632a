#include "statements/column_synonyms.h"

#include <array>
#include <cctype>
#include <limits>

#include "base/similarity.h"
#include "base/text.h"

namespace statements {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view kDate[] = {"processed date", "transaction date", "trans date",
                                      "posting date",   "posted date",      "effective date",
                                      "value date",     "post date",        "settlement date",
                                      "trade date",     "entry date",       "date"};
constexpr std::string_view kDescription[] = {"extended description",
                                             "transaction description",
                                             "trans desc",
                                             "description",
                                             "desc",
                                             "memo",
                                             "merchant",
                                             "payee",
                                             "details",
                                             "narrative",
                                             "particulars"};
constexpr std::string_view kAmount[] = {"transaction amount",
                                        "trans amount",
                                        "net amount",
                                        "amount",
                                        "value",
                                        "sum",
                                        "total",
                                        "payment"};
constexpr std::string_view kDebit[] = {"debit amount", "amount debit", "debit",     "debits",
                                       "withdrawal",   "withdrawals",  "money out", "paid out"};
constexpr std::string_view kCredit[] = {"credit amount", "amount credit", "credit",   "credits",
                                        "deposit",       "deposits",      "money in", "received"};
constexpr std::string_view kType[] = {
    "credit or debit", "debit or credit", "transaction type", "trans type",
    "dr/cr",           "dr cr",           "debit/credit",     "type",
    "direction",       "af bij",          "af/bij",           "d/k"};
constexpr std::string_view kCheckNumber[] = {
    "check number",     "check no", "check #", "cheque number", "cheque no",
    "reference number", "ref no",   "check",   "cheque",        "ref"};
constexpr std::string_view kCategory[] = {"category", "categories", "classification", "group"};
constexpr std::string_view kBalance[] = {"running balance", "available balance", "ledger balance",
                                         "account balance", "current balance",   "balance"};
constexpr std::string_view kAccount[] = {"account name", "account", "account number", "acct",
                                         "acct no"};

constexpr std::string_view kDescriptionBars[] = {"account", "acct",   "balance",
                                                 "check",   "cheque", "type"};
constexpr std::string_view kAmountBars[] = {"account", "balance"};
constexpr std::string_view kDateBars[] = {"account"};

struct KindInfo {
  ColumnKind kind;
  std::string_view key;
  Words synonyms;
  Words exclusions;
};

constexpr std::array<KindInfo, 10> kKinds = {{
    {ColumnKind::Date, "date", kDate, kDateBars},
    {ColumnKind::Description, "description", kDescription, kDescriptionBars},
    {ColumnKind::Amount, "amount", kAmount, kAmountBars},
    {ColumnKind::Debit, "debit", kDebit, {}},
    {ColumnKind::Credit, "credit", kCredit, {}},
    {ColumnKind::Type, "type", kType, {}},
    {ColumnKind::CheckNumber, "check_number", kCheckNumber, {}},
    {ColumnKind::Category, "category", kCategory, {}},
    {ColumnKind::Balance, "balance", kBalance, {}},
    {ColumnKind::Account, "account", kAccount, {}},
}};

// Auto-detection visits the kinds in this order, not the table's.
constexpr std::array<ColumnKind, 10> kDetectionOrder = {
    ColumnKind::Date,    ColumnKind::Type,        ColumnKind::Debit,       ColumnKind::Credit,
    ColumnKind::Amount,  ColumnKind::Description, ColumnKind::CheckNumber, ColumnKind::Balance,
    ColumnKind::Account, ColumnKind::Category};

const KindInfo& info(ColumnKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

bool is_multi_word(std::string_view synonym) {
  return base::contains(synonym, " ");
}

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) != 0;
}

bool holds_as_word(std::string_view text, std::string_view word) {
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_word_byte(text[at - 1])) &&
        (end == text.size() || !is_word_byte(text[end])))
      return true;
  }
  return false;
}

// The best synonym position that matches the normalised header, or none.
std::optional<std::size_t> synonym_priority(std::string_view header, ColumnKind kind) {
  const Words synonyms = column_synonyms(kind);
  for (std::size_t i = 0; i < synonyms.size(); ++i) {
    if (header == synonyms[i] ||
        (is_multi_word(synonyms[i]) && base::contains(header, synonyms[i]))) {
      return i;
    }
  }
  return std::nullopt;
}

double match_score(std::string_view target, std::string_view header) {
  double score = base::similarity_ratio(target, header);
  // An empty text sits inside every text, so it earns no containment bonus.
  const bool both_present = !target.empty() && !header.empty();
  if (both_present && (base::contains(target, header) || base::contains(header, target)) &&
      score < 0.8) {
    score = 0.8;
  }
  return score;
}

std::optional<ColumnMatch> synonym_match(const std::vector<std::string>& columns,
                                         const std::vector<std::string>& normalized,
                                         ColumnKind kind) {
  const Words synonyms = column_synonyms(kind);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string& header = normalized[i];
    if (is_excluded(header, kind)) continue;
    for (const auto synonym : synonyms) {
      if (header == synonym) return ColumnMatch{columns[i], 0.95};
    }
    for (const auto synonym : synonyms) {
      if (is_multi_word(synonym) && base::contains(header, synonym))
        return ColumnMatch{columns[i], 0.9};
    }
  }
  return std::nullopt;
}

std::vector<std::string> normalize_all(const std::vector<std::string>& columns) {
  std::vector<std::string> normalized;
  normalized.reserve(columns.size());
  for (const auto& column : columns) normalized.push_back(normalize_column_name(column));
  return normalized;
}

}  // namespace

std::string_view to_string(ColumnKind kind) {
  return info(kind).key;
}

std::optional<ColumnKind> column_kind_from_key(std::string_view key) {
  for (const auto& kind : kKinds) {
    if (kind.key == key) return kind.kind;
  }
  return std::nullopt;
}

std::span<const std::string_view> column_synonyms(ColumnKind kind) {
  return info(kind).synonyms;
}

std::span<const std::string_view> column_exclusions(ColumnKind kind) {
  return info(kind).exclusions;
}

std::string normalize_column_name(std::string_view name) {
  return std::string(base::trim(base::to_lower(name)));
}

bool is_excluded(std::string_view normalized_name, ColumnKind kind) {
  for (const auto word : column_exclusions(kind)) {
    if (base::contains(normalized_name, word)) return true;
  }
  return false;
}

bool names_a_column(std::string_view header) {
  const std::string normalized = normalize_column_name(header);
  if (normalized.empty()) return false;
  for (const auto& kind : kKinds) {
    for (const auto synonym : kind.synonyms) {
      if (holds_as_word(normalized, synonym)) return true;
    }
  }
  return false;
}

std::map<ColumnKind, std::string> auto_detect_columns(const std::vector<std::string>& columns) {
  const std::vector<std::string> normalized = normalize_all(columns);
  std::vector<bool> taken(columns.size(), false);
  std::map<ColumnKind, std::string> detected;
  for (const ColumnKind kind : kDetectionOrder) {
    std::optional<std::size_t> winner;
    std::size_t winner_priority = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (taken[i] || is_excluded(normalized[i], kind)) continue;
      const auto priority = synonym_priority(normalized[i], kind);
      if (priority && *priority < winner_priority) {
        winner = i;
        winner_priority = *priority;
      }
    }
    if (winner) {
      taken[*winner] = true;
      detected.emplace(kind, columns[*winner]);
    }
  }
  return detected;
}

ColumnMatch find_column_match(std::string_view target_column,
                              const std::vector<std::string>& available_columns,
                              std::optional<ColumnKind> column_type) {
  const std::string target = normalize_column_name(target_column);
  if (target_column.empty()) return {};
  const std::vector<std::string> normalized = normalize_all(available_columns);
  for (std::size_t i = 0; i < available_columns.size(); ++i) {
    if (normalized[i] == target) return {available_columns[i], 1.0};
  }
  if (column_type) {
    if (auto match = synonym_match(available_columns, normalized, *column_type)) return *match;
  }
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t i = 0; i < available_columns.size(); ++i) {
    if (column_type && is_excluded(normalized[i], *column_type)) continue;
    const double score = match_score(target, normalized[i]);
    if (!best || score > best_score) {
      best = i;
      best_score = score;
    }
  }
  if (!best || best_score < 0.6) return {};
  return {available_columns[*best], best_score};
}

}  // namespace statements
