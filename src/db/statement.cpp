/*
 * Wraps one SQLite prepared statement in an object that turns error codes into exceptions and
 * column values into typed results. The constructor compiles the SQL, the binders fill its
 * parameters, step() moves to a row and the getters read that row; reset() makes the statement
 * ready for another run. The binders and step() send a failed SQLite call through fail(), which
 * notes it in the shared FileHealth before throwing. Connection and health are held by plain
 * pointer, so both must outlive the statement.
 */
#include "db/statement.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "db/error.h"
#include "db/health.h"

namespace db {

namespace {

std::string_view column_text_view(sqlite3_stmt* statement, int column) {
  // The text is asked for before its length: sqlite3_column_text may convert the value to UTF-8,
  // and sqlite3_column_bytes then counts the converted bytes. The view points into memory that
  // SQLite owns.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// An integer as money text: "12.00".
void append_whole_cents(std::int64_t value, std::string& out) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot run
  // out of room and its error code is not looked at.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
  out += ".00";
}

// A double as money text, when its shortest form already has at most two places: that form
// padded to two is what the decimal read through the same form prints. False for the rest
// (more places to round, an exponent, infinities), which go through the decimal.
bool append_short_cents(double value, std::string& out) {
  if (!std::isfinite(value)) return false;
  if (value == 0) {  // the decimal has no negative zero
    out += "0.00";
    return true;
  }
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  const std::string_view shortest(text, static_cast<std::size_t>(end - text));
  // to_chars picks the shorter of plain and exponent form, so 100000.0 comes out as "1e+05" and is
  // left to the decimal.
  if (shortest.find('e') != std::string_view::npos) return false;
  const auto point = shortest.find('.');
  // 12.5 has one place and becomes "12.50"; 12 has no point, so it gains "." and then "00"; 12.345
  // has three places and is refused with `out` untouched.
  const std::size_t places = point == std::string_view::npos ? 0 : shortest.size() - point - 1;
  if (places > 2) return false;
  out += shortest;
  if (places == 0) out += '.';
  out.append(2 - places, '0');
  return true;
}

}  // namespace

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Statement::Statement(sqlite3* connection, std::string_view sql, FileHealth& health)
    : connection_(connection), health_(&health) {
  sqlite3_stmt* raw = nullptr;
  // The length is passed because a string_view need not end in a NUL. No tail pointer is asked
  // for, so only the first statement of the text is compiled.
  const int rc =
      sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  statement_.reset(raw);
  if (rc != SQLITE_OK) {
    const int code = sqlite3_extended_errcode(connection);
    const std::string message = sqlite3_errmsg(connection);
    health_->note(code, message);
    throw Error(code, message + " in: " + std::string(sql));
  }
  // Text that holds only blanks or a comment compiles without error but yields no statement.
  if (raw == nullptr) throw Error(SQLITE_MISUSE, "empty SQL statement");
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) fail();
}

void Statement::fail() const {
  // Code and message are copied before anything else runs, because a later call on the same
  // connection may overwrite them.
  const int code = sqlite3_extended_errcode(connection_);
  const std::string message = sqlite3_errmsg(connection_);
  health_->note(code, message);
  throw Error(code, message);
}

Statement& Statement::bind_null(int index) {
  check(sqlite3_bind_null(statement_.get(), index));
  return *this;
}

Statement& Statement::bind_int(int index, std::int64_t value) {
  check(sqlite3_bind_int64(statement_.get(), index, value));
  return *this;
}

Statement& Statement::bind_double(int index, double value) {
  check(sqlite3_bind_double(statement_.get(), index, value));
  return *this;
}

