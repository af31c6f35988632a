#include "base/similarity.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/text.h"

namespace base {
namespace {

struct Block {
  int i = 0;
  int j = 0;
  int size = 0;
};

// Where a[i, i + size) equals b[j, j + size).
using Run = Block;

// Whether `run` is the better block: longer, or as long and earlier in `a`, then in `b`.
bool better(const Run& run, const Run& best) {
  if (run.size != best.size) return run.size > best.size;
  return run.i != best.i ? run.i < best.i : run.j < best.j;
}

// Ranges of `a` and `b` still to match, with the parts of the runs that lie in them.
struct RunRange {
  int alo = 0;
  int ahi = 0;
  int blo = 0;
  int bhi = 0;
  std::size_t first = 0;  // its runs in the scratch list
  std::size_t last = 0;
  Run best;  // the longest block within the ranges
};

// One thread's buffers, kept from one comparison to the next so a ratio allocates nothing
// once they have grown. Both length rows are all zeros between comparisons.
struct Scratch {
  std::vector<int> j2len;
  std::vector<int> new_j2len;
  std::vector<int> touched;
  std::vector<int> new_touched;
  std::vector<std::array<int, 4>> queue;  // ranges of a and b still to match
  std::vector<Run> runs;                  // the short matcher's, by range
  std::vector<RunRange> ranges;           // the short matcher's still to match
};

class Matcher {
 public:
  Matcher(std::u32string_view a, std::u32string_view b,
          const std::vector<SimilarityText::Place>& b_places, Scratch& scratch)
      : a_(a), b_(b), places_(b_places), s_(scratch) {
    if (s_.j2len.size() < b_.size() + 1) {
      s_.j2len.resize(b_.size() + 1, 0);
      s_.new_j2len.resize(b_.size() + 1, 0);
    }
  }

  int a_size() const { return int(a_.size()); }
  int b_size() const { return int(b_.size()); }

  // The longest block within the ranges, earliest in `a`, then earliest in `b`.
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

 private:
  std::u32string_view a_;
  std::u32string_view b_;
  const std::vector<SimilarityText::Place>& places_;
  Scratch& s_;
};

// The same matcher for two short texts, on bit masks of `b`'s positions: row i holds a bit for
// each j with a[i] == b[j]. A block of two or more characters is part of a run of equal
// characters along a diagonal: the rows give the runs once, each range keeps the parts of them
// inside it, and the block taken is the best part. A range whose parts are all shorter holds
// single characters alone: its blocks are the earliest bit of its rows, then the earliest one
// below and to the right of that, and so on. A short `b` has no popular characters, so every
// character may start a block.
class ShortMatcher {
  static_assert(SimilarityText::kShortText <= 64, "a row of positions is one 64-bit word");

 public:
  ShortMatcher(const SimilarityText& a, const SimilarityText& b)
      : a_size_(int(a.size())), b_size_(int(b.size())) {
    if (a.bytes() && b.bytes()) {
      rows_from_bytes(a.bytes(), b.bytes());
    } else {
      rows_from_code_points(a.code_points(), b.code_points());
    }
    equal_[a_size_] = 0;
    // Each place of `a` takes the first place of `b` with its character that no earlier one
    // took: the places taken count the characters both hold, repeats counted.
    std::uint64_t taken = 0;
    for (int i = 0; i < a_size_; ++i) {
      const std::uint64_t free = equal_[i] & ~taken;
      taken |= free & (~free + 1);
      shared_ += free != 0;
    }
  }

  // How many characters both texts hold, repeats counted.
  int shared_characters() const { return shared_; }

  // The characters of the matching blocks: the longest block of the whole texts, then the same
  // on either side of it, until no range is left.
  int matching_characters(Scratch& scratch) const {
    std::vector<Run>& runs = scratch.runs;
    std::vector<RunRange>& ranges = scratch.ranges;
    runs.clear();
    ranges.clear();
    // The whole texts hold every run whole: their best is the longest run, found on the way.
    const Run longest = add_runs(runs);
    if (a_size_ > 0 && b_size_ > 0)
      ranges.push_back({0, a_size_, 0, b_size_, 0, runs.size(), longest});
    int total = 0;
    while (!ranges.empty()) {
      const RunRange range = ranges.back();
      ranges.pop_back();
      const Run& block = range.best;
      if (block.size == 0) {
        total += single_matches(range);
        continue;
      }
      total += block.size;
      push_within(runs, ranges,
                  {range.alo, block.i, range.blo, block.j, range.first, range.last, {}});
      push_within(runs, ranges,
                  {block.i + block.size,
                   range.ahi,
                   block.j + block.size,
                   range.bhi,
                   range.first,
                   range.last,
                   {}});
    }
    return total;
  }

 private:
  static std::uint64_t bits_below(int n) {
    return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  }

