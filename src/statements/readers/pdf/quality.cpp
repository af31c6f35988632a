/*
 * Judges how far a table pulled from a PDF resembles a statement, finds date, amount and
 * description columns by their values, and surveys a PDF's pages. For an extraction,
 * add_quality_metrics leads the way: on success exact_score weighs the headers and first rows,
 * quality_issues lists what is lacking, and both settle the grade; on failure a fixed report is
 * used. The column detectors work separately on a formats::Table, and the description detector
 * takes the results of the other two so that it can pass those columns over.
 */
#include "statements/readers/pdf/quality.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/text.h"
#include "formats/pdf.h"
#include "statements/readers/pdf/patterns.h"
#include "statements/readers/pdf/tables.h"

namespace statements {
namespace {

namespace pt = patterns;

constexpr std::array<std::string_view, 5> kScoreAmountWords = {"amount", "debit", "credit",
                                                               "withdrawal", "deposit"};
constexpr std::array<std::string_view, 4> kScoreDescriptionWords = {"description", "memo", "payee",
                                                                    "details"};
// Narrower than the score's lists: a "Withdrawal" or "Details" header earns its points in
// exact_score but does not settle the matching issue.
constexpr std::array<std::string_view, 3> kIssueAmountWords = {"amount", "debit", "credit"};
constexpr std::array<std::string_view, 3> kIssueDescriptionWords = {"description", "memo", "payee"};
constexpr std::size_t kSampleRows = 10;
constexpr std::size_t kDetectorSample = 10;
constexpr std::size_t kSurveySample = 500;

// Score parts in ten-thousandths, so sums and thresholds stay exact.
constexpr std::int64_t kUnit = 10000;

std::vector<std::string> lower_headers(const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const std::string& h : headers) out.push_back(base::ascii_lower(h));
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}

// A date anywhere in the cell is enough, so "24/07/2023 10:15" passes; only the shape counts, not
// whether the day or month exists.
bool is_date_cell(std::string_view text) {
  static const pt::Pattern day_month_year{pt::digits(1, 2), pt::one_of("/-"), pt::digits(1, 2),
                                          pt::one_of("/-"), pt::digits(2, 4)};
  static const pt::Pattern iso{pt::digits(4, 4), pt::one_of("/-"), pt::digits(2, 2),
                               pt::one_of("/-"), pt::digits(2, 2)};
  const std::string_view trimmed = base::trim_ascii(text);
  return day_month_year.search(trimmed) || iso.search(trimmed);
}

std::string without(std::string_view text, std::string_view removed) {
  std::string out;
  for (const char c : text) {
    if (removed.find(c) == std::string_view::npos) out.push_back(c);
  }
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_amount_cell(std::string_view text) {
  static const pt::Pattern shape{pt::one_of("$-+(", 0, 1), pt::spaces(0),
                                 pt::digits_or_commas(1),  pt::optional('.'),
                                 pt::digits(0, pt::kMany), pt::optional(')')};
  const std::string cleaned = without(base::trim_ascii(text), ",$");
  if (cleaned.empty()) return false;
  // The second test takes what the shape does not: "42.10-" fails on its trailing minus but is
  // "4210" without points and minuses, and ".50" becomes "50".
  return shape.full_match(cleaned) || all_digits(without(cleaned, ".-"));
}

std::optional<std::size_t> first_header_with(const std::vector<std::string>& headers, auto&& test) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (test(headers[i])) return i;
  }
  return std::nullopt;
}

// A column not found, a row too short and an empty cell all count as a miss, so exact_score can
// add the result up as 0 or 1.
bool cell_matches(const PdfRow& row, std::optional<std::size_t> column, auto&& test) {
  if (!column || *column >= row.size() || !row[*column]) return false;
  return test(*row[*column]);
}

// Spots a header repeated among the rows, or a row with fewer than two filled cells. `headers`
// must already be lower case, since the cells are lowered before comparing. With four headers two
// matching cells are enough; with five it takes three (3 * 2 >= 5).
bool is_problem_row(const PdfRow& row, const std::vector<std::string>& headers) {
  std::size_t header_hits = 0;
  std::size_t filled = 0;
  for (const PdfCell& cell : row) {
    if (!cell) continue;
    const std::string value = base::ascii_lower(base::trim_ascii(*cell));
    if (value.empty()) continue;
    ++filled;
    if (std::find(headers.begin(), headers.end(), value) != headers.end()) ++header_hits;
  }
  return header_hits * 2 >= headers.size() || filled < 2;
}

