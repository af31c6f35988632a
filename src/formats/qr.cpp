/*
 * Encodes text as a QR symbol with libqrencode, draws its modules into a buffer of gray pixels and
 * compresses that to PNG with libpng, all in memory. What the two C libraries allocate is held by
 * unique_ptr deleters, so it is also released when an exception is thrown.
 */
#include "formats/qr.h"

#include <png.h>
#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/crypto.h"

namespace formats {
namespace {

struct QrCodeFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrCodePtr = std::unique_ptr<QRcode, QrCodeFree>;

// Frees what libpng attached to the image, not the png_image itself, which lives on write_png's
// stack.
struct PngImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

QrCodePtr encode(std::string_view data) {
  const std::string text(data);  // libqrencode wants a terminated string
  // Cleared so that the message below cannot show an error left by an earlier call.
  errno = 0;
  // Version 0 lets the library pick the smallest version that holds the text.
  QrCodePtr code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) {
    throw std::runtime_error(std::string("QR encoding failed: ") + std::strerror(errno));
  }
  return code;
}

// One byte per pixel, 0 for a dark module and 255 for light, row after row.
std::vector<unsigned char> rasterise(const QRcode& code, int box_size, int border) {
  // A symbol 21 modules wide with border 2 and box size 10 gives 25 modules and a side of 250
  // pixels.
  const int modules = code.width + 2 * border;
  const int side = modules * box_size;
  // Starting all light means the quiet zone needs no drawing. The cast makes the product a size_t
  // and not an int.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < code.width; ++y) {
    for (int x = 0; x < code.width; ++x) {
      // The lowest bit of each module byte tells dark (1) from light (0).
      if ((code.data[y * code.width + x] & 1) == 0) continue;
      // With border 2 and box size 10, module x = 0 covers pixels 20 to 29 of each of its rows.
      const int left = (x + border) * box_size;
      const int top = (y + border) * box_size;
      for (int row = top; row < top + box_size; ++row) {
        std::memset(&pixels[static_cast<std::size_t>(row) * side + left], 0, box_size);
      }
    }
  }
  return pixels;
}

std::string write_png(const std::vector<unsigned char>& pixels, int side) {
  png_image image{};
  // libpng checks the version field, so it must be set before the first call.
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(side);
  image.height = static_cast<png_uint_32>(side);
  image.format = PNG_FORMAT_GRAY;
  const std::unique_ptr<png_image, PngImageFree> guard(&image);

  png_alloc_size_t size = 0;
  // The null buffer makes this call only measure the PNG; the second call writes it. The row
  // stride is `side` because a gray pixel takes one byte.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), side, nullptr)) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), side, nullptr)) {
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::string qr_png_bytes(std::string_view data, int box_size, int border) {
  // Both checks come before any size is computed: a negative border would put modules outside the
  // pixel buffer.
  if (box_size < 1) throw std::invalid_argument("QR box size must be at least 1");
  if (border < 0) throw std::invalid_argument("QR border must not be negative");
  const QrCodePtr code = encode(data);
  // Must match the side rasterise computes, since write_png reads the buffer with it as width,
  // height and stride.
  const int side = (code->width + 2 * border) * box_size;
  return write_png(rasterise(*code, box_size, border), side);
}

std::string qr_data_uri(std::string_view data, int box_size, int border) {
  return "data:image/png;base64," + base::base64_encode(qr_png_bytes(data, box_size, border));
}

}  // namespace formats
