// Reading PDF files: page count, lock detection, page text, words with their boxes,
// and the ruled lines, rectangle edges and images drawn on each page.
//
// Coordinates are PDF points with the origin at the top-left corner of the page
// (y grows downwards), so `top` < `bottom` for every box.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace formats::pdf {

// The file could not be opened or read. For a password-protected file `locked` is
// true and the message mentions "password" and "encrypted".
struct PdfError : std::runtime_error {
  PdfError(const std::string& message, bool is_locked)
      : std::runtime_error(message), locked(is_locked) {}
  bool locked;
};

struct Word {
  std::string text;  // UTF-8
  double x0 = 0;
  double top = 0;
  double x1 = 0;
  double bottom = 0;
};

// A horizontal (top == bottom) or vertical (x0 == x1) line segment.
struct Ruling {
  double x0 = 0;
  double top = 0;
  double x1 = 0;
  double bottom = 0;
  bool is_horizontal() const { return top == bottom; }
};

struct PageGraphics {
  std::vector<Ruling> horizontals;  // from stroked lines and the edges of rectangles
  std::vector<Ruling> verticals;
  std::size_t image_count = 0;
};

// An open PDF document. Pages are numbered from 0. Not thread-safe: use one
// Document per thread.
class Document {
 public:
  // Throws PdfError when the file is missing, broken or locked by a password.
  explicit Document(const std::filesystem::path& file);
  // A document read from memory (the bytes are kept); its page drawings are not available.
  static Document from_bytes(std::string bytes);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  int page_count() const;
  // The page's text in reading layout, lines separated by '\n'.
  std::string page_text(int page) const;
  // The page's words in content order.
  std::vector<Word> page_words(int page) const;
  // Straight lines and rectangle edges (curves are ignored) and the number of images.
  PageGraphics page_graphics(int page) const;

 private:
  Document(std::string bytes, int);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Number of pages, or nullopt when the file cannot be opened.
std::optional<int> count_pages(const std::filesystem::path& file);

}  // namespace formats::pdf
