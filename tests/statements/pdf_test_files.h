// Statement PDFs for the extraction tests, written with libharu into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/pdf_documents.h"

namespace pdf_test {

namespace fs = std::filesystem;

using test_pdf::TempFolder;

// A ruled table: a header row and `rows` data rows of date, description and amount,
// every cell boxed by lines.
inline void write_ruled_table(const fs::path& file, const std::vector<std::string>& headers,
                              int rows) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page().text(50, 50, "Account statement");
  const std::vector<double> xs = {50, 130, 400, 520};
  const double top = 100, height = 18;
  const int lines = rows + 1;
  for (int r = 0; r <= lines; ++r)
    pdf.line(xs.front(), top + r * height, xs.back(), top + r * height);
  for (const double x : xs) pdf.line(x, top, x, top + lines * height);
  for (std::size_t c = 0; c < headers.size() && c + 1 < xs.size(); ++c) {
    pdf.text(xs[c] + 3, top + 4, headers[c]);
  }
  for (int r = 1; r <= rows; ++r) {
    const double y = top + r * height + 4;
    pdf.text(xs[0] + 3, y, "01/" + std::to_string(10 + r % 18) + "/2024");
    pdf.text(xs[1] + 3, y, "Shop number " + std::to_string(r));
    pdf.text(xs[2] + 3, y, std::to_string(r) + ".25");
  }
  pdf.save(file);
}

struct PositionalRow {
  std::string date, description, deposit, withdrawal, balance;
};

// "Deposits", "Withdrawals" and "Daily Balance" columns without any rules.
inline void write_positional(const fs::path& file, const std::string& period_line,
                             const std::vector<PositionalRow>& rows) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page().text(50, 60, period_line);
  pdf.text(50, 100, "Date").text(100, 100, "Description");
  pdf.text(330, 100, "Deposits").text(410, 100, "Withdrawals");
  pdf.text(500, 100, "Daily").text(530, 100, "Balance");
  double top = 120;
  for (const PositionalRow& row : rows) {
    pdf.text(50, top, row.date).text(100, top, row.description);
    if (!row.deposit.empty()) pdf.text(330, top, row.deposit);
    if (!row.withdrawal.empty()) pdf.text(410, top, row.withdrawal);
    if (!row.balance.empty()) pdf.text(500, top, row.balance);
    top += 16;
  }
  pdf.save(file);
}

// A word (or words) written from its left edge `x`, or with its right edge at `x` (amounts).
struct Placed {
  double x;
  std::string text;
  bool right = false;
};

inline Placed right_at(double x, std::string text) {
  return {x, std::move(text), true};
}

// Lines of placed words without any rules, 16 units apart from the top of one page, accented
// Latin letters written as themselves.
inline void write_placed_lines(const fs::path& file,
                               const std::vector<std::vector<Placed>>& lines) {
  test_pdf::PdfBuilder pdf(true);
  pdf.new_page();
  double top = 60;
  for (const auto& line : lines) {
    for (const Placed& word : line) {
      if (word.right) {
        pdf.text_right(word.x, top, word.text);
      } else {
        pdf.text(word.x, top, word.text);
      }
    }
    top += 16;
  }
  pdf.save(file);
}

// Plain text lines, one per entry, split over pages of `per_page` lines.
inline void write_text_lines(const fs::path& file, const std::vector<std::string>& lines,
                             std::size_t per_page = 40) {
  test_pdf::PdfBuilder pdf;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % per_page == 0) pdf.new_page();
    pdf.text(50, 60 + static_cast<double>(i % per_page) * 16, lines[i]);
  }
  if (lines.empty()) pdf.new_page();
  pdf.save(file);
}

}  // namespace pdf_test
