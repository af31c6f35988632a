/*
 * Turns bytes of unknown encoding into UTF-8 text and ranks the charsets they may be in.
 * decode_text tries UTF-8 first, then walks charset_candidates, which gathers names from a
 * byte-order mark and from ICU's detector, decodes the sample in each, scores the readings by
 * their words and sorts them. Three encodings are decoded here by hand; other names go through
 * CharsetDecoder, whose state carries a cut sequence from one piece to the next. The strict
 * decoders answer nullopt at an invalid sequence, which is the signal to move on to the next
 * candidate.
 */
#include "formats/text_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uscript.h>

#include "base/byte_scan.h"

namespace formats {

// The lead byte tells the length and takes the top bits, each byte after it six more: U+20AC takes
// the third branch and becomes 0xE2 0x82 0xAC. The value is not checked, so a caller must pass no
// surrogate and nothing above 0x10FFFF.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Windows-1252 for 0x80..0x9F; 0 marks the five undefined bytes.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the valid UTF-8 sequence at `pos`, or 0 with `consumed` set to the length
// of the maximal invalid prefix (at least 1).
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t& consumed) {
  // Plain char may be signed, and the range checks below need values from 0 to 255.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // Limits for the second byte alone; some leads narrow them to shut out overlong forms,
  // surrogates and values past the last code point.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would spell a value under 0x800, which has a shorter
    // form; 0xF0 below is narrowed for the same reason.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // 0xF4 0x90 would begin U+110000, one past the last code point.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // A sequence cut by the end of the input counts as invalid, with consumed covering the bytes
    // it did have.
    if (pos + i >= bytes.size()) return 0;
    const unsigned char next = byte(pos + i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    if (next < lo || next > hi) return 0;
    // Counts only bytes that fitted: 0xE2 0x82 0x41 fails with consumed at 2, so the 0x41 is read
    // afresh as a letter.
    consumed = i + 1;
  }
  return length;
}

}  // namespace

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "utf-8";
    case Encoding::Windows1252:
      return "windows-1252";
    case Encoding::Latin1:
      return "latin-1";
    case Encoding::Detected:
      return "";
  }
  return "utf-8";
}

std::optional<Encoding> builtin_encoding(std::string_view charset) {
  for (const Encoding encoding : {Encoding::Utf8, Encoding::Windows1252, Encoding::Latin1}) {
    if (charset == encoding_name(encoding)) return encoding;
  }
  // The comparison above is case-sensitive and knows only the lower-case names; this spelling is
  // the one byte_order_mark_charset gives.
  if (charset == "UTF-8") return Encoding::Utf8;
  return std::nullopt;
}

std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII, most of a statement, are passed eight bytes at a time.
    std::uint64_t word;
    if (pos + sizeof word <= bytes.size()) {
      // Copied rather than read through a cast pointer, since pos may fall on an address not
      // aligned for a 64-bit word.
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if ((word & base::kByteHighBits) == 0) {
        pos += sizeof word;
        continue;
      }
    }
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    // The prefix ends before the broken or cut sequence, never inside it.
    if (length == 0) return pos;
    pos += length;
  }
  return pos;
}

bool is_valid_utf8(std::string_view bytes) {
  return valid_utf8_prefix(bytes) == bytes.size();
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // consumed is at least 1, so the loop moves on even at a stray byte, and each maximal broken
      // piece yields one replacement character.
      pos += consumed;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::optional<std::string> decode_as(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::Detected) return std::nullopt;  // decode_charset reads those
  if (encoding == Encoding::Utf8) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Latin-1 bytes are their own code points, and so are Windows-1252 bytes outside 0x80 to 0x9F:
    // 0xE9 is U+00E9 in both.
    char32_t cp = byte;
    if (encoding == Encoding::Windows1252 && byte >= 0x80 && byte <= 0x9F) {
      cp = kCp1252High[byte - 0x80];
      if (cp == 0) return std::nullopt;
    }
    append_utf8(out, cp);
  }
  return out;
}

