/*
 * Turns the bytes of an XLSX archive into tables or plain rows, and writes a table back out as a
 * one-sheet workbook. When reading, the archive is opened first, then the workbook part and its
 * relations give the paths of the other parts, and the shared strings and date styles are loaded
 * once for all sheets. Each sheet's XML is then walked in document order into a sparse grid of
 * rows, which becomes either a table or padded rows. One running byte total covers every part read
 * from an archive. Failures to read surface as ReadError, failures to write as std::runtime_error.
 */
#include "formats/xlsx.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "base/text.h"
#include "formats/dates.h"
#include "formats/sheet_grid.h"
#include "formats/text_decoding.h"

namespace formats {
namespace {

using namespace std::chrono;

// Discarding closes the archive without writing anything back, which suits one opened read-only,
// and it also releases the source the archive was opened from.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// The parts of the archive that the reader needs, read under the size limits.
class Archive {
 public:
  // The buffer source is created with a free flag of 0, so libzip neither copies nor frees the
  // bytes. The caller must keep them alive for as long as this object reads parts.
  Archive(std::string_view bytes, const XlsxLimits& limits) : limits_(limits) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) throw ReadError("cannot read the workbook");
    archive_.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive_) {
      // The archive takes over the source only when opening succeeds, so on failure it is still
      // ours to free.
      zip_source_free(source);
      // The text belongs to the error object, so it is copied into a string before zip_error_fini
      // releases it.
      const std::string message = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw ReadError("not an XLSX workbook: " + message);
    }
    zip_error_fini(&error);
    const zip_int64_t entries = zip_get_num_entries(archive_.get(), 0);
    if (entries < 0 || static_cast<std::uint64_t>(entries) > limits_.max_entries) {
      throw ReadError("workbook has too many parts");
    }
  }

  bool has(const std::string& name) const {
    return zip_name_locate(archive_.get(), name.c_str(), 0) >= 0;
  }

  // Inflates a whole part into memory, at most 64 KiB at a time, and checks the limits after each
  // chunk, so a part can overshoot a limit by no more than one chunk before it is refused. Reading
  // the same part twice counts twice towards the total.
  std::string read(const std::string& name) {
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen(archive_.get(), name.c_str(), 0));
    if (!file) throw ReadError("workbook part missing or unreadable: " + name);
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
      if (got < 0) throw ReadError("workbook part unreadable: " + name);
      if (got == 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      // Sizes in the zip directory are not trusted: count what actually comes out.
      if (data.size() > limits_.max_part_bytes || total_ + data.size() > limits_.max_total_bytes) {
        throw ReadError("workbook part too large: " + name);
      }
    }
    // Added only once the part is complete. Inside the loop the part's own size is added to this
    // total for the check, so adding chunks here as they arrive would count them twice.
    total_ += data.size();
    return data;
  }

 private:
  XlsxLimits limits_;
  std::unique_ptr<zip_t, ZipCloser> archive_;
  std::size_t total_ = 0;
};

// load_buffer parses a private copy of the data, so callers may pass a temporary string and keep
// the document. The name serves only the error message. An empty part fails to parse, so a
// returned document has a root element.
pugi::xml_document parse_xml(const std::string& data, const std::string& name) {
  pugi::xml_document doc;
  // pugixml never loads a DTD or external entities; only the five XML entities and
  // character references are expanded.
  const auto result = doc.load_buffer(data.data(), data.size(), pugi::parse_default);
  if (!result) throw ReadError("broken XML in " + name + ": " + result.description());
  return doc;
}

