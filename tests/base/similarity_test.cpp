#include "base/similarity.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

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

}  // namespace
}  // namespace base