Statement& Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may go
  // away as soon as this returns.
  check(sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_kept_text(int index, std::string_view value) {
  // SQLITE_STATIC makes SQLite keep only the pointer. As reset() leaves bindings in place, another
  // run without a new bind reads the same memory again.
  check(sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(), SQLITE_STATIC,
                            SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_decimal(int index, const base::Decimal& value) {
  // The nearest double of the exact text: a two-place amount reads back unchanged through
  // the shortest decimal text of that double.
  const std::string text = value.to_string();
  double number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Both checks are needed: the error code catches a value beyond the range of a double, the end
  // pointer catches text that was read only in part. The throw skips the health note, as the file
  // has no share in this failure.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw Error(SQLITE_MISMATCH, "decimal out of range for storage: " + text);
  }
  return bind_double(index, number);
}

bool Statement::step() {
  // Anything but a row or the end counts as an error, a busy database included. fail() does not
  // return, so no value follows it.
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail();
}

bool Statement::read_only() const {
  return sqlite3_stmt_readonly(statement_.get()) != 0;
}

std::int64_t Statement::run() {
  while (step()) {
  }
  // SQLite keeps this count per connection, for the latest INSERT, UPDATE or DELETE. After a plain
  // query it still holds the count of an earlier write.
  return sqlite3_changes64(connection_);
}

void Statement::reset() {
  // The result is ignored because sqlite3_reset only repeats the error of the last step, which
  // step() has already thrown.
  sqlite3_reset(statement_.get());
}

void Statement::clear_bindings() {
  sqlite3_clear_bindings(statement_.get());
}

int Statement::column_count() const {
  return sqlite3_column_count(statement_.get());
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return name ? name : "";
}

bool Statement::is_null(int column) const {
  // The getters ask for the type before they read the value: once SQLite has converted a value,
  // the type it reports is undefined.
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::get_int(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

std::optional<std::int64_t> Statement::get_optional_int(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_int(column);
}

bool Statement::get_bool(int column) const {
  return get_int(column) != 0;
}

std::optional<bool> Statement::get_optional_bool(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_bool(column);
}

double Statement::get_double(int column) const {
  return sqlite3_column_double(statement_.get(), column);
}

std::optional<double> Statement::get_exact_double(int column) const {
  constexpr std::int64_t kExactIntegers = std::int64_t{1} << 53;
  switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER: {
      const std::int64_t value = get_int(column);
      // The bound is 9007199254740992. One more than that has no double of its own and the cast
      // would give a neighbour, so it is refused.
      if (value < -kExactIntegers || value > kExactIntegers) return std::nullopt;
      return static_cast<double>(value);
    }
    case SQLITE_FLOAT: {
      const double value = get_double(column);
      const auto bound = static_cast<double>(kExactIntegers);
      // Infinities fall outside the bounds as well and give nothing.
      if (value < -bound || value > bound) return std::nullopt;
      return value;
    }
    default:
      return std::nullopt;
  }
}

std::string Statement::get_text(int column) const {
  return std::string(column_text_view(statement_.get(), column));
}

std::optional<std::string> Statement::get_optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_text(column);
}

std::string_view Statement::get_text_view(int column) const {
  return column_text_view(statement_.get(), column);
}

std::optional<std::string_view> Statement::get_optional_text_view(int column) const {
  if (is_null(column)) return std::nullopt;
  return get_text_view(column);
}

std::optional<base::Decimal> Statement::get_optional_decimal(int column) const {
  // The choice follows the type stored in this row's cell, not the declared column type, since
  // SQLite lets the two differ. Text and blobs go to the parser.
  switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER:
      return base::Decimal(get_int(column));
    case SQLITE_FLOAT:
      return base::Decimal::from_double(get_double(column));
    case SQLITE_NULL:
      return std::nullopt;
    default:
      return base::Decimal::parse(column_text_view(statement_.get(), column));
  }
}

base::Decimal Statement::get_decimal(int column) const {
  return get_optional_decimal(column).value_or(base::Decimal());
}

std::optional<base::Decimal> Statement::get_optional_money(int column) const {
  auto value = get_optional_decimal(column);
  if (value) return value->quantize_cents();
  return value;
}

base::Decimal Statement::get_money(int column) const {
  return get_decimal(column).quantize_cents();
}

void Statement::append_money_text(int column, std::string& out) const {
  // INTEGER 12 gives "12.00" and REAL 12.5 gives "12.50" without a decimal. REAL 12.345, text and
  // NULL leave the switch and take the slower way through get_money.
  switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER:
      append_whole_cents(get_int(column), out);
      return;
    case SQLITE_FLOAT:
      if (append_short_cents(get_double(column), out)) return;
      break;
    default:
      break;
  }
  out += get_money(column).to_string();
}

std::optional<base::Date> Statement::get_date(int column) const {
  if (is_null(column)) return std::nullopt;
  const std::string_view text = column_text_view(statement_.get(), column);
  if (auto date = base::parse_date(text)) return date;
  // A DATE column written as a date-time by some older writer still names its day.
  if (auto moment = base::parse_datetime(text)) return base::date_of(*moment);
  return std::nullopt;
}

std::optional<base::Clock::TimePoint> Statement::get_datetime(int column) const {
  if (is_null(column)) return std::nullopt;
  return base::parse_datetime(column_text_view(statement_.get(), column));
}

std::string id_list(std::span<const std::int64_t> ids) {
  std::string text = "[";
  for (const auto id : ids) {
    // A length above 1 means an id already follows the bracket, so 4 and 7 give "[4,7]". An empty
    // span gives "[]", which json_each turns into no rows.
    if (text.size() > 1) text += ',';
    text += std::to_string(id);
  }
  text += ']';
  return text;
}

}  // namespace db
