// The names people know text encodings by.
#pragma once

#include <string>
#include <string_view>

namespace formats {

// "Western European (Windows-1252)" for "windows-1252", "Unicode (UTF-8)" for "utf-8": the
// name an editor or a spreadsheet's import dialog gives the charset, whichever of its aliases
// is asked; the name as given for a charset the table does not hold.
std::string charset_display_name(std::string_view charset);

}  // namespace formats
