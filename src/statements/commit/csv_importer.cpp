#include "statements/commit/csv_importer.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "core/pages/money_input.h"
#include "core/records/category.h"
#include "core/records/transaction.h"
#include "db/session.h"
#include "formats/csv.h"
#include "formats/dates.h"
#include "ledger/transaction_writes.h"
#include "statements/commit/income_link.h"
#include "statements/import_debug_log.h"
#include "statements/plan/amount_marks.h"
#include "statements/plan/amount_rules.h"
#include "statements/plan/column_synonyms.h"
#include "statements/plan/date_order.h"
#include "statements/plan/header_detection.h"
#include "statements/plan/row_marks.h"
#include "statements/plan/row_repairs.h"
#include "statements/readers/statement_readers.h"

namespace statements {
namespace {

using formats::Cell;
using formats::Table;

// A failure that ends the whole import with exactly this message.
struct ImportStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string extension_of(const std::filesystem::path& path) {
  return base::to_lower(path.extension().string());
}

bool is_ofx_type(std::string_view type) {
  return type == "ofx" || type == "qfx";
}

// The file's type, as the readers know it: its extension without the dot.
std::string type_of(const std::filesystem::path& path) {
  const std::string extension = extension_of(path);
  return extension.empty() ? std::string() : extension.substr(1);
}

// A reader's failure as the import reports it: a sheet's, a PDF's and an OFX statement's
// under their own words, a reader's own message as it stands.
ImportStop read_failure(std::string_view type, const std::exception& error) {
  const std::string what = error.what();
  if (type == "xlsx" || type == "xls") return ImportStop("Error reading Excel file: " + what);
  if (is_ofx_type(type)) return ImportStop("Error parsing OFX file: " + what);
  if (dynamic_cast<const CsvUnreadable*>(&error) || dynamic_cast<const ReaderRefusal*>(&error))
    return ImportStop(what);
  if (type == "pdf") return ImportStop("Error reading PDF file: " + what);
  return ImportStop("Error reading file: " + what);
}

const StatementReader& reader_of(const std::filesystem::path& path) {
  const StatementReader* reader = statement_reader(type_of(path));
  if (!reader) {
    const std::string extension = extension_of(path);
    throw ImportStop("Error reading file: Unsupported file type: " +
                     (extension.empty() ? std::string("none") : extension));
  }
  return *reader;
}

Table read_table(const std::filesystem::path& path, const PlanChoices& choices) {
  try {
    return reader_of(path).read(path, std::nullopt, choices).table;
  } catch (const ImportStop&) {
    throw;
  } catch (const std::exception& error) {
    throw read_failure(type_of(path), error);
  }
}

// The columns of a file whose reader names them itself; none where the request names them.
std::optional<PlanColumns> own_columns_of(const std::filesystem::path& path) {
  const StatementReader* reader = statement_reader(type_of(path));
  return reader ? reader->own_columns() : std::nullopt;
}

// What a kind of statement file asks of its rows beyond the rules every file keeps. An OFX
// statement is the bank's own record: it lists each transaction once, under the bank's id,
// so a line that repeats an earlier one is a copy of it; its rows carry a note of the import
// and a payment method read from their words, its expenses meet the fixed merchant rules
// before the keyword rules, and only the income it brings is linked to income sources; its
// amounts are signed by the file, so no common row rule turns or drops them.
struct KindRules {
  std::string_view notes;  // followed by the day of the import; empty: no note
  bool repeats_are_copies = false;
  bool payment_method_by_words = false;
  bool merchant_rules = false;
  bool links_own_income_only = false;
  RowRules rows;
};

constexpr KindRules kTableRules{};
constexpr KindRules kOfxRules{"Imported from OFX on ", true, true, true, true, kSignedFileRowRules};

const KindRules& kind_rules(const std::filesystem::path& path) {
  return is_ofx_type(type_of(path)) ? kOfxRules : kTableRules;
}

// The fixed merchant rules: a word of the merchant text, in any letter case, and the category
// it files the expense under. The first rule whose word the text holds decides; when its
// category does not exist, no fixed rule applies.
struct MerchantRule {
  std::string_view word;
  std::string_view category;
};

constexpr MerchantRule kMerchantRules[] = {
    {"ENCANTO", "Dining Out"}, {"LEMSQZY", "Business"}, {"VALTO", "Business"}};

// The rules with their categories, looked up once per import.
class MerchantCategories {
 public:
  MerchantCategories(db::Session& session, bool wanted) {
    if (!wanted) return;
    for (const MerchantRule& rule : kMerchantRules) {
      const auto category = core::Category::find_by_name(session, std::string(rule.category));
      rules_.push_back({rule.word, category ? std::optional(category->id) : std::nullopt});
    }
  }

