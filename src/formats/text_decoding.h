// Turning the bytes of an outside file into UTF-8 text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace formats {

enum class Encoding { Utf8, Windows1252, Latin1 };

// "utf-8", "windows-1252", "latin-1".
std::string_view encoding_name(Encoding encoding);

struct DecodedText {
  std::string text;  // UTF-8, without a byte-order mark
  Encoding encoding = Encoding::Utf8;
  bool had_bom = false;
};

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8, else
// Windows-1252, else Latin-1 (which takes any bytes).
DecodedText decode_text(std::string_view bytes);

// Strict decoding in one encoding; nullopt when a byte is invalid there (Windows-1252
// leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined). A UTF-8 byte-order mark is kept.
std::optional<std::string> decode_as(std::string_view bytes, Encoding encoding);

// UTF-8 with each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
// Length of the longest prefix of `bytes` that is valid UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace formats