namespace {

constexpr std::string_view kWindows1252 = "windows-1252";
constexpr std::string_view kLatin1 = "latin-1";

bool is_unicode_family(std::string_view name) {
  return name.starts_with("UTF-16") || name.starts_with("UTF-32");
}

// The charset a UTF-16 or UTF-32 byte-order mark names, if the bytes begin with one.
std::optional<std::string_view> utf16_or_32_mark(std::string_view bytes) {
  // The four-byte marks come first because FF FE 00 00 also begins with the UTF-16LE mark. Their
  // length is given since a plain literal would end at its first NUL.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return "UTF-32LE";
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return "UTF-32BE";
  if (bytes.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (bytes.starts_with("\xFE\xFF")) return "UTF-16BE";
  return std::nullopt;
}


struct Guess {
  std::string name;
  int confidence = 0;
};

// ICU's detector's guesses, most confident first. Its UTF-16 and UTF-32 guesses are noise
// below half confidence; ISO-8859-1 is read as Windows-1252, which only adds letters to it.
std::vector<Guess> detector_guesses(std::string_view sample) {
  std::vector<Guess> guesses;
  UErrorCode status = U_ZERO_ERROR;
  UCharsetDetector* detector = ucsdet_open(&status);
  // No detector means no guesses, not an error: charset_candidates still adds Windows-1252 and
  // Latin-1.
  if (U_FAILURE(status)) return guesses;
  // ICU keeps a pointer to the text instead of copying it, so the sample must live until the
  // detector is closed.
  ucsdet_setText(detector, sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector, &count, &status);
  for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
    // The match and its name belong to the detector, so the name is copied before ucsdet_close.
    const std::string name = ucsdet_getName(matches[i], &status);
    const int confidence = ucsdet_getConfidence(matches[i], &status);
    if (U_FAILURE(status) || name == "UTF-8" || confidence < 10) continue;
    if (is_unicode_family(name) && confidence < 50) continue;
    guesses.push_back({name == "ISO-8859-1" ? std::string(kWindows1252) : name, confidence});
  }
  ucsdet_close(detector);
  return guesses;
}

// The charsets of two bytes and more per letter that ICU recognises by their byte grammar and
// their common characters. Its confident guess of one of them stands over the plausibility of
// the words, which counts few words in scripts written without blanks and cannot tell one
// such charset's letters from another's.
constexpr std::string_view kMultibyteCharsets[] = {"Shift_JIS", "EUC-JP", "GB18030", "Big5",
                                                   "EUC-KR"};
constexpr int kConfidentGuess = 50;

bool confident_multibyte(const Guess& guess) {
  return guess.confidence >= kConfidentGuess &&
         std::find(std::begin(kMultibyteCharsets), std::end(kMultibyteCharsets), guess.name) !=
             std::end(kMultibyteCharsets);
}

// Han, Hiragana and Katakana write one language together.
UScriptCode script_group(UChar32 letter) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(letter, &status);
  // Folded into one script so that a word like "食べる", Han and Hiragana together, does not count as
  // mixed.
  if (script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA) return USCRIPT_HAN;
  return script;
}

// Besides U+FFFD this covers control characters other than tab and line ends, and the private use
// area. U+0080 to U+009F are what ISO-8859 charsets make of bytes that are punctuation or letters
// in Windows-1252, so they speak against such a reading.
bool is_bad_character(UChar32 c) {
  return c == 0xFFFD || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ||
         (c >= 0x7F && c <= 0x9F) || (c >= 0xE000 && c <= 0xF8FF);
}

// One word's letters as the plausibility reads them.
struct WordShape {
  std::set<UScriptCode> scripts;
  int letters = 0;
  int beyond_ascii = 0;
  int upper = 0;
  int lower = 0;
  bool first_upper = false;

