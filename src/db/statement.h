#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/clock.h"
#include "base/dates.h"
#include "base/decimal.h"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class FileHealth;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// One prepared statement. Values are always bound, never spliced into the SQL text. A failure
// that tells of a damaged file is noted in the file's health.
// Stored forms: booleans 0/1, dates "YYYY-MM-DD", date-times "YYYY-MM-DD HH:MM:SS.ffffff",
// decimals as numbers (REAL), so NUMERIC columns keep numeric values.
class Statement {
 public:
  Statement(sqlite3* connection, std::string_view sql, FileHealth& health);
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;
  ~Statement() = default;

  // Binds one value at a 1-based position.
  template <class T>
  Statement& bind(int index, const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (is_optional<V>::value) {
      if (value) return bind(index, *value);
      return bind_null(index);
    } else if constexpr (std::same_as<V, std::nullptr_t> || std::same_as<V, std::nullopt_t>) {
      return bind_null(index);
    } else if constexpr (std::same_as<V, bool>) {
      return bind_int(index, value ? 1 : 0);
    } else if constexpr (std::integral<V>) {
      return bind_int(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::floating_point<V>) {
      return bind_double(index, static_cast<double>(value));
    } else if constexpr (std::same_as<V, base::Decimal>) {
      return bind_decimal(index, value);
    } else if constexpr (std::same_as<V, base::Date>) {
      return bind_text(index, base::format_date(value));
    } else if constexpr (std::same_as<V, base::Clock::TimePoint>) {
      return bind_text(index, base::format_datetime(value));
    } else {
      static_assert(std::convertible_to<const V&, std::string_view>, "unsupported bind type");
      return bind_text(index, std::string_view(value));
    }
  }

  // Binds the arguments at positions 1..n.
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Binds a text without copying it: it must stay alive and unchanged until the statement
  // has run and been reset. For many rows bound from values the caller keeps anyway.
  Statement& bind_kept_text(int index, std::string_view value);

  // Runs one step; true when a row is ready to read.
  bool step();
  // Runs to the end, ignoring rows; returns the number of rows changed.
  std::int64_t run();
  // Ready to run again; bindings stay unless cleared.
  void reset();
  void clear_bindings();

  // True when running it cannot change the database (a query, not a write).
  bool read_only() const;

  int column_count() const;
  std::string column_name(int column) const;

  bool is_null(int column) const;
  std::int64_t get_int(int column) const;  // 0 for NULL
  std::optional<std::int64_t> get_optional_int(int column) const;
  bool get_bool(int column) const;  // false for NULL
  std::optional<bool> get_optional_bool(int column) const;
  double get_double(int column) const;
  // A REAL or INTEGER between -2^53 and 2^53, where a double holds every whole number exactly,
  // as a double; nothing for any other value (text, NULL, numbers beyond). For many rows read
  // as doubles, the rare others read otherwise.
  std::optional<double> get_exact_double(int column) const;
  std::string get_text(int column) const;  // "" for NULL
  std::optional<std::string> get_optional_text(int column) const;
  // The same without a copy: valid until the next step or reset. For many rows written out.
  std::string_view get_text_view(int column) const;
  std::optional<std::string_view> get_optional_text_view(int column) const;
  // NUMERIC columns: INTEGER exactly, REAL through its shortest decimal text, numeric TEXT
  // parsed. NULL and non-numeric text give nullopt (get_decimal: 0).
  std::optional<base::Decimal> get_optional_decimal(int column) const;
  base::Decimal get_decimal(int column) const;
  // NUMERIC(10,2) money: the decimal rounded half up to two places.
  std::optional<base::Decimal> get_optional_money(int column) const;
  base::Decimal get_money(int column) const;
  // get_money(column).to_string() appended to `out`, without building the decimal for the
  // usual stored forms (a REAL or an INTEGER).
  void append_money_text(int column, std::string& out) const;
  // DATE and DATETIME text; nullopt for NULL or text in no known form. A date-time column
  // holding a bare date reads as its midnight.
  std::optional<base::Date> get_date(int column) const;
  std::optional<base::Clock::TimePoint> get_datetime(int column) const;

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };

  Statement& bind_null(int index);
  Statement& bind_int(int index, std::int64_t value);
  Statement& bind_double(int index, double value);
  Statement& bind_text(int index, std::string_view value);
  Statement& bind_decimal(int index, const base::Decimal& value);
  void check(int rc) const;
  [[noreturn]] void fail() const;

  sqlite3* connection_;
  FileHealth* health_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// A JSON array of ids, bound as one value and read with json_each(?): lets one statement
// act on any number of ids ("WHERE id IN (SELECT value FROM json_each(?))").
std::string id_list(std::span<const std::int64_t> ids);

}  // namespace db
