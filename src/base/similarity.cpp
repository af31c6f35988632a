#include "base/similarity.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

struct Block {
  int i = 0;
  int j = 0;
  int size = 0;
};

// One thread's buffers, kept from one comparison to the next so a ratio allocates nothing
// once they have grown. Both length rows are all zeros between comparisons.
struct Scratch {
  std::vector<int> j2len;
  std::vector<int> new_j2len;
  std::vector<int> touched;
  std::vector<int> new_touched;
  std::vector<std::array<int, 4>> queue;  // ranges of a and b still to match
};

class Matcher {
 public:
  Matcher(std::u32string_view a, const SimilarityText& b, Scratch& scratch)
      : a_(a), b_(b.code_points()), places_(b.places()), s_(scratch) {
    if (s_.j2len.size() < b_.size() + 1) {
      s_.j2len.resize(b_.size() + 1, 0);
      s_.new_j2len.resize(b_.size() + 1, 0);
    }
  }

  int matching_characters() {
    int total = 0;
    auto& queue = s_.queue;
    queue.assign(1, {0, int(a_.size()), 0, int(b_.size())});
    while (!queue.empty()) {
      const auto [alo, ahi, blo, bhi] = queue.back();
      queue.pop_back();
      const Block block = longest_match(alo, ahi, blo, bhi);
      if (block.size == 0) continue;
      total += block.size;
      if (alo < block.i && blo < block.j) queue.push_back({alo, block.i, blo, block.j});
      if (block.i + block.size < ahi && block.j + block.size < bhi) {
        queue.push_back({block.i + block.size, ahi, block.j + block.size, bhi});
      }
    }
    return total;
  }

 private:
  Block longest_match(int alo, int ahi, int blo, int bhi) {
    Block best{alo, blo, 0};
    auto& j2len = s_.j2len;  // indexed by j + 1 of the previous row
    auto& new_j2len = s_.new_j2len;
    auto& touched = s_.touched;
    auto& new_touched = s_.new_touched;
    touched.clear();
    new_touched.clear();
    for (int i = alo; i < ahi; ++i) {
      const char32_t c = a_[i];
      for (auto place =
               std::lower_bound(places_.begin(), places_.end(), SimilarityText::Place{c, blo});
           place != places_.end() && place->character == c && place->position < bhi; ++place) {
        const int j = place->position;
        const int k = j2len[j] + 1;
        new_j2len[j + 1] = k;
        new_touched.push_back(j + 1);
        if (k > best.size) best = Block{i - k + 1, j - k + 1, k};
      }
      for (const int t : touched) j2len[t] = 0;
      std::swap(j2len, new_j2len);
      std::swap(touched, new_touched);
      new_touched.clear();
    }
    for (const int t : touched) j2len[t] = 0;
    // Popular characters do not start a block but may extend one.
    while (best.i > alo && best.j > blo && a_[best.i - 1] == b_[best.j - 1]) {
      --best.i;
      --best.j;
      ++best.size;
    }
    while (best.i + best.size < ahi && best.j + best.size < bhi &&
           a_[best.i + best.size] == b_[best.j + best.size]) {
      ++best.size;
    }
    return best;
  }

  std::u32string_view a_;
  std::u32string_view b_;
  const std::vector<SimilarityText::Place>& places_;
  Scratch& s_;
};

int matching_characters(std::u32string_view a, const SimilarityText& b) {
  thread_local Scratch scratch;
  return Matcher(a, b, scratch).matching_characters();
}

// How many characters two sorted texts hold in common, repeats counted.
size_t shared_characters(std::u32string_view a, std::u32string_view b) {
  size_t shared = 0;
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared;
      ++i;
      ++j;
    }
  }
  return shared;
}

}  // namespace

double similarity_ratio(std::string_view a, std::string_view b) {
  const std::u32string points = code_points(a);
  const SimilarityText other(b);
  return ratio_of_matches(matching_characters(points, other),
                          points.size() + other.code_points().size());
}

SimilarityText::SimilarityText(std::string_view text)
    : points_(base::code_points(text)), sorted_(points_) {
  std::sort(sorted_.begin(), sorted_.end());
  const int n = int(points_.size());
  places_.reserve(points_.size());
  for (int j = 0; j < n; ++j) places_.push_back({points_[j], j});
  std::sort(places_.begin(), places_.end());
  // Like the standard matcher, characters of a long text that make up more than 1% (+1) of
  // it start no block.
  if (n < 200) return;
  const std::ptrdiff_t limit = n / 100 + 1;
  std::vector<Place> kept;
  for (auto run = places_.begin(); run != places_.end();) {
    const auto end = std::find_if(
        run, places_.end(), [&](const Place& place) { return place.character != run->character; });
    if (end - run <= limit) kept.insert(kept.end(), run, end);
    run = end;
  }
  places_ = std::move(kept);
}

std::optional<int> matches_at_least(const SimilarityText& a, const SimilarityText& b,
                                    double threshold) {
  // Each bound is the ratio's own formula with a count no smaller than the matches, so a
  // bound below the threshold means the ratio is too.
  const size_t total = a.code_points().size() + b.code_points().size();
  const auto bound = [total](size_t count) {
    return ratio_of_matches(static_cast<int>(count), total);
  };
  if (bound(std::min(a.code_points().size(), b.code_points().size())) < threshold) return {};
  if (bound(shared_characters(a.sorted(), b.sorted())) < threshold) return {};
  const int matches = matching_characters(a.code_points(), b);
  if (bound(static_cast<size_t>(matches)) < threshold) return {};
  return matches;
}

std::optional<double> similarity_at_least(const SimilarityText& a, const SimilarityText& b,
                                          double threshold) {
  const auto matches = matches_at_least(a, b, threshold);
  if (!matches) return {};
  return ratio_of_matches(*matches, a.code_points().size() + b.code_points().size());
}

}  // namespace base
