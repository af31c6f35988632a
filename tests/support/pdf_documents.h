// Small PDF files made by the tests themselves (libharu; link with HPDF_LIBRARY).
// Coordinates are points from the top-left corner of a US-letter page, like the reader's.
#pragma once

#include <gtest/gtest.h>
#include <hpdf.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test_pdf {

// A fresh folder named after the running test and this process (two checkouts may run the same
// test at once), removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("corbalt_pdf_") + std::to_string(getpid()) + "_" +
             info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class PdfBuilder {
 public:
  static constexpr double kWidth = 612;
  static constexpr double kHeight = 792;

  // `latin_text`: texts are written in the Windows-1252 encoding, so the accented Latin letters
  // of UTF-8 texts show as themselves.
  explicit PdfBuilder(bool latin_text = false)
      : doc_(HPDF_New(nullptr, nullptr)), latin_text_(latin_text) {
    if (!doc_) throw std::runtime_error("libharu: cannot create a document");
    font_ = HPDF_GetFont(doc_, "Helvetica", latin_text ? "WinAnsiEncoding" : nullptr);
  }
  ~PdfBuilder() { HPDF_Free(doc_); }
  PdfBuilder(const PdfBuilder&) = delete;
  PdfBuilder& operator=(const PdfBuilder&) = delete;

  PdfBuilder& new_page() {
    page_ = HPDF_AddPage(doc_);
    HPDF_Page_SetWidth(page_, kWidth);
    HPDF_Page_SetHeight(page_, kHeight);
    HPDF_Page_SetLineWidth(page_, 0.5);
    return *this;
  }

  // `top` is the top edge of the text; the font size is also the line height.
  PdfBuilder& text(double x, double top, std::string_view value, double size = 10) {
    const std::string copy = latin_text_ ? latin(value) : std::string(value);
    HPDF_Page_BeginText(page_);
    HPDF_Page_SetFontAndSize(page_, font_, size);
    HPDF_Page_TextOut(page_, x, kHeight - top - size * 0.8, copy.c_str());
    HPDF_Page_EndText(page_);
    return *this;
  }

  // Text whose right edge stands at `right`, as statements align their amounts.
  PdfBuilder& text_right(double right, double top, std::string_view value, double size = 10) {
    const std::string copy = latin_text_ ? latin(value) : std::string(value);
    HPDF_Page_SetFontAndSize(page_, font_, size);
    const double width = HPDF_Page_TextWidth(page_, copy.c_str());
    return text(right - width, top, value, size);
  }

  PdfBuilder& line(double x0, double top0, double x1, double top1) {
    HPDF_Page_MoveTo(page_, x0, kHeight - top0);
    HPDF_Page_LineTo(page_, x1, kHeight - top1);
    HPDF_Page_Stroke(page_);
    return *this;
  }

  // UTF-8 to Windows-1252 for the letters of U+00A0 to U+00FF; others become "?".
  static std::string latin(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const auto byte = static_cast<unsigned char>(utf8[i]);
      if (byte < 0x80) {
        out += static_cast<char>(byte);
      } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
        out += static_cast<char>(((byte & 0x03) << 6) | (utf8[++i] & 0x3F));
      } else {
        while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) ++i;
        out += '?';
      }
    }
    return out;
  }

  PdfBuilder& filled_rect(double x, double top, double width, double height) {
    HPDF_Page_Rectangle(page_, x, kHeight - top - height, width, height);
    HPDF_Page_Fill(page_);
    return *this;
  }

  // A grey square, as a scanned page carries its picture.
  PdfBuilder& image(double x, double top, double size) {
    const std::string pixels(16 * 16, static_cast<char>(0x80));
    const HPDF_Image picture = HPDF_LoadRawImageFromMem(
        doc_, reinterpret_cast<const HPDF_BYTE*>(pixels.data()), 16, 16, HPDF_CS_DEVICE_GRAY, 8);
    HPDF_Page_DrawImage(page_, picture, x, kHeight - top - size, size, size);
    return *this;
  }

  PdfBuilder& password(const std::string& owner, const std::string& user) {
    HPDF_SetPassword(doc_, owner.c_str(), user.c_str());
    HPDF_SetEncryptionMode(doc_, HPDF_ENCRYPT_R3, 16);
    return *this;
  }

  void save(const std::filesystem::path& file) {
    if (HPDF_SaveToFile(doc_, file.string().c_str()) != HPDF_OK) {
      throw std::runtime_error("libharu: cannot write " + file.string());
    }
  }

 private:
  HPDF_Doc doc_;
  bool latin_text_ = false;
  HPDF_Font font_ = nullptr;
  HPDF_Page page_ = nullptr;
};

}  // namespace test_pdf
