/*
 * Converts UTF-8 test text to a named charset in a single ICU call.
 */
#include "support/encoded_text.h"

#include <stdexcept>

#include <unicode/ucnv.h>

namespace test_support {

std::string encoded_text(std::string_view utf8, const char* charset) {
  // Four output bytes per input byte plus 16 spare: 10 bytes in give room for 56.
  std::string out(utf8.size() * 4 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                   static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot encode in ") + charset);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace test_support