std::int64_t row_count_units(std::size_t rows) {
  if (rows >= 20) return 2000;
  if (rows >= 10) return 1500;
  if (rows >= 5) return 1000;
  if (rows >= 2) return 500;
  return 0;
}

// The score as the fraction numerator / (denominator * kUnit).
struct ExactScore {
  std::int64_t numerator = 0;
  std::int64_t denominator = 1;
  // Multiplies the threshold up rather than dividing the score: with 7 rows, 8000 is met from a
  // numerator of 56000, with no rounding at the edge.
  bool at_least(std::int64_t units) const { return numerator >= units * denominator; }
  double value() const {
    return static_cast<double>(numerator) / static_cast<double>(denominator * kUnit);
  }
};

// Weighs 10000 units in total: up to 5000 from header words and the row count, up to 5000 from the
// sampled rows (1500 dates, 1500 amounts, 2000 for rows that are no problem). Take four rows under
// Date, Description and Amount, with one amount unreadable and one problem row: fixed is 3500, so
// 14000 + 6000 + 4500 + 6000 = 30500 over 40000, or 0.7625.
ExactScore exact_score(const PdfExtraction& result) {
  // The default of 0 over 1 gives a zero score that can still be divided. Past this line there is
  // at least one row, so the denominator is never zero.
  if (!result.success || result.tables.empty() || result.headers.empty()) return {};
  const std::vector<std::string> headers = lower_headers(result.headers);
  const std::string all = joined(headers);

  std::int64_t fixed = 0;
  const auto has_date = [](const std::string& h) { return base::contains(h, "date"); };
  if (std::any_of(headers.begin(), headers.end(), has_date)) fixed += 1500;
  if (base::contains_any(all, kScoreAmountWords)) fixed += 1000;
  if (base::contains_any(all, kScoreDescriptionWords)) fixed += 500;
  fixed += row_count_units(result.tables.size());

  const std::size_t n = std::min(result.tables.size(), kSampleRows);
  const auto date_column = first_header_with(headers, has_date);
  const auto amount_column = first_header_with(
      headers, [](const std::string& h) { return base::contains_any(h, kScoreAmountWords); });
  std::int64_t dates = 0, amounts = 0, problems = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const PdfRow& row = result.tables[i];
    dates += cell_matches(row, date_column, is_date_cell);
    amounts += cell_matches(row, amount_column, is_amount_cell);
    problems += is_problem_row(row, headers);
  }
  const auto rows = static_cast<std::int64_t>(n);
  // The fixed part is scaled by the row count so that each row's hits can be added as whole units
  // over the same denominator.
  ExactScore score{fixed * rows, rows};
  if (date_column) score.numerator += 1500 * dates;
  if (amount_column) score.numerator += 1500 * amounts;
  score.numerator += 2000 * (rows - problems);
  score.numerator = std::min(score.numerator, kUnit * rows);
  return score;
}

struct Grade {
  std::int64_t from;  // in ten-thousandths
  const char* grade;
  const char* recommendation;
};

// Ordered best first, because the report takes the first grade whose floor the score reaches and
// then steps down the list. The last floor of 0 means the search always finds one, as the score is
// never negative.
constexpr std::array<Grade, 4> kGrades = {{
    {8000, "excellent", "Extraction looks great. Proceed with import."},
    {6000, "good", "Extraction looks reasonable. Review the preview before importing."},
    {4000, "fair", "Extraction quality is uncertain. Consider using AI Vision for better results."},
    {0, "poor", "Extraction failed or produced poor results. AI Vision recommended."},
}};

std::vector<std::string> quality_issues(const PdfExtraction& result) {
  const std::vector<std::string> headers = lower_headers(result.headers);
  const std::string all = joined(headers);
  std::vector<std::string> issues;
  if (std::none_of(headers.begin(), headers.end(),
                   [](const std::string& h) { return base::contains(h, "date"); })) {
    issues.emplace_back("No date column detected");
  }
  if (!base::contains_any(all, kIssueAmountWords)) {
    issues.emplace_back("No amount/debit/credit column detected");
  }
  if (!base::contains_any(all, kIssueDescriptionWords)) {
    issues.emplace_back("No description column detected");
  }
  if (result.row_count < 5) {
    issues.push_back("Only " + std::to_string(result.row_count) +
                     " rows extracted (expected more)");
  }
  return issues;
}