  // None when no rule applies: the keyword rules decide.
  std::optional<std::int64_t> category_for(const std::string& merchant) const {
    if (rules_.empty()) return std::nullopt;
    const std::string upper = base::to_upper_full(merchant);
    for (const auto& [word, category] : rules_) {
      if (base::contains(upper, word)) return category;
    }
    return std::nullopt;
  }

 private:
  std::vector<std::pair<std::string_view, std::optional<std::int64_t>>> rules_;
};

// The merchant after a card number: "CARD PURCHASE #4521 ENCANTO BISTRO" -> "ENCANTO BISTRO".
std::string merchant_text(const std::string& description) {
  if (!base::contains(base::to_upper_full(description), "CARD PURCHASE")) return description;
  const std::size_t hash = description.find('#');
  if (hash == std::string::npos) return description;
  const std::size_t blank = description.find(' ', hash);
  if (blank == std::string::npos) return description;
  return std::string(base::trim(std::string_view(description).substr(blank + 1)));
}

std::string payment_method_by_words(const std::string& description) {
  const std::string upper = base::to_upper_full(description);
  for (const std::string_view word : {"CARD", "DEBIT", "CREDIT", "PURCHASE", "POS"}) {
    if (base::contains(upper, word)) return "debit_card";
  }
  return "bank_transfer";
}

bool is_empty_text(const Cell& cell) {
  if (cell.is_missing()) return true;
  const std::string whole = cell.to_string();
  const std::string_view trimmed = base::trim(whole);
  if (trimmed.size() > 4) return false;  // longer than any of the empty forms
  const std::string text = base::to_lower(trimmed);
  return text.empty() || text == "nan" || text == "none";
}

// "-", "–" or "—" alone: a statement's way of printing the side of debit and credit a row
// does not use.
bool is_dash_only(std::string_view text) {
  static constexpr std::string_view kDashes[] = {"-", "\u2013", "\u2014"};
  while (!text.empty()) {
    const auto dash = std::find_if(std::begin(kDashes), std::end(kDashes),
                                   [&](std::string_view d) { return text.starts_with(d); });
    if (dash == std::end(kDashes)) return false;
    text.remove_prefix(dash->size());
  }
  return true;
}

// A column asked for, as the table names it: the one resolver over the table of column words
// (the name itself, then the kind's words, then the closest name); the name as asked when
// nothing fits, for the refusal to name.
std::string resolve(const std::optional<std::string>& requested,
                    const std::vector<std::string>& columns, ColumnKind kind) {
  if (!requested) return {};
  return find_column_match(*requested, columns, kind).column.value_or(*requested);
}

// The columns asked for: the plan's when the caller planned the file, else the request's.
struct AskedColumns {
  std::optional<std::string> date, description, amount, debit, credit, type;
};

AskedColumns asked_columns(const PlanColumns& planned) {
  return {planned.date,  planned.description, planned.amount,
          planned.debit, planned.credit,      planned.type};
}

// The plan's columns, else those the file's reader names, else the request's.
AskedColumns asked_columns(const CsvImportRequest& request) {
  if (const auto& plan = request.plan) return asked_columns(plan->columns);
  if (const auto own = own_columns_of(request.file_path)) return asked_columns(*own);
  return {request.date_column,         request.description_column,   request.amount_column,
          request.amount_debit_column, request.amount_credit_column, request.type_column};
}

PlanColumns resolve_columns(const Table& table, const CsvImportRequest& request, bool extended) {
  const AskedColumns asked = asked_columns(request);
  PlanColumns columns;
  columns.date = resolve(asked.date, table.columns, ColumnKind::Date);
  columns.description = resolve(asked.description, table.columns, ColumnKind::Description);
  if (extended && !request.plan) {
    for (const std::string& name : table.columns) {
      if (base::to_lower(name) == "extended description") columns.description = name;
    }
  }
  columns.debit = asked.debit;
  columns.credit = asked.credit;
  columns.type = asked.type;
  if (!columns.split() && asked.amount)
    columns.amount = resolve(asked.amount, table.columns, ColumnKind::Amount);
  columns.purpose = request.plan ? request.plan->columns.purpose
                                 : purpose_column(table.columns, columns.description);

  std::vector<std::string> missing;
  const auto require = [&](const std::optional<std::string>& wanted, const std::string& name,
                           const std::string& label) {
    if (!wanted) {
      missing.push_back(label + " column (not specified)");
    } else if (!table.has_column(name)) {
      missing.push_back(label + " column '" + name + "'");
    }
  };
  require(asked.date, columns.date, "Date");
  require(asked.description, columns.description, "Description");
  if (columns.split()) {
    for (const auto& [name, label] :
         {std::pair{*columns.debit, "Amount Debit"}, std::pair{*columns.credit, "Amount Credit"}}) {
      if (!table.has_column(name)) missing.push_back(std::string(label) + " column '" + name + "'");
    }
  } else if (!columns.amount) {
    throw ImportStop(
        "Must specify either amount_column OR both amount_debit_column and amount_credit_column");
  } else if (!table.has_column(*columns.amount)) {
    missing.push_back("Amount column '" + *columns.amount + "'");
  }
  columns.payer =
      request.plan ? request.plan->columns.payer : payer_column(table.columns, columns.description);
  if (columns.purpose && !table.has_column(*columns.purpose)) columns.purpose.reset();
  if (columns.payer && !table.has_column(*columns.payer)) columns.payer.reset();
  if (!missing.empty()) {
    std::vector<std::string> available;
    for (const std::string& name : table.columns) {
      if (!name.empty()) available.push_back(name);
    }
    throw ImportStop("Missing required columns: " + base::join(missing, ", ") +
                     ". Available columns: " + base::join(available, ", "));
  }
  return columns;
}

std::optional<base::Date> read_date_text(std::string_view text, bool day_first) {
  static constexpr std::array<std::string_view, 7> kMonthFirst = {
      "%Y/%m/%d", "%Y-%m-%d", "%m/%d/%Y", "%m-%d-%Y", "%d/%m/%Y", "%d-%m-%Y", "%Y%m%d"};
  static constexpr std::array<std::string_view, 7> kDayFirst = {
      "%Y/%m/%d", "%Y-%m-%d", "%d/%m/%Y", "%d-%m-%Y", "%m/%d/%Y", "%m-%d-%Y", "%Y%m%d"};
  for (const std::string_view format : day_first ? kDayFirst : kMonthFirst) {
    if (const auto value = formats::strptime_match(text, format)) return core::day_of(*value);
  }
  if (const auto value = formats::parse_date(text, day_first)) return core::day_of(*value);
  return std::nullopt;
}

bool is_zero_form(std::string_view text) {
  return text.empty() || text == "0" || text == "0.0" || text == "0,00" || text == "0.00";
}

bool is_blank_row(const std::vector<Cell>& cells) {
  return std::all_of(cells.begin(), cells.end(), is_empty_text);
}

class CsvImport {
 public:
  // The import takes the table's rows: their cells are freed once every row is read, so the
  // ledger's pages that the insert reads take their place.
  CsvImport(ImportContext& context, const CsvImportRequest& request, Table& table,
            PlanColumns columns, std::int64_t default_category_id, std::int64_t income_category_id)
      : context_(context),
        request_(request),
        table_(table),
        columns_(std::move(columns)),
        default_category_id_(default_category_id),
        income_category_id_(income_category_id),
        plan_(request.plan ? *request.plan : plan_statement(table, columns_, request.choices)),
        day_first_(plan_.day_first),
        marks_(table, columns_.split() ? std::nullopt : columns_.amount, columns_.type,
               kind_rules(request.file_path).rows),
        rules_(kind_rules(request.file_path)),
        merchants_(context.session, rules_.merchant_rules),
        notes_(rules_.notes.empty()
                   ? std::string()
                   : std::string(rules_.notes) + base::format_date(base::Clock::today_local())) {}

