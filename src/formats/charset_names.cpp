/*
 * Turns a charset name, in whatever alias it comes, into a label for people. The name first goes
 * through ICU to a standard one, which is then looked up in a fixed table by a linear search. A
 * name that ICU or the table does not know is no error: it comes back as it was given.
 */
#include "formats/charset_names.h"

#include <unicode/ucnv.h>

namespace formats {
namespace {

struct CharsetName {
  const char* charset;  // the charset's MIME name, else its IANA name
  const char* shown;
};

// The names of the common charsets as editors and spreadsheet programs list them.
constexpr CharsetName kCharsetNames[] = {
    {"UTF-8", "Unicode (UTF-8)"},
    {"UTF-16LE", "Unicode (UTF-16 little-endian)"},
    {"UTF-16BE", "Unicode (UTF-16 big-endian)"},
    {"UTF-16", "Unicode (UTF-16)"},
    {"UTF-32LE", "Unicode (UTF-32 little-endian)"},
    {"UTF-32BE", "Unicode (UTF-32 big-endian)"},
    {"windows-1252", "Western European (Windows-1252)"},
    {"ISO-8859-1", "Western European (ISO-8859-1)"},
    {"ISO-8859-15", "Western European (ISO-8859-15)"},
    {"macintosh", "Western European (Mac OS Roman)"},
    {"IBM850", "Western European (DOS 850)"},
    {"windows-1250", "Central European (Windows-1250)"},
    {"ISO-8859-2", "Central European (ISO-8859-2)"},
    {"windows-1251", "Cyrillic (Windows-1251)"},
    {"ISO-8859-5", "Cyrillic (ISO-8859-5)"},
    {"KOI8-R", "Cyrillic (KOI8-R)"},
    {"KOI8-U", "Cyrillic (KOI8-U)"},
    {"IBM866", "Cyrillic (DOS 866)"},
    {"windows-1253", "Greek (Windows-1253)"},
    {"ISO-8859-7", "Greek (ISO-8859-7)"},
    {"windows-1254", "Turkish (Windows-1254)"},
    {"ISO-8859-9", "Turkish (ISO-8859-9)"},
    {"windows-1255", "Hebrew (Windows-1255)"},
    {"ISO-8859-8", "Hebrew (ISO-8859-8)"},
    {"windows-1256", "Arabic (Windows-1256)"},
    {"ISO-8859-6", "Arabic (ISO-8859-6)"},
    {"windows-1257", "Baltic (Windows-1257)"},
    {"ISO-8859-4", "Baltic (ISO-8859-4)"},
    {"ISO-8859-13", "Baltic (ISO-8859-13)"},
    {"windows-1258", "Vietnamese (Windows-1258)"},
    {"windows-874", "Thai (Windows-874)"},
    {"TIS-620", "Thai (TIS-620)"},
    {"Shift_JIS", "Japanese (Shift_JIS)"},
    {"EUC-JP", "Japanese (EUC-JP)"},
    {"ISO-2022-JP", "Japanese (ISO-2022-JP)"},
    {"GB18030", "Chinese Simplified (GB18030)"},
    {"GBK", "Chinese Simplified (GBK)"},
    {"GB2312", "Chinese Simplified (GB2312)"},
    {"Big5", "Chinese Traditional (Big5)"},
    {"EUC-KR", "Korean (EUC-KR)"},
    {"ISO-2022-KR", "Korean (ISO-2022-KR)"},
};

// ICU knows every alias of a charset ("latin-1", "ISO_8859-1:1987", "cp1252"): it names the
// charset by its MIME name, or its IANA name where MIME has none.
std::string standard_name(const std::string& charset) {
  for (const char* standard : {"MIME", "IANA"}) {
    // The status is set anew for each standard, because ICU functions do nothing when they are
    // handed a status that already holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ucnv_getStandardName(charset.c_str(), standard, &status);
    if (U_SUCCESS(status) && name != nullptr) return name;
  }
  // With no standard name found, the given one still goes to the table search.
  return charset;
}

}  // namespace

std::string charset_display_name(std::string_view charset) {
  // The copy gives ICU the NUL-terminated string it needs; a string_view need not have one.
  const std::string given(charset);
  const std::string standard = standard_name(given);
  for (const CharsetName& known : kCharsetNames) {
    // ucnv_compareNames ignores case, dashes, underscores and spaces, so "utf8" matches "UTF-8".
    // The first match wins.
    if (ucnv_compareNames(known.charset, standard.c_str()) == 0) return known.shown;
  }
  // The caller's spelling is returned, not the standard name found on the way.
  return given;
}

}  // namespace formats
