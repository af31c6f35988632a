// What formats::pdf::Document reads through. The reader over Poppler is built as a module of its
// own (corbalt_pdf.so, from pdf_module/), which the program opens on its first PDF: Poppler and
// the many libraries it brings are then loaded by no start of the program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/pdf.h"

namespace formats::pdf {

// One open document; the calls are those of Document.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual int page_count() const = 0;
  virtual std::string page_text(int page) const = 0;
  virtual std::vector<Word> page_words(int page) const = 0;
  virtual PageGraphics page_graphics(int page) const = 0;
};

}  // namespace formats::pdf

// The module's entry: opens the file, or the bytes when `file` is empty; the caller owns the
// reader. Throws PdfError.
extern "C" formats::pdf::Reader* corbalt_open_pdf(const std::filesystem::path& file,
                                                  std::string bytes);