  // Reads every row, then writes the new ones in the caller's unit of work, unless `write` is
  // false: then nothing is written and the result only tells what an import would do with
  // each line.
  ImportResult run(bool write) {
    debug_log(context_.imports_folder, "CSV import: " + std::to_string(table_.row_count()) +
                                           " rows, dayfirst=" + (day_first_ ? "true" : "false"));
    read_all_rows();
    const std::vector<core::Transaction*> added = in_date_order(rows_to_add());
    result_.fates.append(surrounding_fates(table_));
    result_.fates.sort_by_line();
    result_.errors = result_.fates.reasons(Fate::refused);
    result_.error_count = result_.fates.count(Fate::refused);
    if (!write) {
      result_.success_count = static_cast<int>(added.size());
      return std::move(result_);
    }
    try {
      if (const auto refused = ledger::add_transactions(context_.session, added); !refused.empty())
        return ImportResult::failure("Error committing transactions: " + refused.front().message);
    } catch (const std::exception& error) {
      return ImportResult::failure(std::string("Error committing transactions: ") + error.what());
    }
    result_.success_count = static_cast<int>(added.size());
    if (!added.empty()) {
      result_.added_days = {core::day_of(added.front()->date), core::day_of(added.back()->date)};
    }
    link_income(added);
    return std::move(result_);
  }