  // Each row from one byte of `a` against all of `b`'s at once, sixteen to an instruction where
  // the processor has them: the rows are most of what two short texts cost to compare.
  void rows_from_bytes(const unsigned char* a, const unsigned char* b) {
    const std::uint64_t inside_b = bits_below(b_size_);
#if defined(__SSE2__)
    // Sixteen of `b`'s bytes to an instruction, all four parts of them or, for a `b` of 32 or
    // fewer (most descriptions), the first two; the padding's bits are masked off.
    const auto* const parts = reinterpret_cast<const __m128i*>(b);
    const __m128i first = _mm_loadu_si128(parts);
    const __m128i second = _mm_loadu_si128(parts + 1);
    const auto matches = [](__m128i part, __m128i wanted) {
      return std::uint64_t{
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(part, wanted)))};
    };
    if (b_size_ <= 32) {
      for (int i = 0; i < a_size_; ++i) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(a[i]));
        equal_[i] = (matches(first, wanted) | matches(second, wanted) << 16) & inside_b;
      }
    } else {
      const __m128i third = _mm_loadu_si128(parts + 2);
      const __m128i fourth = _mm_loadu_si128(parts + 3);
      for (int i = 0; i < a_size_; ++i) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(a[i]));
        equal_[i] = (matches(first, wanted) | matches(second, wanted) << 16 |
                     matches(third, wanted) << 32 | matches(fourth, wanted) << 48) &
                    inside_b;
      }
    }
#else
    for (int i = 0; i < a_size_; ++i) {
      std::uint64_t row = 0;
      for (int j = 0; j < b_size_; ++j) row |= std::uint64_t{a[i] == b[j]} << j;
      equal_[i] = row & inside_b;
    }
#endif
  }

  // The rows of texts holding characters beyond a byte, one pair of characters at a time.
  void rows_from_code_points(std::u32string_view a, std::u32string_view b) {
    for (int i = 0; i < a_size_; ++i) {
      std::uint64_t row = 0;
      for (int j = 0; j < b_size_; ++j) row |= std::uint64_t{a[i] == b[j]} << j;
      equal_[i] = row;
    }
  }

  // The runs of two or more, each once: the bits of a row that continue into the next row and
  // do not continue one of the row above. The row after the last is empty, and a run's next bit
  // past the last place of `b` is none, so a run ends where its next place holds no match.
  // Gives the best of them (none of size 0): they come earliest in `a`, then in `b`, first.
  Run add_runs(std::vector<Run>& runs) const {
    Run longest{0, 0, 0};
    for (int i = 0; i + 1 < a_size_; ++i) {
      const std::uint64_t continued = i > 0 ? equal_[i - 1] << 1 : 0;
      const std::uint64_t starts = equal_[i] & (equal_[i + 1] >> 1) & ~continued;
      for (std::uint64_t bits = starts; bits != 0; bits &= bits - 1) {
        const int j = std::countr_zero(bits);
        int size = 2;
        for (std::uint64_t next = (bits & (~bits + 1)) << 2; equal_[i + size] & next; next <<= 1) {
          ++size;
        }
        runs.push_back({i, j, size});
        if (size > longest.size) longest = runs.back();
      }
    }
    return longest;
  }

  // The ranges of `wanted` onto the list when not empty, with the parts of two or more of the
  // runs from `wanted.first` to `wanted.last` inside them, and the best of those (none of size
  // 0).
  static void push_within(std::vector<Run>& runs, std::vector<RunRange>& ranges, RunRange wanted) {
    if (wanted.alo >= wanted.ahi || wanted.blo >= wanted.bhi) return;
    const std::size_t from = wanted.first;
    const std::size_t to = wanted.last;
    wanted.first = runs.size();
    wanted.best = {wanted.alo, wanted.blo, 0};
    for (std::size_t r = from; r < to; ++r) {
      const Run run = runs[r];
      const int skip = std::max(0, std::max(wanted.alo - run.i, wanted.blo - run.j));
      const int end = std::min(run.size, std::min(wanted.ahi - run.i, wanted.bhi - run.j));
      if (end - skip < 2) continue;
      const Run part{run.i + skip, run.j + skip, end - skip};
      runs.push_back(part);
      if (better(part, wanted.best)) wanted.best = part;
    }
    wanted.last = runs.size();
    ranges.push_back(wanted);
  }

  // The blocks of a range holding no two equal characters in a row.
  int single_matches(const RunRange& range) const {
    int count = 0;
    std::uint64_t allowed = bits_below(range.bhi) & ~bits_below(range.blo);
    for (int i = range.alo; i < range.ahi && allowed != 0; ++i) {
      const std::uint64_t found = equal_[i] & allowed;
      if (found == 0) continue;
      ++count;
      allowed &= ~bits_below(std::countr_zero(found) + 1);
    }
    return count;
  }

  std::array<std::uint64_t, SimilarityText::kShortText + 1> equal_;  // and an empty one after
  int a_size_;
  int b_size_;
  int shared_ = 0;
};

