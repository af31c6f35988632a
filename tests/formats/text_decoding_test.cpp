#include "formats/text_decoding.h"

#include <gtest/gtest.h>

namespace formats {
namespace {

TEST(TextDecoding, ChainPicksTheFirstEncodingThatFits) {
  struct Case {
    std::string bytes;
    std::string text;
    Encoding encoding;
    bool bom;
  };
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
    const DecodedText decoded = decode_text(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(decoded.had_bom, c.bom) << c.bytes;
  }
  EXPECT_EQ(encoding_name(Encoding::Windows1252), "windows-1252");
}

TEST(TextDecoding, Utf8Validity) {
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
  EXPECT_EQ(valid_utf8_prefix("ab\xC3\xA9\xC3"), 4u);
}

TEST(TextDecoding, LossyUtf8ReplacesEachBadSequence) {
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