  void add(UChar32 letter) {
    const UScriptCode script = script_group(letter);
    // Characters of the Common and Inherited scripts belong to no one alphabet and must not make a
    // word look mixed.
    if (script != USCRIPT_COMMON && script != USCRIPT_INHERITED) scripts.insert(script);
    // Has to run before letters is raised, as zero marks the first letter.
    if (letters == 0) first_upper = u_isupper(letter);
    ++letters;
    beyond_ascii += letter > 0x7F;
    upper += u_isupper(letter) ? 1 : 0;
    lower += u_islower(letter) ? 1 : 0;
  }

  // Only words with letters beyond ASCII tell readings of the same bytes apart.
  bool telling() const { return beyond_ascii > 0; }

  bool natural() const {
    if (scripts.size() > 1) return false;
    // All capitals, all small, or a single capital in front: "ДАТА" and "Дата" pass, "дАта" does
    // not. Letters without case leave both counts at zero and pass.
    const bool cased = upper == 0 || lower == 0 || (first_upper && upper == 1);
    const bool latin = scripts.contains(USCRIPT_LATIN);
    // Accents on most letters of a Latin word: another alphabet read as Latin ("Äàòà").
    const bool accented = latin && beyond_ascii >= 3 && beyond_ascii * 3 > letters * 2;
    return cased && !accented;
  }
};

// natural and odd count words, while bad and symbols count single characters; reading_plausibility
// weighs them against each other.
struct Reading {
  int natural = 0;
  int odd = 0;
  int bad = 0;
  int symbols = 0;  // "№" and "°" are fine alone, but a reading full of them is not
};

Reading read_words(std::string_view text) {
  Reading reading;
  WordShape word;
  const auto end_word = [&] {
    // Words of ASCII letters count on neither side. An empty word does not either, so several
    // separators in a row do no harm.
    if (word.telling()) (word.natural() ? reading.natural : reading.odd) += 1;
    word = WordShape();
  };
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // Moves i past the character, or past the malformed bytes, for which it sets c negative.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (is_bad_character(c)) ++reading.bad;
    // Box drawing, ornaments and such: what a wrong code page makes of letters.
    if (u_charType(c) == U_OTHER_SYMBOL) ++reading.symbols;
    if (u_isalpha(c)) {
      // A combining mark falls through both branches: it neither adds a letter nor ends the word,
      // so "e" followed by U+0301 stays inside its word.
      word.add(c);
    } else if (u_charType(c) != U_NON_SPACING_MARK) {
      end_word();
    }
  }
  // The last word may have no separator after it.
  end_word();
  return reading;
}

// Joins surrogate pairs on the way to UTF-8: D83D DE00 becomes U+1F600. pending_high belongs to
// the caller, so a pair split between two buffers or two pieces is still joined.
void append_utf16(std::string& out, const UChar* units, std::size_t count, UChar& pending_high) {
  for (std::size_t i = 0; i < count; ++i) {
    const UChar unit = units[i];
    if (pending_high != 0) {
      if (U16_IS_TRAIL(unit)) {
        append_utf8(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(pending_high, unit)));
        pending_high = 0;
        continue;
      }
      // The waiting high surrogate got no partner and is replaced; the present unit is then
      // handled below on its own.
      append_utf8(out, 0xFFFD);
      pending_high = 0;
    }
    if (U16_IS_LEAD(unit)) {
      pending_high = unit;
    } else {
      append_utf8(out, U16_IS_TRAIL(unit) ? 0xFFFD : unit);
    }
  }
}

}  // namespace

// What has to outlast one decode call: the converter with any cut sequence it holds, a high
// surrogate awaiting its partner, and whether text has come out yet.
struct CharsetDecoder::State {
  UConverter* converter = nullptr;
  UChar pending_high = 0;
  bool first = true;
  ~State() {
    // The converter is still null when the constructor throws for an unknown name.
    if (converter != nullptr) ucnv_close(converter);
  }
};