// The first `limit` non-missing values of a column, as text.
std::vector<std::string> column_sample(const formats::Table& table, std::size_t column,
                                       std::size_t limit) {
  std::vector<std::string> sample;
  for (const auto& row : table.rows) {
    if (sample.size() == limit) break;
    // Short rows and missing values are passed over without using up the limit, so a sparse column
    // may be sampled from deep in the table.
    if (column < row.size() && !row[column].is_missing()) sample.push_back(row[column].to_string());
  }
  return sample;
}

// More than 70 % of the sample passes.
bool mostly(const std::vector<std::string>& sample, auto&& test) {
  // The sample must not be empty, as its size is the divisor; detect_column checks that first. Of
  // ten values eight must pass, since seven give 0.7, which is not above the threshold.
  const auto hits = std::count_if(sample.begin(), sample.end(), test);
  return static_cast<double>(hits) / static_cast<double>(sample.size()) > 0.7;
}

// Takes the leftmost column whose name holds no skip word and whose values pass. Skip words are
// looked for anywhere in the lower-cased name, so "Posting Date" is ruled out by "date"; the name
// is returned as the table spells it.
std::optional<std::string> detect_column(const formats::Table& table,
                                         std::span<const std::string_view> skip_words,
                                         auto&& value_test) {
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string name = base::ascii_lower(table.columns[c]);
    if (std::any_of(skip_words.begin(), skip_words.end(),
                    [&](std::string_view w) { return base::contains(name, w); })) {
      continue;
    }
    const auto sample = column_sample(table, c, kDetectorSample);
    if (!sample.empty() && mostly(sample, value_test)) return table.columns[c];
  }
  return std::nullopt;
}

std::size_t code_points(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // A UTF-8 continuation byte has the form 10xxxxxx, so counting the other bytes counts
    // characters: "é" is two bytes but one character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `limit` characters (code points) of a UTF-8 text.
std::string first_characters(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cut falls on the first byte of the character after the limit, so no character is split.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) {
      return std::string(text.substr(0, i));
    }
  }
  return std::string(text);
}

}  // namespace

double calculate_extraction_quality(const PdfExtraction& result) {
  return exact_score(result).value();
}

QualityReport extraction_quality_report(const PdfExtraction& result) {
  const ExactScore score = exact_score(result);
  QualityReport report;
  report.score = score.value();
  report.issues = quality_issues(result);
  // Each issue the report names costs a grade, so the grade never praises what the same
  // report warns about.
  const auto by_score = std::find_if(kGrades.begin(), kGrades.end(),
                                     [&](const Grade& g) { return score.at_least(g.from); });
  // Stops at the last grade, so the step stays inside kGrades: 0.85 with two issues falls from
  // excellent to fair, and 0.65 with three issues stops at poor, two steps down.
  const auto steps = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(report.issues.size()),
                                              std::distance(by_score, kGrades.end()) - 1);
  const Grade& grade = *(by_score + steps);
  report.grade = grade.grade;
  report.recommendation = grade.recommendation;
  report.row_count = result.row_count;
  report.column_count = static_cast<int>(result.headers.size());
  return report;
}

QualityReport failed_quality_report(const std::optional<std::string>& error) {
  QualityReport report;
  report.grade = "failed";
  report.issues.push_back(error && !error->empty() ? *error : "Unknown error");
  report.recommendation = "AI Vision required for this PDF.";
  return report;
}

PdfExtraction& add_quality_metrics(PdfExtraction& result) {
  if (result.success) {
    result.quality_report = extraction_quality_report(result);
    result.quality_score = result.quality_report->score;
  } else {
    result.quality_report = failed_quality_report(result.error);
    result.quality_score = 0.0;
  }
  return result;
}

