/*
 * Drives the OFX reader from raw text to filled structures. parse_ofx turns SGML or XML text into
 * an OfxDocument holding statements, and each statement holds its transactions; decode_ofx, tested
 * apart, turns bytes in a declared character set into UTF-8. Fields that cannot be read stay empty
 * while the rest of the transaction is kept, whereas text that has no OFX element at all raises
 * OfxError.
 */
#include "formats/ofx.h"

#include <gtest/gtest.h>

#include "shown.h"

namespace formats {
namespace {

using formats_test::shown;

// An SGML statement in which most value tags are never closed, so a value ends at the next tag or
// line end. Its three transactions cover an ordinary debit, a decimal comma after an empty MEMO,
// and one with an unreadable date and amount.
const char* const kSgmlStatement =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
    "CHARSET:1252\r\n\r\n"
    "<OFX>\r\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
    "<DTSERVER>20240201120000<LANGUAGE>ENG<FI><ORG>UNKNOWN<FID>1234</FI></SONRS>"
    "</SIGNONMSGSRSV1>\r\n"
    "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\r\n"
    "<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>021000021<ACCTID>12345678<ACCTTYPE>CHECKING"
    "</BANKACCTFROM>\r\n"
    "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131235959.000[-5:EST]\r\n"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115120000.000[-5:EST]<TRNAMT>-4.50\r\n"
    "<FITID>2024011501<NAME>COFFEE SHOP &amp; CO<MEMO>POS PURCHASE 1234</STMTTRN>\r\n"
    "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240116<TRNAMT>1500,00<FITID>2024011602"
    "<MEMO><NAME>PAYROLL AT&T</STMTTRN>\r\n"
    "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>2024-01-17<TRNAMT>oops<FITID>3<CHECKNUM>101"
    "<PAYEE><NAME>Landlord</PAYEE></STMTTRN>\r\n"
    "</BANKTRANLIST><LEDGERBAL><BALAMT>100.00<DTASOF>20240131</LEDGERBAL></STMTRS>"
    "</STMTTRNRS></BANKMSGSRSV1></OFX>\r\n";

TEST(OfxReader, SgmlStatementWithoutClosingTags) {
  const OfxDocument doc = parse_ofx(kSgmlStatement);
  // ASSERT rather than EXPECT, because the next line indexes into the list and must not run when
  // it is empty.
  ASSERT_EQ(doc.statements.size(), 1u);
  const OfxStatement& s = doc.statements[0];
  // Identifiers are compared as text: the leading zero would be lost if they were read as numbers.
  EXPECT_EQ(s.bank_id, "021000021");
  EXPECT_EQ(s.account_id, "12345678");
  EXPECT_EQ(s.account_type, "CHECKING");
  EXPECT_EQ(s.currency, "USD");
  EXPECT_EQ(shown(s.start), "2024-01-01 00:00:00");
  EXPECT_EQ(shown(s.end), "2024-01-31 23:59:59");  // the zone does not move the day
  ASSERT_EQ(s.transactions.size(), 3u);

  const OfxTransaction& coffee = s.transactions[0];
  EXPECT_EQ(coffee.type, "DEBIT");
  EXPECT_EQ(shown(coffee.posted), "2024-01-15 12:00:00");
  ASSERT_TRUE(coffee.amount);
  EXPECT_EQ(coffee.amount->to_string(), "-4.50");
  EXPECT_EQ(coffee.fitid, "2024011501");
  // The reference &amp; is resolved here, while the bare ampersand in "AT&T" of the next
  // transaction passes through unchanged.
  EXPECT_EQ(coffee.payee, "COFFEE SHOP & CO");
  EXPECT_EQ(coffee.memo, "POS PURCHASE 1234");

  // An empty MEMO does not swallow the NAME after it; a decimal comma reads.
  const OfxTransaction& pay = s.transactions[1];
  EXPECT_EQ(pay.memo, "");
  EXPECT_EQ(pay.payee, "PAYROLL AT&T");
  ASSERT_TRUE(pay.amount);
  EXPECT_EQ(pay.amount->to_string(), "1500.00");

  const OfxTransaction& check = s.transactions[2];
  EXPECT_EQ(check.posted, std::nullopt);  // "2024-01-17" is no OFX date
  EXPECT_EQ(check.amount, std::nullopt);
  // The raw text survives although it gave no amount, so a caller can still show what the file
  // held.
  EXPECT_EQ(check.amount_text, "oops");
  // This name sits inside a PAYEE element rather than directly in the transaction, and still fills
  // the payee.
  EXPECT_EQ(check.payee, "Landlord");
  EXPECT_EQ(check.check_number, "101");
}

TEST(OfxReader, XmlStatementAndCreditCard) {
  // The same structure as XML, with closing tags, a self-closing element and a comment. The STMTRS
  // tag inside the comment must not open a statement, so exactly one is expected.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\"?>\n"
      "<OFX><SIGNONMSGSRSV1><SONRS><FI><ORG></ORG><FID/></FI></SONRS></SIGNONMSGSRSV1>\n"
      "<!-- a comment <STMTRS> -->\n"
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CURDEF>EUR</CURDEF>\n"
      "  <CCACCTFROM><ACCTID>4111</ACCTID></CCACCTFROM>\n"
      "  <BANKTRANLIST><DTSTART>20231201</DTSTART><DTEND>20231231</DTEND>\n"
      "    <STMTTRN><TRNTYPE>pos</TRNTYPE><DTPOSTED>20231224083000</DTPOSTED>"
      "<TRNAMT>+12.5</TRNAMT><FITID>A&#49;</FITID><NAME>Caf&#xE9;</NAME>"
      "<MEMO></MEMO></STMTTRN>\n"
      "  </BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1></OFX>";
  const OfxDocument doc = parse_ofx(xml);
  ASSERT_EQ(doc.statements.size(), 1u);
  const OfxStatement& s = doc.statements[0];
  // The input has no ACCTTYPE; the type comes from the statement being a credit card one.
  EXPECT_EQ(s.account_type, "CREDITCARD");
  EXPECT_EQ(s.account_id, "4111");
  EXPECT_EQ(s.currency, "EUR");
  ASSERT_EQ(s.transactions.size(), 1u);
  const OfxTransaction& t = s.transactions[0];
  // The file says "pos", so the type is turned to upper case.
  EXPECT_EQ(t.type, "POS");
  EXPECT_EQ(shown(t.posted), "2023-12-24 08:30:00");
  EXPECT_EQ(t.amount, base::Decimal("12.5"));
  // The reference &#49; is the character 1, which makes the id "A1".
  EXPECT_EQ(t.fitid, "A1");
  // The reference &#xE9; becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(t.payee, "Caf\xC3\xA9");
  EXPECT_EQ(t.memo, "");
}

TEST(OfxReader, CdataSectionsAreText) {
  const OfxDocument doc = parse_ofx(
      "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>"
      "<DTSTART>20240101</DTSTART><DTEND>20240131</DTEND>"
      "<STMTTRN><DTPOSTED>20240105</DTPOSTED><TRNAMT>-3.10</TRNAMT>"
      "<NAME><![CDATA[ALDI STORE]]></NAME>"
      "<MEMO> Card <![CDATA[<1234> & co]]> paid </MEMO></STMTTRN>"
      "<![CDATA[<STMTTRN>]]>"
      "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
  ASSERT_EQ(doc.statements.size(), 1u);
  ASSERT_EQ(doc.statements[0].transactions.size(), 1u);  // markup inside CDATA is text
  const OfxTransaction& t = doc.statements[0].transactions[0];
  EXPECT_EQ(t.payee, "ALDI STORE");
  // Text around and inside the CDATA section is joined into one value. Blanks at the outer ends
  // go, those between the pieces stay, and <1234> is not taken for a tag.
  EXPECT_EQ(t.memo, "Card <1234> & co paid");
  EXPECT_EQ(t.amount, base::Decimal("-3.10"));
}

TEST(OfxReader, DecodingFollowsTheHeader) {
  const std::string sgml = "OFXHEADER:100\r\nENCODING:USASCII\r\nCHARSET:";
  // The byte E0 followed by a blank is not valid UTF-8, so the declared character set has to
  // decide. E0 is the same letter in both single-byte sets, but 80 tells them apart: the euro sign
  // (E2 82 AC) in 1252 and a control character (C2 80) in ISO-8859-1.
  const std::string body = "\r\n\r\n<OFX><NAME>Caf\xE0 \x80";
  const struct {
    std::string bytes;
    std::string tail;
  } cases[] = {
      {sgml + "1252" + body, "<NAME>Caf\xC3\xA0 \xE2\x82\xAC"},
      {sgml + "ISO-8859-1" + body, "<NAME>Caf\xC3\xA0 \xC2\x80"},
      {sgml + "NONE" + body, "<NAME>Caf\xC3\xA0 \xE2\x82\xAC"},  // the decoding chain
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><OFX><NAME>\xE0\x80",
       "<NAME>\xC3\xA0\xC2\x80"},
      {"ENCODING:UTF-8\n<OFX>\xE0!", "<OFX>\xEF\xBF\xBD!"},
      // Valid UTF-8 stays UTF-8 whatever the header says.
      {sgml + "1252\n<OFX>Caf\xC3\xA0", "<OFX>Caf\xC3\xA0"},
  };
  for (const auto& c : cases) {
    // Only the end of the text is compared, so a row need not repeat its header. In the UTF-8 row
    // the lone E0 becomes the replacement character, EF BF BD.
    const std::string text = decode_ofx(c.bytes);
    EXPECT_TRUE(text.ends_with(c.tail)) << c.bytes << " -> " << text;
  }
}

TEST(OfxReader, RefusesTextWithoutOfx) {
  EXPECT_THROW(parse_ofx(""), OfxError);
  EXPECT_THROW(parse_ofx("Date,Amount\n01/02/2024,3\n"), OfxError);
  EXPECT_THROW(parse_ofx("<?OFX OFXHEADER=\"200\"?>"), OfxError);
  // An OFX element with nothing in it is a valid document without statements, unlike the inputs
  // above, which have no such element.
  EXPECT_TRUE(parse_ofx("<OFX></OFX>").statements.empty());
  // Deep nesting is refused rather than followed.
  std::string deep = "<OFX>";
  // A thousand open elements, far deeper than the statements above, which nest only a handful of
  // levels.
  for (int i = 0; i < 1000; ++i) deep += "<A>";
  EXPECT_THROW(parse_ofx(deep), OfxError);
}

TEST(OfxReader, Dates) {
  // Eight digits give midnight and four more give hour and minute. Fractions and the zone are
  // dropped without moving the clock, and blanks around the value are ignored. Seven digits, a
  // month 13 or 29 February in 2023 give no value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"20240115", "2024-01-15 00:00:00"},
      {"202401151230", "2024-01-15 12:30:00"},
      {"20240115123045.123[+1:CET]", "2024-01-15 12:30:45"},
      {" 20240229 ", "2024-02-29 00:00:00"},
      {"20230229", "none"},
      {"2024011", "none"},
      {"", "none"},
      {"20241301", "none"}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(shown(parse_ofx_date(text)), expected) << text;
}

}  // namespace
}  // namespace formats
