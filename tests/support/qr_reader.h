#pragma once

#include <string>
#include <string_view>

namespace test_support {

// The text a QR code in a PNG image holds, read back by zbarimg (an independent decoder), or
// an empty string when it finds no code.
std::string read_qr_code(std::string_view png);

}  // namespace test_support
