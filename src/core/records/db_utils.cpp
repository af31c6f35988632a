/*
 * Sums transaction amounts, escapes text for LIKE patterns, and supplies the tests and log lines
 * that the retry template in the header is built on. That template asks first whether an exception
 * is a database error, then whether it is operational and reads as a lost connection, and logs
 * either another try or the final failure.
 */
#include "core/records/db_utils.h"

#include <fmt/format.h>

#include "base/log.h"
#include "db/error.h"

namespace core {

base::Decimal sum_amounts(const std::vector<Transaction>& transactions,
                          const std::optional<std::string>& transaction_type) {
  base::Decimal total;
  for (const auto& t : transactions) {
    if (!transaction_type || t.transaction_type == *transaction_type) total += t.amount;
  }
  // Rounding once, on the finished sum, keeps fractions of a cent: three amounts of 0.004 give
  // 0.012 and so 0.01, where rounding each first would give 0.00.
  return total.quantize_cents();
}

std::string escape_like(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // The backslash needs escaping too, or one already in the text would act on the character
    // after it.
    if (c == '\\' || c == '%' || c == '_') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

namespace detail {

bool is_database_error(const std::exception& error) {
  return dynamic_cast<const db::Error*>(&error) != nullptr;
}

bool is_operational(const std::exception& error) {
  const auto* db_error = dynamic_cast<const db::Error*>(&error);
  return db_error != nullptr && db_error->is_operational();
}

bool is_connection_loss(const std::exception& error) {
  const std::string_view message = error.what();
  // The match is case-sensitive, and one marker anywhere in the message is enough.
  for (const std::string_view marker : {"MySQL server", "disconnected", "Lost connection"}) {
    if (message.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

void log_retry(int attempt, int max_retries, const std::exception& error) {
  base::log::warning(fmt::format("Database connection error, retrying ({}/{}): {}", attempt,
                                 max_retries, error.what()));
}

void log_database_error(const std::exception& error) {
  base::log::error(fmt::format("Database error: {}", error.what()));
}

}  // namespace detail

}  // namespace core
