/*
 * Feeds small CSV texts to the reader and checks the resulting table: column names, cell texts,
 * missing cells, recognised numbers, the charset used and the kind of error raised. Most tests
 * pass bytes straight to read_csv_bytes, and one writes a large file to check that reading stops
 * early. Where a test reads several times with one options object, earlier settings stay in force
 * for the later reads. The helper texts turns a row into strings, in which a missing cell shows as
 * "nan".
 */
#include "formats/csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "shown.h"
#include "support/encoded_text.h"
#include "support/temp_dir.h"

namespace formats {
namespace {

using formats_test::texts;

using Row = std::vector<std::string>;

TEST(CsvReader, BankFileWithPreambleQuotesAndRaggedRows) {
  const std::string bytes =
      "Bank Statement\n"
      "Account Name,Everyday Checking\n"
      "\n"
      "Date,Description,Amount,\n"
      "01/15/2024,\"COFFEE, SHOP\",-4.50,\n"
      "   \n"
      "01/16/2024,\"Say \"\"hi\"\"\nsecond line\",12\n"
      "01/17/2024,Short\r\n"
      "01/18/2024,Trailing,1.00,,\n";
  CsvOptions options;
  // Skips the two preamble lines and the blank one, so the Date line becomes the header.
  options.skip_rows = 3;
  const Table table = read_csv_bytes(bytes, options);
  // The header ends in a comma, so its fourth name is empty and is made from the zero-based
  // position, 3.
  EXPECT_EQ(table.columns, (Row{"Date", "Description", "Amount", "Unnamed: 3"}));
  // The line of spaces is no row, and the line break inside the quotes does not end its record,
  // which leaves four.
  ASSERT_EQ(table.row_count(), 4u);
  EXPECT_EQ(texts(table.rows[0]), (Row{"01/15/2024", "COFFEE, SHOP", "-4.50", "nan"}));
  EXPECT_EQ(texts(table.rows[1]), (Row{"01/16/2024", "Say \"hi\"\nsecond line", "12", "nan"}));
  // A short row is filled up with missing cells; its CRLF ending leaves no trace in the text.
  EXPECT_EQ(texts(table.rows[2]), (Row{"01/17/2024", "Short", "nan", "nan"}));
  // One surplus field is dropped from the right.
  EXPECT_EQ(texts(table.rows[3]), (Row{"01/18/2024", "Trailing", "1.00", "nan"}));
  EXPECT_TRUE(table.rows[0][3].is_missing());
}

TEST(CsvReader, HeaderNamesAreSettledLikeADataFrame) {
  const Table table = read_csv_bytes("A,,A,A.1,,A\n1,2,3,4,5,6\n");
  // Empty names are numbered by position and repeated ones by a counter that steps over names
  // already in use. The second A becomes A.1, so the written A.1 must become A.1.1, and the last A
  // moves on to A.2.
  EXPECT_EQ(table.columns, (Row{"A", "Unnamed: 1", "A.1", "A.1.1", "Unnamed: 4", "A.2"}));
}

TEST(CsvReader, TooManyFieldsIsAParseErrorOrSkipped) {
  const std::string bytes = "a,b\n1,2\n1,2,3,4\n5,6\n";
  // Four fields for two columns are two too many, whereas a single surplus field is dropped
  // without an error.
  EXPECT_THROW(read_csv_bytes(bytes), ParseError);
  CsvOptions options;
  options.bad_lines = BadLines::Skip;
  const Table table = read_csv_bytes(bytes, options);
  ASSERT_EQ(table.row_count(), 2u);
  // Skip leaves out just the long line, so 5,6 moves up to index 1.
  EXPECT_EQ(texts(table.rows[1]), (Row{"5", "6"}));
}

TEST(CsvReader, ReadErrors) {
  EXPECT_THROW(read_csv_bytes(""), ReadError);
  // Blank lines alone give no header, which counts as a read error like empty input. A quote still
  // open at the end is a parse error instead.
  EXPECT_THROW(read_csv_bytes("\n\n  \n"), ReadError);
  EXPECT_THROW(read_csv_bytes("a,b\n\"open,2\n"), ParseError);
  EXPECT_THROW(read_csv("/nonexistent/file.csv"), ReadError);
}

TEST(CsvReader, QuoteCharacterChoice) {
  const std::string bytes = "a;b\n'x;y';\"z\"\n";
  CsvOptions options;
  options.delimiter = ';';
  options.quote = '\'';
  // With the single quote chosen, the delimiter inside 'x;y' is text, and double quotes are
  // ordinary characters that stay in the cell.
  EXPECT_EQ(texts(read_csv_bytes(bytes, options).rows[0]), (Row{"x;y", "\"z\""}));
  options.quote = '"';
  // Three fields for a two-column header: the surplus one is dropped.
  EXPECT_EQ(texts(read_csv_bytes(bytes, options).rows[0]), (Row{"'x", "y'"}));
  // A null character turns quoting off, so the unclosed quote is plain text and the record still
  // splits into two fields.
  options.quote = '\0';
  options.bad_lines = BadLines::Skip;
  EXPECT_EQ(read_csv_bytes("a;b\n\"x;y\n", options).rows[0][0].text, "\"x");
}

TEST(CsvReader, NumberRecognition) {
  const std::string bytes =
      "Date;Amount;Whole;Gappy;Mixed;Flag\n"
      "15.01.2024;-4,50;12;7;1,234;True\n"
      "16.01.2024;1200;-3;;$5;false\n";
  CsvOptions options;
  options.delimiter = ';';
  options.decimal = ',';
  options.typing = CellTyping::Numbers;
  const Table table = read_csv_bytes(bytes, options);
  // Cells are converted column by column. Amount has a fraction, so 1200 reads as 1200.0; Whole
  // stays integral; the gap in Gappy turns 7 into 7.0. In Mixed, $5 is no number, so 1,234 stays
  // text too. Flag becomes a boolean, which prints false as False.
  EXPECT_EQ(texts(table.rows[0]), (Row{"15.01.2024", "-4.5", "12", "7.0", "1,234", "True"}));
  EXPECT_EQ(texts(table.rows[1]), (Row{"16.01.2024", "1200.0", "-3", "nan", "$5", "False"}));
  EXPECT_TRUE(table.rows[0][1].is_number());
  EXPECT_EQ(table.rows[0][1].text, "-4,50");  // the written text stays
  EXPECT_DOUBLE_EQ(table.rows[0][1].number, -4.5);
  EXPECT_TRUE(table.rows[0][4].is_text());  // a decimal comma file: "1,234" is 1.234
  // Read as text, nothing is converted.
  options.typing = CellTyping::Text;
  EXPECT_EQ(read_csv_bytes(bytes, options).rows[1][1].to_string(), "1200");
}

TEST(CsvReader, PlainNumbers) {
  // Outer spaces, a leading plus and a bare point on either side of the digits are accepted.
  // Thousands separators, currency signs, hex, named values and an exponent without digits are
  // not. 1e999 is well formed but exceeds the range of a double, so it gives no value either.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"12", 12.0},
      {" -4.50 ", -4.5},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1e3", 1000.0},
      {"1.5E-2", 0.015},
      {"1,234", std::nullopt},
      {"$5", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"nan", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1e", std::nullopt},
      {"0x10", std::nullopt},
      {"1.2.3", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_plain_number(text), expected) << text;
  }
  EXPECT_EQ(parse_plain_number("-4,50", ','), -4.5);
}

TEST(CsvReader, MissingMarkers) {
  const std::string bytes = "a,b,c\nNA,None,n.a.\n";
  // NA and None are usual markers for a missing cell, but n.a. is not and stays text.
  EXPECT_EQ(texts(read_csv_bytes(bytes).rows[0]), (Row{"nan", "nan", "n.a."}));
  CsvOptions options;
  options.usual_missing_markers = false;
  EXPECT_EQ(texts(read_csv_bytes(bytes, options).rows[0]), (Row{"NA", "None", "n.a."}));
}

TEST(CsvReader, EncodingsAndByteOrderMark) {
  const std::string utf8 =
      "\xEF\xBB\xBF"
      "Name,Amount\nCaf\xC3\xA9,1\n";
  const Table table = read_csv_bytes(utf8);
  // The byte-order mark must be removed before the header is read, or it would become part of the
  // first name.
  EXPECT_EQ(table.columns[0], "Name");
  EXPECT_EQ(table.rows[0][0].text, "Caf\xC3\xA9");

  const std::string cp1252 = "Name,Amount\nCaf\xE9 \x80,1\n";
  // 0xE9 opens a three-byte sequence in UTF-8, but a space follows, so the default decoding fails.
  EXPECT_THROW(read_csv_bytes(cp1252), DecodeError);
  CsvOptions options;
  options.encoding = CsvEncoding::Auto;
  // Auto falls back to Windows-1252, where 0x80 is the euro sign. Latin-1 below maps the same byte
  // to the control character U+0080.
  EXPECT_EQ(read_csv_bytes(cp1252, options).rows[0][0].text, "Caf\xC3\xA9 \xE2\x82\xAC");
  options.encoding = CsvEncoding::Latin1;
  EXPECT_EQ(read_csv_bytes(cp1252, options).rows[0][0].text, "Caf\xC3\xA9 \xC2\x80");
  // 0x81 has no Windows-1252 meaning: Auto ends in Latin-1.
  options.encoding = CsvEncoding::Auto;
  EXPECT_EQ(read_csv_bytes("a\n\x81\n", options).rows[0][0].text, "\xC2\x81");
  options.encoding = CsvEncoding::Windows1252;
  // A Windows-1252 encoding chosen outright has no fallback, so the byte that Auto let through is
  // an error here.
  EXPECT_THROW(read_csv_bytes("a\n\x81\n", options), DecodeError);
}

// A charset named by an earlier reading decodes the bytes, whatever a fresh detection would
// make of them; without one, a byte-order mark names the charset.
TEST(CsvReader, NamedCharsetAndByteOrderMarks) {
  // In the Shift_JIS case the header line takes 5 bytes and the filler 65,530. The first character
  // therefore starts at offset 65,535, the last byte of the first piece, and its second byte opens
  // the next one.
  const struct {
    const char* charset;
    std::string bytes;
    const char* text;  // of the one data cell, in UTF-8
  } named[] = {
      // Valid UTF-8, which a detection would take for UTF-8.
      {"windows-1252", "Name\nCaf\xC3\xA9\n", "Caf\u00C3\u00A9"},
      {"ISO-8859-2", test_support::encoded_text("Name\nP\u0142atno\u015B\u0107\n", "ISO-8859-2"),
       "P\u0142atno\u015B\u0107"},
      // A two-byte character on the 64 KiB boundary of the reader's pieces.
      {"Shift_JIS",
       "Name\n" + std::string(64 * 1024 - 6, 'x') +
           test_support::encoded_text("\u7D66\u4E0E\n", "Shift_JIS"),
       "\u7D66\u4E0E"},
  };
  for (const auto& c : named) {
    CsvOptions options;
    options.charset = c.charset;
    const Table table = read_csv_bytes(c.bytes, options);
    EXPECT_EQ(table.encoding, c.charset);
    // Only the end is compared, because the Shift_JIS cell begins with the long filler.
    EXPECT_TRUE(table.rows[0][0].text.ends_with(c.text)) << c.charset;
  }
  CsvOptions strict;
  strict.charset = "windows-1252";
  EXPECT_THROW(read_csv_bytes("a\n\x81\n", strict), DecodeError);
  strict.charset = "no-such-charset";
  // An unknown charset name is a read error, since no decoding has been tried; bytes that do not
  // fit a known charset are a decode error.
  EXPECT_THROW(read_csv_bytes("a\nb\n", strict), ReadError);

  CsvOptions detected;
  detected.encoding = CsvEncoding::Auto;
  for (const char* charset : {"UTF-16LE", "UTF-16BE"}) {
    // Encoding U+FEFF in the given byte order yields the mark that detection goes by.
    const std::string marked = test_support::encoded_text("\uFEFFName\nW\u00E4hrung\n", charset);
    const Table table = read_csv_bytes(marked, detected);
    EXPECT_EQ(table.encoding, charset);
    EXPECT_EQ(table.columns[0], "Name") << charset;
    EXPECT_EQ(table.rows[0][0].text, "W\u00E4hrung") << charset;
  }
}

TEST(CsvReader, MultiByteCharacterAcrossChunkBoundary) {
  // 64 KiB chunks: put a two-byte character right on the boundary.
  std::string bytes = "a\n" + std::string(64 * 1024 - 3, 'x') + "\xC3\xA9\n";
  // Two bytes of header and 65,533 of filler put 0xC3 at offset 65,535 and 0xA9 in the next chunk.
  // A decoder that kept no state between chunks would reject both halves.
  EXPECT_EQ(read_csv_bytes(bytes).rows[0][0].text.substr(64 * 1024 - 3), "\xC3\xA9");
}

TEST(CsvReader, MaxRowsStopsEarlyOnALargeFile) {
  const test_support::TempDir folder;
  const auto path = folder.path() / "large.csv";
  {
    // Binary mode keeps the line ends as written. The stream closes with its block, so the file is
    // complete before it is read.
    std::ofstream out(path, std::ios::binary);
    out << "Date,Description,Amount\n";
    for (int i = 0; i < 100000; ++i) {
      out << "01/15/2024,\"Shop " << i << ", Main St\"," << (i % 997) << ".25\n";
    }
    out << "broken,\"open quote\n";  // never reached by a short read
  }
  CsvOptions options;
  options.max_rows = 10;
  const Table head = read_csv(path, options);
  EXPECT_EQ(head.row_count(), 10u);
  EXPECT_EQ(head.rows[9][1].text, "Shop 9, Main St");

  // This is exactly the number of good rows, so the reader must stop before the broken last
  // record, whose open quote would be a parse error.
  options.max_rows = 100000;
  options.typing = CellTyping::Numbers;
  const Table all = read_csv(path, options);
  EXPECT_EQ(all.row_count(), 100000u);
  EXPECT_TRUE(all.rows[5][2].is_number());
}

TEST(CsvReader, SplitRecordAndRecordReader) {
  EXPECT_EQ(split_csv_record("a,\"b,c\",d", ','), (Row{"a", "b,c", "d"}));
  // An empty record has no fields at all, not one empty field. An unclosed quote gives no record.
  EXPECT_EQ(split_csv_record("", ','), Row{});
  EXPECT_EQ(split_csv_record("a,\"b", ','), std::nullopt);

  std::string text = "x\n\ny,\"1\n2\"\nz";
  bool given = false;
  CsvRecordReader reader(
      [&] {
        // The source hands over the whole text once; the empty string it returns next marks the
        // end of input.
        if (given) return std::string();
        given = true;
        return text;
      },
      ',', '"');
  EXPECT_EQ(reader.next(), Row{"x"});
  EXPECT_EQ(reader.line_number(), 1u);
  EXPECT_EQ(reader.next(), (Row{"y", "1\n2"}));
  EXPECT_EQ(reader.line_number(), 3u);
  EXPECT_EQ(reader.next(), Row{"z"});
  EXPECT_EQ(reader.line_number(), 5u);
  EXPECT_EQ(reader.next(), std::nullopt);
}

TEST(CsvReader, JoinToLastKeepsTheSurplusOfLongLinesInTheLastColumn) {
  CsvOptions options;
  options.delimiter = ';';
  options.bad_lines = BadLines::JoinToLast;
  const Table table = read_csv_bytes("a;b;text\n1;2;x;y;z\n3;4;w;\n5;6;v\n7;8;u;;t\n", options);
  ASSERT_EQ(table.row_count(), 4u);
  EXPECT_EQ(table.rows[0][2].text, "x;y;z");
  EXPECT_EQ(table.rows[1][2].text, "w");  // a trailing delimiter only
  EXPECT_EQ(table.rows[2][2].text, "v");
  EXPECT_EQ(table.rows[3][2].text, "u;;t");
  // Only the first and last rows have real surplus. The trailing delimiter after w adds an empty
  // field, which is neither joined nor counted.
  EXPECT_EQ(table.long_lines, 2u);
}

TEST(CsvReader, SetAsideKeepsTheSurplusOfLongLinesOutOfEveryColumn) {
  CsvOptions options;
  options.delimiter = ';';
  options.bad_lines = BadLines::SetAside;
  const Table table = read_csv_bytes("a;b;text\n1;2;x;y;z\n3;4;w;\n5;6;v\n", options);
  ASSERT_EQ(table.row_count(), 3u);
  EXPECT_EQ(table.rows[0][2].text, "x");
  EXPECT_EQ(table.rows[1][2].text, "w");
  EXPECT_EQ(table.long_lines, 1u);
  ASSERT_EQ(table.surplus_fields.size(), 1u);
  // The surplus is kept with the zero-based index of its row, so it can be matched to the row it
  // came from. Its fields are joined by the delimiter again, giving y;z.
  EXPECT_EQ(table.surplus_fields[0].row, 0u);
  EXPECT_EQ(table.surplus_fields[0].text, "y;z");
}

TEST(CsvReader, NoHeaderNamesColumnsByPosition) {
  CsvOptions options;
  options.header = false;
  const Table table = read_csv_bytes("1,2\n3,4\n", options);
  // Without a header the first line is data, and the names are zero-based positions.
  EXPECT_EQ(table.columns, (Row{"0", "1"}));
  EXPECT_EQ(table.row_count(), 2u);
}

}  // namespace
}  // namespace formats
