/*
 * Checks the QR encoder by taking its PNG output apart. One test decodes the image to gray pixels
 * and measures side length, quiet zone and first finder box against arithmetic on module counts.
 * Others read the symbol back to text through the reader in test support, pin the default sizes,
 * expect exceptions for bad input, and compare the data URI with the raw PNG bytes.
 */
#include "formats/qr.h"

#include <gtest/gtest.h>
#include <png.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "support/qr_reader.h"

namespace {

struct Gray {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
  // Pixels lie row after row, so (3, 2) in an image 250 wide is index 503. There is no bounds
  // check: callers keep x and y inside the image.
  unsigned char at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Gray decode(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_GRAY;
  Gray gray{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  gray.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 tells libpng to pack the rows without padding, which is the layout at()
  // counts on.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, gray.pixels.data(), 0, nullptr));
  return gray;
}

struct SizeCase {
  std::string data;
  int box_size;
  int border;
  int modules;  // of the smallest version that holds the text
};

TEST(QrPng, SmallestVersionScaledWithQuietZoneBlackOnWhite) {
  const std::vector<SizeCase> cases = {
      {"hello", 10, 2, 21},                          // version 1
      {"abcdefghijklmnopqrstuvwxyzabcd", 5, 2, 29},  // 30 bytes need version 3
      {"hello", 1, 0, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data + " box " + std::to_string(c.box_size));
    const Gray image = decode(formats::qr_png_bytes(c.data, c.box_size, c.border));
    // The border counts modules and lies on both sides: (21 + 2 * 2) * 10 = 250 for the first
    // case, (29 + 2 * 2) * 5 = 165 for the second.
    const int side = (c.modules + 2 * c.border) * c.box_size;
    ASSERT_EQ(image.width, side);
    ASSERT_EQ(image.height, side);
    int dark = 0;
    for (const unsigned char pixel : image.pixels) {
      ASSERT_TRUE(pixel == 0 || pixel == 255) << int(pixel);
      dark += pixel == 0;
    }
    EXPECT_GT(dark, 0);
    // With border 0 this is 0, so the band checks below run no iterations and the finder box is
    // looked for at the image's very corner.
    const int quiet = c.border * c.box_size;
    for (int i = 0; i < side; ++i) {
      for (int q = 0; q < quiet; ++q) {
        ASSERT_EQ(image.at(i, q), 255);  // top band
        ASSERT_EQ(image.at(q, i), 255);  // left band
      }
    }
    // The finder pattern's corner is the first dark module; its box is filled whole.
    for (int y = quiet; y < quiet + c.box_size; ++y) {
      for (int x = quiet; x < quiet + c.box_size; ++x) ASSERT_EQ(image.at(x, y), 0);
    }
  }
}

TEST(QrPng, ReadsBackAsTheTextItHolds) {
  const std::vector<std::string> texts = {
      "hello", "http://192.168.1.20:5008/pwa/capture?token=Ab3_-x",
      "https://relay.example/capture/page?key=" + std::string(120, 'k')};
  for (const auto& text : texts) {
    EXPECT_EQ(test_support::read_qr_code(formats::qr_png_bytes(text)), text);
    EXPECT_EQ(test_support::read_qr_code(formats::qr_png_bytes(text, 3, 4)), text);
  }
}

TEST(QrPng, DefaultsAreTenPixelBoxesAndTwoModuleBorder) {
  EXPECT_EQ(formats::qr_png_bytes("hello"), formats::qr_png_bytes("hello", 10, 2));
  EXPECT_EQ(decode(formats::qr_png_bytes("hello")).width, 250);
}

TEST(QrPng, RefusesBadSizesAndTextTooLong) {
  EXPECT_THROW(formats::qr_png_bytes("x", 0, 2), std::invalid_argument);
  EXPECT_THROW(formats::qr_png_bytes("x", 10, -1), std::invalid_argument);
  // Even the largest QR version holds under 3000 bytes, so no version fits 5000.
  EXPECT_THROW(formats::qr_png_bytes(std::string(5000, 'a')), std::runtime_error);
}

TEST(QrDataUri, IsTheSamePngInBase64) {
  const std::string uri = formats::qr_data_uri("http://192.168.1.20:5000", 5);
  const std::string prefix = "data:image/png;base64,";
  ASSERT_EQ(uri.substr(0, prefix.size()), prefix);
  EXPECT_EQ(base::base64_decode(uri.substr(prefix.size())),
            formats::qr_png_bytes("http://192.168.1.20:5000", 5));
}

}  // namespace
