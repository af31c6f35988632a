#pragma once
// The rule every statement reader keeps, checked wherever a test imports: each line of the
// file has exactly one fate, and the rows stored are the ones imported.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "formats/pdf.h"
#include "statements/commit/import_result.h"

namespace statements_test {

// The lines of a text file as an editor counts them: a last line without a line end counts.
inline int text_lines(std::string_view text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++lines;
  }
  return lines + (!text.empty() && text.back() != '\n' && text.back() != '\r' ? 1 : 0);
}

// The text lines of a PDF's pages: words that stand at the same height are one line. The PDF
// fixtures of the tests put their table on every page, so each of these lines is the table's.
inline int pdf_text_lines(std::string_view content) {
  try {
    const auto document = formats::pdf::Document::from_bytes(std::string(content));
    int lines = 0;
    for (int page = 0; page < document.page_count(); ++page) {
      std::set<long> heights;
      for (const auto& word : document.page_words(page)) heights.insert(std::lround(word.top));
      lines += static_cast<int>(heights.size());
    }
    return lines;
  } catch (const formats::pdf::PdfError&) {
    return 0;  // no PDF: its reader refuses it whole
  }
}

// How many lines of a statement file its readers must account for: the text lines of a CSV,
// the transactions of an OFX file, the text lines of the pages of a PDF's table; none for the
// other kinds, whose lines only their readers know.
inline std::optional<int> statement_lines(std::string_view name, std::string_view content) {
  const std::string lowered = [&] {
    std::string text(name);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }();
  // A wide charset's line ends are more than one byte: its lines are left to the reader.
  const bool wide = content.find('\0') != std::string_view::npos;
  if (lowered.ends_with(".csv")) return wide ? std::nullopt : std::optional(text_lines(content));
  if (lowered.ends_with(".ofx") || lowered.ends_with(".qfx")) {
    int transactions = 0;
    for (std::size_t at = content.find("<STMTTRN>"); at != std::string_view::npos;
         at = content.find("<STMTTRN>", at + 1))
      ++transactions;
    return transactions;
  }
  if (lowered.ends_with(".pdf")) return pdf_text_lines(content);
  return std::nullopt;
}

// Every line of the file has exactly one fate, and the rows stored are the ones imported.
// A failure that stopped the whole import reads no line.
inline void expect_every_line_accounted(const std::filesystem::path& file,
                                        const statements::ImportResult& result,
                                        std::size_t stored) {
  using statements::Fate;
  const bool stopped = result.fates.total() == 0 && result.success_count == 0;
  if (stopped) return;
  EXPECT_EQ(result.fates.count(Fate::imported), result.success_count) << file;
  EXPECT_EQ(static_cast<std::size_t>(result.success_count), stored) << file;
  EXPECT_EQ(result.fates.count(Fate::refused), result.error_count) << file;
  std::ifstream in(file, std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), {}};
  if (const auto lines = statement_lines(file.filename().string(), content)) {
    EXPECT_EQ(result.fates.total(), *lines) << file;
  }
}

}  // namespace statements_test
