// Receipt files the tests and benchmarks write themselves: a one-page text PDF receipt
// (libharu; link with HPDF_LIBRARY) and the lines of a typical till receipt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_documents.h"

namespace test_receipts {

// A grocery receipt: five header lines, four items, the totals block and the footer.
inline std::vector<std::string> till_receipt_lines(const std::string& date = "03/10/2025",
                                                   const std::string& total = "20.00") {
  return {"CORNER MARKET",     "123 Main Street", "Anytown",           date + " 10:15",
          "Cashier 4",         "Whole Milk 3.99", "Rye Bread 4.01",    "Cheddar Block 6.50",
          "Green Apples 4.50", "SUBTOTAL 19.00",  "TAX 1.00",          "TOTAL " + total,
          "VISA 20.00",        "CHANGE 0.00",     "Items sold 4",      "TC# 1234",
          "Thank you",         "Come again",      "www.corner.example"};
}

inline void write_text_receipt_pdf(const std::filesystem::path& file,
                                   const std::vector<std::string>& lines) {
  test_pdf::PdfBuilder pdf;
  pdf.new_page();
  double top = 40;
  for (const auto& line : lines) {
    pdf.text(60, top, line, 11);
    top += 18;
  }
  pdf.save(file);
}

}  // namespace test_receipts