 private:
  // What the duplicate test and the ordering need of a row read, apart from the row itself
  // so that they walk a small array.
  struct RowKey {
    base::Date day;
    std::uint64_t shape = 0;
    std::size_t row = 0;  // in the table
  };

  // One row as read: what goes into the ledger, its key, and what a repair made of it.
  struct ReadRow {
    core::Transaction transaction;
    RowKey key;
    std::string repair;
  };

  // What one stretch of the file gave, in file order: rows[i] has keys[i].
  struct Stretch {
    std::vector<core::Transaction> rows;
    std::vector<RowKey> keys;
    // The repaired rows among them, by their position in `rows`.
    std::vector<std::pair<std::size_t, std::string>> repairs;
    LineFates fates;             // of the rows not read as transactions
    std::exception_ptr failure;  // anything but a row's own refusal
  };

  // A row to add and its day.
  struct Added {
    base::Date day;
    core::Transaction* row;
  };

  // A large file is read and categorised on several threads, each taking one stretch of
  // it; the stretches keep the file's order of rows and of refusals.
  void read_all_rows() {
    constexpr std::size_t kRowsPerThread = 8192;
    constexpr std::size_t kMostThreads = 8;
    const std::size_t count = table_.row_count();
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(count / kRowsPerThread, std::thread::hardware_concurrency()), 1,
        kMostThreads);
    stretches_.resize(threads);
    const auto read_stretch = [&](std::size_t index) {
      read_rows(index * count / threads, (index + 1) * count / threads, stretches_[index]);
    };
    {
      std::vector<std::jthread> helpers;
      for (std::size_t index = 1; index < threads; ++index)
        helpers.emplace_back(read_stretch, index);
      read_stretch(0);
    }
    // Freed here rather than by the readers: their threads would queue on the allocator's
    // lock.
    std::vector<std::vector<Cell>>().swap(table_.rows);
    for (Stretch& stretch : stretches_) {
      if (stretch.failure) std::rethrow_exception(stretch.failure);
      result_.fates.append(std::move(stretch.fates));
    }
  }

  void read_rows(std::size_t first, std::size_t end, Stretch& stretch) const {
    try {
      stretch.rows.reserve(end - first);
      stretch.keys.reserve(end - first);
      for (std::size_t row = first; row < end; ++row) {
        const std::size_t line = line_of_row(table_, row);
        try {
          ReadRow read = read_row(row);
          if (!read.repair.empty()) stretch.repairs.emplace_back(stretch.rows.size(), read.repair);
          stretch.rows.push_back(std::move(read.transaction));
          stretch.keys.push_back(read.key);
        } catch (const RowNotTransaction& skip) {
          stretch.fates.add(line, Fate::not_transaction, skip.what());
        } catch (const RowRefused& error) {
          stretch.fates.add(line, Fate::refused, error.what());
        } catch (const std::exception& error) {
          stretch.fates.add(line, Fate::refused,
                            row_text(row, std::string("Error: ") + error.what()));
        }
      }
    } catch (...) {
      stretch.failure = std::current_exception();
    }
  }

  bool saw_income() const {
    for (const Stretch& stretch : stretches_) {
      for (const core::Transaction& row : stretch.rows) {
        if (row.transaction_type == "income") return true;
      }
    }
    return false;
  }

  static std::string row_text(std::size_t row, std::string_view text) {
    return "Row " + std::to_string(row + 1) + ": " + std::string(text);
  }

  [[noreturn]] static void stop_row(std::size_t row, std::string_view message) {
    throw RowRefused(row_text(row, message));
  }

  [[noreturn]] static void not_a_transaction(std::size_t row, std::string_view description,
                                             std::string_view reason) {
    throw RowNotTransaction(skipped_row_text(row, description, reason));
  }

  const Cell& cell(std::size_t row, const std::string& column) const {
    return table_.at(row, column);
  }

