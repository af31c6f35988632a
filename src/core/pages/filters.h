// core/pages: what every page shares: number, money and date formats, typed money, form checks.
#pragma once
// Formatting helpers that every page uses on its numbers and dates.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/decimal.h"

namespace web {
class Request;
class Templates;
}  // namespace web

namespace core {

class LoginManager;

// "1,234.50": thousands commas, exactly two decimals, rounded half to even on the exact value.
std::string format_number(const base::Decimal& value);
std::string format_number(double value);

// "$", "€" or "£"; every other code (and the empty one) gives "$".
std::string currency_symbol(std::string_view code);

// Where a money text puts a minus sign: before the symbol ("-$3.00", the pages), or between
// the symbol and the digits ("$-3.00", the texts the assistant is told and the year-end
// summary, which round the exact amount as format_number does).
enum class MinusSign { BeforeSymbol, AfterSymbol };

// "$1,234.50", "-€3.00": the amount rounded half-up to cents, the symbol before the digits and
// a minus sign before both. Every money text goes through here.
std::string format_money(const base::Decimal& value, std::string_view symbol,
                         MinusSign minus = MinusSign::BeforeSymbol);
// A floating figure the same way, rounded as format_number(double) rounds; never "-$0.00".
std::string format_money(double value, std::string_view symbol,
                         MinusSign minus = MinusSign::BeforeSymbol);

// Money as one person sees it: money(amount) gives the text in their currency.
class MoneyFormat {
 public:
  explicit MoneyFormat(std::string symbol = "$", MinusSign minus = MinusSign::BeforeSymbol)
      : symbol_(std::move(symbol)), minus_(minus) {}
  std::string operator()(const base::Decimal& value) const {
    return format_money(value, symbol_, minus_);
  }
  std::string operator()(double value) const { return format_money(value, symbol_, minus_); }
  const std::string& symbol() const { return symbol_; }

 private:
  std::string symbol_;
  MinusSign minus_;
};

// The signed-in person's currency_preference symbol ("$" when nobody is signed in), read
// once per request.
MoneyFormat money_format(const LoginManager& login, web::Request& request);
// The page value `currency_symbol` of every template, from money_format.
void install_currency_page_value(web::Templates& templates, const LoginManager& login);

// A file size as people read it: "512 bytes", "1.5 KB", "91.5 MB", "2.0 GB" (1 KB = 1024 bytes).
std::string format_size(std::uint64_t bytes);

// 1 -> "January" ... 12 -> "December"; 0 and anything else -> "".
std::string month_name(int month);
std::string month_name(std::string_view month);

// Days in the month, leap years included; 0 when the month is not 1..12 or a text is not a number.
int get_days_in_month(int year, int month);
int get_days_in_month(std::string_view year, std::string_view month);

}  // namespace core
