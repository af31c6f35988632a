// A German bank's statement as a newcomer meets it, over HTTP: a Windows-1252 file whose
// header holds umlauts, a counterparty beside the purpose of each payment, and a header whose
// description is the payee alone.

#include <nlohmann/json.hpp>

#include "statements/import_road_support.h"

namespace {

using import_road::contains;

class GermanStatementHttp : public import_road::ImportRoadTest {};

// Windows-1252: 0xFC is "ü", 0xE4 "ä".
constexpr const char* kGiro =
    "Kontonummer;123456789\n"
    "Zeitraum;01.03.2024 - 31.03.2024\n"
    "\n"
    "Buchungstag;Valuta;Auftraggeber / Beg\xFCnstigter;Verwendungszweck;Betrag;W\xE4hrung\n"
    "04.03.2024;04.03.2024;REWE Markt GmbH;Einkauf;-42,10;EUR\n"
    "05.03.2024;05.03.2024;ACME GmbH;Gehalt M\xE4rz;2.500,00;EUR\n"
    "11.03.2024;12.03.2024;Stadtwerke M\xFCnchen;Abschlag Strom;-80,00;EUR\n"
    "29.03.2024;29.03.2024;;Kontoentgelt;-4,90;EUR\n";

// Read as the same bytes in UTF-8 are: no offer to convert, the file's own lines counted, the
// counterparty described and the purpose after it.
TEST_F(GermanStatementHttp, AWindows1252FileTakesTheRoadOfAUtf8File) {
  const nlohmann::json suggested = scan("umsaetze.csv", kGiro)["suggested_mappings"];
  EXPECT_EQ(suggested["date_column"], "Buchungstag");
  EXPECT_EQ(suggested["description_column"], "Auftraggeber / Beg\u00FCnstigter");
  EXPECT_EQ(suggested["amount_column"], "Betrag");

  ASSERT_EQ(upload("umsaetze.csv", kGiro,
                   csv_columns("Giro", "Buchungstag", "Auftraggeber / Beg\u00FCnstigter", "Betrag"))
                .status,
            302);
  const std::string page = preview();
  EXPECT_FALSE(contains(page, "data-convert")) << page;
  EXPECT_TRUE(contains(page, "umsaetze.csv")) << page;
  EXPECT_TRUE(contains(page,
                       "This file has 8 lines: 4 to import, 0 already in your records, "
                       "4 not transactions"))
      << page;
  EXPECT_TRUE(contains(page, "REWE Markt GmbH - Einkauf"));
  EXPECT_TRUE(
      contains(next_page(commit(page, false).location()), "Successfully imported 4 transactions!"));
  EXPECT_EQ(lines_of("Giro"),
            (std::vector<std::string>{
                "2024-03-04 42.10 expense REWE Markt GmbH - Einkauf",
                "2024-03-05 2500.00 income ACME GmbH - Gehalt M\u00E4rz",
                "2024-03-11 80.00 expense Stadtwerke M\u00FCnchen - Abschlag Strom",
                "2024-03-29 4.90 expense Kontoentgelt",
            }));
}

// "Empfänger" is a description column of its own.
TEST_F(GermanStatementHttp, APayeeColumnDescribesTheRows) {
  const std::string file = "Datum;Empf\xE4nger;Betrag\n04.03.2024;REWE Markt GmbH;-42,10\n";
  const nlohmann::json suggested = scan("zahlungen.csv", file)["suggested_mappings"];
  EXPECT_EQ(suggested["description_column"], "Empf\u00E4nger");
  EXPECT_TRUE(contains(
      import("zahlungen.csv", file, csv_columns("Giro", "Datum", "Empf\u00E4nger", "Betrag")),
      "Successfully imported 1 transaction!"));
  EXPECT_EQ(lines_of("Giro"),
            (std::vector<std::string>{"2024-03-04 42.10 expense REWE Markt GmbH"}));
}

// A file that does need converting is named as the person chose it.
TEST_F(GermanStatementHttp, TheOfferToConvertNamesThePersonsFile) {
  const std::string file =
      "Date,Description,Amount\n1970-01-01,COFFEE,-4.50\n01/16/2024,TEA,-2.00\n";
  ASSERT_EQ(upload("my export.csv", file, csv_columns("Visa")).status, 302);
  const std::string prompt = preview("?check_conversion=skip");
  EXPECT_TRUE(contains(prompt, "The file <strong>my export.csv</strong>")) << prompt;
  EXPECT_FALSE(contains(prompt, "import_2"));
}

// A file that does need converting (its fields are split by tabs) is counted by its own lines,
// and a line is named where the person finds it in that file, not in the converted workbook.
TEST_F(GermanStatementHttp, AConvertedFileIsCountedByItsOwnLines) {
  const std::string file =
      "Kontonummer\t123456789\n"
      "Zeitraum\t01.03.2024 - 31.03.2024\n"
      "\n"
      "Buchungstag\tVerwendungszweck\tBetrag\n"
      "04.03.2024\tREWE Markt\t-42,10\n"
      "05.03.2024\tGehalt M\xE4rz\t2.500,00\n"
      "\n"
      "11.03.2024\tStadtwerke\tstorniert\n"
      "29.03.2024\tKontoentgelt\t-4,90\n";
  const auto upload_file = [&] {
    return upload("umsaetze.csv", file,
                  csv_columns("Giro", "Buchungstag", "Verwendungszweck", "Betrag"))
        .status;
  };
  ASSERT_EQ(upload_file(), 302);
  const std::string prompt = preview();
  EXPECT_TRUE(contains(prompt, "data-convert"));
  // Only the prompt's button, a POST, converts: an address asking for it writes nothing.
  const std::string uploaded = pending_import();
  preview("?convert=yes");
  EXPECT_EQ(pending_import(), uploaded);
  EXPECT_EQ(import_files().size(), 1u);
  const std::string page = convert(prompt);
  EXPECT_TRUE(contains(page,
                       "This file has 9 lines: 3 to import, 0 already in your records, "
                       "5 not transactions"))
      << page;
  EXPECT_TRUE(contains(page, "1 that cannot be read.")) << page;
  EXPECT_TRUE(contains(page, "line 8 of the file")) << page;
  EXPECT_TRUE(contains(next_page(commit(page, false, "?convert=yes").location()),
                       "Import completed with 3 transactions imported and 1 error."));
  EXPECT_EQ(lines_of("Giro"), (std::vector<std::string>{
                                  "2024-03-04 42.10 expense REWE Markt",
                                  "2024-03-05 2500.00 income Gehalt M\u00E4rz",
                                  "2024-03-29 4.90 expense Kontoentgelt",
                              }));

  // Without the file's lines to match, the counts say they are the spreadsheet's rows.
  ASSERT_EQ(upload_file(), 302);
  convert(preview());
  for (const auto& stored : import_files()) {
    if (stored.extension() == ".csv") std::filesystem::remove(stored);
  }
  const std::string unmatched = preview("?convert=yes");
  EXPECT_TRUE(contains(unmatched,
                       "The spreadsheet converted from this file has 5 rows: 0 to "
                       "import, 3 already in your records"))
      << unmatched;
  EXPECT_FALSE(contains(unmatched, "This file has")) << unmatched;
}

}  // namespace
