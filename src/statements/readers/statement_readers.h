// One reader for each kind of statement file that reads as a table (CSV text, XLSX and XLS
// workbooks, PDF statements, OFX and QFX statements), behind one interface: the preview and the
// commit read through it. The first reading finds the file's layout; a later one takes the layout
// of the plan, so the file is read the same way at every step.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/table.h"
#include "statements/plan/statement_plan.h"
#include "statements/readers/pdf/result.h"

namespace statements {

// What a PDF statement's reading tells beside its rows: the preview shows how good the
// extraction is and where the rows' directions came from, and takes its columns from the
// headers the extraction gave the rows.
struct PdfReading {
  std::optional<QualityReport> quality;
  // Where the statement's rows got their debit and credit sides, in the preview's words;
  // none where the rows came without (AI vision).
  std::optional<std::string> sides_note;
  std::vector<std::string> headers;
  // Of two dates printed on each row, the header of the one the rows take.
  std::optional<std::string> date_column;
  // The mark of text lines whose every mark stands before exactly three digits, no currency
  // deciding: read as the person's PlanChoices::thousands says (none: thousands).
  std::optional<char> figures_either_way;
};

// The file's rows and how they were read. The table also holds where every line of the file
// went (its rows' lines, the header, the lines passed over), from which each line has its fate.
struct ReadTable {
  formats::Table table;
  FileLayout layout;
  std::optional<PdfReading> pdf;  // a PDF statement's
};

// A file the reader cannot make rows of, with the reader's own message for the person.
struct ReaderRefusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A PDF that gave no rows, with what the extraction judged of it (none where it found
// rows, but no transaction among them).
struct PdfRefusal : ReaderRefusal {
  PdfRefusal(const std::string& message, std::optional<QualityReport> report)
      : ReaderRefusal(message), quality(std::move(report)) {}
  std::optional<QualityReport> quality;
};

class StatementReader {
 public:
  virtual ~StatementReader() = default;
  // Reads the file by `planned` when given, else by the layout it finds; a reader that meets
  // figures reading either way outside a table (a PDF's text lines) reads them by the
  // person's `choices`. Throws formats::ReadError for a file it cannot read, CsvUnreadable for
  // text that splits into no columns, and ReaderRefusal where the reader has its own message.
  virtual ReadTable read(const std::filesystem::path& file,
                         const std::optional<FileLayout>& planned,
                         const PlanChoices& choices) const = 0;
  // The first `rows` rows (at least), found as a first reading of the whole file finds them:
  // the layout is the one the upload's plan takes. Throws as read() does.
  virtual ReadTable read_head(const std::filesystem::path& file, std::size_t rows) const;
  // The columns of a reader that names its table's columns itself, so that its files need
  // no mapping; none where the person's mapping names them.
  virtual std::optional<PlanColumns> own_columns() const { return std::nullopt; }
};

// The reader of a file type ("csv", "xlsx", "xls", "pdf", "ofx", "qfx"); none for a type
// without one.
const StatementReader* statement_reader(std::string_view file_type);

// A PDF's rows as AI vision read them, from the result file kept beside the PDF (its text);
// none when the text holds no such reading. Throws PdfRefusal as the PDF reader does.
std::optional<ReadTable> read_pdf_vision_result(std::string_view result_text);

}  // namespace statements
