#pragma once

#include <string_view>

namespace base {

// Ratcliff/Obershelp similarity of two UTF-8 texts, compared by code point and letter case:
// 2 * M / (len(a) + len(b)), where M counts the characters of the matching blocks found by
// taking the longest common block (earliest in `a`, then earliest in `b` on ties) and
// repeating on both sides of it. Like the standard sequence matcher, characters that make
// up more than 1% (+1) of a `b` of 200 or more characters do not start a block.
// Two empty texts give 1.0. The order of the arguments matters.
double similarity_ratio(std::string_view a, std::string_view b);

}  // namespace base
