// db/record_columns: a record's columns declared once (name, member, role, SQL definition),
// from which its table's CREATE TABLE text and older files' upgrade, its select list, its
// INSERT and UPDATE texts, their bindings and its row reading are built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/schema.h"
#include "db/session.h"
#include "db/statement.h"

namespace db {

enum class ColumnRole {
  key,         // the row's id: read, set by the insert, the update's WHERE
  value,       // read, inserted and updated
  set_once,    // read and inserted, never updated (a creation time)
  expression,  // read only: an expression of the select (a joined name), never prefixed
  derived,     // inserted and updated from a figure of the record, never read back
};

// No value given for NULL: the member's type reads NULL its own way (0, "", false, epoch).
struct TypeNull {};

template <class Record, class T, class Null = TypeNull>
struct Column {
  std::string_view name;
  T Record::*member;
  // What follows the name in CREATE TABLE: the type, constraints and default (none for an
  // expression).
  std::string_view definition;
  ColumnRole role = ColumnRole::value;
  Null null_value{};
  // A column that came after its table: the upgrade adds it to older files, at its place in
  // the order in which columns came (1 the first ever added; 0 for a column every file has),
  // with `added_definition` where they have always been given another one than a new table.
  int added_in = 0;
  std::string_view added_definition = {};

  // The same column, its NULL read as `value`.
  template <class Value>
  constexpr Column<Record, T, Value> null_as(Value value) const {
    return {name, member, definition, role, value, added_in, added_definition};
  }
  // The same column, one that older files lack: the `order`th column added to them.
  constexpr Column added_later(int order) const {
    Column column = *this;
    column.added_in = order;
    return column;
  }
  // The same, where older files get it as `definition_in_older_files`.
  constexpr Column added_as(int order, std::string_view definition_in_older_files) const {
    Column column = added_later(order);
    column.added_definition = definition_in_older_files;
    return column;
  }
  std::string_view definition_when_added() const {
    return added_definition.empty() ? definition : added_definition;
  }
};

// A column that stores a figure worked out from the record as the row is written (kept beside
// the columns it comes from, so readers sum it instead of working it out again at every read).
template <class Record, class Value>
struct DerivedColumn {
  std::string_view name;
  Value (*figure)(const Record&);
  std::string_view definition;
  ColumnRole role = ColumnRole::derived;
  int added_in = 0;

  constexpr DerivedColumn added_later(int order) const {
    DerivedColumn column = *this;
    column.added_in = order;
    return column;
  }
  std::string_view definition_when_added() const { return definition; }
};

template <class Record, class T>
constexpr Column<Record, T> key(std::string_view name, T Record::*member,
                                std::string_view definition) {
  return {name, member, definition, ColumnRole::key};
}
template <class Record, class T>
constexpr Column<Record, T> column(std::string_view name, T Record::*member,
                                   std::string_view definition) {
  return {name, member, definition};
}
template <class Record, class T>
constexpr Column<Record, T> set_once(std::string_view name, T Record::*member,
                                     std::string_view definition) {
  return {name, member, definition, ColumnRole::set_once};
}
template <class Record, class T>
constexpr Column<Record, T> expression(std::string_view text, T Record::*member) {
  return {text, member, {}, ColumnRole::expression};
}
template <class Record, class Value>
constexpr DerivedColumn<Record, Value> derived(std::string_view name,
                                               Value (*figure)(const Record&),
                                               std::string_view definition) {
  return {name, figure, definition};
}

// One column's value as its member's type stores it: money to the cent, dates and date-times
// from their texts, a NULL as the type's empty value unless the type is optional.
template <class T>
T read_value(const Statement& row, int index) {
  if constexpr (is_optional<T>::value) {
    using V = typename T::value_type;
    if constexpr (std::same_as<V, bool>) {
      return row.get_optional_bool(index);
    } else if constexpr (std::integral<V>) {
      const auto value = row.get_optional_int(index);
      return value ? T(static_cast<V>(*value)) : std::nullopt;
    } else if constexpr (std::floating_point<V>) {
      return row.is_null(index) ? std::nullopt : T(static_cast<V>(row.get_double(index)));
    } else if constexpr (std::same_as<V, std::string>) {
      return row.get_optional_text(index);
    } else if constexpr (std::same_as<V, base::Decimal>) {
      return row.get_optional_money(index);
    } else if constexpr (std::same_as<V, base::Date>) {
      return row.get_date(index);
    } else {
      static_assert(std::same_as<V, base::Clock::TimePoint>, "unsupported column type");
      return row.get_datetime(index);
    }
  } else if constexpr (std::same_as<T, bool>) {
    return row.get_bool(index);
  } else if constexpr (std::integral<T>) {
    return static_cast<T>(row.get_int(index));
  } else if constexpr (std::floating_point<T>) {
    return static_cast<T>(row.get_double(index));
  } else if constexpr (std::same_as<T, std::string>) {
    return row.get_text(index);
  } else if constexpr (std::same_as<T, base::Decimal>) {
    return row.get_money(index);
  } else {
    return read_value<std::optional<T>>(row, index).value_or(T{});
  }
}

// The columns of one table, in their declared order (the order of every statement built).
template <class Record, class... Columns>
class RecordColumns {
 public:
  // `table` as it stands in SQL (quoted where it is a keyword).
  explicit RecordColumns(std::string_view table, Columns... columns)
      : table_(table), columns_(columns...) {
    select_list_ = select_list("");
    std::string names;
    std::string sets;
    for_each([&](const auto& column) {
      if (inserted(column.role)) {
        append_listed(names, column.name);
        append_listed(values_, "?");
        ++inserted_count_;
      }
      if (updated(column.role)) append_listed(sets, std::string(column.name) + " = ?");
      if (column.role == ColumnRole::key) key_name_ = column.name;
    });
    values_ = "(" + values_ + ")";
    insert_head_ = "INSERT INTO " + table_ + " (" + names + ") VALUES ";
    update_sql_ = "UPDATE " + table_ + " SET " + sets + " WHERE " + key_name_ + " = ?";
  }