std::optional<std::string> detect_date_column(const formats::Table& table) {
  static constexpr std::array<std::string_view, 6> kSkip = {"amount", "balance",     "debit",
                                                            "credit", "description", "memo"};
  // Every shape needs a year, so "24/07" alone is no date here; the last one takes "5 Jan 2024".
  // The shapes are searched for, so other text around a date is allowed.
  static const std::array<pt::Pattern, 4> kShapes = {
      pt::Pattern{pt::digits(1, 2), pt::literal('/'), pt::digits(1, 2), pt::literal('/'),
                  pt::digits(2, 4)},
      pt::Pattern{pt::digits(1, 2), pt::literal('-'), pt::digits(1, 2), pt::literal('-'),
                  pt::digits(2, 4)},
      pt::Pattern{pt::digits(4, 4), pt::literal('-'), pt::digits(2, 2), pt::literal('-'),
                  pt::digits(2, 2)},
      pt::Pattern{pt::digits(1, 2), pt::spaces(1), pt::word_chars(3, 3), pt::spaces(1),
                  pt::digits(2, 4)},
  };
  return detect_column(table, kSkip, [](const std::string& value) {
    return std::any_of(kShapes.begin(), kShapes.end(),
                       [&](const pt::Pattern& p) { return p.search(value).has_value(); });
  });
}

std::optional<std::string> detect_amount_column(const formats::Table& table) {
  // Check and reference columns often hold bare numbers, which would pass the amount shape, so
  // their names rule them out.
  static constexpr std::array<std::string_view, 5> kSkip = {"date", "description", "memo", "check",
                                                            "reference"};
  static const pt::Pattern kShape{pt::one_of("$-+", 0, 1), pt::spaces(0), pt::digits_or_commas(1),
                                  pt::optional('.'), pt::digits(0, pt::kMany)};
  return detect_column(table, kSkip, [](const std::string& value) {
    const std::string cleaned = without(base::trim_ascii(value), ", ");
    if (kShape.full_match(cleaned)) return true;
    return !cleaned.empty() && cleaned.front() == '(' && cleaned.back() == ')';
  });
}

// Picks the column with the longest text on average among those where more than half the sample
// has three ASCII letters in a row. With a "USD" column averaging 3 characters and another
// averaging 18, the second wins; on a tie the leftmost stays.
std::optional<std::string> detect_description_column(
    const formats::Table& table, const std::optional<std::string>& date_column,
    const std::optional<std::string>& amount_column) {
  static const pt::Pattern kLetters{pt::letters(3, pt::kMany)};
  std::optional<std::string> best;
  double best_length = -1;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const std::string& name = table.columns[c];
    // An empty optional equals no name, so a column that was not found rules nothing out.
    if (name == date_column || name == amount_column) continue;
    const auto sample = column_sample(table, c, kDetectorSample);
    if (sample.empty()) continue;
    const auto wordy = std::count_if(sample.begin(), sample.end(), [](const std::string& v) {
      return kLetters.search(v).has_value();
    });
    if (static_cast<double>(wordy) / static_cast<double>(sample.size()) <= 0.5) continue;
    double total = 0;
    for (const std::string& v : sample) total += static_cast<double>(code_points(v));
    const double average = total / static_cast<double>(sample.size());
    if (average > best_length) {
      best_length = average;
      best = name;
    }
  }
  return best;
}

PdfStructure analyze_pdf_structure(const std::filesystem::path& file) {
  PdfStructure survey;
  // An exception ends the survey but keeps what was gathered: page_count is set before the loop,
  // so tables_per_page may then hold fewer entries.
  try {
    const formats::pdf::Document doc(file);
    survey.page_count = doc.page_count();
    for (int p = 0; p < survey.page_count; ++p) {
      const formats::pdf::PageGraphics graphics = doc.page_graphics(p);
      const auto tables = find_ruled_tables(doc.page_words(p), graphics);
      survey.tables_per_page.push_back(static_cast<int>(tables.size()));
      survey.has_images = survey.has_images || graphics.image_count > 0;
      const std::string text = doc.page_text(p);
      survey.text_length += code_points(text);
      // The sample comes from the first page with more than white space; once it is set, later
      // pages leave it alone.
      if (survey.sample_text.empty() && !base::trim_ascii(text).empty()) {
        survey.sample_text = first_characters(text, kSurveySample);
      }
    }
  } catch (const std::exception& e) {
    survey.error = e.what();
  }
  return survey;
}

}  // namespace statements