  // `income`: the row's direction, where its payer and payee stand in columns of their own.
  std::string description_of(std::size_t row, bool income = false) const {
    const Cell& own = cell(row, columns_.description);
    const auto text_of = [](const Cell& each) {
      return is_empty_text(each) ? std::string() : each.to_string();
    };
    std::string party = text_of(own);
    if (columns_.payer) party = other_party(party, text_of(cell(row, *columns_.payer)), income);
    if (columns_.purpose) return with_purpose(party, text_of(cell(row, *columns_.purpose)));
    if (columns_.payer) return party;
    if (!is_empty_text(own)) return own.to_string();
    if (columns_.description != "Description" && table_.has_column("Description")) {
      const Cell& other = cell(row, "Description");
      if (!is_empty_text(other)) return other.to_string();
    }
    return {};
  }

  std::string made_up_description(std::size_t row, const std::optional<base::Decimal>& fixed,
                                  const Cell& amount_cell) const {
    for (const char* name : {"Transaction Type", "Type", "Description"}) {
      if (table_.has_column(name) && !is_empty_text(cell(row, name))) {
        return cell(row, name).to_string() + " (No description)";
      }
    }
    std::optional<double> amount;
    if (fixed) {
      amount = fixed->to_double();
    } else {
      std::string text = amount_cell.to_string();
      std::erase(text, ',');
      amount = formats::parse_plain_number(base::trim(text));
    }
    if (!amount) return "Transaction (No description)";
    return *amount > 0 ? "Deposit (No description)" : "Payment (No description)";
  }

  // The row's transaction. A row that is no transaction throws RowNotTransaction, a row
  // that cannot be read RowRefused.
  ReadRow read_row(std::size_t row) const {
    if (is_blank_row(table_.rows[row])) throw RowNotTransaction(row_text(row, "a blank row"));
    const Cell& date_cell = cell(row, columns_.date);
    const Cell& original_date = date_cell;
    std::string description = description_of(row);
    if (const auto reason = marks_.skip_reason(row, description)) {
      not_a_transaction(row, description, *reason);
    }

    std::optional<base::Decimal> fixed_amount;
    Cell amount_cell;
    if (columns_.split()) {
      if (const auto debit = split_value(row, cell(row, *columns_.debit))) {
        fixed_amount = -*debit;
      } else if (const auto credit = split_value(row, cell(row, *columns_.credit))) {
        fixed_amount = *credit;
      } else {
        not_a_transaction(row, description, "neither its debit nor its credit is above zero");
      }
      amount_cell = Cell::number_cell(fixed_amount->to_double(), fixed_amount->to_string(), false);
    } else {
      amount_cell = cell(row, *columns_.amount);
    }

    std::optional<base::Date> fixed_date;
    bool description_repaired = false;
    const RowColumns row_columns{columns_.date, columns_.description, columns_.amount};
    if (const auto shifted =
            repair_column_shift(table_, row, row_columns, amount_cell, day_first_)) {
      fixed_date = shifted->date;
      fixed_amount = shifted->amount;
      description = shifted->description;
      description_repaired = true;
    }
    const bool no_date = !fixed_date && date_cell.is_missing();
    const bool no_amount = !fixed_amount && amount_cell.is_missing();
    // Text alone, under a row it belongs to: a bank's second line of details.
    if (no_date && no_amount)
      not_a_transaction(row, description, "a detail line without date or amount");
    if (no_date || no_amount) stop_row(row, "Missing date or amount, skipping");
    if (description.empty()) description = made_up_description(row, fixed_amount, amount_cell);
    if (!fixed_date) {
      if (const auto epoch =
              repair_epoch_date(date_cell, Cell::text_cell(description), day_first_)) {
        fixed_date = epoch->date;
        description = epoch->description;
        description_repaired = true;
      }
    }

    std::string repair;
    const base::Date day = fixed_date ? *fixed_date : read_day(row, date_cell, description, repair);
    const base::Decimal amount =
        fixed_amount ? *fixed_amount : read_amount(row, amount_cell, original_date);
    if (!core::amount_in_range(amount.abs().quantize_cents())) {
      stop_row(row, std::string(core::AMOUNT_RANGE_ERROR) + " Skipping");
    }

    const std::optional<std::string> type_value =
        marks_.type_value(row, columns_.split() ? nullptr : &amount_cell);
    const ResolvedType type = resolve_transaction_type(
        amount, type_value ? std::optional<std::string_view>(*type_value) : std::nullopt,
        request_.flip_signs);

    if (columns_.payer && type.direction == Direction::Income && !description_repaired) {
      if (std::string payer = description_of(row, true); !payer.empty()) description = payer;
    }

    core::Transaction transaction;
    transaction.amount = amount.abs().quantize_cents();
    transaction.date = core::start_of_day(day);
    transaction.transaction_type = std::string(to_string(type.direction));
    // No tags is NULL, as the start-up's tag repair would leave an empty text.
    transaction.tags = std::nullopt;
    transaction.notes = notes_;
    transaction.account_name = request_.account_name;
    transaction.account_kind = request_.account_kind;
    categorise(transaction, description);
    if (!repair.empty()) repair = skipped_row_text(row, description, repair);
    transaction.description = std::move(description);
    const std::uint64_t shape = key_shape(day, transaction.amount, transaction.transaction_type);
    return ReadRow{std::move(transaction), {day, shape, row}, std::move(repair)};
  }

