#include "base/similarity.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

// The matcher as the textbook states it, for texts without popular characters: the longest
// common block, earliest in `a`, then earliest in `b`, and the same again on either side of it.
int textbook_matches(std::u32string_view a, std::u32string_view b) {
  std::size_t best_i = 0, best_j = 0, best = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (std::size_t j = 0; j < b.size(); ++j) {
      std::size_t size = 0;
      while (i + size < a.size() && j + size < b.size() && a[i + size] == b[j + size]) ++size;
      if (size > best) std::tie(best_i, best_j, best) = std::tuple(i, j, size);
    }
  }
  if (best == 0) return 0;
  return static_cast<int>(best) + textbook_matches(a.substr(0, best_i), b.substr(0, best_j)) +
         textbook_matches(a.substr(best_i + best), b.substr(best_j + best));
}

TEST(SimilarityRatio, MatchesTheStandardSequenceMatcher) {
  const std::string long_b = std::string(150, 'a') + "bcd" + std::string(60, 'a');
  const std::string popular_b = std::string(250, 'b') + "aaaa";
  const struct {
    std::string a;
    std::string b;
    double expected;
  } cases[] = {
      {"abcd", "bcde", 0.75},
      {"", "", 1.0},
      {"abc", "", 0.0},
      {"", "abc", 0.0},
      {"description", "notes", 0.25},
      {"date", "date posted", 8.0 / 15.0},
      {"Amount", "amount", 10.0 / 12.0},  // letter case counts
      {"straße", "STRASSE", 0.0},
      {"débit", "debit", 0.8},  // compared by code point, not byte
      {"AMAZON MKTPLACE PMTS", "AMAZON.COM*MK1234", 16.0 / 37.0},
      {"abxcd", "abcd", 8.0 / 9.0},
      {"qabxcd", "abycdf", 8.0 / 12.0},
      {"private Thread", "Thread private", 0.5},
      // Argument order matters: the first longest block decides what is left to match.
      {"tide", "diet", 0.25},
      {"diet", "tide", 0.5},
      // A "b" of 200+ characters: its popular characters start no block.
      {"xbcdxaaa", long_b, 6.0 / 221.0},
      {long_b, "xbcdxaaa", 6.0 / 221.0},
      {"aaaabbbbbbbbbb", popular_b, 0.0},
      {popular_b, "aaaabbbbbbbbbb", 20.0 / 268.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(similarity_ratio(c.a, c.b), c.expected, 1e-12)
        << c.a.substr(0, 30) << " | " << c.b.substr(0, 30);
    // The bounded form gives the same ratio at its own value and nothing just above it.
    const SimilarityText a(c.a);
    const SimilarityText b(c.b);
    const double ratio = similarity_ratio(c.a, c.b);
    EXPECT_EQ(similarity_at_least(a, b, ratio), ratio) << c.a.substr(0, 30);
    EXPECT_EQ(similarity_at_least(a, b, ratio + 1e-9), std::nullopt) << c.a.substr(0, 30);
  }
}

// Random texts of few letters, so that blocks tie and repeat, and of more letters, so that
// ranges are left holding single characters, on both sides of the length up to which texts are
// matched on bit masks: the ratio is the textbook matcher's, in either order.
TEST(SimilarityRatio, MatchesTheTextbookMatcherOnManyTies) {
  std::mt19937 random(7);
  const std::vector<std::vector<std::string>> alphabets = {
      {"a", "b", "c", " "},  // one byte each, the way most descriptions are compared
      {"a", "b", "c", "é", " "},
      {"a", "b", "c", "d", "e", "f", "g", "h", "1", "2", "3", " ", "#", "é"}};
  const std::size_t sizes[] = {0, 1, 2, 5, 13, 31, 63, 64, 65, 90};
  for (const auto& letters : alphabets) {
    const auto text = [&](std::size_t size) {
      std::string made;
      for (std::size_t i = 0; i < size; ++i) made += letters[random() % letters.size()];
      return made;
    };
    for (int round = 0; round < 40; ++round) {
      for (const std::size_t a_size : sizes) {
        const std::string a = text(a_size);
        const std::string b = text(sizes[random() % std::size(sizes)]);
        const std::u32string a_points = code_points(a);
        const std::u32string b_points = code_points(b);
        const std::size_t total = a_points.size() + b_points.size();
        EXPECT_EQ(similarity_ratio(a, b),
                  ratio_of_matches(textbook_matches(a_points, b_points), total))
            << a << " | " << b;
        EXPECT_EQ(matches_at_least(SimilarityText(b), SimilarityText(a), 0.0),
                  textbook_matches(b_points, a_points))
            << b << " | " << a;
      }
    }
  }
}

}  // namespace
}  // namespace base
