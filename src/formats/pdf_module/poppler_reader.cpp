// The PDF reader over Poppler, built as the module corbalt_pdf.so (see formats/pdf_reader.h).
#include "formats/pdf_reader.h"

#include <cmath>
#include <limits>
#include <mutex>

#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <goo/GooString.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

namespace formats::pdf {
namespace {

// Segments closer to axis-aligned than this (points) count as straight rulings, and
// filled rectangles thinner than it are drawn lines.
constexpr double kStraightTolerance = 1.0;
constexpr double kThinRectangle = 3.0;

// The error function is one setting for the whole process, so it is installed once, even when
// several threads open documents together.
void silence_poppler() {
  static std::once_flag once;
  std::call_once(
      once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::string to_utf8(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

// A path point after the page's transformation, in points from the top-left corner.
struct Point {
  double x;
  double y;
};

// Records straight path segments and images; text and colours are ignored.
class GraphicsCollector final : public OutputDev {
 public:
  PageGraphics graphics;

  // Makes Poppler's y grow downwards from the top of the page, as the boxes in pdf.h require.
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  // Glyphs of Type 3 fonts are small drawings themselves; not running them keeps their strokes out
  // of the rulings.
  bool interpretType3Chars() override { return false; }

  void stroke(GfxState* state) override { collect(state, false); }
  void fill(GfxState* state) override { collect(state, true); }
  // The two fill rules differ only in which areas are painted, and just the outline matters here.
  void eoFill(GfxState* state) override { collect(state, true); }

  // The image callbacks count drawings, so an image placed twice on a page counts as two.
  void drawImageMask(GfxState*, Object*, Stream*, int, int, bool, bool, bool) override {
    ++graphics.image_count;
  }
  void drawImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, const int*,
                 bool) override {
    ++graphics.image_count;
  }
  void drawMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*, int,
                       int, bool, bool) override {
    ++graphics.image_count;
  }
  void drawSoftMaskedImage(GfxState*, Object*, Stream*, int, int, GfxImageColorMap*, bool, Stream*,
                           int, int, GfxImageColorMap*, bool) override {
    ++graphics.image_count;
  }

 private:
  void collect(GfxState* state, bool filled) {
    const GfxPath* path = state->getPath();
    for (int s = 0; s < path->getNumSubpaths(); ++s) {
      const GfxSubpath* sub = path->getSubpath(s);
      std::vector<Point> points;
      bool curved = false;
      for (int i = 0; i < sub->getNumPoints(); ++i) {
        // One curved point rules out the whole subpath, its straight parts included.
        curved = curved || sub->getCurve(i);
        Point p{};
        // Applies the scaling and rotation in force, so the tolerances are compared with sizes on
        // the page and not in the path's own units.
        state->transform(sub->getX(i), sub->getY(i), &p.x, &p.y);
        points.push_back(p);
      }
      if (curved || points.size() < 2) continue;
      // A thin bar becomes one centre line here; add_segments would record both of its long edges.
      if (filled && add_thin_rectangle(points)) continue;
      // A filled outline is closed whether or not the path says so.
      add_segments(points, filled || sub->isClosed());
    }
  }

  // A filled rectangle a few points thick is how many generators draw rules.
  bool add_thin_rectangle(const std::vector<Point>& points) {
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    // The length must exceed the limit too, so a 2 by 2 square is no rule and goes on to
    // add_segments, which records its four edges.
    if (y1 - y0 <= kThinRectangle && x1 - x0 > kThinRectangle) {
      const double y = (y0 + y1) / 2;
      graphics.horizontals.push_back({x0, y, x1, y});
      return true;
    }
    if (x1 - x0 <= kThinRectangle && y1 - y0 > kThinRectangle) {
      const double x = (x0 + x1) / 2;
      graphics.verticals.push_back({x, y0, x, y1});
      return true;
    }
    return false;
  }

  void add_segments(const std::vector<Point>& points, bool closed) {
    for (std::size_t i = 1; i < points.size(); ++i) add_segment(points[i - 1], points[i]);
    // If the last point already repeats the first, this segment has no length and add_segment
    // drops it.
    if (closed) add_segment(points.back(), points.front());
  }

  // Slanted segments and those within the tolerance both ways are dropped. From (10, 50) to (200,
  // 50.6) dy is 0.6 and dx 190, which gives a horizontal at y 50.3.
  void add_segment(const Point& a, const Point& b) {
    const double dx = std::abs(a.x - b.x);
    const double dy = std::abs(a.y - b.y);
    if (dy <= kStraightTolerance && dx > kStraightTolerance) {
      // One averaged y for both ends makes top equal bottom exactly, which Ruling::is_horizontal
      // tests.
      const double y = (a.y + b.y) / 2;
      graphics.horizontals.push_back({std::min(a.x, b.x), y, std::max(a.x, b.x), y});
    } else if (dx <= kStraightTolerance && dy > kStraightTolerance) {
      const double x = (a.x + b.x) / 2;
      graphics.verticals.push_back({x, std::min(a.y, b.y), x, std::max(a.y, b.y)});
    }
  }
};

// A document opened from memory keeps its bytes here; the page drawings need the file itself.
class PopplerReader final : public Reader {
 public:
  explicit PopplerReader(const std::filesystem::path& file) : file_(file) {
    document_.reset(poppler::document::load_from_file(file.string()));
    check_opened();
  }

  explicit PopplerReader(std::string bytes) : bytes_(std::move(bytes)) {
    // Poppler takes the length as an int, so a larger size would not survive the cast below.
    if (bytes_.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
      throw PdfError("The PDF is too large", false);
    }
    // Poppler reads from this buffer without copying it, so `bytes_` must stay unchanged while the
    // document is open.
    document_.reset(
        poppler::document::load_from_raw_data(bytes_.data(), static_cast<int>(bytes_.size())));
    check_opened();
  }

  int page_count() const override { return document_->pages(); }

  std::string page_text(int page) const override {
    // An empty rectangle selects the whole page. `this->` is needed because the parameter hides
    // the method page().
    return to_utf8(this->page(page)->text(poppler::rectf(), poppler::page::physical_layout));
  }

  std::vector<Word> page_words(int page) const override {
    std::vector<Word> words;
    for (const poppler::text_box& box : this->page(page)->text_list()) {
      const poppler::rectf r = box.bbox();
      words.push_back({to_utf8(box.text()), r.left(), r.top(), r.right(), r.bottom()});
    }
    return words;
  }

  PageGraphics page_graphics(int page) const override {
    // An empty path marks a reader opened from memory.
    if (file_.empty()) throw PdfError("The page drawings need the file itself", false);
    if (!graphics_doc_) {
      graphics_doc_ = std::make_unique<PDFDoc>(std::make_unique<GooString>(file_.string()));
      if (!graphics_doc_->isOk()) {
        // Dropping the failed document makes the next call try again instead of drawing from a
        // broken one.
        graphics_doc_.reset();
        throw PdfError("Could not read the page drawings", false);
      }
    }
    GraphicsCollector collector;
    // Poppler counts pages from 1 here, hence the + 1. At 72 dpi one device unit is one point, so
    // the collected coordinates need no scaling.
    graphics_doc_->displayPage(&collector, page + 1, 72, 72, 0, false, false, false);
    return std::move(collector.graphics);
  }

 private:
  void check_opened() const {
    // This test comes first because a failed load leaves a null pointer, on which is_locked()
    // cannot be called.
    if (!document_) throw PdfError("Could not open the file as a PDF document", false);
    if (document_->is_locked()) throw PdfError("The PDF is encrypted and needs a password", true);
  }

  std::unique_ptr<poppler::page> page(int index) const {
    // create_page hands over ownership of the page. The error message counts from 1, so index 0 is
    // reported as page 1.
    std::unique_ptr<poppler::page> result(document_->create_page(index));
    if (!result) throw PdfError("Could not read page " + std::to_string(index + 1), false);
    return result;
  }

  std::filesystem::path file_;
  // Declared before `document_` so that it is destroyed after the document that reads from it.
  std::string bytes_;
  // Keeps Poppler's global state alive, which the lower-level document below relies on.
  std::unique_ptr<poppler::document> document_;
  // Mutable because the const page_graphics fills it, without a lock; one reader must not be
  // shared between threads.
  mutable std::unique_ptr<PDFDoc> graphics_doc_;  // opened on first use
};

}  // namespace
}  // namespace formats::pdf

// The caller owns the returned reader. A path that is not empty wins, and `bytes` is then ignored.
formats::pdf::Reader* corbalt_open_pdf(const std::filesystem::path& file, std::string bytes) {
  formats::pdf::silence_poppler();
  if (file.empty()) return new formats::pdf::PopplerReader(std::move(bytes));
  return new formats::pdf::PopplerReader(file);
}