  // "id, amount, ...": every column read, for selects written by hand.
  const std::string& select_list() const { return select_list_; }
  // The same with `prefix` ("b.") before each stored column, for a select that joins.
  std::string select_list(std::string_view prefix) const {
    std::string list;
    for_each([&](const auto& column) {
      if (column.role == ColumnRole::derived) return;
      if (column.role == ColumnRole::expression) {
        append_listed(list, column.name);
      } else {
        append_listed(list, std::string(prefix) + std::string(column.name));
      }
    });
    return list;
  }
  // "SELECT <columns> FROM <table> <rest>".
  std::string select(std::string_view rest) const {
    return "SELECT " + select_list_ + " FROM " + table_ + " " + std::string(rest);
  }
  // The insert of `rows` rows at once.
  std::string insert_sql(std::size_t rows = 1) const {
    std::string sql = insert_head_ + values_;
    for (std::size_t row = 1; row < rows; ++row) sql.append(", ").append(values_);
    return sql;
  }
  const std::string& update_sql() const { return update_sql_; }

  // The table as this program creates it, with `indexes`, and the columns that the upgrade
  // adds to older files.
  TableDefinition table_definition(std::vector<std::string_view> indexes = {}) const {
    TableDefinition table{unquoted(table_), "", std::move(indexes)};
    std::string lines;
    for_each([&](const auto& column) {
      if (column.role == ColumnRole::expression) return;
      if (!lines.empty()) lines += ",";
      lines.append("\n  ").append(column.name).append(" ").append(column.definition);
      if (column.added_in > 0) {
        table.added_columns.push_back(
            {column.name, column.definition_when_added(), column.added_in});
      }
    });
    table.create_sql = "CREATE TABLE " + table_ + " (" + lines + "\n)";
    return table;
  }
  // Values bound by one row of the insert.
  int inserted_count() const { return inserted_count_; }

  // One row of a select of select_list(), read in the declared order.
  Record read(const Statement& row) const {
    Record record;
    int index = 0;
    for_each([&](const auto& column) {
      if constexpr (!is_derived<decltype(column)>) read_column(row, index++, record, column);
    });
    return record;
  }

  // Every row left in a select of select_list().
  std::vector<Record> read_all(Statement& statement) const {
    std::vector<Record> records;
    while (statement.step()) records.push_back(read(statement));
    return records;
  }