CharsetDecoder::CharsetDecoder(std::string_view charset) : state_(std::make_unique<State>()) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string name(charset == kLatin1 ? "ISO-8859-1" : charset);
  state_->converter = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status)) throw std::invalid_argument("unknown charset " + name);
  // ICU would by default put a replacement character for an invalid sequence and go on; stopping
  // is what makes decode strict.
  ucnv_setToUCallBack(state_->converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
}

// Defaulted here and not in the header, because unique_ptr needs the complete State to destroy it.
CharsetDecoder::~CharsetDecoder() = default;
CharsetDecoder::CharsetDecoder(CharsetDecoder&&) noexcept = default;
CharsetDecoder& CharsetDecoder::operator=(CharsetDecoder&&) noexcept = default;

std::optional<std::string> CharsetDecoder::decode(std::string_view bytes, bool last) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const char* source = bytes.data();
  const char* const limit = source + bytes.size();
  std::array<UChar, 4096> units{};
  // Each pass fills at most 4096 units. ICU moves source forward itself, so a full buffer just
  // means another pass from where it stopped.
  for (;;) {
    UChar* target = units.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(state_->converter, &target, units.data() + units.size(), &source, limit, nullptr,
                   last, &status);
    append_utf16(out, units.data(), static_cast<std::size_t>(target - units.data()),
                 state_->pending_high);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    // With last set, a sequence left unfinished at the end also fails here; without it the
    // converter keeps those bytes for the next piece.
    if (U_FAILURE(status)) return std::nullopt;
    break;
  }
  if (last && state_->pending_high != 0) return std::nullopt;
  // A piece may give no text, such as the first byte of a two-byte unit; first then stays set, so
  // a mark completed by the next piece is still dropped. Whatever the charset, the mark appears
  // here in its UTF-8 form.
  if (state_->first && !out.empty()) {
    state_->first = false;
    if (std::string_view(out).starts_with(kUtf8Bom)) out.erase(0, kUtf8Bom.size());
  }
  return out;
}

