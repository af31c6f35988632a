/*
 * Rebuilds tables from the loose ruled lines of a page. Pieces of one rule are joined first, then
 * horizontal and vertical rules that cross are grouped, and a group with at least two row edges
 * and two column edges becomes a grid. Words go into grid cells by their centre points, and a cell
 * with no vertical rule on its left is merged into its left neighbour. Rule positions and text
 * lines are both compared through kTolerance, so changing it shifts all of these decisions
 * together.
 */
#include "statements/readers/pdf/tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace statements {
namespace {

using formats::pdf::PageGraphics;
using formats::pdf::Ruling;
using formats::pdf::Word;

// Rules this close (points) are the same rule, and touch each other.
constexpr double kTolerance = 3.0;

// Joins collinear pieces of one rule (generators often draw a rule cell by cell).
std::vector<Ruling> join_rulings(std::vector<Ruling> rules, bool horizontal) {
  const auto position = [horizontal](const Ruling& r) { return horizontal ? r.top : r.x0; };
  const auto start = [horizontal](const Ruling& r) { return horizontal ? r.x0 : r.top; };
  const auto end = [horizontal](const Ruling& r) -> double { return horizontal ? r.x1 : r.bottom; };
  // Puts the pieces of one rule side by side, in order of their start, so that the loop below need
  // only compare each piece with the last joined rule.
  std::sort(rules.begin(), rules.end(), [&](const Ruling& a, const Ruling& b) {
    if (std::abs(position(a) - position(b)) > kTolerance) return position(a) < position(b);
    return start(a) < start(b);
  });
  std::vector<Ruling> joined;
  for (const Ruling& r : rules) {
    if (!joined.empty()) {
      Ruling& last = joined.back();
      // Pieces 10 to 50 and 52 to 90 at the same height become one rule 10 to 90, since 52 <= 50 +
      // 3; a piece starting at 54 would open a new rule.
      if (std::abs(position(last) - position(r)) <= kTolerance &&
          start(r) <= end(last) + kTolerance) {
        if (horizontal) {
          // A piece may lie wholly inside the rule so far, so taking its end without the maximum
          // could shorten the rule.
          last.x1 = std::max(last.x1, r.x1);
        } else {
          last.bottom = std::max(last.bottom, r.bottom);
        }
        continue;
      }
    }
    joined.push_back(r);
  }
  return joined;
}

// The tolerance on all four sides lets rules meet that stop just short of each other, as at a
// table's corners.
bool crosses(const Ruling& h, const Ruling& v) {
  return v.x0 >= h.x0 - kTolerance && v.x0 <= h.x1 + kTolerance && h.top >= v.top - kTolerance &&
         h.top <= v.bottom + kTolerance;
}

struct UnionFind {
  std::vector<std::size_t> parent;
  explicit UnionFind(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  // Halves the path on the way up by pointing nodes at their grandparents, which shortens later
  // lookups.
  std::size_t find(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  void unite(std::size_t a, std::size_t b) { parent[find(a)] = find(b); }
};

// Sorted positions with near-equal ones merged into their first.
std::vector<double> cluster(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::vector<double> out;
  for (const double v : values) {
    // Compares with the first value of the cluster, not the previous one, so a run cannot creep:
    // 10, 12, 14 gives 10 and 14.
    if (out.empty() || v - out.back() > kTolerance) out.push_back(v);
  }
  return out;
}

// Index of the band [edges[i], edges[i+1]) holding `value`, or npos.
std::size_t band_of(const std::vector<double>& edges, double value) {
  const auto it = std::upper_bound(edges.begin(), edges.end(), value);
  // With edges 10, 50, 90 the value 50 falls in band 1, while 5 and 90 fall in none.
  if (it == edges.begin() || it == edges.end()) return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(it - edges.begin()) - 1;
}

struct Grid {
  std::vector<double> xs;  // column edges, left to right
  std::vector<double> ys;  // row edges, top to bottom
  // Kept beside xs because an edge belongs to the whole grid, while its rule may be absent from
  // some rows.
  std::vector<Ruling> verticals;
};

// Whether a rule separates grid columns col-1 and col in the given row band.
bool has_divider(const Grid& grid, std::size_t row, std::size_t col) {
  const double x = grid.xs[col];
  // Tested at the row's middle, so a rule that merely touches the row's top or bottom edge does
  // not divide it.
  const double mid = (grid.ys[row] + grid.ys[row + 1]) / 2;
  return std::any_of(grid.verticals.begin(), grid.verticals.end(), [&](const Ruling& v) {
    return std::abs(v.x0 - x) <= kTolerance && v.top <= mid && v.bottom >= mid;
  });
}

struct Placed {
  const Word* word;
  std::size_t row;
  std::size_t owner;  // the grid column whose cell holds the word
};

std::string cell_text(std::vector<const Word*> words) {
  std::sort(words.begin(), words.end(), [](const Word* a, const Word* b) {
    if (std::abs(a->top - b->top) > kTolerance) return a->top < b->top;
    return a->x0 < b->x0;
  });
  std::string text;
  const Word* previous = nullptr;
  for (const Word* w : words) {
    if (previous) text += std::abs(w->top - previous->top) > kTolerance ? "\n" : " ";
    text += w->text;
    previous = w;
  }
  return text;
}

PdfTable build_table(const Grid& grid, const std::vector<Word>& words) {
  // Needs at least two edges each way; with none, the unsigned subtraction would wrap round.
  const std::size_t rows = grid.ys.size() - 1;
  const std::size_t cols = grid.xs.size() - 1;
  // owner[r][c]: the first grid column of the merged cell that column c belongs to.
  std::vector<std::vector<std::size_t>> owner(rows, std::vector<std::size_t>(cols, 0));
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 1; c < cols; ++c) {
      // Column 0 owns itself, and ownership runs on from the left: with three columns and a rule
      // only before the last, the owners are 0, 0, 2.
      owner[r][c] = has_divider(grid, r, c) ? c : owner[r][c - 1];
    }
  }
  std::vector<std::vector<std::vector<const Word*>>> cell_words(
      rows, std::vector<std::vector<const Word*>>(cols));
  for (const Word& w : words) {
    const std::size_t r = band_of(grid.ys, (w.top + w.bottom) / 2);
    const std::size_t c = band_of(grid.xs, (w.x0 + w.x1) / 2);
    // This also catches the npos of band_of, which is larger than any row or column count.
    if (r >= rows || c >= cols) continue;
    cell_words[r][owner[r][c]].push_back(&w);
  }
  PdfTable table(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (owner[r][c] != c) {
        table[r].emplace_back(std::nullopt);
      } else {
        table[r].emplace_back(cell_text(std::move(cell_words[r][c])));
      }
    }
  }
  return table;
}

}  // namespace