// Element lookups that ignore namespace prefixes ("x:row" and "row" alike).
std::string_view local_name(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Returns the first match among direct children, or a null node. pugixml's null nodes have no
// children and give empty text, so lookups can be chained without checking each step.
pugi::xml_node child(const pugi::xml_node& node, std::string_view name) {
  for (auto c = node.first_child(); c; c = c.next_sibling()) {
    if (local_name(c) == name) return c;
  }
  return {};
}

// Visits direct children only, in document order; a null node gives no calls. Callers rely on the
// order, since shared strings, cell styles and sheets are all identified by their position.
template <typename F>
void for_each_child(const pugi::xml_node& node, std::string_view name, F&& f) {
  for (auto c = node.first_child(); c; c = c.next_sibling()) {
    if (local_name(c) == name) f(c);
  }
}

// Ignoring the prefix lets "id" find "r:id" on a sheet element, while "sheetId" stays a different
// name because the whole local name must match.
pugi::xml_attribute attribute(const pugi::xml_node& node, std::string_view name) {
  for (auto a = node.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n = a.name();
    const auto colon = n.find(':');
    if (colon != std::string_view::npos) n = n.substr(colon + 1);
    if (n == name) return a;
  }
  return {};
}

// Only direct <t> children and the <t> inside each <r> are taken, in order, so text nested in any
// other child is passed over.
std::string raw_item_text(const pugi::xml_node& item) {
  std::string text;
  for (auto c = item.first_child(); c; c = c.next_sibling()) {
    if (local_name(c) == "t") {
      text += c.text().get();
    } else if (local_name(c) == "r") {
      text += child(c, "t").text().get();
    }
  }
  return text;
}

bool is_hex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Spreadsheet text escapes characters XML cannot hold as "_xHHHH_" (e.g. "_x000D_").
std::string unescape_ooxml(const std::string& text) {
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length test comes before the indexed reads and keeps them in bounds. In "a_x000D_b" the
    // match is at i = 1: character 0x0D is appended, i moves to 7, and the loop's own increment
    // continues at "b". A sequence that does not fit the pattern is copied unchanged.
    if (text.compare(i, 2, "_x") == 0 && i + 7 <= text.size() && text[i + 6] == '_' &&
        is_hex(text[i + 2]) && is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5])) {
      append_utf8(out, static_cast<char32_t>(std::stoul(text.substr(i + 2, 4), nullptr, 16)));
      i += 6;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Text of a string item: plain <t>, or the runs of rich text; phonetic hints are left out.
std::string string_item_text(const pugi::xml_node& item) {
  return unescape_ooxml(raw_item_text(item));
}

// A leading slash means the path starts at the archive root: "/xl/styles.xml" becomes
// "xl/styles.xml". Other targets are relative to the workbook part's folder, so
// "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml".
std::string resolve_target(std::string_view target) {
  if (target.starts_with("/")) return std::string(target.substr(1));
  std::string path = "xl/" + std::string(target);
  // "xl/../x" style targets are rare; keep them inside the archive as written.
  return path;
}

struct SheetEntry {
  std::string name;
  std::string path;
};

// The initial paths are the customary ones and stand unless a relationship in the workbook's
// relations part replaces them.
struct Workbook {
  std::string sheet_path = "xl/worksheets/sheet1.xml";
  std::vector<SheetEntry> sheets;  // every sheet, in workbook order
  std::string shared_strings_path = "xl/sharedStrings.xml";
  std::string styles_path = "xl/styles.xml";
  bool date1904 = false;
};

// Works in two passes: the sheet list gives names and relationship ids, then the relations part
// maps those ids to paths. At least one sheet is guaranteed on return, and read_xlsx_bytes depends
// on that when it takes the front of the list.
Workbook read_workbook(Archive& archive) {
  Workbook book;
  if (!archive.has("xl/workbook.xml")) throw ReadError("not an XLSX workbook: no workbook part");
  const auto doc = parse_xml(archive.read("xl/workbook.xml"), "workbook");
  const auto root = doc.document_element();
  const std::string date1904 = attribute(child(root, "workbookPr"), "date1904").value();
  book.date1904 = date1904 == "1" || date1904 == "true";
  const auto first_sheet = child(child(root, "sheets"), "sheet");
  if (!first_sheet) throw ReadError("workbook has no sheet");
  const std::string sheet_id = attribute(first_sheet, "id").value();
  // Runs parallel to book.sheets: the id at position i belongs to the sheet at position i, so both
  // must be appended together.
  std::vector<std::string> sheet_ids;
  for_each_child(child(root, "sheets"), "sheet", [&](const pugi::xml_node& sheet) {
    // Until a relationship says otherwise, the path is guessed from the position: the list's size
    // before the append is 0 for the first sheet, giving sheet1.xml.
    book.sheets.push_back(
        {attribute(sheet, "name").value(),
         "xl/worksheets/sheet" + std::to_string(book.sheets.size() + 1) + ".xml"});
    sheet_ids.emplace_back(attribute(sheet, "id").value());
  });
  if (!archive.has("xl/_rels/workbook.xml.rels")) return book;
  const auto rels = parse_xml(archive.read("xl/_rels/workbook.xml.rels"), "workbook relations");
  for_each_child(rels.document_element(), "Relationship", [&](const pugi::xml_node& rel) {
    const std::string_view type = rel.attribute("Type").value();
    const std::string target = resolve_target(rel.attribute("Target").value());
    const std::string_view id = rel.attribute("Id").value();
    if (id == sheet_id) book.sheet_path = target;
    for (std::size_t i = 0; i < sheet_ids.size(); ++i) {
      if (sheet_ids[i] == id) book.sheets[i].path = target;
    }
    if (type.ends_with("/sharedStrings")) book.shared_strings_path = target;
    if (type.ends_with("/styles")) book.styles_path = target;
  });
  return book;
}

// Cells refer to these strings by position, so every <si> adds an entry even when its text is
// empty; skipping one would shift all later references. A workbook without the part yields an
// empty list.
std::vector<std::string> read_shared_strings(Archive& archive, const std::string& path) {
  std::vector<std::string> strings;
  if (!archive.has(path)) return strings;
  const auto doc = parse_xml(archive.read(path), "shared strings");
  for_each_child(doc.document_element(), "si",
                 [&](const pugi::xml_node& si) { strings.push_back(string_item_text(si)); });
  return strings;
}

// For each cell style (its index in cellXfs): whether it shows a date.
std::vector<bool> read_date_styles(Archive& archive, const std::string& path) {
  std::vector<bool> date_styles;
  if (!archive.has(path)) return date_styles;
  const auto doc = parse_xml(archive.read(path), "styles");
  const auto root = doc.document_element();
  std::map<int, std::string> codes;
  // Only formats defined in the workbook are listed here. Built-in ones are usually absent, so the
  // lookup below falls back to an empty code and is_date_format decides by the id alone.
  for_each_child(child(root, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
    codes[attribute(f, "numFmtId").as_int()] = attribute(f, "formatCode").value();
  });
  for_each_child(child(root, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
    const int id = attribute(xf, "numFmtId").as_int();
    const auto code = codes.find(id);
    // One entry per <xf>, in order, because a cell's style attribute is an index into this list.
    date_styles.push_back(is_date_format(id, code == codes.end() ? "" : code->second));
  });
  return date_styles;
}

// "BC12" -> column 54 (from 0), row 11 (from 0).
bool parse_reference(std::string_view ref, std::size_t& column, std::size_t& row) {
  std::size_t i = 0, col = 0, r = 0;
  for (; i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])); ++i) {
    col = col * 26 + static_cast<std::size_t>(base::ascii_upper(ref[i]) - 'A' + 1);
    // Checking after every letter, and after every digit below, stops a very long reference before
    // the running value can overflow.
    if (col > 16384) return false;
  }
  if (i == 0 || i == ref.size()) return false;
  for (; i < ref.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ref[i]))) return false;
    r = r * 10 + static_cast<std::size_t>(ref[i] - '0');
    if (r > 1048576) return false;
  }
  if (r == 0) return false;
  column = col - 1;
  row = r - 1;
  return true;
}