  template <class... Args>
  std::vector<Record> load(Session& session, std::string_view rest, const Args&... args) const {
    Statement statement = session.query(select(rest), args...);
    return read_all(statement);
  }
  template <class... Args>
  std::optional<Record> load_one(Session& session, std::string_view rest,
                                 const Args&... args) const {
    Statement statement = session.query(select(rest), args...);
    if (!statement.step()) return std::nullopt;
    return read(statement);
  }

  // Binds one row of the insert from position `first` on. With `before` (the row bound at
  // these positions by the previous run, still alive) a value equal to its value is left
  // bound as it was. Texts are bound without copies: `row` must outlive the run.
  void bind_inserted(Statement& statement, int first, const Record& row,
                     const Record* before = nullptr) const {
    int index = first;
    for_each([&](const auto& column) {
      if (!inserted(column.role)) return;
      const auto& value = value_of(row, column);
      if (!before || !(value_of(*before, column) == value)) bind_kept(statement, index, value);
      ++index;
    });
  }

  // Inserts the row and sets its key. Does not commit.
  void insert(Session& session, Record& row) const {
    Statement statement = session.prepare(insert_sql());
    bind_inserted(statement, 1, row);
    statement.run();
    set_key(row, session.last_insert_id());
  }
  // Writes every updated column of the row with its key. Does not commit.
  void update(Session& session, const Record& row) const {
    Statement statement = session.prepare(update_sql_);
    int index = 0;
    for_each([&](const auto& column) {
      if (updated(column.role)) statement.bind(++index, value_of(row, column));
    });
    for_each([&](const auto& column) {
      if (column.role == ColumnRole::key) statement.bind(++index, value_of(row, column));
    });
    statement.run();
  }
  void set_key(Record& row, std::int64_t id) const {
    for_each([&](const auto& column) {
      if constexpr (!is_derived<decltype(column)>) {
        if constexpr (std::integral<std::remove_cvref_t<decltype(row.*column.member)>>) {
          if (column.role == ColumnRole::key) row.*column.member = id;
        }
      }
    });
  }

 private:
  template <class C>
  static constexpr bool is_derived = requires(const C& column) {
    column.figure;
  };

  static bool inserted(ColumnRole role) {
    return role == ColumnRole::value || role == ColumnRole::set_once || role == ColumnRole::derived;
  }
  static bool updated(ColumnRole role) {
    return role == ColumnRole::value || role == ColumnRole::derived;
  }
  // The value a column binds: the member, or the figure worked out from the record.
  template <class C>
  static decltype(auto) value_of(const Record& row, const C& column) {
    if constexpr (is_derived<C>) {
      return column.figure(row);
    } else {
      return (row.*column.member);
    }
  }
  static std::string unquoted(std::string_view table) {
    if (table.size() >= 2 && table.front() == '"') table = table.substr(1, table.size() - 2);
    return std::string(table);
  }
  static void append_listed(std::string& list, std::string_view item) {
    if (!list.empty()) list += ", ";
    list += item;
  }
  template <class T, class Null>
  static void read_column(const Statement& row, int index, Record& record,
                          const Column<Record, T, Null>& column) {
    if constexpr (std::same_as<Null, TypeNull>) {
      record.*column.member = read_value<T>(row, index);
    } else {
      record.*column.member =
          read_value<std::optional<T>>(row, index).value_or(T(column.null_value));
    }
  }
  template <class T>
  static void bind_kept(Statement& statement, int index, const T& value) {
    if constexpr (std::same_as<T, std::string>) {
      statement.bind_kept_text(index, value);
    } else if constexpr (std::same_as<T, std::optional<std::string>>) {
      if (value) {
        statement.bind_kept_text(index, *value);
      } else {
        statement.bind(index, std::nullopt);
      }
    } else {
      statement.bind(index, value);
    }
  }
  template <class F>
  void for_each(F&& f) const {
    std::apply([&](const auto&... column) { (f(column), ...); }, columns_);
  }

  std::string table_;
  std::tuple<Columns...> columns_;
  std::string select_list_;
  std::string values_;
  std::string insert_head_;
  std::string update_sql_;
  std::string key_name_;
  int inserted_count_ = 0;
};

template <class Record, class... Columns>
RecordColumns<Record, Columns...> record_columns(std::string_view table, Columns... columns) {
  return RecordColumns<Record, Columns...>(table, columns...);
}

}  // namespace db
