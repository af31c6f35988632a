// Finds tables drawn with ruled lines (a lattice of horizontal and vertical rules)
// on a PDF page and fills their cells with the words inside them.
#pragma once

#include <vector>

#include "formats/pdf.h"
#include "statements/readers/pdf/result.h"

namespace statements {

using PdfTable = std::vector<PdfRow>;

// A table and where its rows stand: row r lies from row_edges[r] down to row_edges[r + 1],
// from the top of the page.
struct RuledTable {
  PdfTable rows;
  std::vector<double> row_edges;
};

// Tables from top to bottom of the page. A cell covered by a merged neighbour (no
// rule between them) is missing; a cell without words is "". Words of several
// lines in one cell are joined with '\n', words of one line with ' '.
std::vector<RuledTable> find_ruled_tables(const std::vector<formats::pdf::Word>& words,
                                          const formats::pdf::PageGraphics& graphics);

}  // namespace statements
