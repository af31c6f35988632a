#include "base/similarity.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace base {
namespace {

struct Block {
  int i = 0;
  int j = 0;
  int size = 0;
};

class Matcher {
 public:
  Matcher(std::u32string_view a, std::u32string_view b)
      : a_(a), b_(b), j2len_(b_.size() + 1, 0), new_j2len_(b_.size() + 1, 0) {
    index_b();
  }

  int matching_characters() {
    int total = 0;
    std::vector<std::tuple<int, int, int, int>> queue{{0, int(a_.size()), 0, int(b_.size())}};
    while (!queue.empty()) {
      const auto [alo, ahi, blo, bhi] = queue.back();
      queue.pop_back();
      const Block block = longest_match(alo, ahi, blo, bhi);
      if (block.size == 0) continue;
      total += block.size;
      if (alo < block.i && blo < block.j) queue.emplace_back(alo, block.i, blo, block.j);
      if (block.i + block.size < ahi && block.j + block.size < bhi) {
        queue.emplace_back(block.i + block.size, ahi, block.j + block.size, bhi);
      }
    }
    return total;
  }

 private:
  // Positions of each character of b; popular characters of a long b are left out.
  void index_b() {
    for (int j = 0; j < int(b_.size()); ++j) b2j_[b_[j]].push_back(j);
    const int n = int(b_.size());
    if (n < 200) return;
    const size_t limit = static_cast<size_t>(n / 100 + 1);
    for (auto it = b2j_.begin(); it != b2j_.end();) {
      it = it->second.size() > limit ? b2j_.erase(it) : std::next(it);
    }
  }

  Block longest_match(int alo, int ahi, int blo, int bhi) {
    Block best{alo, blo, 0};
    std::vector<int> touched;
    std::vector<int> new_touched;
    for (int i = alo; i < ahi; ++i) {
      const auto found = b2j_.find(a_[i]);
      if (found != b2j_.end()) {
        for (const int j : found->second) {
          if (j < blo) continue;
          if (j >= bhi) break;
          const int k = j2len_[j] + 1;  // j2len_ is indexed by j + 1 of the previous row
          new_j2len_[j + 1] = k;
          new_touched.push_back(j + 1);
          if (k > best.size) best = Block{i - k + 1, j - k + 1, k};
        }
      }
      for (const int t : touched) j2len_[t] = 0;
      std::swap(j2len_, new_j2len_);
      std::swap(touched, new_touched);
      new_touched.clear();
    }
    for (const int t : touched) j2len_[t] = 0;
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
  std::unordered_map<char32_t, std::vector<int>> b2j_;
  std::vector<int> j2len_;
  std::vector<int> new_j2len_;
};

double ratio(std::u32string_view a, std::u32string_view b) {
  const size_t total = a.size() + b.size();
  if (total == 0) return 1.0;
  const int matches = Matcher(a, b).matching_characters();
  return 2.0 * matches / static_cast<double>(total);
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
  return ratio(code_points(a), code_points(b));
}

SimilarityText::SimilarityText(std::string_view text)
    : points_(base::code_points(text)), sorted_(points_) {
  std::sort(sorted_.begin(), sorted_.end());
}

std::optional<double> similarity_at_least(const SimilarityText& a, const SimilarityText& b,
                                          double threshold) {
  // Each bound is the ratio's own formula with a count no smaller than the matches, so a
  // bound below the threshold means the ratio is too.
  const size_t total = a.code_points().size() + b.code_points().size();
  const auto bound = [total](size_t count) {
    return 2.0 * static_cast<int>(count) / static_cast<double>(total);
  };
  if (total > 0) {
    if (bound(std::min(a.code_points().size(), b.code_points().size())) < threshold) return {};
    if (bound(shared_characters(a.sorted(), b.sorted())) < threshold) return {};
  }
  const double found = ratio(a.code_points(), b.code_points());
  if (found < threshold) return {};
  return found;
}

}  // namespace base
