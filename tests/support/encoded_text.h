#pragma once
// Text in the encodings outside files come in, built from UTF-8 in the test itself.

#include <string>
#include <string_view>

namespace test_support {

// `utf8` in the charset ICU names `charset` ("windows-1251", "Shift_JIS", "UTF-16LE"); a
// UTF-16 or UTF-32 form without a byte-order mark. Throws when ICU cannot convert it.
std::string encoded_text(std::string_view utf8, const char* charset);

}  // namespace test_support
