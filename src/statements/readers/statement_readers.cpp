#include "statements/readers/statement_readers.h"

#include "statements/commit/csv_importer.h"
#include "statements/plan/date_order.h"
#include "statements/readers/ofx_reader.h"
#include "statements/readers/pdf/extraction.h"
#include "statements/readers/statement_sheet.h"

namespace statements {
namespace {

namespace fs = std::filesystem;

// A text file or a workbook: a first reading finds the layout, a later one takes it.
class LaidOutReader final : public StatementReader {
 public:
  using First = formats::Table (*)(const fs::path&, std::optional<std::size_t>, FileLayout*);
  using Again = formats::Table (*)(const fs::path&, const FileLayout&);
  LaidOutReader(First first, Again again) : first_(first), again_(again) {}

  ReadTable read(const fs::path& file, const std::optional<FileLayout>& planned,
                 const PlanChoices&) const override {
    if (planned) return {again_(file, *planned), *planned, std::nullopt};
    return first_reading(file, std::nullopt);
  }
  ReadTable read_head(const fs::path& file, std::size_t rows) const override {
    return first_reading(file, rows);
  }

 private:
  ReadTable first_reading(const fs::path& file, std::optional<std::size_t> rows) const {
    ReadTable read;
    read.table = first_(file, rows, &read.layout);
    return read;
  }

  First first_;
  Again again_;
};

// The rows of an extraction, local or by AI vision, with what the preview shows of it.
ReadTable pdf_table(const PdfExtraction& extraction) {
  if (!extraction.success) {
    throw PdfRefusal(extraction.error.value_or("Failed to extract data from PDF"),
                     extraction.quality_report);
  }
  ReadTable read{extraction_table(extraction), {}, PdfReading{}};
  if (read.table.row_count() == 0) throw PdfRefusal("No transaction data found in PDF", {});
  read.layout = layout_of(read.table);
  PdfReading& pdf = *read.pdf;
  pdf.quality = extraction.quality_report;
  if (extraction.sides) pdf.sides_note = sides_note(*extraction.sides);
  pdf.headers = extraction.headers;
  pdf.date_column = preferred_date_column(extraction.headers);
  pdf.figures_either_way = extraction.figures_either_way;
  return read;
}

// The local extraction only: AI vision is the person's explicit choice in the wizard, whose
// result is read by read_pdf_vision_result.
class PdfReader final : public StatementReader {
 public:
  ReadTable read(const fs::path& file, const std::optional<FileLayout>&,
                 const PlanChoices& choices) const override {
    return pdf_table(extract_tables_from_pdf(file, choices.thousands));
  }
};

// A statement in the bank's own terms, one row for each transaction: nothing to lay out.
class OfxReader final : public StatementReader {
 public:
  ReadTable read(const fs::path& file, const std::optional<FileLayout>&,
                 const PlanChoices&) const override {
    ReadTable read{read_ofx_statement(file), {}, std::nullopt};
    read.layout = layout_of(read.table);
    return read;
  }
  std::optional<PlanColumns> own_columns() const override { return ofx_columns(); }
};

}  // namespace

// A PDF or an OFX statement is read whole either way.
ReadTable StatementReader::read_head(const fs::path& file, std::size_t) const {
  return read(file, std::nullopt, {});
}

const StatementReader* statement_reader(std::string_view file_type) {
  static const LaidOutReader csv(read_statement_csv, read_statement_csv);
  static const LaidOutReader sheet(read_statement_sheet, read_statement_sheet);
  static const PdfReader pdf;
  static const OfxReader ofx;
  if (file_type == "csv") return &csv;
  if (file_type == "xlsx" || file_type == "xls") return &sheet;
  if (file_type == "pdf") return &pdf;
  if (file_type == "ofx" || file_type == "qfx") return &ofx;
  return nullptr;
}

std::optional<ReadTable> read_pdf_vision_result(std::string_view result_text) {
  const auto extraction = extraction_from_json(result_text);
  if (!extraction || !extraction->ai_extracted) return std::nullopt;
  return pdf_table(*extraction);
}

}  // namespace statements
