#pragma once
// The part of the assistant's prompt that holds on every page: who it is, the numbered rules
// and the security paragraph. The page blocks cite rules 1, 17, 18 and 30 by number, so the
// list's numbering must not shift.

#include <array>
#include <string_view>

namespace assistant::rules {

inline constexpr std::size_t BASE_RULE_COUNT = 33;

// The identity sentence up to "Today is "; the date follows it.
extern const std::string_view IDENTITY_LINE;
// The rules in order, without their numbers (the assembly writes "1. " and so on).
extern const std::array<std::string_view, BASE_RULE_COUNT> BASE_RULES;
// Opens with "SECURITY:".
extern const std::string_view SECURITY_PARAGRAPH;

}  // namespace assistant::rules
