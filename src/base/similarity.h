#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Ratcliff/Obershelp similarity of two UTF-8 texts, compared by code point and letter case:
// 2 * M / (len(a) + len(b)), where M counts the characters of the matching blocks found by
// taking the longest common block (earliest in `a`, then earliest in `b` on ties) and
// repeating on both sides of it. Like the standard sequence matcher, characters that make
// up more than 1% (+1) of a `b` of 200 or more characters do not start a block.
// Two empty texts give 1.0. The order of the arguments matters.
double similarity_ratio(std::string_view a, std::string_view b);

// A text decoded once for many comparisons: its code points and, for a text of more than
// kShortText characters, the same sorted and where each character that may start a block stands
// (by character, then position). A shorter one whose characters all lie below 256 (most
// descriptions) has them as bytes: two of those are compared many characters at a time.
class SimilarityText {
 public:
  static constexpr std::size_t kShortText = 64;

  struct Place {
    char32_t character = 0;
    int position = 0;
    auto operator<=>(const Place&) const = default;
  };

  SimilarityText() = default;
  explicit SimilarityText(std::string_view text);

  std::size_t size() const { return points_.size(); }
  const std::u32string& code_points() const { return points_; }
  // A long text's; empty for a short one.
  const std::u32string& sorted() const { return sorted_; }
  const std::vector<Place>& places() const { return places_; }
  // A short text's characters as bytes padded with zeros to kShortText, when all are below 256.
  const unsigned char* bytes() const { return in_bytes_ ? bytes_.data() : nullptr; }

 private:
  // First, so that comparing two such texts reads little more than one line of memory each.
  alignas(16) std::array<unsigned char, kShortText> bytes_{};
  bool in_bytes_ = false;
  std::u32string points_;
  std::u32string sorted_;
  std::vector<Place> places_;
};

// similarity_ratio(a, b) when it is at least `threshold`, else nothing. The matcher's own
// cheap upper bounds come first (the shorter length, then the characters both texts hold,
// counted with repeats), so most pairs far apart never reach the full ratio.
std::optional<double> similarity_at_least(const SimilarityText& a, const SimilarityText& b,
                                          double threshold);
// The same in parts, for a caller that keeps many outcomes: how many characters the matching
// blocks hold when the ratio is at least `threshold`, and the ratio of that many matches between
// two texts of `total` characters together (similarity_ratio's own arithmetic).
std::optional<int> matches_at_least(const SimilarityText& a, const SimilarityText& b,
                                    double threshold);
inline double ratio_of_matches(int matches, std::size_t total) {
  return total == 0 ? 1.0 : 2.0 * matches / static_cast<double>(total);
}

}  // namespace base
