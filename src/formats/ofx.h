// Reading OFX/QFX bank statements: SGML 1.x (elements without closing tags) and XML 2.x.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "formats/table.h"

namespace formats {

struct OfxError : ReadError {
  using ReadError::ReadError;
};

struct OfxTransaction {
  std::optional<DateTime> posted;       // DTPOSTED, as written (a zone suffix is ignored)
  std::optional<base::Decimal> amount;  // TRNAMT; nullopt when absent or unreadable
  std::string amount_text;              // TRNAMT as written
  std::string memo;                     // MEMO
  std::string payee;                    // NAME, else PAYEE/NAME of a PAYEE aggregate
  std::string fitid;                    // FITID
  std::string type;                     // TRNTYPE, e.g. "DEBIT", "CREDIT", "POS"
  std::string check_number;             // CHECKNUM
};

struct OfxStatement {
  std::string bank_id;                       // BANKID
  std::string account_id;                    // ACCTID
  std::string account_type;                  // ACCTTYPE, or "CREDITCARD" for a card statement
  std::string currency;                      // CURDEF
  std::optional<DateTime> start;             // DTSTART of BANKTRANLIST
  std::optional<DateTime> end;               // DTEND of BANKTRANLIST
  std::vector<OfxTransaction> transactions;  // in file order
};

struct OfxDocument {
  std::vector<OfxStatement> statements;  // bank and card statements in file order
  bool holds_investment = false;         // an investment statement, whose rows are not read
};

// The text of an OFX file's bytes: UTF-8 when they are valid UTF-8, else decoded by the
// charset the header names (CHARSET and ENCODING of an OFX 1 header, the XML declaration
// of OFX 2), else UTF-8, Windows-1252 or Latin-1, the first that reads them.
std::string decode_ofx(std::string_view bytes);

// Parses OFX text (already decoded to UTF-8). Tolerant of missing closing tags, an
// SGML header block, an XML declaration and processing instructions. Throws OfxError
// when the text holds no OFX element.
OfxDocument parse_ofx(std::string_view text);

// An OFX date "YYYYMMDD[HHMMSS[.XXX]][[offset:zone]]"; the zone part is ignored.
std::optional<DateTime> parse_ofx_date(std::string_view text);

}  // namespace formats
