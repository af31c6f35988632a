/*
 * Exercises the text helpers: case mapping, normalisation, trimming, joining, UTF-8 conversion,
 * word search and regular expressions. Many come in pairs, one that knows Unicode and one that
 * knows only ASCII, and the tables put the two side by side to show where they part. Strings are
 * UTF-8 bytes throughout, so offsets count bytes while utf8_length counts code points.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace base {
namespace {

using Strings = std::vector<std::string>;

TEST(Text, CaseMappingAndNormalisation) {
  EXPECT_EQ(to_upper_full("straße ﬁx"), "STRASSE FIX");
  EXPECT_EQ(to_upper_full("istanbul"), "ISTANBUL");  // root locale: no dotted capital I
  EXPECT_EQ(to_lower("ÀÉÎ Coffee"), "àéî coffee");
  // Both sides fold to "strasse"; lowercasing alone would leave the ß and the two would differ.
  EXPECT_EQ(case_fold("Straße"), case_fold("STRASSE"));
  EXPECT_EQ(nfc("e\xCC\x81"), "\xC3\xA9");  // e + combining acute -> é
  EXPECT_EQ(nfkd("\xC3\xA9"), "e\xCC\x81");
  // The compatibility form also replaces look-alikes, here a circled digit, which nfc would leave
  // alone.
  EXPECT_EQ(nfkd("①"), "1");
  EXPECT_EQ(strip_accents("Crème Brûlée"), "Creme Brulee");
}

// Plain ASCII text takes a short road; with one letter beyond ASCII the same text goes through
// ICU, which must agree with it on every ASCII byte.
TEST(Text, AsciiCaseMappingAgreesWithIcu) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  // The left side maps pure ASCII and adds é afterwards; the right side carries an É, which sends
  // the whole text through ICU. Equal results mean both roads treat bytes 1 to 127 alike.
  EXPECT_EQ(to_lower(ascii) + "\xC3\xA9", to_lower(ascii + "\xC3\x89"));
  EXPECT_EQ(case_fold(ascii) + "\xC3\xA9", case_fold(ascii + "\xC3\x89"));
  EXPECT_EQ(to_lower("Coffee SHOP #12"), "coffee shop #12");
  // The loop above starts at 1, so the zero byte is tested here, with an explicit length because a
  // literal would end at it.
  EXPECT_EQ(to_lower(std::string("A\0B", 3)), std::string("a\0b", 3));
}

// Protocol and file syntax: only the 52 ASCII letters change; bytes of other characters, even
// those ICU would map, are left as they are.
TEST(Text, AsciiOnlyCaseMappingLeavesOtherBytes) {
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  EXPECT_EQ(ascii_lower(ascii), to_lower(ascii));
  EXPECT_EQ(ascii_upper("Content-Type: caf\xC3\xA9 \xC3\x89"),
            "CONTENT-TYPE: CAF\xC3\xA9 \xC3\x89");
  EXPECT_EQ(ascii_lower("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
  // '@' comes just before 'A' and '[' just after 'Z'; neither is a letter, so neither may change.
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(ascii_upper('['), '[');
  EXPECT_TRUE(ascii_iequals("Set-Cookie", "set-COOKIE"));
  // Equal up to the shorter length is not enough.
  EXPECT_FALSE(ascii_iequals("set-cookie", "set-cookies"));
  EXPECT_FALSE(ascii_iequals("\xC3\xA9", "\xC3\x89"));  // é and É differ outside ASCII
}

TEST(Text, TrimAndSplitUseUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\xC2\xA0 Coffee Shop\t\n\xE2\x80\x83"), "Coffee Shop");  // NBSP, em space
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("x"), "x");
  EXPECT_EQ(trim("é "), "é");
  // A run of separators counts as one break, and those at the ends produce no empty items.
  EXPECT_EQ(split_whitespace("  a\xC2\xA0\xC2\xA0 b\tc  "), (Strings{"a", "b", "c"}));
  EXPECT_TRUE(split_whitespace(" \t ").empty());
}

// trim_ascii keeps what only Unicode calls white space; trim removes it.
TEST(Text, TrimAsciiKeepsUnicodeSpace) {
  const struct {
    const char* text;
    const char* ascii;
    const char* unicode;
  } cases[] = {
      {" \t\n\v\f\rFEE\r\n", "FEE", "FEE"},
      {"\u00A012.50\u00A0", "\u00A012.50\u00A0", "12.50"},  // no-break spaces
      {" a b ", "a b", "a b"},
      {" \t ", "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_ascii(c.text), c.ascii) << c.text;
    EXPECT_EQ(trim(c.text), c.unicode) << c.text;
  }
}

// contains and contains_any match byte for byte: case and accents count.
TEST(Text, ContainsMatchesBytes) {
  constexpr std::string_view kWords[] = {"total", "due"};
  const struct {
    const char* text;
    const char* part;
    bool contains;
    // Whether one of kWords occurs in the text, whatever the part column holds. An empty part is
    // found in "anything", yet neither word is.
    bool any_word;
  } cases[] = {
      {"amount due", "due", true, true}, {"AMOUNT DUE", "due", false, false},
      {"subtotal", "total", true, true}, {"caf\xC3\xA9", "cafe", false, false},
      {"anything", "", true, false},     {"", "x", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains(c.text, c.part), c.contains) << c.text << " / " << c.part;
    EXPECT_EQ(contains_any(c.text, kWords), c.any_word) << c.text;
  }
  // With no words to look for there is nothing to find.
  EXPECT_FALSE(contains_any("total", std::vector<std::string>{}));
}

// join puts the separator between every two items; join_dropping_leading_empty only after text.
TEST(Text, JoinKeepsOrDropsLeadingEmptyItems) {
  const struct {
    Strings items;
    const char* joined;
    // Differs from joined only while nothing has been written yet: {"", "a", "", "b"} loses its
    // first separator but keeps the gap in the middle, giving "a, , b". Two empty items leave
    // nothing at all.
    const char* dropping;
  } cases[] = {
      {{}, "", ""},
      {{"a"}, "a", "a"},
      {{"a", "b", "c"}, "a, b, c", "a, b, c"},
      {{"", "a", "", "b"}, ", a, , b", "a, , b"},
      {{"a", ""}, "a, ", "a, "},
      {{"", ""}, ", ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(c.items, ", "), c.joined) << c.joined;
    EXPECT_EQ(join_dropping_leading_empty(c.items, ", "), c.dropping) << c.dropping;
  }
}

TEST(Text, JoinTurnsEachItemIntoText) {
  const std::vector<int> numbers = {1, 22, 333};
  EXPECT_EQ(join(numbers, " | ", [](int n) { return std::to_string(n); }), "1 | 22 | 333");
  EXPECT_EQ(join(std::vector<int>{}, ", ", [](int n) { return std::to_string(n); }), "");
  const std::array<std::string_view, 2> names = {"date", "amount"};
  EXPECT_EQ(quoted_list(names, '\''), "'date', 'amount'");
  // An empty item still gets its quotes, and a quote inside an item is not escaped.
  EXPECT_EQ(quoted_list(Strings{"", "a\"b"}, '"'), "\"\", \"a\"b\"");
}

TEST(Text, CodePointsAndUtf8) {
  // The four characters take one, two, three and four bytes, so each UTF-8 length is covered.
  EXPECT_EQ(code_points("aé€😀"), (std::u32string{U'a', U'é', U'€', U'😀'}));
  EXPECT_EQ(from_code_points(U"aé€😀"), "aé€😀");
  // A byte that cannot be decoded becomes the replacement character instead of ending the
  // conversion.
  EXPECT_EQ(code_points("a\xFF"), (std::u32string{U'a', U'\uFFFD'}));
  EXPECT_EQ(utf8_length("aé€😀"), 4u);
  EXPECT_TRUE(is_valid_utf8("aé€😀"));
  // In order: a byte that UTF-8 never uses, a lead byte with nothing after it, a surrogate, an
  // overlong form, and a three-byte character cut short.
  for (const char* bad : {"\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF", "a\xE2\x82"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(Text, ContainsWordRespectsBoundaries) {
  const struct {
    const char* text;
    // Taken literally, so the plus in "A+B" is no regex operator. A match needs a non-word
    // character or the end of the text on both sides: "UBEREATS" fails because an E follows.
    const char* word;
    bool ignore_case;
    bool expected;
  } cases[] = {
      {"PAYMENT TO UBER TRIP", "UBER", false, true},
      {"UBEREATS order", "UBER", false, false},
      {"paid uber", "UBER", false, false},
      {"paid uber", "UBER", true, true},
      {"café au lait", "café", false, true},
      {"cafés", "café", false, false},  // é is a word character
      {"A+B store", "A+B", false, true},
      {"cost (net)", "net", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_word(c.text, c.word, c.ignore_case), c.expected)
        << c.text << " / " << c.word;
  }
}

TEST(Regex, SearchMatchAndGroupsUseByteOffsets) {
  const Regex amount(R"((\d+)[.,](\d{2})(x)?)");
  const auto found = amount.search("Total: €12,50 due");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->str(), "12,50");
  EXPECT_EQ(found->group(1), "12");
  // The optional (x) took no part in the match, which is an empty optional and not an empty
  // string.
  EXPECT_FALSE(found->groups[3]);
  EXPECT_EQ(found->begin, 10u);  // "€" takes three bytes
  // search looks anywhere, match only at the start, and full_match must also reach the end.
  EXPECT_FALSE(amount.match("Total 12.50"));
  EXPECT_TRUE(amount.match("12.50 total"));
  EXPECT_FALSE(amount.full_match("12.50 total"));
  EXPECT_TRUE(amount.full_match("12.50"));
  // The word class covers letters beyond ASCII.
  EXPECT_TRUE(Regex("^\\w+$").full_match("Ærøskøbing"));
  EXPECT_TRUE(Regex("grocery", RegexFlags{.ignore_case = true}).contains("GROCERY Store"));
}

TEST(Regex, FindAllReplaceAndSplit) {
  const Regex digits("\\d+");
  const auto all = digits.find_all("a1b22c333");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].str(), "333");
  EXPECT_EQ(Regex("(\\w+)@(\\w+)").replace("x joe@home y", "$2 at $1"), "x home at joe y");
  // Here "$1" and the backslash are plain text, whereas replace above reads "$1" as a group.
  EXPECT_EQ(digits.replace_literal("a1b22", "$1\\"), "a$1\\b$1\\");
  EXPECT_EQ(Regex("[,;]\\s*").split("a, b;c"), (Strings{"a", "b", "c"}));
  // A group in the separator puts the captured text among the pieces.
  EXPECT_EQ(Regex("(-)").split("a-b"), (Strings{"a", "-", "b"}));
  // The limit counts splits, not pieces: one split leaves two pieces, and the rest stays whole.
  EXPECT_EQ(Regex(",").split("a,b,c", 1), (Strings{"a", "b,c"}));
  // The pattern matches the empty string at positions 0, 1 and 2, and splitting at each gives an
  // empty piece at both ends.
  EXPECT_EQ(Regex("x*").split("ab"), (Strings{"", "a", "b", ""}));
  EXPECT_EQ(Regex(",").split(""), (Strings{""}));
}

TEST(Regex, BadPatternsAreRefused) {
  // compile reports a bad pattern through an empty result, while the constructor throws.
  EXPECT_FALSE(Regex::compile("(unclosed"));
  EXPECT_THROW(Regex("[a-"), std::invalid_argument);
  // Escaped text matches itself literally.
  const std::string tricky = "1+1=2 (a.b) [c]*?\\ $^|{}";
  EXPECT_TRUE(Regex(regex_escape(tricky)).full_match(tricky));
}

}  // namespace
}  // namespace base