std::optional<std::string> decode_charset(std::string_view bytes, std::string_view charset) {
  if (const auto builtin = builtin_encoding(charset)) {
    auto text = decode_as(bytes, *builtin);
    // decode_as keeps the mark, while CharsetDecoder drops it by itself.
    if (text && *builtin == Encoding::Utf8 && std::string_view(*text).starts_with(kUtf8Bom)) {
      text->erase(0, kUtf8Bom.size());
    }
    return text;
  }
  try {
    // The bytes are the whole stream, so a sequence cut at the end is refused, unlike in
    // decode_head.
    return CharsetDecoder(charset).decode(bytes, true);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

namespace {

// The head of a file in a charset: a sequence cut at its end is left out, not refused.
std::optional<std::string> decode_head(std::string_view bytes, std::string_view charset) {
  if (const auto builtin = builtin_encoding(charset)) return decode_as(bytes, *builtin);
  try {
    return CharsetDecoder(charset).decode(bytes, false);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace

// Five natural words, one odd word and one control character give 5 - 1 - 2 = 2. Text with only
// ASCII words and no symbols or bad characters gives 0, which charset_candidates does not reject.
int reading_plausibility(std::string_view text) {
  const Reading reading = read_words(text);
  return reading.natural - reading.odd - reading.symbols - 2 * reading.bad;
}

bool looks_misdecoded(std::string_view text) {
  const Reading reading = read_words(text);
  // Symbols are left out: one "№" is ordinary in a sound text.
  return reading.odd > 0 || reading.bad > 0;
}

std::optional<std::string_view> byte_order_mark_charset(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Bom)) return "UTF-8";
  return utf16_or_32_mark(bytes);
}

std::vector<std::string> charset_candidates(std::string_view sample) {
  std::vector<std::string> names;
  if (const auto marked = utf16_or_32_mark(sample)) names.emplace_back(*marked);
  const std::vector<Guess> guesses = detector_guesses(sample);
  for (const Guess& guess : guesses) {
    if (std::find(names.begin(), names.end(), guess.name) == names.end())
      names.push_back(guess.name);
  }
  // Added even when the detector is silent, so at least one reading is ranked on its merits before
  // Latin-1.
  if (std::find(names.begin(), names.end(), kWindows1252) == names.end())
    names.emplace_back(kWindows1252);

  // Each guess as it reads the sample; a sample cut inside a sequence is no failure.
  struct Ranked {
    std::string name;
    std::string text;
    int score = 0;
  };
  std::vector<Ranked> ranked;
  for (std::string& name : names) {
    std::optional<std::string> text = decode_head(sample, name);
    if (!text) continue;
    const int score = reading_plausibility(*text);
    // Only the first reading kept can be spared this way, so that a sample with a mark does not
    // lose that reading to a low score.
    const bool marked = ranked.empty() && utf16_or_32_mark(sample).has_value();
    if (score < 0 && !marked) continue;  // Latin-1 at the end reads such bytes
    ranked.push_back({std::move(name), std::move(*text), score});
  }
  // A guess that reads the sample exactly as Windows-1252 does is Windows-1252.
  const auto common = std::find_if(ranked.begin(), ranked.end(),
                                   [](const Ranked& r) { return r.name == kWindows1252; });
  if (common != ranked.end()) {
    // Copied, because erase_if moves elements about and a reference into common would change
    // during the comparison.
    const std::string text = common->text;
    std::erase_if(ranked,
                  [&](const Ranked& r) { return r.name != kWindows1252 && r.text == text; });
  }
  // Stable, so equal scores keep the order of names: the mark's charset, then the detector's
  // order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
  if (!guesses.empty() && confident_multibyte(guesses.front()) && !utf16_or_32_mark(sample)) {
    const auto confident = std::find_if(ranked.begin(), ranked.end(), [&](const Ranked& r) {
      return r.name == guesses.front().name && !looks_misdecoded(r.text);
    });
    // Brings that one reading to the front and leaves the others in their order: a, b, c with c
    // chosen becomes c, a, b.
    if (confident != ranked.end()) std::rotate(ranked.begin(), confident, confident + 1);
  }
  std::vector<std::string> candidates;
  for (Ranked& r : ranked) candidates.push_back(std::move(r.name));
  // Never ranked, and last because no byte fails in it, so nothing after it would be reached.
  candidates.emplace_back(kLatin1);
  return candidates;
}

DecodedText decode_text(std::string_view bytes) {
  DecodedText result;
  // A mark followed by invalid UTF-8 proves nothing, and the bytes go on to the charset
  // candidates.
  if (bytes.starts_with(kUtf8Bom) && is_valid_utf8(bytes)) {
    result.had_bom = true;
    result.text = std::string(bytes.substr(kUtf8Bom.size()));
    return result;
  }
  // UTF-8 text never holds a NUL byte; UTF-16 text of ASCII letters is otherwise valid UTF-8.
  if (is_valid_utf8(bytes) && bytes.find('\0') == std::string_view::npos) {
    result.text = std::string(bytes);
    return result;
  }
  for (const std::string& charset : charset_candidates(bytes)) {
    if (auto text = decode_head(bytes, charset)) {
      result.text = std::move(*text);
      // For a charset only ICU reads, the enum says Detected and the charset field alone names it.
      result.encoding = builtin_encoding(charset).value_or(Encoding::Detected);
      result.charset = charset;
      return result;
    }
  }
  // Latin-1 maps all 256 byte values, so the optional holds a value.
  result.text = *decode_as(bytes, Encoding::Latin1);
  result.encoding = Encoding::Latin1;
  result.charset = kLatin1;
  return result;
}

}  // namespace formats