  // The row's day; a text date before 1980 is repaired, and `repair` then says how.
  base::Date read_day(std::size_t row, const Cell& date_cell, const std::string& description,
                      std::string& repair) const {
    if (date_cell.is_date_time()) return core::day_of(date_cell.date_time);
    const std::string text = date_cell.to_string();
    const auto day = read_date_text(base::trim(text), day_first_);
    if (!day) stop_row(row, unreadable_date(text));
    if (static_cast<int>(day->year()) < kFirstPlausibleYear) {
      const base::Date stored = repair_old_date(Cell::text_cell(description), day_first_);
      repair = old_date_note(text, stored);
      return stored;
    }
    return *day;
  }

  // A split cell as a magnitude, read the way the preview reads it; none for an empty or
  // zero cell. A cell that holds no amount refuses the row: it is never taken for zero.
  std::optional<base::Decimal> split_value(std::size_t row, const Cell& cell) const {
    if (cell.is_missing()) return std::nullopt;
    const std::string text = cell.to_string();
    const std::string_view trimmed = base::trim(text);
    if (trimmed.empty() || trimmed == "0.00" || trimmed == "$0.00" || is_dash_only(trimmed))
      return std::nullopt;
    const auto value = read_amount_cell(cell, plan_.money_marks.of_row(table_, row));
    if (!value) stop_row(row, unreadable_amount(text));
    if (value->is_zero()) return std::nullopt;
    return value->abs();
  }

  base::Decimal read_amount(std::size_t row, const Cell& amount_cell,
                            const Cell& original_date) const {
    if (const auto amount = read_amount_cell(amount_cell, plan_.money_marks.of_row(table_, row)))
      return *amount;
    const std::string text = amount_cell.to_string();
    if (is_zero_form(base::trim(text))) return base::Decimal();
    if (const auto rescued = rescue_amount(original_date)) return *rescued;
    stop_row(row, unreadable_amount(text));
  }

  // Income goes to the income category; an expense by the fixed merchant rules where its kind
  // of file has them, else by the keyword rules of its description, then of its merchant.
  void categorise(core::Transaction& transaction, const std::string& description) const {
    if (rules_.payment_method_by_words)
      transaction.payment_method = payment_method_by_words(description);
    if (transaction.transaction_type == "income") {
      transaction.category_id = income_category_id_;
      return;
    }
    const std::string merchant = rules_.merchant_rules ? merchant_text(description) : description;
    if (const auto fixed = merchants_.category_for(merchant)) {
      transaction.category_id = *fixed;
      return;
    }
    transaction.category_id = default_category_id_;
    if (!context_.match_category) return;
    std::optional<RuleMatch> match = context_.match_category(description);
    if (!match && merchant != description) match = context_.match_category(merchant);
    if (match) {
      transaction.category_id = match->category_id;
      if (match->payment_method) transaction.payment_method = match->payment_method;
    }
  }

