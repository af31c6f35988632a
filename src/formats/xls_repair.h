// A legacy workbook's own records, read before the XLS library trusts them: the claims it
// must not believe, and the DIMENSION records some writers leave too small.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace formats {

// Why the library must not open the workbook, or none. The library allocates every sheet's
// grid as its DIMENSION record claims it, and the shared-string table as its count claims
// it, whatever the file holds: a sheet claiming more cells than its stream can plausibly
// hold, or a count of strings beyond what the stream can hold, is refused with the reason; a
// compound file this walk cannot follow is refused with an empty reason (it cannot be read,
// and there is no more to say).
std::optional<std::string> xls_claims_refusal(std::string_view bytes);

// The workbook's bytes with every worksheet's DIMENSION record widened to the cells the
// sheet really holds; none when no record needed it or the compound file cannot be walked.
// Some writers store the last used row and column where one past them belongs, and the
// library then drops the whole sheet.
std::optional<std::string> widen_xls_dimensions(std::string bytes);

}  // namespace formats