bool is_short(const SimilarityText& text) {
  return text.size() <= SimilarityText::kShortText;
}

// The code points sorted.
std::u32string sorted_points(std::u32string_view points) {
  std::u32string sorted(points);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

// Where each character that may start a block stands, by character, then position. Like the
// standard matcher, characters of a text of 200 or more that make up more than 1% (+1) of it
// start no block.
std::vector<SimilarityText::Place> block_starts(std::u32string_view points) {
  using Place = SimilarityText::Place;
  const int n = int(points.size());
  std::vector<Place> places;
  places.reserve(points.size());
  for (int j = 0; j < n; ++j) places.push_back({points[j], j});
  std::sort(places.begin(), places.end());
  if (n < 200) return places;
  const std::ptrdiff_t limit = n / 100 + 1;
  std::vector<Place> kept;
  for (auto run = places.begin(); run != places.end();) {
    const auto end = std::find_if(
        run, places.end(), [&](const Place& place) { return place.character != run->character; });
    if (end - run <= limit) kept.insert(kept.end(), run, end);
    run = end;
  }
  return kept;
}

// A text's lists for the matcher of long texts: its own when it is long, else made into `made`
// (a short text meets a long one seldom, and keeps no lists).
const std::u32string& sorted_of(const SimilarityText& text, std::u32string& made) {
  if (!is_short(text)) return text.sorted();
  made = sorted_points(text.code_points());
  return made;
}
const std::vector<SimilarityText::Place>& places_of(const SimilarityText& text,
                                                    std::vector<SimilarityText::Place>& made) {
  if (!is_short(text)) return text.places();
  made = block_starts(text.code_points());
  return made;
}

// The characters of the matching blocks: the longest block of the whole texts, then the same
// on either side of it, until no range is left.
int matching_characters(Matcher& finder, std::vector<std::array<int, 4>>& queue) {
  int total = 0;
  queue.assign(1, {0, finder.a_size(), 0, finder.b_size()});
  while (!queue.empty()) {
    const auto [alo, ahi, blo, bhi] = queue.back();
    queue.pop_back();
    const Block block = finder.longest_match(alo, ahi, blo, bhi);
    if (block.size == 0) continue;
    total += block.size;
    if (alo < block.i && blo < block.j) queue.push_back({alo, block.i, blo, block.j});
    if (block.i + block.size < ahi && block.j + block.size < bhi) {
      queue.push_back({block.i + block.size, ahi, block.j + block.size, bhi});
    }
  }
  return total;
}

Scratch& thread_scratch() {
  thread_local Scratch scratch;
  return scratch;
}

int matching_characters(const SimilarityText& a, const SimilarityText& b) {
  Scratch& scratch = thread_scratch();
  if (is_short(a) && is_short(b)) return ShortMatcher(a, b).matching_characters(scratch);
  std::vector<SimilarityText::Place> made;
  Matcher matcher(a.code_points(), b.code_points(), places_of(b, made), scratch);
  return matching_characters(matcher, scratch.queue);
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
  const SimilarityText text(a);
  const SimilarityText other(b);
  return ratio_of_matches(matching_characters(text, other), text.size() + other.size());
}

SimilarityText::SimilarityText(std::string_view text) : points_(base::code_points(text)) {
  if (points_.size() > kShortText) {
    sorted_ = sorted_points(points_);
    places_ = block_starts(points_);
    return;
  }
  in_bytes_ = std::all_of(points_.begin(), points_.end(), [](char32_t c) { return c < 256; });
  if (in_bytes_) std::copy(points_.begin(), points_.end(), bytes_.begin());
}

std::optional<int> matches_at_least(const SimilarityText& a, const SimilarityText& b,
                                    double threshold) {
  // Each bound is the ratio's own formula with a count no smaller than the matches, so a
  // bound below the threshold means the ratio is too.
  const size_t total = a.size() + b.size();
  const auto bound = [total](size_t count) {
    return ratio_of_matches(static_cast<int>(count), total);
  };
  if (bound(std::min(a.size(), b.size())) < threshold) return {};
  int matches = 0;
  if (is_short(a) && is_short(b)) {
    const ShortMatcher matcher(a, b);
    if (bound(static_cast<size_t>(matcher.shared_characters())) < threshold) return {};
    matches = matcher.matching_characters(thread_scratch());
  } else {
    std::u32string a_made, b_made;
    if (bound(shared_characters(sorted_of(a, a_made), sorted_of(b, b_made))) < threshold) return {};
    matches = matching_characters(a, b);
  }
  if (bound(static_cast<size_t>(matches)) < threshold) return {};
  return matches;
}

std::optional<double> similarity_at_least(const SimilarityText& a, const SimilarityText& b,
                                          double threshold) {
  const auto matches = matches_at_least(a, b, threshold);
  if (!matches) return {};
  return ratio_of_matches(*matches, a.size() + b.size());
}

}  // namespace base
