/*
 * Puts Document in front of a Reader made by the module corbalt_pdf.so. The page methods pass
 * their calls on to the reader held in Impl, and PdfError from it reaches the caller except in
 * count_pages.
 */
#include "formats/pdf.h"

#include "base/shared_library.h"
#include "formats/pdf_reader.h"

namespace formats::pdf {
namespace {

// Takes ownership of the raw pointer the module returns. An empty `file` tells the module to read
// `bytes` instead.
std::unique_ptr<Reader> open_reader(const std::filesystem::path& file, std::string bytes) {
  return std::unique_ptr<Reader>(BASE_LIBRARY_FUNCTION(base::program_module("corbalt_pdf.so"),
                                                       corbalt_open_pdf)(file, std::move(bytes)));
}

}  // namespace

struct Document::Impl {
  std::unique_ptr<Reader> reader;
};

Document::Document(const std::filesystem::path& file)
    : impl_(std::make_unique<Impl>(Impl{open_reader(file, {})})) {}

Document Document::from_bytes(std::string bytes) {
  return Document(std::move(bytes), 0);
}

// The unused int keeps this constructor apart from the one taking a path, to which a string would
// convert.
Document::Document(std::string bytes, int)
    : impl_(std::make_unique<Impl>(Impl{open_reader({}, std::move(bytes))})) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

int Document::page_count() const {
  return impl_->reader->page_count();
}

std::string Document::page_text(int page) const {
  return impl_->reader->page_text(page);
}

std::vector<Word> Document::page_words(int page) const {
  return impl_->reader->page_words(page);
}

PageGraphics Document::page_graphics(int page) const {
  return impl_->reader->page_graphics(page);
}

std::optional<int> count_pages(const std::filesystem::path& file) {
  try {
    return Document(file).page_count();
  } catch (const PdfError&) {
    return std::nullopt;
  }
}

}  // namespace formats::pdf
