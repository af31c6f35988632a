/*
 * Tests how bytes of unknown charset become UTF-8 text. Fixed byte strings pin the order of the
 * decoding chain, while longer samples are encoded from UTF-8 by a support helper and must come
 * back unchanged with the right charset named. The rest covers the pieces by themselves: the
 * streaming decoder, the check for misread text, UTF-8 validation and lossy replacement.
 */
#include "formats/text_decoding.h"

#include <gtest/gtest.h>

#include "support/encoded_text.h"

namespace formats {
namespace {

TEST(TextDecoding, ChainPicksTheFirstEncodingThatFits) {
  struct Case {
    std::string bytes;
    std::string text;
    Encoding encoding;
    bool bom;
  };
  // A hex escape takes in every hex digit after it, so the mark's literal is closed before "Caf";
  // otherwise C, a and f would join the last escape.
  const std::vector<Case> cases = {
      {"plain", "plain", Encoding::Utf8, false},
      {"\xEF\xBB\xBF"
       "Caf\xC3\xA9",
       "Caf\xC3\xA9", Encoding::Utf8, true},
      {"\x80 5 caf\xE9 \x93q\x94", "\xE2\x82\xAC 5 caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D",
       Encoding::Windows1252, false},
      // 0x81 and 0x9D mean nothing in Windows-1252.
      {"a\x81z\x9D", "a\xC2\x81z\xC2\x9D", Encoding::Latin1, false},
      // A byte-order mark followed by invalid UTF-8 is not UTF-8 at all.
      {"\xEF\xBB\xBF\xE9", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9", Encoding::Windows1252, false},
  };
  for (const auto& c : cases) {
    // The mark is reported in had_bom and left out of the text. When the bytes after it are not
    // UTF-8, its three bytes are kept as Windows-1252 letters and had_bom stays false.
    const DecodedText decoded = decode_text(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(decoded.had_bom, c.bom) << c.bytes;
  }
  EXPECT_EQ(encoding_name(Encoding::Windows1252), "windows-1252");
}

// Statement heads in the charsets banks export, each built here from UTF-8: the detector's
// best plausible guess reads them back letter for letter.
TEST(TextDecoding, DetectsTheCharsetOfAFileThatIsNotUtf8) {
  const struct {
    const char* text;
    const char* charset;
  } cases[] = {
      {"Дата;Описание;Сумма\n01.02.2024;Оплата в магазине Пятёрочка;-1 234,56\n"
       "02.02.2024;Зарплата;50 000,00\n",
       "windows-1251"},
      {"Datum;Popis;Částka\n01.02.2024;Platba kartou Žabka;-1 234,56\n"
       "02.02.2024;Výplata;50 000,00\n",
       "windows-1250"},
      {"日付,摘要,お支払金額,お預り金額\n2024/02/01,コンビニ,1200,\n2024/02/02,給与,,250000\n",
       "Shift_JIS"},
      {"Ημερομηνία,Περιγραφή,Ποσό\n01/02/2024,Σούπερ μάρκετ,-12,50\n", "ISO-8859-7"},
      // Scripts without blanks between words, in charsets that read each other's bytes.
      {"お取引日,お取引内容,お引出し\n2024年2月1日,カード　ローソン,3086\n", "EUC-JP"},
      {"交易日期,交易摘要,支出金额\n2024-02-01,超市购物,128.50\n", "GB18030"},
      {"거래일자,적요,출금\n2024.02.01,편의점,3000\n", "EUC-KR"},
      {"交易日期,摘要,支出\n2024/02/01,便利商店,120\n", "Big5"},
      {"Date,Description,Amount\n2024-02-01,Café Müller,-12.50\n", "UTF-16LE"},
      {"Date,Description,Amount\n2024-02-01,Café Müller,-12.50\n", "UTF-16BE"},
  };
  for (const auto& c : cases) {
    // The same literal is both the source of the bytes and the expected text, so a charset that
    // decodes without error but yields other letters still fails.
    const std::string bytes = test_support::encoded_text(c.text, c.charset);
    const DecodedText decoded = decode_text(bytes);
    EXPECT_EQ(decoded.charset, c.charset) << c.text;
    EXPECT_EQ(decoded.encoding, Encoding::Detected) << c.text;
    EXPECT_EQ(decoded.text, c.text) << c.charset;
  }
}

TEST(TextDecoding, StreamedDecodingCarriesASequenceSplitBetweenPieces) {
  const std::string bytes = test_support::encoded_text("給与", "Shift_JIS");
  CharsetDecoder decoder("Shift_JIS");
  // The cut falls after the lead byte of a two-byte character. The false flag says more is coming,
  // so the decoder holds that byte back instead of failing, and the second call completes it.
  std::string text = *decoder.decode(bytes.substr(0, 1), false);
  text += *decoder.decode(bytes.substr(1), true);
  EXPECT_EQ(text, "給与");
  // The same kind of lone lead byte fails once the input is declared finished, since nothing can
  // complete it.
  EXPECT_EQ(CharsetDecoder("Shift_JIS").decode("\x81", true), std::nullopt);
  EXPECT_THROW(CharsetDecoder("no-such-charset"), std::invalid_argument);
  EXPECT_EQ(decode_charset(test_support::encoded_text("Сумма", "KOI8-R"), "KOI8-R"), "Сумма");
}

TEST(TextDecoding, AWrongAlphabetLooksMisdecoded) {
  for (const char* text : {"Дата;Описание", "Buchungstag;Verwendungszweck;Betrag",
                           "Libellé;Montant;Crédit", "日付,摘要", "Ημερομηνία"}) {
    EXPECT_FALSE(looks_misdecoded(text)) << text;
  }
  // Windows-1251 read as Windows-1252, Greek read as KOI8-R, bytes no charset reads.
  for (const char* text : {"\xC3\x84\xC3\xA0\xC3\xB2\xC3\xA0;\xC3\x8E\xC3\xAF\xC3\xA8\xC3\xB1",
                           "\xD0\xB3\xD0\x9B\xD0\x95\xD0\xAF", "Caf\xEF\xBF\xBD", "Date\xC2\x81"}) {
    EXPECT_TRUE(looks_misdecoded(text)) << text;
  }
}

TEST(TextDecoding, Utf8Validity) {
  // The rejected sequences are a lead byte alone, overlong forms of "/" in two and three bytes,
  // the surrogate U+D800, a code point just above U+10FFFF, and 0xFF, which UTF-8 never uses.
  const std::vector<std::pair<std::string, bool>> cases = {{"\xC3\xA9", true},
                                                           {"\xF0\x9F\x92\xB6", true},
                                                           {"\xC3", false},
                                                           {"\xC0\xAF", false},
                                                           {"\xE0\x80\xAF", false},
                                                           {"\xED\xA0\x80", false},
                                                           {"\xF4\x90\x80\x80", false},
                                                           {"\xFF", false},
                                                           {"", true}};
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
  // "ab" and the two bytes of the accented letter make 4. The final 0xC3 only begins a sequence,
  // so it stays outside the prefix.
  EXPECT_EQ(valid_utf8_prefix("ab\xC3\xA9\xC3"), 4u);
}

TEST(TextDecoding, LossyUtf8ReplacesEachBadSequence) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xFF
  // escape.
  EXPECT_EQ(decode_utf8_lossy("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one replacement, then the next byte.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82z"), "\xEF\xBF\xBDz");
  EXPECT_EQ(decode_utf8_lossy("\xC3\xA9"), "\xC3\xA9");
}

}  // namespace
}  // namespace formats
