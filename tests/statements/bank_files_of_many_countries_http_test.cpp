// Statement files written the way banks of many countries write them, each driven through the
// header scan, the preview and the commit over HTTP, with the columns the scan suggests: the
// suggestions, the encoding, the fates of the lines, the message and the rows stored.

#include <nlohmann/json.hpp>

#include "base/dates.h"
#include "core/records/date_bounds.h"
#include "statements/import_road_support.h"
#include "support/encoded_text.h"

namespace {

using import_road::contains;
using import_road::kAsItIs;
using import_road::kEitherWay;
using Lines = std::vector<std::string>;

// The columns the header scan suggests; null where it suggests none.
struct Suggested {
  // Where a file has several date columns, the heading decides and not the position. The Finnish
  // file lists the booking date first, yet its payment date is suggested, so the first row is
  // stored under 2024-03-02 and not 2024-03-04. Day or month first is settled by the values:
  // 15/02/2024 can only be day first, which makes 03/02/2024 in the same file the third of
  // February, while 02/15/2024 in a card file proves the opposite order.
  const char* date = nullptr;
  // Names one column, but the stored description can draw on more. Where a file has a counterparty
  // and a purpose, the two are joined, as in "REWE Markt - Einkauf"; an empty purpose, or one that
  // is just "-", adds nothing. In the file with separate payer and payee columns the payee is
  // suggested, yet the salary row is stored under its payer. The interest row there has no payer
  // and keeps the payee.
  const char* description = nullptr;
  // An entry names either this column or the debit and credit pair, never both. The figures around
  // it can change how a number is read: "-23.990 FCFA" is stored as 23990.00, because the point
  // groups thousands, while -12.345 under "Amount JOD" keeps its three decimals and is stored as
  // 12.35. The heading "Gs." has the grouping effect as well, so -150.000 there is 150000.00.
  const char* amount = nullptr;
  // The column alone makes the row an expense, so a minus written inside it must not reverse it:
  // "-1'350.00" under "Lastschrift in CHF" is stored as an expense of 1350.00. A zero on the
  // unused side counts as empty. The Italian file writes 0,00 under Entrate beside 42,10 under
  // Uscite, and the row is an expense of 42.10.
  const char* debit = nullptr;
  // Found by its heading and not by its place: the first Swiss file and the Chinese file put the
  // credit column before the debit column, most of the others after it. Exchanging the two would
  // store each salary as an expense.
  const char* credit = nullptr;
  // A suggested type column need not decide the direction. "Cargo" and "Abono" do, over unsigned
  // amounts: 45,20 with "Cargo" is an expense. The Czech "Platba kartou" names no side, so the
  // minus of "-1 234,50" decides. In the card file "Payment" would read as an expense by itself,
  // but the signed amounts win and 500.00 is stored as income.
  const char* type = nullptr;
};

// Pairs each form field with the member that holds its expected column, so that one loop can check
// the scan and fill in the form. The same string is used as the key in the scan's answer and as
// the name of the posted field. A member added to Suggested has to be listed here too, or it is
// neither checked nor posted.
constexpr std::pair<const char*, const char * Suggested::*> kFields[] = {
    {"date_column", &Suggested::date},
    {"description_column", &Suggested::description},
    {"amount_column", &Suggested::amount},
    {"amount_debit_column", &Suggested::debit},
    {"amount_credit_column", &Suggested::credit},
    {"type_column", &Suggested::type},
};

// Entries give their values by position, so a new member placed before the last one shifts the
// values of each entry. This is also why the entries write out both flags, even when they are
// false: a positional value cannot be skipped to reach the preview sentences behind it.
struct BankFile {
  // Used only as the trace that names the file in a failure message. It has no effect on the
  // import.
  const char* convention;
  // Compared exactly with "utf-8", which sends the text as it stands. Any other name goes to the
  // encoder, so a different spelling of that name would take the other path. The charset is not
  // told to the importer: the entries that are not UTF-8 expect the note that names the encoding
  // found.
  const char* charset;  // the file's bytes: the text in this charset
  // Line ends, quotes and separators count, since the lines are tallied in the preview. The Danish
  // entry writes its byte-order mark as bytes in a literal apart from "Dato": D is a hex digit,
  // and joined to "\xBF" it would become part of the escape.
  std::string text;
  // A member left out stays null, which is itself an expectation: the scan must then suggest no
  // column for that field. The Finnish file, for example, has a column "Tapahtuma" with kinds of
  // transaction, and no type column may be suggested for it.
  Suggested suggested;
  // When false, no account kind is posted at all. The two card files in English show why the rows
  // still matter: both are marked as cards, but only the one with positive purchases gets the
  // flip.
  bool card = false;    // the person marks the account a credit card
  // Not tied to cards. One Russian bank file writes "+30 000,00" for a credit and a bare "2
  // 345,67" for a debit, so the flip is expected there. With it on, the bare figure becomes an
  // expense, while the row with its own plus must stay income. In the card file with positive
  // purchases, 23.40 becomes an expense and the payment of -500.00 becomes income.
  bool flip = false;    // the preview pre-selects the flip
  // Searched for in the page's HTML, so quotation marks round a column's name have to be written
  // as &quot; here. Each sentence needs only to occur somewhere; further notes on the page do not
  // fail the test. The French file shows a note that depends on other columns: its three dates
  // read either way, and the decimal comma of the amounts settles them as day first.
  Lines preview;        // sentences the preview holds
  // Looked for within the page that follows the commit, not compared with the whole of it.
  std::string message;  // the commit's message
  // Compared whole, so a missing, additional or misplaced row fails. Amounts carry no sign, as the
  // type gives the direction, and have two decimals with halves rounded up: 850.125 is stored as
  // 850.13 and 12.345 as 12.35, where rounding halves to even would give 850.12 and 12.34.
  Lines stored;         // "date amount type description", in date order
};

// The preview's count of the lines by their fates.
std::string fates(int lines, int imported, int not_transactions, int refused = 0) {
  // The last three counts have to add up to the first, and the header is one of the lines. The
  // Polish file has three lines of preamble, a blank one, the header and two rows: fates(7, 2, 5).
  // A daily balance also counts as no transaction, so the Brazilian file with two of them and a
  // header is fates(5, 2, 3). The 0 for known rows is fixed text, which fits because each file is
  // imported once into an account of its own. No entry passes refused, so each one expects every
  // line to be understood.
  return "This file has " + std::to_string(lines) + " lines: " + std::to_string(imported) +
         " to import, 0 already in your records, " + std::to_string(not_transactions) +
         " not transactions (the header, preamble and blank lines among them), " +
         std::to_string(refused) + " that cannot be read.";
}

// The note of the encoding, by the name people know it.
std::string read_as(const char* encoding) {
  // Takes the displayed name and not the charset's label: "windows-1250" in an entry goes with
  // "Central European (Windows-1250)" here. The UTF-8 entries do not use it and so say nothing
  // about whether a note appears for them.
  return std::string("Read as ") + encoding + ".";
}

std::string imported(int rows) {
  // The plural is fixed, which suits the entries, as they import two or three rows each. The
  // number has to agree with the length of the entry's stored list and with the second argument of
  // its fates.
  return "Successfully imported " + std::to_string(rows) + " transactions!";
}

// Each entry joins one way of writing files to its full outcome, so a change in the heading words,
// the number reading or the date order shows up as a wrong stored row as well as a wrong
// suggestion. Several entries guard against a neighbouring column being taken instead: in the
// German direct bank's file the balance, 1.957,90, stands before the amount, -42,10, and both are
// followed by a column with the same heading, "Währung".
const std::vector<BankFile>& bank_files() {
  // A local static is built once, on the first call, and lives until the program ends. The
  // designated initializers inside the entries must keep the order in which Suggested declares its
  // members, so .debit comes before .credit even where the file has them the other way round.
  static const std::vector<BankFile> files = {
      {"Swiss, German: split columns in CHF, debits written negative, a value date",
       "windows-1252",
       "Datum von:;01.01.2024\n"
       "Datum bis:;31.01.2024\n"
       "Buchungsdatum;Avisierungstext;Gutschrift in CHF;Lastschrift in CHF;Valuta;Saldo in CHF\n"
       "03.01.2024;KAUF/DIENSTLEISTUNG VOM 02.01.2024 MIGROS Zürich;;-1'350.00;03.01.2024;\n"
       "25.01.2024;GUTSCHRIFT LOHN JANUAR;5'200.00;;25.01.2024;8'650.00\n",
       {.date = "Buchungsdatum",
        .description = "Avisierungstext",
        .debit = "Lastschrift in CHF",
        .credit = "Gutschrift in CHF"},
       false,
       false,
       {read_as("Western European (Windows-1252)"), fates(5, 2, 3),
        "Dates come from the column &quot;Buchungsdatum&quot; (the file also has "
        "&quot;Valuta&quot;)."},
       imported(2),
       {"2024-01-03 1350.00 expense KAUF/DIENSTLEISTUNG VOM 02.01.2024 MIGROS Zürich",
        "2024-01-25 5200.00 income GUTSCHRIFT LOHN JANUAR"}},

      {"Swiss, French: \"CHF 1'350.00\" under Débit and Crédit, booking and value dates",
       "utf-8",
       "Date de comptabilisation;Date de valeur;Libellé;Débit;Crédit;Solde\n"
       "05.02.2024;05.02.2024;Coop Pronto Lausanne;CHF 1'350.00;;CHF 10'650.00\n"
       "26.02.2024;23.02.2024;Salaire février;;CHF 6'100.50;CHF 16'750.50\n",
       {.date = "Date de comptabilisation",
        .description = "Libellé",
        .debit = "Débit",
        .credit = "Crédit"},
       false,
       false,
       {fates(3, 2, 1),
        "Dates come from the column &quot;Date de comptabilisation&quot; (the file also has "
        "&quot;Date de valeur&quot;)."},
       imported(2),
       {"2024-02-05 1350.00 expense Coop Pronto Lausanne",
        "2024-02-26 6100.50 income Salaire février"}},

      {"Swiss, Italian: Addebito and Accredito grouped by \u2019",
       "utf-8",
       "Data di registrazione;Data valuta;Descrizione;Addebito;Accredito;Saldo\n"
       "06.02.2024;06.02.2024;Pagamento Manor Lugano;1\u2019350.00;;12\u2019000.00\n"
       "07.02.2024;07.02.2024;Bonifico stipendio;;4\u2019800.00;16\u2019800.00\n",
       {.date = "Data di registrazione",
        .description = "Descrizione",
        .debit = "Addebito",
        .credit = "Accredito"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-06 1350.00 expense Pagamento Manor Lugano",
        "2024-02-07 4800.00 income Bonifico stipendio"}},

      {"Polish, Windows-1250: headers marked with \"#\", amounts in PLN, a trailing separator",
       "windows-1250",
       "mBank S.A. Bankowość Detaliczna;\n"
       "#Za okres:;\n"
       "01.02.2024;29.02.2024;\n"
       "\n"
       "#Data operacji;#Opis operacji;#Rachunek;#Kategoria;#Kwota;#Saldo po operacji;\n"
       "2024-02-01;\"ŻABKA Z1234 K.1 WARSZAWA\";\"eKonto 1111\";\"Żywność i chemia "
       "domowa\";-45,99 PLN;1 234,56 PLN;\n"
       "2024-02-09;\"PRZELEW WYNAGRODZENIE LUTY\";\"eKonto 1111\";\"Wpływy\";5 000,00 PLN;6 "
       "234,56 PLN;\n",
       {.date = "#Data operacji", .description = "#Opis operacji", .amount = "#Kwota"},
       false,
       false,
       {read_as("Central European (Windows-1250)"), fates(7, 2, 5)},
       imported(2),
       {"2024-02-01 45.99 expense ŻABKA Z1234 K.1 WARSZAWA",
        "2024-02-09 5000.00 income PRZELEW WYNAGRODZENIE LUTY"}},

      {"Russian, Windows-1251: Расход and Приход, the operation's date and the processing date",
       "windows-1251",
       "Дата операции;Дата обработки;Описание;Расход;Приход;Остаток\n"
       "01.02.2024;02.02.2024;Пятёрочка Москва;1 234,56;;48 765,44\n"
       "05.02.2024;05.02.2024;Зарплата за январь;;50 000,00;98 765,44\n",
       {.date = "Дата операции", .description = "Описание", .debit = "Расход", .credit = "Приход"},
       false,
       false,
       {read_as("Cyrillic (Windows-1251)"), fates(3, 2, 1),
        "Dates come from the column &quot;Дата операции&quot; (the file also has &quot;Дата "
        "обработки&quot;)."},
       imported(2),
       {"2024-02-01 1234.56 expense Пятёрочка Москва",
        "2024-02-05 50000.00 income Зарплата за январь"}},

      {"Japanese, Shift-JIS: 出金 and 入金 written \"￥3,086\", half-width katakana",
       "Shift_JIS",
       "取引日,摘要,出金,入金,残高\n"
       "2024/2/1,ｺﾝﾋﾞﾆ ﾛｰｿﾝ,\"￥3,086\",,\"￥96,914\"\n"
       "2024/2/25,給与 ﾌﾘｺﾐ,,\"￥250,000\",\"￥346,914\"\n",
       {.date = "取引日", .description = "摘要", .debit = "出金", .credit = "入金"},
       false,
       false,
       {read_as("Japanese (Shift_JIS)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 3086.00 expense ｺﾝﾋﾞﾆ ﾛｰｿﾝ", "2024-02-25 250000.00 income 給与 ﾌﾘｺﾐ"}},

      {"Czech: \"Objem\" for the amount, a type column of words that name no side",
       "utf-8",
       "\"Výpis č. 2024/2 z účtu \"\"2100000000/2010\"\"\"\n"
       "\"Období: 01.02.2024 - 29.02.2024\"\n"
       "\"ID pohybu\";\"Datum\";\"Objem\";\"Měna\";\"Protiúčet\";\"Typ\";\"Poznámka\"\n"
       "\"26000000001\";\"01.02.2024\";\"-1 234,50\";\"CZK\";\"\";\"Platba kartou\";\"Nákup: "
       "ALBERT, Praha\"\n"
       "\"26000000002\";\"05.02.2024\";\"45 000,00\";\"CZK\";\"123456789/0800\";"
       "\"Bezhotovostní příjem\";\"Mzda únor\"\n",
       {.date = "Datum", .description = "Poznámka", .amount = "Objem", .type = "Typ"},
       false,
       false,
       {fates(5, 2, 3)},
       imported(2),
       {"2024-02-01 1234.50 expense Nákup: ALBERT, Praha", "2024-02-05 45000.00 income Mzda únor"}},

      {"Brazilian: \"R$ 10,00\" with the sign before the symbol",
       "utf-8",
       "Data;Lançamento;Valor (R$);Saldo (R$)\n"
       "05/02/2024;PIX TRANSF JOAO SILVA;-R$ 1.234,56;R$ 8.765,44\n"
       "15/02/2024;PIX RECEBIDO MARIA;R$ 10,00;R$ 8.775,44\n",
       {.date = "Data", .description = "Lançamento", .amount = "Valor (R$)"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-05 1234.56 expense PIX TRANSF JOAO SILVA",
        "2024-02-15 10.00 income PIX RECEBIDO MARIA"}},

      {"Indian: lakh grouping, two-digit years, withdrawal and deposit columns",
       "utf-8",
       "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
       "05/02/24,UPI-SWIGGY-swiggy@icici,0000412345678901,05/02/24,\"1,23,456.00\",,"
       "\"12,34,567.89\"\n"
       "14/02/24,NEFT CR-SALARY ACME,N045240012345,14/02/24,,\"2,50,000.00\",\"14,84,567.89\"\n",
       {.date = "Date",
        .description = "Narration",
        .debit = "Withdrawal Amt.",
        .credit = "Deposit Amt."},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-05 123456.00 expense UPI-SWIGGY-swiggy@icici",
        "2024-02-14 250000.00 income NEFT CR-SALARY ACME"}},

      {"Central American: Débito and Crédito, the day first",
       "utf-8",
       "Fecha de Transacción,Referencia,Descripción,Débito,Crédito,Balance\n"
       "03/02/2024,123456,AUTO MERCADO ESCAZU,\"12,500.00\",,\"487,500.00\"\n"
       "15/02/2024,123457,PAGO DE SALARIO,,\"500,000.00\",\"987,500.00\"\n",
       {.date = "Fecha de Transacción",
        .description = "Descripción",
        .debit = "Débito",
        .credit = "Crédito"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-03 12500.00 expense AUTO MERCADO ESCAZU",
        "2024-02-15 500000.00 income PAGO DE SALARIO"}},

      {"Danish: \"kr 100,00\", a byte-order mark, dotted dates",
       "utf-8",
       "\xEF\xBB\xBF"
       "Dato;Tekst;Beløb;Saldo;Status;Afstemt\n"
       "03.02.2024;Dankort-køb Netto;kr -100,00;kr 1.150,00;Udført;Nej\n"
       "05.02.2024;Løn;kr 25.000,00;kr 26.150,00;Udført;Nej\n",
       {.date = "Dato", .description = "Tekst", .amount = "Beløb"},
       false,
       false,
       {fates(3, 2, 1), "They are read day first"},
       imported(2),
       {"2024-02-03 100.00 expense Dankort-køb Netto", "2024-02-05 25000.00 income Løn"}},

      {"French: every date reads either way, amounts with a decimal comma",
       "utf-8",
       "Date;Libellé;Montant(EUR)\n"
       "03/02/2024;CB CARREFOUR 02/02;-45,20\n"
       "05/02/2024;VIR SEPA SALAIRE;2 100,00\n"
       "11/02/2024;PRLV SEPA EDF;-78,00\n",
       {.date = "Date", .description = "Libellé", .amount = "Montant(EUR)"},
       false,
       false,
       {fates(4, 3, 1), kEitherWay,
        "They are read day first, because its amounts are written with a decimal comma."},
       imported(3),
       {"2024-02-03 45.20 expense CB CARREFOUR 02/02", "2024-02-05 2100.00 income VIR SEPA SALAIRE",
        "2024-02-11 78.00 expense PRLV SEPA EDF"}},

      {"UTF-16 without a byte-order mark, tab-separated",
       "UTF-16LE",
       "Buchungstag\tVerwendungszweck\tBetrag\tWährung\n"
       "15.02.2024\tREWE Markt München\t-23,45\tEUR\n"
       "16.02.2024\tGehalt Müller GmbH\t2.345,00\tEUR\n",
       {.date = "Buchungstag", .description = "Verwendungszweck", .amount = "Betrag"},
       false,
       false,
       {read_as("Unicode (UTF-16 little-endian)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-15 23.45 expense REWE Markt München",
        "2024-02-16 2345.00 income Gehalt Müller GmbH"}},

      {"Card, purchases negative: transaction and posting dates, a type column of its own words",
       "utf-8",
       "Transaction Date,Post Date,Description,Category,Type,Amount,Memo\n"
       "02/03/2024,02/05/2024,STARBUCKS STORE 123,Food & Drink,Sale,-4.75,\n"
       "02/10/2024,02/11/2024,AUTOMATIC PAYMENT - THANK,,Payment,500.00,\n"
       "02/12/2024,02/14/2024,AMAZON MKTPLACE,Shopping,Return,12.99,\n",
       {.date = "Transaction Date",
        .description = "Description",
        .amount = "Amount",
        .type = "Type"},
       true,
       false,
       {fates(4, 3, 1),
        "Dates come from the column &quot;Transaction Date&quot; (the file also has &quot;Post "
        "Date&quot;)."},
       imported(3),
       {"2024-02-03 4.75 expense STARBUCKS STORE 123",
        "2024-02-10 500.00 income AUTOMATIC PAYMENT - THANK",
        "2024-02-12 12.99 income AMAZON MKTPLACE"}},

      {"Card, purchases positive: payments written negative",
       "utf-8",
       "Date,Description,Card Member,Account #,Amount\n"
       "02/03/2024,UBER TRIP,J SMITH,-12345,23.40\n"
       "02/08/2024,WHOLE FOODS MARKET,J SMITH,-12345,86.12\n"
       "02/15/2024,ONLINE PAYMENT - THANK YOU,J SMITH,-12345,-500.00\n",
       {.date = "Date", .description = "Description", .amount = "Amount"},
       true,
       true,
       {fates(4, 3, 1)},
       imported(3),
       {"2024-02-03 23.40 expense UBER TRIP", "2024-02-08 86.12 expense WHOLE FOODS MARKET",
        "2024-02-15 500.00 income ONLINE PAYMENT - THANK YOU"}},

      {"Rows with fields beyond the header's columns",
       "utf-8",
       "Date,Description,Amount\n"
       "2024-02-01,COFFEE,-4.50\n"
       "2024-02-02,BOOKS,-12.00,REF 991,extra\n",
       {.date = "Date", .description = "Description", .amount = "Amount"},
       false,
       false,
       {fates(3, 2, 1),
        "1 line has more fields than the header; the extra fields are left out of every column:"},
       imported(2),
       {"2024-02-01 4.50 expense COFFEE", "2024-02-02 12.00 expense BOOKS"}},

      {"Japanese, EUC-JP: dates written 2024年2月1日, お引出し and お預入れ",
       "EUC-JP",
       "お取引日,お取引内容,お引出し,お預入れ,差引残高\n"
       "2024年2月1日,カード　ローソン,3086,,96914\n"
       "2024年2月25日,振込　給与,,250000,346914\n",
       {.date = "お取引日", .description = "お取引内容", .debit = "お引出し", .credit = "お預入れ"},
       false,
       false,
       {read_as("Japanese (EUC-JP)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 3086.00 expense カード　ローソン", "2024-02-25 250000.00 income 振込　給与"}},
      {"Chinese, GB18030: 收入金额 and 支出金额",
       "GB18030",
       "交易日期,交易摘要,收入金额,支出金额,余额\n"
       "2024-02-01,超市购物,,128.50,9871.50\n"
       "2024-02-05,工资,8000.00,,17871.50\n",
       {.date = "交易日期", .description = "交易摘要", .debit = "支出金额", .credit = "收入金额"},
       false,
       false,
       {read_as("Chinese Simplified (GB18030)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 128.50 expense 超市购物", "2024-02-05 8000.00 income 工资"}},
      {"Spanish: unsigned amounts beside a type column of Cargo and Abono",
       "utf-8",
       "Fecha;Concepto;Importe;Tipo\n15/02/2024;Mercadona;45,20;Cargo\n16/02/"
       "2024;Nómina;1.500,00;Abono\n",
       {.date = "Fecha", .description = "Concepto", .amount = "Importe", .type = "Tipo"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-15 45.20 expense Mercadona", "2024-02-16 1500.00 income Nómina"}},
      {"Swedish: \"-1 234,56 kr\", the description under Rubrik",
       "utf-8",
       "Bokföringsdag;Belopp;Avsändare;Mottagare;Namn;Rubrik;Saldo;Valuta\n"
       "2024-02-01;-1 234,56 kr;;;;ICA Maxi;8 765,44 kr;SEK\n"
       "2024-02-25;25 000,00 kr;;;;Lön;33 765,44 kr;SEK\n",
       {.date = "Bokföringsdag", .description = "Rubrik", .amount = "Belopp"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 1234.56 expense ICA Maxi", "2024-02-25 25000.00 income Lön"}},
      {"Dutch: an Af Bij column, dates as 20240201, a bracketed currency",
       "utf-8",
       "\"Datum\",\"Naam / Omschrijving\",\"Rekening\",\"Tegenrekening\",\"Code\",\"Af "
       "Bij\",\"Bedrag (EUR)\",\"Mutatiesoort\",\"Mededelingen\"\n"
       "\"20240201\",\"Albert Heijn "
       "1234\",\"NL00INGB0001234567\",\"\",\"BA\",\"Af\",\"23,45\",\"Betaalautomaat\",\"Pasvolgnr: "
       "001\"\n"
       "\"20240225\",\"Werkgever "
       "BV\",\"NL00INGB0001234567\",\"NL00RABO0123456789\",\"OV\",\"Bij\",\"2.500,00\","
       "\"Overschrijving\",\"Salaris\"\n",
       {.date = "Datum",
        .description = "Naam / Omschrijving",
        .amount = "Bedrag (EUR)",
        .type = "Af Bij"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 23.45 expense Albert Heijn 1234", "2024-02-25 2500.00 income Werkgever BV"}},
      {"Japanese card, Shift-JIS: purchases written positive, 利用店名・商品名",
       "Shift_JIS",
       "利用日,利用店名・商品名,利用者,支払方法,利用金額,手数料,支払総額\n"
       "2024/02/03,セブン－イレブン,本人,1回払い,580,0,580\n"
       "2024/02/10,ＡＭＡＺＯＮ．ＣＯ．ＪＰ,本人,1回払い,3086,0,3086\n",
       {.date = "利用日", .description = "利用店名・商品名", .amount = "利用金額"},
       true,
       true,
       {read_as("Japanese (Shift_JIS)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-03 580.00 expense セブン－イレブン",
        "2024-02-10 3086.00 expense ＡＭＡＺＯＮ．ＣＯ．ＪＰ"}},
      {"Russian: \"+\" before credits, the amount in the account's currency",
       "windows-1251",
       "Дата операции;Описание;Сумма в валюте счёта\n"
       "01.02.2024;Пятёрочка;-1 234,56\n"
       "05.02.2024;Зарплата;+50 000,00\n",
       {.date = "Дата операции", .description = "Описание", .amount = "Сумма в валюте счёта"},
       false,
       false,
       {read_as("Cyrillic (Windows-1251)"), fates(3, 2, 1)},
       imported(2),
       {"2024-02-01 1234.56 expense Пятёрочка", "2024-02-05 50000.00 income Зарплата"}},
      {"Russian bank: \"+\" before credits, debits written without a sign",
       "windows-1251",
       "Дата операции;Описание;Сумма\n"
       "01.03.2024;Магнит;2 345,67\n"
       "03.03.2024;Аптека;350,00\n"
       "05.03.2024;Аванс;+30 000,00\n",
       {.date = "Дата операции", .description = "Описание", .amount = "Сумма"},
       false,
       true,
       {read_as("Cyrillic (Windows-1251)"), fates(4, 3, 1)},
       imported(3),
       {"2024-03-01 2345.67 expense Магнит", "2024-03-03 350.00 expense Аптека",
        "2024-03-05 30000.00 income Аванс"}},
      {"German savings bank, Windows-1252: the counterparty spelled without its umlaut",
       "windows-1252",
       "Auftragskonto;Buchungstag;Valutadatum;Buchungstext;Verwendungszweck;"
       "Beguenstigter/Zahlungspflichtiger;Kontonummer/IBAN;Betrag;Waehrung\n"
       "DE12;04.03.24;04.03.24;KARTENZAHLUNG;Einkauf;REWE Markt;DE99;-42,10;EUR\n"
       "DE12;05.03.24;05.03.24;GUTSCHRIFT;Gehalt März;ACME GmbH;DE98;2.500,00;EUR\n",
       {.date = "Buchungstag",
        .description = "Beguenstigter/Zahlungspflichtiger",
        .amount = "Betrag"},
       false,
       false,
       {read_as("Western European (Windows-1252)"), fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 42.10 expense REWE Markt - Einkauf",
        "2024-03-05 2500.00 income ACME GmbH - Gehalt März"}},
      {"German cooperative bank: \"Name Zahlungsbeteiligter\" beside its IBAN",
       "utf-8",
       "Bezeichnung Auftragskonto;Buchungstag;Valutadatum;Name Zahlungsbeteiligter;"
       "IBAN Zahlungsbeteiligter;Buchungstext;Verwendungszweck;Betrag;Waehrung\n"
       "Giro;04.03.2024;02.03.2024;REWE Markt;DE99;Kartenzahlung;Einkauf;-42,10;EUR\n"
       "Giro;05.03.2024;05.03.2024;ACME GmbH;DE98;Gehalt;Gehalt März;2500,00;EUR\n",
       {.date = "Buchungstag", .description = "Name Zahlungsbeteiligter", .amount = "Betrag"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 42.10 expense REWE Markt - Einkauf",
        "2024-03-05 2500.00 income ACME GmbH - Gehalt März"}},
      {"German direct bank: the booking date under \"Buchung\", a balance beside the amount",
       "utf-8",
       "Buchung;Valuta;Auftraggeber/Empfänger;Buchungstext;Verwendungszweck;Saldo;Währung;Betrag;"
       "Währung\n"
       "04.03.2024;02.03.2024;REWE Markt;Lastschrift;Einkauf;1.957,90;EUR;-42,10;EUR\n"
       "05.03.2024;05.03.2024;ACME GmbH;Gehalt/Rente;Gehalt März;4.457,90;EUR;2.500,00;EUR\n",
       {.date = "Buchung", .description = "Auftraggeber/Empfänger", .amount = "Betrag"},
       false,
       false,
       {fates(3, 2, 1),
        "Dates come from the column &quot;Buchung&quot; (the file also has "
        "&quot;Valuta&quot;)."},
       imported(2),
       {"2024-03-04 42.10 expense REWE Markt - Einkauf",
        "2024-03-05 2500.00 income ACME GmbH - Gehalt März"}},
      {"German mobile bank, in English: Partner Name, and \"-\" for a card payment's reference",
       "utf-8",
       "\"Booking Date\",\"Value Date\",\"Partner Name\",\"Partner Iban\",Type,"
       "\"Payment Reference\",\"Account Name\",\"Amount (EUR)\"\n"
       "2024-03-04,2024-03-02,REWE,,Presentment,-,Main Account,-42.10\n"
       "2024-03-05,2024-03-05,ACME GmbH,DE89,Income,Gehalt,Main Account,2500.00\n",
       {.date = "Booking Date",
        .description = "Partner Name",
        .amount = "Amount (EUR)",
        .type = "Type"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 42.10 expense REWE", "2024-03-05 2500.00 income ACME GmbH - Gehalt"}},
      {"Finnish: the payee or payer under Saaja/Maksaja, the message after it, a payment date",
       "utf-8",
       "Kirjauspäivä;Arvopäivä;Maksupäivä;Määrä;Saaja/Maksaja;Tilinumero;Tapahtuma;Viesti\n"
       "04.03.2024;04.03.2024;02.03.2024;-42,10;K-Market;;KORTTIOSTO;\n"
       "05.03.2024;05.03.2024;05.03.2024;2500,00;ACME Oy;FI12;PALKKA;Palkka maaliskuu\n",
       {.date = "Maksupäivä", .description = "Saaja/Maksaja", .amount = "Määrä"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-02 42.10 expense K-Market",
        "2024-03-05 2500.00 income ACME Oy - Palkka maaliskuu"}},
      {"Spanish: \"F. Operación\" and \"F. Valor\"",
       "utf-8",
       "F. Operación;F. Valor;Concepto;Importe\n"
       "02/03/2024;04/03/2024;Mercadona;-42,10\n"
       "05/03/2024;05/03/2024;Nómina;2.500,00\n",
       {.date = "F. Operación", .description = "Concepto", .amount = "Importe"},
       false,
       false,
       {fates(3, 2, 1),
        "Dates come from the column &quot;F. Operación&quot; (the file also has "
        "&quot;F. Valor&quot;)."},
       imported(2),
       {"2024-03-02 42.10 expense Mercadona", "2024-03-05 2500.00 income Nómina"}},
      {"Brazilian: a \"SALDO DO DIA\" line after each day's movements",
       "utf-8",
       "data;lançamento;valor\n"
       "04/03/2024;PIX ENVIADO MERCADO;-42,10\n"
       "04/03/2024;SALDO DO DIA;1.957,90\n"
       "05/03/2024;SALARIO;2.500,00\n"
       "05/03/2024;SALDO DO DIA;4.457,90\n",
       {.date = "data", .description = "lançamento", .amount = "valor"},
       false,
       false,
       {fates(5, 2, 3)},
       imported(2),
       {"2024-03-04 42.10 expense PIX ENVIADO MERCADO", "2024-03-05 2500.00 income SALARIO"}},
      {"Belgian, Dutch: the execution date over the value date, the counterparty's name",
       "utf-8",
       "Volgnummer;Uitvoeringsdatum;Valutadatum;Bedrag;Valuta rekening;Tegenpartij;"
       "Naam van de tegenpartij;Mededeling\n"
       "2024-0012;04/03/2024;06/03/2024;-42,10;EUR;;Delhaize;\n"
       "2024-0013;05/03/2024;05/03/2024;2.500,00;EUR;BE99;ACME NV;Loon maart\n",
       {.date = "Uitvoeringsdatum", .description = "Naam van de tegenpartij", .amount = "Bedrag"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 42.10 expense Delhaize", "2024-03-05 2500.00 income ACME NV - Loon maart"}},
      {"Belgian, French: the counterparty's name and its communication",
       "utf-8",
       "Date d'exécution;Date valeur;Montant;Devise du compte;Nom de la contrepartie;"
       "Communication\n"
       "04/03/2024;06/03/2024;-42,10;EUR;Delhaize;\n"
       "05/03/2024;05/03/2024;2.500,00;EUR;ACME SA;Salaire mars\n",
       {.date = "Date d'exécution", .description = "Nom de la contrepartie", .amount = "Montant"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 42.10 expense Delhaize", "2024-03-05 2500.00 income ACME SA - Salaire mars"}},
      {"French, without accents: \"Libelle operation\" and \"Montant operation\"",
       "utf-8",
       "Date operation;Libelle court;Type operation;Libelle operation;Montant operation\n"
       "02/03/2024;CARTE;Carte;CARTE X1234 02/03 CARREFOUR;-42,10\n"
       "05/03/2024;VIREMENT;Virement;VIR SEPA ACME SALAIRE;2 500,00\n",
       {.date = "Date operation",
        .description = "Libelle operation",
        .amount = "Montant operation"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-02 42.10 expense CARTE X1234 02/03 CARREFOUR",
        "2024-03-05 2500.00 income VIR SEPA ACME SALAIRE"}},
      {"Italian: Entrate and Uscite with 0,00 on the unused side, the value date beside",
       "utf-8",
       "Data;Valuta;Entrate;Uscite;Descrizione\n"
       "04/03/2024;02/03/2024;0,00;42,10;Pagamento carta Esselunga\n"
       "05/03/2024;05/03/2024;2.500,00;0,00;Bonifico stipendio\n",
       {.date = "Data", .description = "Descrizione", .debit = "Uscite", .credit = "Entrate"},
       false,
       false,
       {fates(3, 2, 1),
        "Dates come from the column &quot;Data&quot; (the file also has "
        "&quot;Valuta&quot;)."},
       imported(2),
       {"2024-03-04 42.10 expense Pagamento carta Esselunga",
        "2024-03-05 2500.00 income Bonifico stipendio"}},
      {"Korean won written after the figure, \"-15,000원\"",
       "utf-8",
       "Date,Description,Amount\n"
       "2024-03-01,GS25,\"-15,000원\"\n"
       "2024-03-25,Salary,\"3,200,000원\"\n",
       {.date = "Date", .description = "Description", .amount = "Amount"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-01 15000.00 expense GS25", "2024-03-25 3200000.00 income Salary"}},
      {"West African francs written \"-23.990 FCFA\"",
       "utf-8",
       "Date;Libellé;Montant\n"
       "15/01/2024;Orange Money;-23.990 FCFA\n"
       "20/01/2024;Salaire;1.500.000 FCFA\n",
       {.date = "Date", .description = "Libellé", .amount = "Montant"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-01-15 23990.00 expense Orange Money", "2024-01-20 1500000.00 income Salaire"}},
      {"Jordanian dinars named after the word, without brackets: three decimals",
       "utf-8",
       "Date,Description,Amount JOD\n"
       "2024-03-04,Carrefour Amman,-12.345\n"
       "2024-03-25,Salary,850.125\n",
       {.date = "Date", .description = "Description", .amount = "Amount JOD"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 12.35 expense Carrefour Amman", "2024-03-25 850.13 income Salary"}},
      {"German online bank: the payer and the payee in columns of their own",
       "utf-8",
       "Buchungsdatum;Wertstellung;Status;Zahlungspflichtige*r;Zahlungsempfänger*in;"
       "Verwendungszweck;Umsatztyp;IBAN;Betrag (€);Gläubiger-ID;Mandatsreferenz\n"
       "04.03.24;04.03.24;Gebucht;Erika Muster;REWE Markt GmbH;Einkauf;Ausgang;DE99;-42,10;;\n"
       "05.03.24;05.03.24;Gebucht;ACME GmbH;Erika Muster;Gehalt März;Eingang;DE98;2.500,00;;\n"
       "06.03.24;06.03.24;Gebucht;;Erika Muster;Zinsen;Eingang;;1,25;;\n",
       {.date = "Buchungsdatum", .description = "Zahlungsempfänger*in", .amount = "Betrag (€)"},
       false,
       false,
       {fates(4, 3, 1), "ACME GmbH - Gehalt März"},
       imported(3),
       {"2024-03-04 42.10 expense REWE Markt GmbH - Einkauf",
        "2024-03-05 2500.00 income ACME GmbH - Gehalt März",
        "2024-03-06 1.25 income Erika Muster - Zinsen"}},
      {"Norwegian: \"Uttak fra konto\" and \"Innskudd på konto\"",
       "utf-8",
       "Dato;Forklaring;Rentedato;Uttak fra konto;Innskudd på konto\n"
       "04.03.2024;Varekjøp REMA 1000;04.03.2024;342,10;\n"
       "05.03.2024;Lønn ACME AS;05.03.2024;;32 500,00\n",
       {.date = "Dato",
        .description = "Forklaring",
        .debit = "Uttak fra konto",
        .credit = "Innskudd på konto"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 342.10 expense Varekjøp REMA 1000", "2024-03-05 32500.00 income Lønn ACME AS"}},
      {"Paraguayan: the amount under \"Gs.\", the guaraníes' mark",
       "utf-8",
       "Fecha;Concepto;Gs.\n"
       "04/03/2024;Compra Superseis;-150.000\n"
       "05/03/2024;Acreditación salario;4.500.000\n",
       {.date = "Fecha", .description = "Concepto", .amount = "Gs."},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 150000.00 expense Compra Superseis",
        "2024-03-05 4500000.00 income Acreditación salario"}},
      {"Indonesian: \"Jumlah\" marked DB and CR after the figure",
       "utf-8",
       "Tanggal Transaksi,Keterangan,Cabang,Jumlah,Saldo\n"
       "14/03/2024,TRSF E-BANKING TOKOPEDIA,0000,\"150,000.00 DB\",\"4,850,000.00\"\n"
       "25/03/2024,SETORAN GAJI ACME,0000,\"5,000,000.00 CR\",\"9,850,000.00\"\n",
       {.date = "Tanggal Transaksi", .description = "Keterangan", .amount = "Jumlah"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-14 150000.00 expense TRSF E-BANKING TOKOPEDIA",
        "2024-03-25 5000000.00 income SETORAN GAJI ACME"}},
      {"Indonesian: a signed \"Mutasi\"",
       "utf-8",
       "Tanggal;Keterangan;Mutasi;Saldo\n"
       "04/03/2024;Pembayaran PLN;-250.000,00;4.750.000,00\n"
       "05/03/2024;Gaji Maret;5.000.000,00;9.750.000,00\n",
       {.date = "Tanggal", .description = "Keterangan", .amount = "Mutasi"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 250000.00 expense Pembayaran PLN", "2024-03-05 5000000.00 income Gaji Maret"}},
      {"Indonesian: Debet and Kredit",
       "utf-8",
       "Tanggal;Keterangan;Debet;Kredit;Saldo\n"
       "04/03/2024;Belanja Indomaret;85.500,00;;4.914.500,00\n"
       "05/03/2024;Transfer masuk;;1.000.000,00;5.914.500,00\n",
       {.date = "Tanggal", .description = "Keterangan", .debit = "Debet", .credit = "Kredit"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 85500.00 expense Belanja Indomaret",
        "2024-03-05 1000000.00 income Transfer masuk"}},
      {"Hungarian: the booking date over the value date, the partner's name and its message",
       "utf-8",
       "Könyvelés dátuma;Értéknap;Összeg;Pénznem;Partner neve;Közlemény\n"
       "2024-03-04;2024-03-02;-12 345;HUF;SPAR Magyarország;Vásárlás\n"
       "2024-03-05;2024-03-05;450 000;HUF;ACME Kft.;Munkabér március\n",
       {.date = "Könyvelés dátuma", .description = "Partner neve", .amount = "Összeg"},
       false,
       false,
       {fates(3, 2, 1),
        "Dates come from the column &quot;Könyvelés dátuma&quot; (the file also has "
        "&quot;Értéknap&quot;)."},
       imported(2),
       {"2024-03-04 12345.00 expense SPAR Magyarország - Vásárlás",
        "2024-03-05 450000.00 income ACME Kft. - Munkabér március"}},
      {"Hungarian: Terhelés and Jóváírás",
       "utf-8",
       "Dátum;Közlemény;Terhelés;Jóváírás;Egyenleg\n"
       "2024-03-04;Kártyás vásárlás TESCO;5 990;;144 010\n"
       "2024-03-05;Munkabér;;450 000;594 010\n",
       {.date = "Dátum", .description = "Közlemény", .debit = "Terhelés", .credit = "Jóváírás"},
       false,
       false,
       {fates(3, 2, 1)},
       imported(2),
       {"2024-03-04 5990.00 expense Kártyás vásárlás TESCO",
        "2024-03-05 450000.00 income Munkabér"}},
  };
  // Hands out a reference to the static list, so the entries are not copied and a reference to one
  // stays valid throughout the test.
  return files;
}

// Adds nothing to its base class, which supplies the steps used below; the name of its own keeps
// these tests in a separate suite.
class BankFilesHttp : public import_road::ImportRoadTest {};

// Each file as a person would import it: the form takes the scan's suggestions, and the flip
// is posted as the preview pre-selects it.
TEST_F(BankFilesHttp, EachBanksFileIsReadAsItsPeopleReadIt) {
  // Numbers the accounts. The files run one after another inside a single test, so their rows pile
  // up in the same records, and the separate account name is what lets the last check read back
  // the rows of one file alone.
  int account = 0;
  // An EXPECT that fails lets the file continue and the others follow. An ASSERT that fails leaves
  // the whole test function, so the files after it are not run.
  for (const BankFile& file : bank_files()) {
    SCOPED_TRACE(file.convention);
    // The string_view makes this a comparison of characters; comparing two const char pointers
    // with == would compare addresses. Encoding happens once, and the same bytes go to the scan
    // and to the upload, so the suggestions belong to the file that is imported.
    const std::string bytes = std::string_view(file.charset) == "utf-8"
                                  ? file.text
                                  : test_support::encoded_text(file.text, file.charset);
    const nlohmann::json suggested = scan("statement.csv", bytes)["suggested_mappings"];
    const std::string name = "Account " + std::to_string(++account);
    // The choice "new:" together with a name asks for a new account, so no file meets rows left by
    // an earlier one.
    web::Params fields{{"account_choice", "new:"}, {"new_account_name", name}};
    // Left unset for the other files, so that their signs are judged with no word from the person
    // about the kind of account.
    if (file.card) fields.set("account_kind", "credit");
    for (const auto& [key, member] : kFields) {
      // The pointer to member picks the expected column for this field out of the entry; null says
      // that none is expected.
      const char* expected = file.suggested.*member;
      // A default-built json is null, so where nothing is expected the scan has to answer null; an
      // empty string would fail. As suggested is const, reading a key it lacks is not allowed by
      // the library, which means the scan must answer with all six keys.
      EXPECT_EQ(suggested[key], expected ? nlohmann::json(expected) : nlohmann::json()) << key;
      // Posts what the scan really answered and not what the entry expects. A wrong suggestion is
      // therefore carried through to the stored rows, as it would be for a person who accepts the
      // form. Fields with a null suggestion are left out of the post.
      if (suggested[key].is_string()) fields.set(key, suggested[key].get<std::string>());
    }

    // The redirect is the sign that the upload was taken. Without it there is no preview to read,
    // so the test stops here and does not go on to report misleading failures.
    ASSERT_EQ(upload("statement.csv", bytes, fields).status, 302);
    const std::string page = preview(kAsItIs);
    for (const std::string& sentence : file.preview)
      EXPECT_TRUE(contains(page, sentence)) << sentence;
    // The flip is read from the checkbox as the page writes it, with its attributes in exactly
    // this order. If the markup changed, this would be false for each file, and only the entries
    // that expect a flip would notice.
    const bool flip = contains(page, "name=\"flip_signs\" value=\"on\" checked");
    EXPECT_EQ(flip, file.flip);
    // Commits with the flip found on the page and not with file.flip, so a wrong pre-selection
    // also shows in the directions of the stored rows. The date choice is the same kAsItIs that
    // the preview was given; a different one here could store other dates than those previewed.
    const auto done = commit(page, flip, kAsItIs);
    // Required before the next step, which follows the location given by this redirect.
    ASSERT_EQ(done.status, 302);
    // The message is not in the commit's own answer but on the page it redirects to, so that page
    // has to be fetched first.
    const std::string flashes = next_page(done.location());
    // The page is added to the failure message, since a refused import would explain itself there.
    EXPECT_TRUE(contains(flashes, file.message)) << flashes;
    // The final word on the file: the rows are read back by the account's name, after parsing,
    // flip, rounding and joined descriptions have all had their effect. Lines that are not
    // transactions must be absent, such as the two "SALDO DO DIA" rows, whose amounts would
    // otherwise appear as income of 1957.90 and 4457.90.
    EXPECT_EQ(lines_of(name), file.stored);
  }
}

}  // namespace