  // Identical rows within one file are real (two fares on one day): the k-th such row is a
  // duplicate only when the ledger already holds at least k of them, unless the file's kind
  // makes a repeat a copy of the line before. The ledger's keys are read for the file's date
  // span, and only for rows that share a day, amount and type with one of the file. The rows
  // to add, in file order.
  std::vector<Added> rows_to_add() {
    std::vector<Added> added;
    std::optional<base::Date> first, last;
    ImportedShapes shapes;
    for (const Stretch& stretch : stretches_) {
      for (std::size_t i = 0; i < stretch.rows.size(); ++i) {
        const RowKey& key = stretch.keys[i];
        if (!first || key.day < *first) first = key.day;
        if (!last || key.day > *last) last = key.day;
        shapes.add(key.day, stretch.rows[i].amount, stretch.rows[i].transaction_type);
      }
    }
    if (!first) return added;
    shapes.settle();
    const LedgerKeys ledger =
        load_ledger_keys(context_.session, core::inclusive_date_window(*first, *last), shapes,
                         request_.account_name);
    // Only keys the ledger holds can make a row a duplicate, so only those are counted.
    std::unordered_map<std::string, int> seen;
    std::unordered_set<std::string> earlier;  // of every line, where repeats are copies
    for (Stretch& stretch : stretches_) {
      auto repair = stretch.repairs.begin();
      for (std::size_t i = 0; i < stretch.rows.size(); ++i) {
        const RowKey& key = stretch.keys[i];
        core::Transaction& row = stretch.rows[i];
        std::string note;
        if (repair != stretch.repairs.end() && repair->first == i)
          note = std::move((repair++)->second);
        const std::size_t line = line_of_row(table_, key.row);
        if (rules_.repeats_are_copies &&
            !earlier
                 .insert(duplicate_key(key.day, *row.description, row.amount, row.transaction_type))
                 .second) {
          result_.fates.add(line, Fate::duplicate);
          continue;
        }
        if (ledger.shapes.contains(key.shape)) {
          const std::string text =
              duplicate_key(key.day, *row.description, row.amount, row.transaction_type);
          const int stored = ledger.count(key.shape, text);
          if (stored > 0 && stored >= ++seen[text]) {
            result_.fates.add(line, Fate::duplicate);
            continue;
          }
        }
        result_.fates.add(line, Fate::imported, std::move(note));
        added.push_back({key.day, &row});
      }
    }
    return added;
  }

  // In date order, each of the ledger's date-led indexes takes the new rows near where the
  // previous one went instead of all over the tree. A day's rows keep the file's order, and
  // the pages order rows by date first, so nobody sees the difference.
  static std::vector<core::Transaction*> in_date_order(std::vector<Added> added) {
    std::stable_sort(added.begin(), added.end(),
                     [](const Added& a, const Added& b) { return a.day < b.day; });
    std::vector<core::Transaction*> rows;
    rows.reserve(added.size());
    for (const Added& row : added) rows.push_back(row.row);
    return rows;
  }

  // The new income is linked to its sources in a unit of its own once the import's unit has
  // ended: a failure there never undoes the rows. Every income row of the ledger without a
  // source is linked, or only the file's own where its kind asks so.
  void link_income(const std::vector<core::Transaction*>& added) {
    const bool own_only = rules_.links_own_income_only;
    std::vector<core::Transaction> own;
    for (const core::Transaction* row : added) {
      if (own_only && row->transaction_type == "income") own.push_back(*row);
    }
    if (own_only ? own.empty() : !saw_income()) return;
    db::run_after_unit(
        context_.session.database(), [folder = context_.imports_folder, own_only,
                                      own = std::move(own)](db::Session& session) mutable {
          const ledger::RowsChanged linked =
              own_only ? match_income_transactions(session, own) : match_unlinked_income(session);
          if (!linked.refusals.empty())
            debug_log(folder, "  Income auto-match skipped: " + linked.refusals.front().message);
        });
  }

  ImportContext& context_;
  const CsvImportRequest& request_;
  Table& table_;
  const PlanColumns columns_;
  const std::int64_t default_category_id_;
  const std::int64_t income_category_id_;
  const StatementPlan plan_;
  const bool day_first_;
  const RowMarks marks_;
  const KindRules& rules_;
  const MerchantCategories merchants_;
  const std::string notes_;  // of every row
  // The rows read and categorised, waiting for the duplicate test.
  std::vector<Stretch> stretches_;
  ImportResult result_;
};

// The caller's default when it names a category that exists, else "Uncategorized".
std::int64_t default_category(db::Session& session, const std::optional<std::int64_t>& requested) {
  if (requested && core::Category::find(session, *requested)) return *requested;
  return ensure_category(session, "Uncategorized", "Transactions without a category",
                         "fa-question-circle");
}

ImportResult import_table(ImportContext& context, CsvImportRequest& request) {
  const std::int64_t default_id = default_category(context.session, request.default_category_id);
  const std::int64_t income_id =
      ensure_category(context.session, "Income", "Income from various sources", "fa-dollar-sign",
                      std::string("#28a745"));
  const std::string type = extension_of(request.file_path);
  Table table =
      request.table ? std::move(*request.table) : read_table(request.file_path, request.choices);
  request.table.reset();
  PlanColumns columns = resolve_columns(table, request, type != ".pdf");
  CsvImport import(context, request, table, std::move(columns), default_id, income_id);
  return import.run(true);
}

}  // namespace

