// The file's plan: what the import makes of a statement's conventions, settled once from the
// upload and the person's choices and kept with the pending import. The preview shows it and
// the commit imports by the same plan, so what the preview showed is what is stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "statements/plan/amount_marks.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/date_order.h"

namespace statements {

// What the person chose on the preview; none where they chose nothing.
struct PlanChoices {
  std::optional<bool> day_first;  // of dates that read either way
  std::optional<bool> thousands;  // of amounts whose every mark reads either way
  bool operator==(const PlanChoices&) const = default;
};

// How the reader turns the file's bytes into rows, as it found them on the first reading.
struct FileLayout {
  // A text file's charset ("utf-8", "windows-1252", ...); empty for a workbook or a PDF.
  std::string encoding;
  char delimiter = ',';
  char quote = '"';
  // The header's line of a text file, or row of a sheet, from 1; 0 when the file has none.
  std::size_t header_line = 0;
  // The lines before a text file's header.
  std::size_t skip_rows = 0;
  bool header = true;  // false: every line is data, the columns named by position
  // The workbook's sheet the rows come from, by its place (from 0) and name.
  std::size_t sheet_index = 0;
  std::string sheet_name;
  bool operator==(const FileLayout&) const = default;
};

// Which of the file's columns is which, by the names the file gives them.
struct PlanColumns {
  std::string date;
  std::string description;
  std::optional<std::string> amount;  // none with split amounts
  std::optional<std::string> debit;   // split amounts: both or neither
  std::optional<std::string> credit;
  std::optional<std::string> type;
  // The purpose column that extends a counterparty description.
  std::optional<std::string> purpose;
  // The payer's column beside a description column of the payee: income takes its name.
  std::optional<std::string> payer;
  // The file's other date columns, shown beside the one used.
  std::vector<std::string> other_dates;

  bool split() const { return debit && credit; }
  // The columns the amounts come from: the amount, or the debit and credit.
  std::vector<std::optional<std::string>> money() const;
  bool operator==(const PlanColumns&) const = default;
};

struct StatementPlan {
  // The stored file planned: a converted or extracted file gets a plan of its own.
  std::string file;
  FileLayout layout;
  PlanColumns columns;
  // The choices the readings below were made with.
  PlanChoices choices;
  MoneyMarks money_marks;  // of the money columns
  DateOrder date_order;    // of the date column
  bool day_first = false;  // the reading of the dates used
  // Whether the file writes its expenses above zero, judged from all its rows; none on a plan
  // made for a commit alone, which takes the flip the person confirmed.
  std::optional<SignConvention> sign_verdict;
};

// The readings of `table` (read by `layout` from `file`, its columns settled as `columns`):
// the marks of its amounts and the order of its dates. The same rows and choices always give
// the same plan.
StatementPlan plan_statement(const formats::Table& table, const PlanColumns& columns,
                             const PlanChoices& choices);
// The same readings over the money columns alone, for a caller without settled columns.
StatementPlan plan_statement(const formats::Table& table, std::size_t date_column,
                             const std::vector<std::optional<std::string>>& money_columns,
                             const PlanChoices& choices);

// The layout a reader found, from the table it read.
FileLayout layout_of(const formats::Table& table);

// The plan as the text kept with the pending import, and back; none for a text that holds no
// plan (an older pending import's, a damaged one), which is then made again.
std::string plan_to_text(const StatementPlan& plan);
std::optional<StatementPlan> plan_from_text(std::string_view text);

}  // namespace statements
