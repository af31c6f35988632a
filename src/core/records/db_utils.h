#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/decimal.h"
#include "core/records/transaction.h"

namespace core {

// The sum of the amounts, of one type only when given, exact and rounded half up to cents.
base::Decimal sum_amounts(const std::vector<Transaction>& transactions,
                          const std::optional<std::string>& transaction_type = std::nullopt);

// Escapes a text for a LIKE pattern whose escape character is the backslash
// ("... LIKE ? ESCAPE '\'"): backslashes doubled, then "%" and "_" escaped.
std::string escape_like(std::string_view text);

namespace detail {
// Whether an operational error reads as a lost connection, worth another try.
bool is_connection_loss(const std::exception& error);
void log_retry(int attempt, int max_retries, const std::exception& error);
void log_database_error(const std::exception& error);
bool is_operational(const std::exception& error);
bool is_database_error(const std::exception& error);
}  // namespace detail

// Runs `func`; an operational error that reads as a lost connection is logged and tried
// again after `retry_delay`, up to `max_retries` tries in all. Every database error that
// ends the call is logged at error and raised.
template <class Func>
auto db_operation_with_retry(Func&& func, int max_retries = 3,
                             std::chrono::duration<double> retry_delay =
                                 std::chrono::milliseconds(500)) -> decltype(func()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return func();
    } catch (const std::exception& error) {
      if (!detail::is_database_error(error)) throw;
      if (detail::is_operational(error) && detail::is_connection_loss(error) &&
          attempt < max_retries) {
        detail::log_retry(attempt, max_retries, error);
        std::this_thread::sleep_for(retry_delay);
        continue;
      }
      detail::log_database_error(error);
      throw;
    }
  }
}

}  // namespace core
