// Turning the bytes of an outside file into UTF-8 text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

// The three encodings read without ICU, and Detected: a charset ICU knows, by its name.
enum class Encoding { Utf8, Windows1252, Latin1, Detected };

// "utf-8", "windows-1252", "latin-1" ("" for Detected: its charset names it).
std::string_view encoding_name(Encoding encoding);

// The built-in encoding a charset name stands for ("utf-8" or "UTF-8", "windows-1252",
// "latin-1"), none for a name only ICU reads.
std::optional<Encoding> builtin_encoding(std::string_view charset);

struct DecodedText {
  std::string text;  // UTF-8, without a byte-order mark
  Encoding encoding = Encoding::Utf8;
  bool had_bom = false;
  std::string charset = "utf-8";  // the name of the encoding used, as the preview shows it
};

// UTF-8 (a leading byte-order mark dropped) when the bytes are valid UTF-8; else the first
// of charset_candidates that reads them.
DecodedText decode_text(std::string_view bytes);

// The charset a byte-order mark at the start of `bytes` names ("UTF-8", "UTF-16LE",
// "UTF-32BE", ...); none without one.
std::optional<std::string_view> byte_order_mark_charset(std::string_view bytes);

// The charsets bytes that are not UTF-8 may be in, likeliest first: a UTF-16 byte-order
// mark's, then the guesses of ICU's charset detector (Windows-1250/-1251/-1252, the
// ISO-8859 family, KOI8-R, Shift-JIS, EUC-JP, GB18030, UTF-16 without a mark, ...) ranked
// by how much their reading looks like words of one alphabet, except that the detector's
// confident first guess of a multibyte charset (Shift-JIS, EUC-JP, GB18030, Big5, EUC-KR)
// comes first when it reads cleanly; then "windows-1252" and "latin-1", which reads any
// bytes. Judged on `sample`, the head of a file.
std::vector<std::string> charset_candidates(std::string_view sample);

// Strict decoding in a charset by its name (ICU's, or one of the three above); none when
// a byte sequence is invalid there or the name is unknown. A byte-order mark is dropped.
std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset);

// How much a decoded text reads like words of one alphabet: words with letters beyond
// ASCII whose letters share one script and one natural letter case count for it, words of
// mixed scripts, odd letter case or most letters accented against it, and control and
// replacement characters more so. Compares readings of the same bytes.
int reading_plausibility(std::string_view text);

// True when decoded text holds what a wrong charset gives: a replacement or control
// character, or a word of mixed scripts or odd letter case ("Ð”Ð°Ñ‚Ð°").
bool looks_misdecoded(std::string_view text);

// Decodes a stream piece by piece in one charset ICU knows, strictly: a sequence split
// between two pieces is carried over. Throws std::invalid_argument for an unknown name.
class CharsetDecoder {
 public:
  explicit CharsetDecoder(std::string_view charset);
  ~CharsetDecoder();
  CharsetDecoder(CharsetDecoder&&) noexcept;
  CharsetDecoder& operator=(CharsetDecoder&&) noexcept;

  // The UTF-8 text of the next piece; `last` ends the stream. None at an invalid sequence.
  std::optional<std::string> decode(std::string_view bytes, bool last);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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
