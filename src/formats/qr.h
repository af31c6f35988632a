#pragma once

#include <string>
#include <string_view>

namespace formats {

// PNG of a QR code of `data` (as UTF-8 bytes): black modules on white, the smallest version
// that fits, each module `box_size` pixels square, with a quiet zone of `border` modules.
// Throws std::invalid_argument for a box size below 1 or a negative border, and
// std::runtime_error when the text cannot be encoded (for instance, too long for any version).
std::string qr_png_bytes(std::string_view data, int box_size = 10, int border = 2);

// The same PNG as "data:image/png;base64,<Base64 of the bytes>", ready for an <img> source.
std::string qr_data_uri(std::string_view data, int box_size = 10, int border = 2);

}  // namespace formats
