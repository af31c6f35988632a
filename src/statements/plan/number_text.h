#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/number_text.h"

// Small text helpers shared by the import row rules.
namespace statements {

// Unicode white space trimmed at both ends.
std::string_view trim_text(std::string_view text);

// The number grammar of the statement cells is the program's shared one.
using base::read_decimal;
using base::read_float;

// `text` with every occurrence of `ch` removed.
std::string without_char(std::string_view text, char ch);

}  // namespace statements