RowRules row_rules_of(const std::filesystem::path& file) {
  return kind_rules(file).rows;
}

std::size_t line_of_row(const Table& table, std::size_t row) {
  return row < table.row_lines.size() ? table.row_lines[row] : row + 1;
}

LineFates surrounding_fates(const Table& table) {
  LineFates fates;
  auto row = table.row_lines.begin();
  auto passed = table.passed_lines.begin();
  auto skipped = table.skipped_lines.begin();
  auto refused = table.refused_lines.begin();
  std::size_t last_row = 0;  // the row whose record the line continues
  for (std::size_t line = 1; line <= table.line_count; ++line) {
    const auto text = [line](std::string_view what) {
      return "Line " + std::to_string(line) + ": " + std::string(what);
    };
    if (row != table.row_lines.end() && *row == line) {
      last_row = static_cast<std::size_t>(row - table.row_lines.begin()) + 1;
      ++row;
    } else if (passed != table.passed_lines.end() && passed->first == line) {
      fates.add_layout(line, text((passed++)->second));
    } else if (skipped != table.skipped_lines.end() && skipped->first == line) {
      fates.add(line, Fate::not_transaction, text((skipped++)->second));
    } else if (refused != table.refused_lines.end() && refused->first == line) {
      fates.add(line, Fate::refused, (refused++)->second);
    } else if (line == table.header_line) {
      fates.add_layout(line, text("the header"));
    } else if (line < table.header_line || last_row == 0) {
      fates.add_layout(line, text("preamble"));
    } else {
      fates.add_layout(line, text("continuation of row " + std::to_string(last_row)));
    }
  }
  return fates;
}

ImportResult preview_csv_fates(ImportContext& context, const CsvImportRequest& request,
                               Table table) {
  try {
    PlanColumns columns =
        resolve_columns(table, request, extension_of(request.file_path) != ".pdf");
    CsvImport import(context, request, table, std::move(columns), 0, 0);
    return import.run(false);
  } catch (const std::exception& error) {
    return ImportResult::failure(error.what());
  }
}

namespace {

constexpr const char* kCsvUnreadable =
    "Could not parse CSV file. Please check file format or try converting to Excel format "
    "first.";

// A first reading decodes the bytes in the charset a byte-order mark names, else as UTF-8, else
// in the charset ICU's detector finds most plausible; a later one in the charset found then.
formats::CsvOptions statement_csv_options(char quote, std::optional<std::size_t> max_rows) {
  formats::CsvOptions options;
  options.quote = quote;
  options.max_rows = max_rows;
  options.encoding = formats::CsvEncoding::Auto;
  return options;
}

}  // namespace

Table read_statement_csv(const std::filesystem::path& path, std::optional<std::size_t> max_rows,
                         FileLayout* found) {
  const CsvLayout layout = detect_csv_layout(path);
  // The first attempt that splits the lines into several columns wins.
  for (const char quote : {'"', '\''}) {
    try {
      Table table = read_csv_by_layout(path, layout, statement_csv_options(quote, max_rows));
      if (table.column_count() <= 1) continue;
      if (found) {
        *found = layout_of(table);
        found->delimiter = layout.delimiter;
        found->quote = quote;
        found->skip_rows = layout.skip_rows;
        found->header = layout.header;
      }
      return table;
    } catch (const formats::TooManyColumns&) {
      throw;  // as wide in every reading: no statement
    } catch (const formats::ReadError&) {
      // the next attempt follows
    }
  }
  throw CsvUnreadable(kCsvUnreadable);
}

Table read_statement_csv(const std::filesystem::path& path, const FileLayout& layout) {
  try {
    Table table = read_csv_by_layout(path, csv_layout_of(layout),
                                     statement_csv_options(layout.quote, std::nullopt));
    if (table.column_count() > 1) return table;
  } catch (const formats::TooManyColumns&) {
    throw;
  } catch (const formats::ReadError&) {
  }
  throw CsvUnreadable(kCsvUnreadable);
}

bool detect_dayfirst(const Table& table, std::size_t column) {
  return sniff_date_order(table, column, {}, decide_money_marks(table, {})).day_first();
}

ImportResult import_csv_with_tags(ImportContext& context, CsvImportRequest request) {
  try {
    return import_table(context, request);
  } catch (const ImportStop& stop) {
    return ImportResult::failure(stop.what());
  } catch (const std::exception& error) {
    return ImportResult::failure(std::string("Error reading file: ") + error.what());
  }
}

}  // namespace statements