// The whole text must be a number: "12" gives 12, but "12abc", " 12" and an empty string give
// none, as does a value out of range for a double. from_chars ignores the locale, so the decimal
// separator is always a point.
std::optional<double> parse_double(std::string_view text) {
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Holds references into an OpenWorkbook, so it must not outlive the one that built it.
struct SheetContext {
  const std::vector<std::string>& shared_strings;
  const std::vector<bool>& date_styles;
  bool date1904;
};

// Chooses by the cell's type attribute; a missing or unlisted type falls through to the number
// path at the end. Content that is not a valid date or number is kept as text rather than dropped,
// and a cell with no value there comes back missing.
Cell read_cell(const pugi::xml_node& c, const SheetContext& context) {
  const std::string_view type = attribute(c, "t").value();
  const std::string value = child(c, "v").text().get();
  if (type == "inlineStr") return Cell::text_cell(string_item_text(child(c, "is")));
  if (type == "s") {
    const auto index = parse_double(value);
    if (!index || *index < 0 || *index >= double(context.shared_strings.size())) return {};
    return Cell::text_cell(context.shared_strings[static_cast<std::size_t>(*index)]);
  }
  if (type == "str" || type == "e") return value.empty() ? Cell{} : Cell::text_cell(value);
  if (type == "b") return Cell::boolean_cell(value == "1" || value == "true");
  if (type == "d") {
    if (const auto when = parse_date(value)) return Cell::date_time_cell(*when);
    return value.empty() ? Cell{} : Cell::text_cell(value);
  }
  if (value.empty()) return {};
  const auto number = parse_double(value);
  // from_chars also accepts "inf" and "nan", so finiteness is tested separately before the value
  // can reach the date conversion.
  if (!number || !std::isfinite(*number)) return Cell::text_cell(value);
  // A missing style attribute reads as 0, so such a cell takes the first cell style.
  const auto style = attribute(c, "s").as_uint();
  // The bound keeps the conversion to microseconds inside 64 bits: 3e6 days * 86400 s * 1e6 is
  // about 2.6e17, against a limit near 9.2e18. A larger number in a date style stays a number.
  if (style < context.date_styles.size() && context.date_styles[style] && std::abs(*number) < 3e6) {
    return Cell::date_time_cell(excel_serial_to_date_time(*number, context.date1904));
  }
  return sheet_number_cell(*number);
}

// Produces rows with strictly increasing indexes, whatever the row numbers in the XML say;
// read_xlsx_sheets_bytes relies on that order to put rows in place. Rows and cells without a
// position take the one after their predecessor.
SheetGrid read_sheet(const pugi::xml_node& sheet_data, const SheetContext& context,
                     const SheetOptions& options) {
  SheetGrid grid;
  std::size_t next_row = 0;
  std::size_t kept = 0;
  const auto needed = rows_needed(options);
  SheetCells placed;
  for_each_child(sheet_data, "row", [&](const pugi::xml_node& row_node) {
    // Enough rows for the header and the data asked for.
    if (needed && kept >= *needed) return;
    std::size_t row_index = next_row;
    // Row numbers in the XML start at 1, indexes here at 0. A missing or zero number keeps the
    // running position.
    if (const auto r = attribute(row_node, "r"); r && r.as_uint() > 0) row_index = r.as_uint() - 1;
    // A repeated or backward row number is moved to just after the last row: two rows both
    // numbered 3 end up at indexes 2 and 3.
    if (!grid.rows.empty() && row_index <= grid.rows.back().first)
      row_index = grid.rows.back().first + 1;
    next_row = row_index + 1;
    std::vector<Cell> cells;
    std::size_t next_column = 0;
    for_each_child(row_node, "c", [&](const pugi::xml_node& c) {
      std::size_t column = next_column, ignored_row = 0;
      if (const auto ref = attribute(c, "r")) parse_reference(ref.value(), column, ignored_row);
      // Columns may not go backwards within a row either. If C1 is followed by A1, the second cell
      // lands in column 3, so it cannot overwrite an earlier one.
      if (column < next_column) column = next_column;
      next_column = column + 1;
      Cell cell = read_cell(c, context);
      // A missing cell is not stored but has already advanced next_column, so an unreferenced cell
      // after it still lands in the right column.
      if (!cell.is_missing()) placed.place(cells, column, std::move(cell));
    });
    // Empty rows and rows above skip_rows are stored but not counted, so the early stop cannot be
    // triggered by blank lines or a preamble.
    if (row_index >= options.skip_rows && !cells.empty()) ++kept;
    grid.rows.emplace_back(row_index, std::move(cells));
  });
  return grid;
}

// A workbook open for reading its sheets: the archive and the parts every sheet's cells are
// read by (the shared strings, the date styles, the date system).
class OpenWorkbook {
 public:
  // Members are initialised in the order they are declared, and each step needs the one before:
  // the archive, then the paths found in it, then the parts at those paths. Keep the declarations
  // below in this order.
  OpenWorkbook(std::string_view bytes, const XlsxLimits& limits)
      : archive_(bytes, limits),
        book_(read_workbook(archive_)),
        shared_strings_(read_shared_strings(archive_, book_.shared_strings_path)),
        date_styles_(read_date_styles(archive_, book_.styles_path)) {}

  const Workbook& book() const { return book_; }

  SheetGrid read_grid(const std::string& sheet_path, const SheetOptions& options) {
    const auto doc = parse_xml(archive_.read(sheet_path), "worksheet");
    return read_sheet(child(doc.document_element(), "sheetData"),
                      {shared_strings_, date_styles_, book_.date1904}, options);
  }

 private:
  Archive archive_;
  Workbook book_;
  std::vector<std::string> shared_strings_;
  std::vector<bool> date_styles_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ReadError("cannot open the file");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Looks for a date or time letter outside literal text. In 0 "days" the quoted part is skipped and
// the format stays a number; "[Red]0.00" is likewise a number although the bracket contains a "d".
// In "[h]:mm" the bracket is skipped too, but the "m" after it still marks a time. An unclosed
// quote or bracket gives false.
bool is_date_code(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = base::ascii_lower(code[i]);
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown literally (or is padding)
    } else if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 's') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_date_format(int format_id, std::string_view format_code) {
  if ((format_id >= 14 && format_id <= 22) || (format_id >= 45 && format_id <= 47)) return true;
  return is_date_code(format_code);
}

DateTime excel_serial_to_date_time(double serial, bool date1904) {
  // The 1900 system counts a 29 February 1900 that never was: days 1 to 59 start a day
  // later, and 60 itself falls on 28 February. A bare time of day (below 1) stays on the
  // epoch.
  local_days epoch = date1904 ? local_days{1904y / January / 1} : local_days{1899y / December / 30};
  if (!date1904 && serial >= 1 && serial < 60) epoch += days{1};
  // Rounding absorbs the binary error of the day fraction, where truncation could land a
  // microsecond early. For example, serial 1.5 in the 1900 system gets the shifted epoch of 31
  // December 1899 and ends at noon on 1 January 1900.
  const auto micro = std::llround(serial * 86400.0 * 1e6);
  return DateTime{epoch} + microseconds{micro};
}

// Tries sheets in workbook order and returns the first one the caller's predicate accepts. With no
// predicate, or when none is accepted, the result is the first sheet.
Table read_xlsx_bytes(std::string_view bytes, const SheetOptions& options,
                      const XlsxLimits& limits) {
  OpenWorkbook workbook(bytes, limits);
  const Workbook& book = workbook.book();
  const auto read = [&](const std::string& path) {
    return grid_to_table(workbook.read_grid(path, options), options);
  };
  // Read outside the try below, so an unreadable first sheet fails the whole call, while a later
  // one is merely skipped.
  Table first = read(book.sheet_path);
  first.sheet_name = book.sheets.front().name;
  if (!options.accepts_sheet || options.accepts_sheet(first)) return first;
  for (std::size_t index = 1; index < book.sheets.size(); ++index) {
    try {
      Table table = read(book.sheets[index].path);
      table.sheet_name = book.sheets[index].name;
      table.sheet_index = index;
      if (options.accepts_sheet(table)) return table;
    } catch (const ReadError&) {
      // a chart sheet, or one the workbook lists without its part: no table there
    }
  }
  return first;
}

// Every sheet is returned, in workbook order, as rows of equal width. A sheet that cannot be read
// ends the call with ReadError instead of being skipped.
std::vector<SheetRows> read_xlsx_sheets_bytes(std::string_view bytes, std::size_t max_rows,
                                              const XlsxLimits& limits) {
  OpenWorkbook workbook(bytes, limits);
  SheetOptions options;
  options.max_rows = max_rows;
  std::vector<SheetRows> sheets;
  for (const SheetEntry& entry : workbook.book().sheets) {
    SheetRows sheet;
    sheet.name = entry.name;
    const SheetGrid grid = workbook.read_grid(entry.path, options);
    // Rows run from the first row to the last one that holds a cell, gaps included.
    std::size_t width = 0;
    for (const auto& [index, cells] : grid.rows) {
      // The row's own index is tested because read_sheet counts only rows with cells, so gaps can
      // carry an index past the limit. It also bounds the resize below.
      if (index >= max_rows) {
        sheet.more_rows = true;
        break;
      }
      // Fills a gap with empty rows so that the row pushed next sits at its own index: after row
      // 0, a row with index 3 first grows the list to 3 entries. Indexes strictly increase, so the
      // list is never already longer than the index.
      if (sheet.rows.size() < index) sheet.rows.resize(index);
      sheet.rows.push_back(cells);
      width = std::max(width, cells.size());
    }
    while (!sheet.rows.empty() && sheet.rows.back().empty()) sheet.rows.pop_back();
    for (auto& row : sheet.rows) row.resize(width);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

Table read_xlsx(const std::filesystem::path& path, const SheetOptions& options,
                const XlsxLimits& limits) {
  return read_xlsx_bytes(read_file(path), options, limits);
}

namespace {

// A date-time cell's calendar parts, as the writer takes them.
lxw_datetime sheet_datetime(const DateTime& value) {
  const auto day = std::chrono::floor<std::chrono::days>(value);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(value - day)};
  return {int(date.year()),          int(unsigned(date.month())), int(unsigned(date.day())),
          int(time.hours().count()), int(time.minutes().count()), double(time.seconds().count())};
}

// Number and date-time cells go out typed only when `typed` is set: whole numbers as they are,
// fractions with two places and thousands commas (the only fractional figures written are
// money), date-times as dates. Every other cell is a string.
void write_sheet(const Table& table, const std::filesystem::path& path, bool typed) {
  struct WorkbookCloser {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
  };
  // workbook_close both writes the file and frees the workbook, so the deleter covers the paths
  // that leave by an exception.
  std::unique_ptr<lxw_workbook, WorkbookCloser> book(workbook_new(path.string().c_str()));
  if (!book) throw std::runtime_error("cannot create workbook: " + path.filename().string());
  lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
  if (sheet == nullptr) throw std::runtime_error("cannot add a worksheet");
  // The extra row is the header, which takes row 0 and pushes each data row down by one.
  if (table.rows.size() + 1 > LXW_ROW_MAX || table.columns.size() > LXW_COL_MAX) {
    throw std::runtime_error("table too large for a spreadsheet");
  }
  const auto check = [](lxw_error error) {
    if (error != LXW_NO_ERROR) {
      throw std::runtime_error(std::string("cannot write cell: ") + lxw_strerror(error));
    }
  };
  lxw_format* money = workbook_add_format(book.get());
  lxw_format* date = workbook_add_format(book.get());
  if (money == nullptr || date == nullptr) throw std::runtime_error("cannot add a cell format");
  format_set_num_format(money, "#,##0.00");
  // This affects display only: the time of day is still part of the stored value, though the cell
  // shows just the date.
  format_set_num_format(date, "yyyy-mm-dd");
  const auto put = [&](std::size_t row, std::size_t column, const std::string& text) {
    check(worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                 text.c_str(), nullptr));
  };
  for (std::size_t column = 0; column < table.columns.size(); ++column) {
    put(0, column, table.columns[column]);
  }
  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    for (std::size_t column = 0; column < table.rows[row].size(); ++column) {
      const Cell& cell = table.rows[row][column];
      if (cell.is_missing()) continue;
      const auto at_row = static_cast<lxw_row_t>(row + 1);
      const auto at_column = static_cast<lxw_col_t>(column);
      if (typed && cell.kind == CellKind::Number) {
        // The money format changes only how a fraction is shown: 1234.5 appears as 1,234.50 while
        // the cell keeps the full number.
        check(worksheet_write_number(sheet, at_row, at_column, cell.number,
                                     cell.integral ? nullptr : money));
        continue;
      }
      if (typed && cell.kind == CellKind::DateTime) {
        lxw_datetime when = sheet_datetime(cell.date_time);
        check(worksheet_write_datetime(sheet, at_row, at_column, &when, date));
        continue;
      }
      put(row + 1, column, cell.is_text() ? cell.text : cell.to_string());
    }
  }
  // Closed by hand because the file is written at this point and a deleter could not report the
  // error. release() gives up ownership first, so the workbook is not closed a second time.
  const lxw_error error = workbook_close(book.release());
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("cannot write workbook: ") + lxw_strerror(error));
  }
}

}  // namespace

void write_xlsx_text(const Table& table, const std::filesystem::path& path) {
  write_sheet(table, path, false);
}

void write_xlsx(const Table& table, const std::filesystem::path& path) {
  write_sheet(table, path, true);
}

}  // namespace formats
