#pragma once
// The year-end exports: the year's rows as CSV and a one-document summary of the year.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/decimal.h"

namespace db {
class Session;
}

namespace backup {

// One transaction as the exports show it.
struct ArchiveRow {
  std::int64_t id = 0;
  std::string date;  // as stored, "YYYY-MM-DD HH:MM:SS..."
  std::string description;
  std::optional<std::int64_t> category_id;
  std::optional<std::string> category;
  std::string transaction_type;
  base::Decimal amount;
  std::string payment_method;
  std::string tags;
  std::string notes;
  std::optional<std::string> income_source;
};

// The open rows of the calendar year (archived_year empty), oldest first.
std::vector<ArchiveRow> open_rows_of_year(db::Session& session, int year);

// Sets archived_year on exactly the given rows (those still open): a row added after the
// export stays open, so the CSV, the count and the archive agree. Does not commit.
void archive_exported_rows(db::Session& session, const std::vector<ArchiveRow>& rows, int year);

// Opens the archived year again: its rows' archived_year emptied, their kept sums and search
// texts moved in grouped passes. Returns how many rows; does not commit.
std::int64_t reopen_archived_year(db::Session& session, int year);

// One year of the close page: how many rows it holds and their counted income and expenses.
struct YearTotals {
  std::int64_t year = 0;
  std::int64_t count = 0;
  base::Decimal income;
  base::Decimal expenses;
};

// The open rows by calendar year and the archived ones by archived year, latest first.
struct CloseYears {
  std::vector<YearTotals> open;
  std::vector<YearTotals> archived;
};
// From the kept sums where they hold the figures (an open year's only while every row is filed
// under its month), else from the rows.
CloseYears close_years(db::Session& session);
CloseYears close_years_from_rows(db::Session& session);

// Header and one line per row, oldest first: UTF-8 without a byte-order mark, CRLF line
// ends, fields quoted only when they need it. Written through a temporary file.
std::filesystem::path generate_csv_export(const std::vector<ArchiveRow>& rows,
                                          const std::filesystem::path& path);

// The summary of the year at `path` (".pdf"), or its plain-text form beside it (".txt")
// when `pdf_writer` is false. Returns the file written. Totals leave out rows of the
// `excluded` categories; money is written with the person's currency `symbol`. Throws
// std::runtime_error when the file cannot be written.
std::filesystem::path generate_pdf_summary(const std::vector<ArchiveRow>& rows, int year,
                                           const std::filesystem::path& path,
                                           const std::set<std::int64_t>& excluded,
                                           std::string_view symbol = "$", bool pdf_writer = true);

}  // namespace backup