std::vector<RuledTable> find_ruled_tables(const std::vector<Word>& words,
                                          const PageGraphics& graphics) {
  const std::vector<Ruling> hs = join_rulings(graphics.horizontals, true);
  const std::vector<Ruling> vs = join_rulings(graphics.verticals, false);
  if (hs.size() < 2 || vs.size() < 2) return {};

  // Horizontal rules take the indices from 0 and vertical ones follow from hs.size(), so both
  // kinds share one set of groups.
  UnionFind groups(hs.size() + vs.size());
  for (std::size_t i = 0; i < hs.size(); ++i) {
    for (std::size_t j = 0; j < vs.size(); ++j) {
      if (crosses(hs[i], vs[j])) groups.unite(i, hs.size() + j);
    }
  }

  std::vector<RuledTable> found;
  for (std::size_t root = 0; root < hs.size() + vs.size(); ++root) {
    // Each group is handled once, at the index that is its own root.
    if (groups.find(root) != root) continue;
    std::vector<double> ys, xs;
    Grid grid;
    for (std::size_t i = 0; i < hs.size(); ++i) {
      if (groups.find(i) == root) ys.push_back(hs[i].top);
    }
    for (std::size_t j = 0; j < vs.size(); ++j) {
      if (groups.find(hs.size() + j) != root) continue;
      xs.push_back(vs[j].x0);
      grid.verticals.push_back(vs[j]);
    }
    grid.ys = cluster(std::move(ys));
    grid.xs = cluster(std::move(xs));
    if (grid.ys.size() < 2 || grid.xs.size() < 2) continue;
    // Every grid is offered all words of the page, and build_table drops those outside it. It must
    // run before grid.ys is moved away below.
    PdfTable rows = build_table(grid, words);
    found.push_back({std::move(rows), std::move(grid.ys)});
  }
  std::sort(found.begin(), found.end(), [](const RuledTable& a, const RuledTable& b) {
    return a.row_edges.front() < b.row_edges.front();
  });
  return found;
}

}  // namespace statements
